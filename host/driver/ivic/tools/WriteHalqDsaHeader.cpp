// Writes the public C header HalqDsa.h from the function, attribute, value and status tables to
// standard output (with --names, the exported names one per line instead). The committed header is
// this program's output; a test compares the two, so a change of the C interface shows in review as
// a change of that file. A constant name given two values fails the writing (exit 1): the IVI names
// and the driver's own share one name space.

#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "ivic/FunctionTable.h"
#include "ivic/StatusRows.h"
#include "ivic/attr/AttributeRows.h"
#include "ivic/attr/ClassValues.h"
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
    std::string_view ivi;
    unsigned long id;
};

struct Family {
    std::string_view title;
    std::span<const Attribute> attributes;
};

#define HALQ_IVIC_HEADER_ATTRIBUTE(id, name, ivi, ...) {#name, #ivi, id},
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
constexpr EnumValue kClassValues[] = {HALQ_IVIC_CLASS_VALUES(HALQ_IVIC_HEADER_VALUE)};
#undef HALQ_IVIC_HEADER_VALUE

struct Status {
    unsigned long status;
    std::string_view kind;
    std::string_view name;
};

#define HALQ_IVIC_HEADER_STATUS(status, kind, name, text) {status, #kind, #name},
constexpr Status kStatuses[] = {HALQ_IVIC_STATUSES(HALQ_IVIC_HEADER_STATUS)};
#undef HALQ_IVIC_HEADER_STATUS

// Every constant written so far with its value. Define writes a name once: again with the same
// value it writes nothing, with another it fails.
std::map<std::string, std::string> written;
bool clash = false;

void Define(const std::string& name, const std::string& value)
{
    const auto [at, added] = written.emplace(name, value);
    if (added)
        std::printf("#define %s %s\n", name.c_str(), value.c_str());
    else if (at->second != value) {
        std::fprintf(stderr, "%s is both %s and %s\n", name.c_str(), at->second.c_str(), value.c_str());
        clash = true;
    }
}

void Title(std::string_view title) { std::printf("\n/* %.*s */\n", static_cast<int>(title.size()), title.data()); }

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
                "   Written by WriteHalqDsaHeader from the driver's tables: do not edit.\n"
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
        const std::string title(family.title);
        bool named = false;
        for (const Attribute& attribute : family.attributes) {
            if (attribute.ivi.empty())
                continue;
            if (!named)
                Title(title + ", by their IVI names");
            named = true;
            Define("HALQDSA_ATTR_" + std::string(attribute.ivi), std::to_string(attribute.id));
        }
        Title(named ? title + ", by their COM properties" : title);
        for (const Attribute& attribute : family.attributes)
            Define("HALQDSA_ATTR_" + std::string(attribute.name), std::to_string(attribute.id));
    }
    std::printf("\n/* Values of the enumerated attributes and parameters */\n");
    std::string_view enumeration;
    for (const EnumValue& value : kEnumValues) {
        if (value.enumeration != enumeration) {
            enumeration = value.enumeration;
            Title(enumeration);
        }
        Define("HALQDSA_VAL_" + UpperSnake(value.member), std::to_string(value.value));
    }
    Title("IviDigitizer class values");
    for (const EnumValue& value : kClassValues)
        Define("HALQDSA_VAL_" + std::string(value.member), std::to_string(value.value));
    std::printf("\n/* Statuses: HALQDSA_ERROR_* and HALQDSA_WARN_* */\n");
    for (const Status& status : kStatuses) {
        if (status.name.empty())
            continue;
        char value[32];
        std::snprintf(value, sizeof value, "((ViStatus)0x%08lX)", status.status);
        Define("HALQDSA_" + std::string(status.kind) + "_" + std::string(status.name), value);
    }
    std::printf("%s",
                "\n"
                "#ifdef __cplusplus\n"
                "} /* extern \"C\" */\n"
                "#endif\n"
                "\n"
                "#endif /* HALQDSA_H */\n");
    return clash ? 1 : 0;
}
