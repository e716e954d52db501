// The rows of the function tables against the functions as typed here: name, shape, what finds
// the interface, the member, and the C parameters the header prints.

#include <gtest/gtest.h>

#include <map>
#include <span>
#include <set>
#include <string>

#include "ivic/FunctionTable.h"

namespace {

using halq::ivic::RowDescriptor;

// Checks the driver's function tables against values typed out by hand here. The session and
// inherent groups are compared whole and in order through Compare. The five larger groups are
// checked by counting their shapes, by requiring that no name occurs twice, and by looking up
// chosen rows by name. Tidy evens out the spacing of a parameter list before it is compared. An
// Expected is one typed row, its fields plain string literals.
struct Expected {
    const char* name;
    // Either a single letter, or BODY with a function name in brackets such as BODY(CloseBody).
    // The tests that compare rows need the full text; only the counting test shortens it, through
    // ShapeOf.
    const char* shape;
    // In the rows typed here, S goes with a Query name, and E and F go with a Resolve name and
    // take a ChannelName right after Vi. A BODY row holds the word none here and in the next two
    // fields, not a null pointer or an empty string.
    const char* access;
    const char* interface;
    const char* member;
    // Compared as text, so types, names, order and array bounds all count: ViChar
    // ErrorMessage[256] and ViChar ErrorMessage[] are different lists. Write it with no space
    // before a comma, because Tidy is applied to the table's side only.
    const char* parameters;
};

// clang-format off
const Expected kSession[] = {
    {"HalqDsa_init", "BODY(InitBody)", "none", "none", "none",
     "ViRsrc ResourceName, ViBoolean IdQuery, ViBoolean Reset, ViSession* Vi"},
    {"HalqDsa_InitWithOptions", "BODY(InitWithOptionsBody)", "none", "none", "none",
     "ViRsrc ResourceName, ViBoolean IdQuery, ViBoolean Reset, ViConstString OptionString, ViSession* Vi"},
    {"HalqDsa_close", "BODY(CloseBody)", "none", "none", "none", "ViSession Vi"},
};
// Compare pairs rows by position, so a row added to kInherentRows needs its counterpart at the
// same place here. The first ten go through an interface, five by IIviDriverUtility and then five
// by IIviDriverOperation; the last six are BODY rows.
const Expected kInherent[] = {
    {"HalqDsa_reset", "S", "QueryIviDriverUtility", "IIviDriverUtility", "Reset", "ViSession Vi"},
    {"HalqDsa_ResetWithDefaults", "S", "QueryIviDriverUtility", "IIviDriverUtility", "ResetWithDefaults", "ViSession Vi"},
    {"HalqDsa_Disable", "S", "QueryIviDriverUtility", "IIviDriverUtility", "Disable", "ViSession Vi"},
    {"HalqDsa_self_test", "S", "QueryIviDriverUtility", "IIviDriverUtility", "SelfTest",
     "ViSession Vi, ViInt16* TestResult, ViChar TestMessage[256]"},
    {"HalqDsa_error_query", "S", "QueryIviDriverUtility", "IIviDriverUtility", "ErrorQuery",
     "ViSession Vi, ViInt32* ErrorCode, ViChar ErrorMessage[256]"},
    {"HalqDsa_InvalidateAllAttributes", "S", "QueryIviDriverOperation", "IIviDriverOperation", "InvalidateAllAttributes", "ViSession Vi"},
    {"HalqDsa_ClearInterchangeWarnings", "S", "QueryIviDriverOperation", "IIviDriverOperation", "ClearInterchangeWarnings", "ViSession Vi"},
    {"HalqDsa_ResetInterchangeCheck", "S", "QueryIviDriverOperation", "IIviDriverOperation", "ResetInterchangeCheck", "ViSession Vi"},
    {"HalqDsa_GetNextInterchangeWarning", "S", "QueryIviDriverOperation", "IIviDriverOperation", "GetNextInterchangeWarning",
     "ViSession Vi, ViInt32 BufferSize, ViChar InterchangeWarning[]"},
    {"HalqDsa_GetNextCoercionRecord", "S", "QueryIviDriverOperation", "IIviDriverOperation", "GetNextCoercionRecord",
     "ViSession Vi, ViInt32 BufferSize, ViChar CoercionRecord[]"},
    {"HalqDsa_revision_query", "BODY(RevisionQueryBody)", "none", "none", "none",
     "ViSession Vi, ViChar DriverRev[256], ViChar InstrRev[256]"},
    {"HalqDsa_LockSession", "BODY(LockSessionBody)", "none", "none", "none", "ViSession Vi, ViBoolean* CallerHasLock"},
    {"HalqDsa_UnlockSession", "BODY(UnlockSessionBody)", "none", "none", "none", "ViSession Vi, ViBoolean* CallerHasLock"},
    {"HalqDsa_error_message", "BODY(ErrorMessageBody)", "none", "none", "none",
     "ViSession Vi, ViStatus ErrorCode, ViChar ErrorMessage[256]"},
    {"HalqDsa_GetError", "BODY(GetErrorBody)", "none", "none", "none",
     "ViSession Vi, ViStatus* ErrorCode, ViInt32 BufferSize, ViChar Description[]"},
    {"HalqDsa_ClearError", "BODY(ClearErrorBody)", "none", "none", "none", "ViSession Vi"},
};
// clang-format on

std::string Tidy(std::string_view text)
{
    // A copy is needed because the view cannot be edited and the table's own text must stay as it
    // is.
    std::string tidy(text);
    // Erasing the space moves the comma to position at, so the search can go on from there without
    // skipping text. For example, "ViSession Vi , ViInt32 X" becomes "ViSession Vi, ViInt32 X".
    for (size_t at = tidy.find(" ,"); at != std::string::npos; at = tidy.find(" ,", at))
        tidy.erase(at, 1);
    return tidy;
}

// Taking both arrays by reference keeps their lengths as N and M, which a pointer parameter would
// lose.
template <size_t N, size_t M>
void Compare(const RowDescriptor (&rows)[N], const Expected (&expected)[M])
{
    // Stops before the loop when the lengths differ, since expected[i] could otherwise be read
    // past its end. A fatal assertion leaves only this function, so the calling test still goes on
    // to its next group.
    ASSERT_EQ(N, M);
    for (size_t i = 0; i < N; ++i) {
        // The checks below do not name the row they belong to, so the trace adds its index and
        // expected name to a failure message.
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << expected[i].name);
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].shape, expected[i].shape);
        EXPECT_EQ(rows[i].access, expected[i].access);
        EXPECT_EQ(rows[i].interface, expected[i].interface);
        EXPECT_EQ(rows[i].member, expected[i].member);
        EXPECT_EQ(Tidy(rows[i].parameters), expected[i].parameters);
    }
}

// The nineteen are the 3 rows of kSession and the 16 of kInherent. These two groups are typed out
// in full, which is why the lookup test further down leaves them out.
TEST(FunctionTable, TheNineteenRowsAreTheFunctionsOfTheSessionAndInherentGroups)
{
    Compare(halq::ivic::kSessionRows, kSession);
    Compare(halq::ivic::kInherentRows, kInherent);
}

// The catalogue's groups by shape, as the Parts count them.
std::string ShapeOf(std::string_view shape) { return shape.starts_with("BODY") ? "BODY" : std::string(shape); }

TEST(FunctionTable, TheCatalogueGroupsHaveThePartsShapeCounts)
{
    // The counts add up to 45 for Digitizer, 33 for Transfer, 32 for LxiSync, 58 for System and 38
    // for Channel, 206 in all. A row added to a table must be counted here and in the total at the
    // end of the test.
    const std::map<std::string, std::map<std::string, int>> parts = {
        {"Digitizer", {{"S", 24}, {"E", 17}, {"F", 1}, {"N", 3}}},
        {"Transfer", {{"F", 21}, {"S", 7}, {"BODY", 1}, {"E", 4}}},
        {"LxiSync", {{"S", 22}, {"E", 5}, {"N", 5}}},
        {"System", {{"S", 46}, {"E", 8}, {"F", 1}, {"N", 3}}},
        {"Channel", {{"S", 6}, {"E", 23}, {"F", 6}, {"N", 3}}},
    };
    // Spans let tables of different lengths share one map type. The keys must match those of
    // parts, because groups.at throws for a group that is not there.
    const std::map<std::string, std::span<const RowDescriptor>> groups = {
        {"Digitizer", halq::ivic::kDigitizerRows}, {"Transfer", halq::ivic::kTransferRows},
        {"LxiSync", halq::ivic::kLxiSyncRows},     {"System", halq::ivic::kSystemRows},
        {"Channel", halq::ivic::kChannelRows},
    };
    std::set<std::string> names;
    // The names of the first two groups go in before the others, so a catalogue row that reuses
    // one of them is caught as well.
    for (const auto& group : {std::span<const RowDescriptor>(halq::ivic::kSessionRows),
                              std::span<const RowDescriptor>(halq::ivic::kInherentRows)})
        for (const RowDescriptor& row : group)
            names.insert(std::string(row.name));
    // Starts from the number of distinct names rather than of rows. A name repeated within the
    // first two groups would make this 18 instead of 19, and the total would then miss 225.
    size_t rows = names.size();
    for (const auto& [group, expected] : parts) {
        SCOPED_TRACE(group);
        std::map<std::string, int> counted;
        for (const RowDescriptor& row : groups.at(group)) {
            ++counted[ShapeOf(row.shape)];
            // The second part of insert's result is false when the name is already in the set,
            // whether it came from this group or an earlier one.
            EXPECT_TRUE(names.insert(std::string(row.name)).second) << row.name << " twice";
            // Counted even when the name was a duplicate, so the total stays a count of rows and
            // the duplicate is reported by its own check.
            ++rows;
        }
        // Compares whole maps, so a shape that parts does not list for the group fails too, as an
        // extra key.
        EXPECT_EQ(counted, expected);
    }
    // 19 session and inherent rows plus the 206 of the catalogue.
    EXPECT_EQ(rows, 225u);
    // The one misspelt name the Parts keep, with no alias beside it.
    EXPECT_TRUE(names.count("HalqDsa_DacChannelStandardWavefornConfigure"));
    EXPECT_FALSE(names.count("HalqDsa_DacChannelStandardWaveformConfigure"));
}

// Rows whose names or members differ from the pattern of their neighbours, and the transfer rows'
// parameter lists, as the Parts give them.
TEST(FunctionTable, TheCatalogueRowsThatDepartFromThePatternAreAsThePartsSay)
{
    // The order does not matter here, since rows are found by name. Some members differ from the
    // exported name: LoadStoredConfiguration calls LoadSavedConfiguration, and ReadMeasurement
    // calls Read. Integer widths vary too: FetchMultiRecordWaveformInt16 takes its array size as
    // ViInt64, ReadWaveform as ViInt32.
    const Expected expected[] = {
        {"HalqDsa_LoadStoredConfiguration", "S", "QueryHalqDsaConfiguration", "IHalqDsaConfiguration",
         "LoadSavedConfiguration", "ViSession Vi"},
        {"HalqDsa_ClearStoredConfiguration", "S", "QueryHalqDsaConfiguration", "IHalqDsaConfiguration",
         "ClearSavedConfiguration", "ViSession Vi"},
        {"HalqDsa_DsaSendSoftwareArm", "S", "QueryHalqDsaArm", "IHalqDsaArm", "SendSoftwareArm", "ViSession Vi"},
        {"HalqDsa_DsaSendSoftwareTrigger", "S", "QueryHalqDsaTrigger", "IHalqDsaTrigger", "SendSoftwareTrigger",
         "ViSession Vi"},
        {"HalqDsa_SelfTestGetStatus", "S", "QueryHalqDsaSelfTest", "IHalqDsaSelfTest", "GetStatus",
         "ViSession Vi, ViInt32* Status, ViInt32 MessageBufferSize, ViChar Message[]"},
        {"HalqDsa_MemoryReadEx", "BODY(MemoryReadExBody)", "none", "none", "none",
         "ViSession Vi, ViInt32 NumRecords, ViInt32* ActualRecords, ViInt32 ChannelBufferSize, ViChar Channel[], "
         "ViInt32 DataArraySize, ViReal64 Data[], ViInt32* DataActualSize, ViInt32 TimeSecondsArraySize, "
         "ViReal64 TimeSeconds[], ViInt32* TimeSecondsActualSize, ViInt32 TimeFractionArraySize, "
         "ViReal64 TimeFraction[], ViInt32* TimeFractionActualSize, ViInt32 AdditionalDataBufferSize, "
         "ViChar AdditionalData[]"},
        {"HalqDsa_ReadMeasurement", "S", "QueryHalqDsaMeasurement", "IHalqDsaMeasurement", "Read",
         "ViSession Vi, ViInt32 MaxTimeMilliseconds, ViInt32 NumRecords, ViInt32* ActualRecords, "
         "ViInt32 ChannelBufferSize, ViChar Channel[], ViInt32 DataArraySize, ViReal64 Data[], "
         "ViInt32* DataActualSize, ViInt32 TimeSecondsArraySize, ViReal64 TimeSeconds[], "
         "ViInt32* TimeSecondsActualSize, ViInt32 TimeFractionArraySize, ViReal64 TimeFraction[], "
         "ViInt32* TimeFractionActualSize, ViInt32 AdditionalDataBufferSize, ViChar AdditionalData[]"},
        {"HalqDsa_FetchMultiRecordWaveformInt16", "F", "ResolveIviDigitizerChannelMultiRecordMeasurement",
         "IIviDigitizerChannelMultiRecordMeasurement", "FetchMultiRecordWaveformInt16",
         "ViSession Vi, ViConstString ChannelName, ViInt64 FirstRecord, ViInt64 NumRecords, "
         "ViInt64 OffsetWithinRecord, ViInt64 NumPointsPerRecord, ViInt64 WaveformArraySize, "
         "ViInt16 WaveformArray[], ViInt64* WaveformArrayActualSize, ViInt64* ActualRecords, "
         "ViInt64 ActualPoints[], ViInt64 FirstValidPoint[], ViReal64 InitialXOffset[], "
         "ViReal64 InitialXTimeSeconds[], ViReal64 InitialXTimeFraction[], ViReal64* XIncrement, "
         "ViReal64* ScaleFactor, ViReal64* ScaleOffset"},
        {"HalqDsa_ReadWaveform", "F", "ResolveHalqDsaChannelMeasurement", "IHalqDsaChannelMeasurement",
         "ReadWaveform",
         "ViSession Vi, ViConstString ChannelName, ViInt64 MaxTimeMilliseconds, ViInt32 WaveformArraySize, "
         "ViReal64 WaveformArray[], ViInt32* WaveformArrayActualSize, ViInt64* ActualPoints, "
         "ViInt64* FirstValidPoint, ViReal64* InitialXOffset, ViReal64* InitialXTimeSeconds, "
         "ViReal64* InitialXTimeFraction, ViReal64* XIncrement"},
        {"HalqDsa_WriteTEDS", "E", "ResolveHalqDsaChannelTEDS", "IHalqDsaChannelTEDS", "WriteTEDS",
         "ViSession Vi, ViConstString ChannelName, ViInt32 TEDSArraySize, ViInt16 TEDS[]"},
        {"HalqDsa_DacArbitrarySequenceCreate", "S", "QueryHalqDsaDacArbitrarySequence", "IHalqDsaDacArbitrarySequence",
         "Create",
         "ViSession Vi, ViInt32 WaveformHandleArraySize, ViInt32 WaveformHandle[], ViInt32 LoopCountArraySize, "
         "ViInt32 LoopCount[], ViInt32* Handle"},
    };
    // Gathers the five catalogue groups under their names. A repeated name would silently replace
    // the earlier row here; the test above is what reports repeats.
    std::map<std::string, RowDescriptor> rows;
    for (const auto& group : {std::span<const RowDescriptor>(halq::ivic::kDigitizerRows),
                              std::span<const RowDescriptor>(halq::ivic::kTransferRows),
                              std::span<const RowDescriptor>(halq::ivic::kLxiSyncRows),
                              std::span<const RowDescriptor>(halq::ivic::kSystemRows),
                              std::span<const RowDescriptor>(halq::ivic::kChannelRows)})
        for (const RowDescriptor& row : group)
            rows[std::string(row.name)] = row;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        // Must come before the lookup below, because operator[] would add an empty row for a
        // missing name and the checks would then compare against blanks. A missing name ends the
        // whole test, leaving the later entries unchecked.
        ASSERT_TRUE(rows.count(e.name));
        const RowDescriptor& row = rows[e.name];
        EXPECT_EQ(row.shape, e.shape);
        EXPECT_EQ(row.access, e.access);
        EXPECT_EQ(row.interface, e.interface);
        EXPECT_EQ(row.member, e.member);
        EXPECT_EQ(Tidy(row.parameters), e.parameters);
    }
}

} // namespace
