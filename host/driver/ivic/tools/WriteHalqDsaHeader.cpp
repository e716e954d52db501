// Writes the public C header HalqDsa.h from the function tables to standard output (with --names,
// the exported names one per line instead). The committed
// header is this program's output; a test compares the two, so a change of the C interface shows
// in review as a change of that file.

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "ivic/FunctionTable.h"

namespace {

struct Group {
    std::string_view title;
    std::span<const halq::ivic::RowDescriptor> rows;
};

constexpr Group kGroups[] = {
    {"Opening and closing a session", halq::ivic::kSessionRows},
    {"Inherent and error functions", halq::ivic::kInherentRows},
    {"IviDigitizer class functions", halq::ivic::kDigitizerRows},
    {"Waveform and data transfer functions", halq::ivic::kTransferRows},
    {"IviLxiSync functions", halq::ivic::kLxiSyncRows},
    {"Driver-specific system functions", halq::ivic::kSystemRows},
    {"Driver-specific channel and output functions", halq::ivic::kChannelRows},
};

// The preprocessor keeps a blank before each comma it joined; the header reads without them.
std::string Tidy(std::string_view parameters)
{
    std::string text(parameters);
    for (size_t at = text.find(" ,"); at != std::string::npos; at = text.find(" ,", at))
        text.erase(at, 1);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "--names") {
        for (const Group& group : kGroups)
            for (const auto& row : group.rows)
                std::printf("%.*s\n", static_cast<int>(row.name.size()), row.name.data());
        return 0;
    }
    std::printf("%s",
                "/* HalqDsa.h: the C interface of the HalqDsa driver library (libHalqDsa.so).\n"
                "   Written by WriteHalqDsaHeader from the driver's function tables: do not edit.\n"
                "   Every function returns a ViStatus: 0 success, negative an error, positive a\n"
                "   warning or the buffer size a cut text needs; HalqDsa_GetError gives its text. */\n"
                "#ifndef HALQDSA_H\n"
                "#define HALQDSA_H\n"
                "\n"
                "#include \"ViTypes.h\"\n"
                "\n"
                "#ifdef __cplusplus\n"
                "extern \"C\" {\n"
                "#endif\n");
    for (const Group& group : kGroups) {
        std::printf("\n/* %.*s */\n", static_cast<int>(group.title.size()), group.title.data());
        for (const auto& row : group.rows)
            std::printf("ViStatus %.*s(%s);\n", static_cast<int>(row.name.size()), row.name.data(),
                        Tidy(row.parameters).c_str());
    }
    std::printf("%s",
                "\n"
                "#ifdef __cplusplus\n"
                "} /* extern \"C\" */\n"
                "#endif\n"
                "\n"
                "#endif /* HALQDSA_H */\n");
    return 0;
}
