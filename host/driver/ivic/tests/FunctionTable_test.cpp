// The rows of the function tables against the functions as typed here: name, shape, what finds
// the interface, the member, and the C parameters the header prints.

#include <gtest/gtest.h>

#include <string>

#include "ivic/FunctionTable.h"

namespace {

using halq::ivic::RowDescriptor;

struct Expected {
    const char* name;
    const char* shape;
    const char* access;
    const char* interface;
    const char* member;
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
    std::string tidy(text);
    for (size_t at = tidy.find(" ,"); at != std::string::npos; at = tidy.find(" ,", at))
        tidy.erase(at, 1);
    return tidy;
}

template <size_t N, size_t M>
void Compare(const RowDescriptor (&rows)[N], const Expected (&expected)[M])
{
    ASSERT_EQ(N, M);
    for (size_t i = 0; i < N; ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << expected[i].name);
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].shape, expected[i].shape);
        EXPECT_EQ(rows[i].access, expected[i].access);
        EXPECT_EQ(rows[i].interface, expected[i].interface);
        EXPECT_EQ(rows[i].member, expected[i].member);
        EXPECT_EQ(Tidy(rows[i].parameters), expected[i].parameters);
    }
}

TEST(FunctionTable, TheNineteenRowsAreTheFunctionsOfTheSessionAndInherentGroups)
{
    Compare(halq::ivic::kSessionRows, kSession);
    Compare(halq::ivic::kInherentRows, kInherent);
}

} // namespace
