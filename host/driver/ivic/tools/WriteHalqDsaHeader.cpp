// Writes the public C header HalqDsa.h from the function tables to standard output (with --names,
// the exported names one per line instead). The committed
// header is this program's output; a test compares the two, so a change of the C interface shows
// in review as a change of that file.

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "ivic/FunctionTable.h"
#include "ivic/attr/AttributeRows.h"
#include "ivic/attr/EnumValues.h"

namespace {

struct Group {
    std::string_view title;
    std::span<const halq::ivic::RowDescriptor> rows;
};

constexpr Group kGroups[] = {
    {"Opening and closing a session", halq::ivic::kSessionRows},
    {"Inherent and error functions", halq::ivic::kInherentRows},
    {"Attributes by id (the HALQDSA_ATTR_* ids below)", halq::ivic::kAttributeRows},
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

struct Attribute {
    std::string_view name;
    unsigned long id;
};

struct Family {
    std::string_view title;
    std::span<const Attribute> attributes;
};

#define HALQ_IVIC_HEADER_ATTRIBUTE(id, name, ...) {#name, id},
#define HALQ_IVIC_HEADER_FAMILY(family) \
    constexpr Attribute k##family##Attributes[] = {HALQ_IVIC_ATTR_##family(HALQ_IVIC_HEADER_ATTRIBUTE)};
HALQ_IVIC_ATTRIBUTE_FAMILIES(HALQ_IVIC_HEADER_FAMILY)
#undef HALQ_IVIC_HEADER_FAMILY
#undef HALQ_IVIC_HEADER_ATTRIBUTE

constexpr Family kFamilies[] = {
    {"Inherent attributes", kInherentAttributes},
    {"IviLxiSync attributes", kLxiSyncAttributes},
    {"IviDigitizer arm and trigger attributes", kDigitizerArmTriggerAttributes},
    {"IviDigitizer acquisition and channel attributes", kDigitizerAcquisitionAttributes},
    {"Alarm, calibration, measurement and synchronization attributes", kMeasurementAttributes},
    {"Arm, trigger, event, configuration and streaming attributes", kArmTriggerAttributes},
    {"Channel attributes", kChannelAttributes},
    {"Strain attributes", kStrainAttributes},
    {"Tach and DIO attributes", kTachDioAttributes},
    {"DAC attributes", kDacAttributes},
    {"Start, platform, temperature, time, self-test and storage device attributes", kSystemAttributes},
};

struct EnumValue {
    std::string_view enumeration;
    std::string_view member;
    long value;
};

#define HALQ_IVIC_HEADER_VALUE(enumeration, member, value) {#enumeration, #member, value},
constexpr EnumValue kEnumValues[] = {HALQ_IVIC_ENUM_VALUES(HALQ_IVIC_HEADER_VALUE)};
#undef HALQ_IVIC_HEADER_VALUE

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// HalqDsaChannelFunctionIEPE gives CHANNEL_FUNCTION_IEPE: a word starts at a capital after a small
// letter or a digit run's end, at the last capital of an acronym followed by a small letter, and
// at a digit run after a letter; a capital straight after a digit stays with it (2WIRE).
std::string UpperSnake(std::string_view member)
{
    constexpr std::string_view prefix = "HalqDsa";
    if (member.starts_with(prefix))
        member.remove_prefix(prefix.size());
    std::string text;
    for (size_t i = 0; i < member.size(); ++i) {
        const char c = member[i];
        const char before = i > 0 ? member[i - 1] : 0;
        const char after = i + 1 < member.size() ? member[i + 1] : 0;
        const bool starts = i > 0 && ((IsUpper(c) && IsLower(before)) ||
                                      (IsUpper(c) && IsUpper(before) && IsLower(after)) ||
                                      (IsDigit(c) && !IsDigit(before)));
        if (starts)
            text += '_';
        text += IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
    }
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
    std::printf("\n/* Attribute ids, for HalqDsa_GetAttributeVi* and HalqDsa_SetAttributeVi* */\n");
    for (const Family& family : kFamilies) {
        std::printf("\n/* %.*s */\n", static_cast<int>(family.title.size()), family.title.data());
        for (const Attribute& attribute : family.attributes)
            std::printf("#define HALQDSA_ATTR_%.*s %lu\n", static_cast<int>(attribute.name.size()),
                        attribute.name.data(), attribute.id);
    }
    std::printf("\n/* Values of the enumerated attributes and parameters */\n");
    std::string_view enumeration;
    for (const EnumValue& value : kEnumValues) {
        if (value.enumeration != enumeration) {
            enumeration = value.enumeration;
            std::printf("\n/* %.*s */\n", static_cast<int>(enumeration.size()), enumeration.data());
        }
        std::printf("#define HALQDSA_VAL_%s %ld\n", UpperSnake(value.member).c_str(), value.value);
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
