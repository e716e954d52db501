// The inherent and error exports on a session of the spy driver: buffers, widened results, the
// revision query's two steps, the error functions' texts, and the session lock across calls.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>

#include "HalqDsa.h"
#include "IvicSpies.h"
#include "ivic/tests/IvicStatus.h"

namespace {

using ivictest::Answers;
using ivictest::TakeError;

// Runs the exported C functions on a real session whose driver object is a spy, and checks the
// status, the caller's buffers and the error text left on the session. The fixture registers the
// spy class, then opens the session, and closes it after the test. A test sets a member's answer
// before calling the export, and the spy logs the calls and inputs that reach it. Answers and log
// are shared by the whole test, so an answer stays in force until it is replaced.
constexpr ViStatus kNull = ivictest::kNullPointer;
// The failure the spy reports; the next constant is the status the exports are expected to turn it
// into. The cast is needed because the value has its top bit set and HRESULT is signed.
constexpr HRESULT kNetwork = static_cast<HRESULT>(0x80044001U);
constexpr ViStatus kNetworkStatus = ivictest::kNetworkError;

// The spies must be registered before HalqDsa_init looks for the driver class, and must outlive
// the session. Making them a member gives both: they are built before SetUp and destroyed after
// TearDown.
class InherentTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(HalqDsa_init(nullptr, VI_FALSE, VI_FALSE, &vi), VI_SUCCESS); }
    void TearDown() override
    {
        // Closing has to come before the count below, since the session holds the driver object
        // until then.
        EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS);
        // The spy counts itself in when constructed and out when its last reference goes, so a
        // value other than 0 means a reference was leaked.
        EXPECT_EQ(spies.driver.alive, 0);
    }
    // The same object the live driver reads from, so an answer set after the session was opened
    // takes effect at the next call. A member without a set answer returns S_OK with empty texts
    // and zero numbers.
    Answers& answers() { return *spies.driver.answers; }

    ivictest::SpyClasses spies;
    ViSession vi = VI_NULL;
};

TEST_F(InherentTest, ExportsCheckTheirPointersConvertAndCopyByTheBufferRule)
{
    // One call per case. The session's error is cleared before each, but the spy's answers and
    // call log carry over from case to case.
    struct Case {
        const char* name;
        std::function<void(Answers&)> arrange;
        std::function<ViStatus(ViSession, std::string& out)> call;
        // A positive value can be a buffer size: the characters needed including the closing null,
        // returned when the text did not fit. It can also be a warning, such as 0x3FFA0066 for the
        // driver's 0x00047066.
        ViStatus status;
        const char* out;      // what the call wrote, as the case reports it
        const char* member;   // the member called, or null for none
        const char* recorded; // the session's text afterwards
    };
    const Case cases[] = {
        {"self_test without TestResult", [](Answers&) {},
         [](ViSession s, std::string&) {
             // The null pointer is found before the driver is reached, so the case expects no COM
             // call and a text that names the parameter.
             char message[256];
             return HalqDsa_self_test(s, nullptr, message);
         },
         kNull, "", nullptr, "Parameter TestResult is VI_NULL."},
        {"self_test's result cut to 16 bits, its message to 255 bytes",
         [](Answers& a) { a.Set("SelfTest", Answers::Gives(std::string(300, 'm'), 65537)); },
         [](ViSession s, std::string& out) {
             // The spy answers 65537, which is 65536 + 1, so only 1 is left in 16 bits. Starting
             // from -3 shows that the result was written.
             ViInt16 result = -3;
             char message[256];
             // Leaves no null in the buffer, so the length of 255 measured below depends on the
             // call ending the text itself. The 300 characters need 301 with the null, which is
             // the expected status.
             std::memset(message, 'x', sizeof message);
             const ViStatus status = HalqDsa_self_test(s, &result, message);
             out = std::to_string(result) + " " + std::to_string(std::strlen(message));
             return status;
         },
         301, "1 255", "SelfTest", ""},
        {"reset warns", [](Answers& a) { a.Set("Reset", Answers::Fails(0x00047066, "no reset here")); },
         [](ViSession s, std::string&) { return HalqDsa_reset(s); }, 0x3FFA0066, "", "Reset", "no reset here"},
        {"ResetWithDefaults fails", [](Answers& a) { a.Set("ResetWithDefaults", Answers::Fails(kNetwork, "lost")); },
         [](ViSession s, std::string&) { return HalqDsa_ResetWithDefaults(s); }, kNetworkStatus, "",
         "ResetWithDefaults", "lost"},
        {"Disable", [](Answers&) {}, [](ViSession s, std::string&) { return HalqDsa_Disable(s); }, VI_SUCCESS, "",
         "Disable", ""},
        {"InvalidateAllAttributes", [](Answers&) {},
         [](ViSession s, std::string&) { return HalqDsa_InvalidateAllAttributes(s); }, VI_SUCCESS, "",
         "InvalidateAllAttributes", ""},
        {"ClearInterchangeWarnings", [](Answers&) {},
         [](ViSession s, std::string&) { return HalqDsa_ClearInterchangeWarnings(s); }, VI_SUCCESS, "",
         "ClearInterchangeWarnings", ""},
        {"ResetInterchangeCheck", [](Answers&) {},
         [](ViSession s, std::string&) { return HalqDsa_ResetInterchangeCheck(s); }, VI_SUCCESS, "",
         "ResetInterchangeCheck", ""},
        {"no interchange warning, size 0", [](Answers&) {},
         [](ViSession s, std::string& out) {
             // Holds no closing null, so only one character is copied out below. With size 0
             // nothing may be written, and the status is 1, the room an empty text needs for its
             // null.
             char buffer[4] = {'x', 'x', 'x', 'x'};
             const ViStatus status = HalqDsa_GetNextInterchangeWarning(s, 0, buffer);
             out.assign(buffer, 1);
             return status;
         },
         1, "x", "GetNextInterchangeWarning", ""},
        {"a coercion record cut", [](Answers& a) { a.Set("GetNextCoercionRecord", Answers::Gives("coerced")); },
         [](ViSession s, std::string& out) {
             // Room for three characters and the null: "coerced" is cut to "coe", and the status
             // is 8, its seven characters plus the null.
             char buffer[4];
             const ViStatus status = HalqDsa_GetNextCoercionRecord(s, 4, buffer);
             out = buffer;
             return status;
         },
         8, "coe", "GetNextCoercionRecord", ""},
        {"error_query without ErrorCode", [](Answers&) {},
         [](ViSession s, std::string&) {
             char message[256];
             return HalqDsa_error_query(s, nullptr, message);
         },
         kNull, "", nullptr, "Parameter ErrorCode is VI_NULL."},
        {"error_query", [](Answers& a) { a.Set("ErrorQuery", Answers::Gives("Overload on ch2", -113)); },
         [](ViSession s, std::string& out) {
             // The 5 is there to be seen by the driver: the spy logs the incoming value before it
             // answers -113, and the check after the loop looks for it.
             ViInt32 code = 5;
             char message[256];
             const ViStatus status = HalqDsa_error_query(s, &code, message);
             out = std::to_string(code) + " " + message;
             return status;
         },
         VI_SUCCESS, "-113 Overload on ch2", "ErrorQuery", ""},
        {"revision query fails", [](Answers& a) { a.Set("get_Revision", Answers::Fails(kNetwork, "no revision")); },
         [](ViSession s, std::string& out) {
             // The first of the two steps fails here, so both buffers must keep their text.
             char driver[256] = "untouched", firmware[256] = "untouched";
             const ViStatus status = HalqDsa_revision_query(s, driver, firmware);
             out = std::string(driver) + "/" + firmware;
             return status;
         },
         kNetworkStatus, "untouched/untouched", "get_Revision", "no revision"},
        {"firmware query fails",
         [](Answers& a) {
             a.Set("get_Revision", Answers::Gives("1.13.22.0"));
             a.Set("get_InstrumentFirmwareRevision", Answers::Fails(0x00047069, "no firmware query"));
         },
         [](ViSession s, std::string& out) {
             // The first step succeeds and its text stays, although the second reports a problem.
             // The spy's second answer carries no text, so the firmware buffer ends up empty
             // rather than untouched.
             char driver[256] = "untouched", firmware[256] = "untouched";
             const ViStatus status = HalqDsa_revision_query(s, driver, firmware);
             out = std::string(driver) + "/" + firmware;
             return status;
         },
         0x3FFA0069, "1.13.22.0/", "get_InstrumentFirmwareRevision", "no firmware query"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.name);
        c.arrange(answers());
        // Removes whatever an earlier call recorded, so the text read at the end of the pass can
        // only come from this case.
        IviSession_ClearError(vi);
        // The log also holds calls from earlier cases, so a case that expects no COM call compares
        // against the count taken just before it.
        const int before = answers().AllCalls();
        std::string out;
        EXPECT_EQ(c.call(vi, out), c.status);
        EXPECT_EQ(out, c.out);
        if (c.member == nullptr)
            EXPECT_EQ(answers().AllCalls(), before) << "no COM call";
        else
            EXPECT_GE(answers().Calls(c.member), 1);
        EXPECT_EQ(TakeError(vi).text, c.recorded);
    }
    // Looks at the last input in the log, so it holds only while the cases after error_query log
    // none. A new case that passes a value to the driver belongs before that one.
    EXPECT_EQ(answers().Inputs().back(), "LONG 5") << "error_query hands the caller's code in";
}

TEST_F(InherentTest, ErrorFunctionsReadTheTableAndTheSessionsRecord)
{
    struct Case {
        ViSession session;
        ViStatus code;
        bool nullBuffer;
        ViStatus status;
        const char* text;
    };
    // The null buffer gives 9, the eight characters of "Success." and the null. The session 12345
    // was never opened, yet its lookup must succeed. Inserts such as %1 and %s are expected to
    // stay unfilled.
    const Case cases[] = {
        {VI_NULL, 0, true, 9, ""},
        {VI_NULL, 0, false, VI_SUCCESS, "Success."},
        {12345, static_cast<ViStatus>(0xBFFA2005U), false, VI_SUCCESS, "The event source has not been specified."},
        {VI_NULL, static_cast<ViStatus>(0xBFFA2001U), false, VI_SUCCESS, "Channel %1 is not enabled."},
        // The codes HalqDsa_error_query hands out of the driver's error queue: the driver's own,
        // a module's, and one nobody knows, which says so rather than reading as an empty text.
        {VI_NULL, static_cast<ViStatus>(0x8004401AU), false, VI_SUCCESS, "Error writing file: %s"},
        {VI_NULL, static_cast<ViStatus>(0x80044011U), false, VI_SUCCESS,
         "One or more errors have occurred in a separate driver thread. Check your error queue for details."},
        {VI_NULL, static_cast<ViStatus>(0x80047056U), false, VI_SUCCESS, "Could not allocate necessary memory."},
        {VI_NULL, 0x12345, false, VI_SUCCESS, "(undefined error)"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        // Starts empty so that the case with a null buffer, which never touches it, still compares
        // equal to its empty text.
        char message[256] = "";
        EXPECT_EQ(HalqDsa_error_message(cases[i].session, cases[i].code, cases[i].nullBuffer ? nullptr : message),
                  cases[i].status);
        EXPECT_STREQ(message, cases[i].text);
    }

    // The text has 12 characters, so the size asked for below is 13 with the null.
    answers().Set("Reset", Answers::Fails(kNetwork, "network down"));
    ASSERT_EQ(HalqDsa_reset(vi), kNetworkStatus);
    ViStatus code = 0;
    EXPECT_EQ(HalqDsa_GetError(vi, &code, 0, nullptr), 13) << "the size first: it asks for the room only";
    // Eight bytes hold seven characters and the null, which cuts "network down" exactly after
    // "network".
    char small[8];
    EXPECT_EQ(HalqDsa_GetError(vi, &code, sizeof small, small), 13) << "too small: the size it needs";
    EXPECT_STREQ(small, "network");
    char description[256];
    EXPECT_EQ(HalqDsa_GetError(vi, &code, sizeof description, description), VI_SUCCESS)
        << "the error is kept until it is read whole";
    EXPECT_EQ(code, kNetworkStatus);
    EXPECT_STREQ(description, "network down");
    // The answer set above is still in force, so this records the same failure again. It gives
    // ClearError something to remove, as the read before it has already taken the first record.
    ASSERT_EQ(HalqDsa_reset(vi), kNetworkStatus);
    EXPECT_EQ(HalqDsa_ClearError(vi), VI_SUCCESS);
    EXPECT_EQ(HalqDsa_GetError(vi, &code, sizeof description, description), VI_SUCCESS);
    EXPECT_EQ(code, VI_SUCCESS);
    // A handle that was not opened here must be refused with a status of its own.
    EXPECT_EQ(HalqDsa_ClearError(vi + 1000), static_cast<ViStatus>(0xBFFA1190U));

    // A failure's recorded text and its status's own text. An unlock without the lock fails in
    // the session library, with its text too. A failure without a description is told by its own
    // code's text: 0x80043001 (the alarm time) shares its status with a channel that is not
    // enabled, whose status text (error_message's, as the table gives it) names the channel by insert.
    struct Failure {
        // Run inside the loop rather than when the table is built, so each failure is recorded
        // just before it is read.
        std::function<ViStatus()> call;
        ViStatus status;
        const char* recorded;
        const char* message;
    };
    const Failure failures[] = {
        {[&] { return HalqDsa_UnlockSession(vi, nullptr); }, static_cast<ViStatus>(0xBFFF009CU),
         "HalqDsa: The session is not locked by this thread.", "The session is not locked by this thread."},
        {[&] {
             // With an empty description the spy leaves no COM error information, so the recorded
             // text has to be found from the HRESULT.
             answers().Set("Reset", Answers::Fails(static_cast<HRESULT>(0x80043001U), ""));
             return HalqDsa_reset(vi);
         },
         static_cast<ViStatus>(0xBFFA2001U), "HalqDsa: The alarm time is invalid.", "Channel %1 is not enabled."},
    };
    for (size_t i = 0; i < std::size(failures); ++i) {
        SCOPED_TRACE(testing::Message() << "failure " << i);
        const Failure& failure = failures[i];
        ASSERT_EQ(failure.call(), failure.status);
        // Reading the record whole also takes it off the session, so the next failure does not
        // meet this one.
        EXPECT_EQ(HalqDsa_GetError(vi, &code, sizeof description, description), VI_SUCCESS);
        EXPECT_EQ(code, failure.status);
        EXPECT_STREQ(description, failure.recorded);
        char message[256] = {};
        // Asks by status alone, which is why the second failure gives the channel's text here and
        // the alarm time's text from GetError.
        EXPECT_EQ(HalqDsa_error_message(vi, failure.status, message), VI_SUCCESS);
        EXPECT_STREQ(message, failure.message);
    }
}

TEST_F(InherentTest, ALockedSessionHoldsOtherThreadsCallsAndPassesTheHolders)
{
    ViBoolean hasLock = VI_FALSE;
    ASSERT_EQ(HalqDsa_LockSession(vi, &hasLock), VI_SUCCESS);
    EXPECT_EQ(hasLock, VI_TRUE);
    // The launch policy forces a real second thread. A deferred call would not start by itself,
    // and the wait below would report deferred instead of timeout.
    std::future<ViStatus> other = std::async(std::launch::async, [this] { return HalqDsa_reset(vi); });
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the other thread's call waits for the lock";
    // No call has been logged, so the other thread is held before it reaches the driver and not
    // inside it.
    EXPECT_EQ(answers().Calls("Reset"), 0);
    EXPECT_EQ(HalqDsa_reset(vi), VI_SUCCESS) << "the holder's own calls pass";
    // The lock depth goes from 1 to 2 here, and the two unlocks below bring it to 1 and then 0.
    // Only then can the other thread go on.
    EXPECT_EQ(HalqDsa_LockSession(vi, nullptr), VI_SUCCESS) << "a null flag is handed on: one more level";
    EXPECT_EQ(HalqDsa_UnlockSession(vi, nullptr), VI_SUCCESS);
    EXPECT_EQ(HalqDsa_UnlockSession(vi, &hasLock), VI_SUCCESS);
    EXPECT_EQ(hasLock, VI_FALSE);
    // The long limit is only a bound for a hang; the wait ends as soon as the call returns.
    // Without it, a lock that was never released would block forever in get.
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(other.get(), VI_SUCCESS);
    // One call from the holder and one from the thread that waited.
    EXPECT_EQ(answers().Calls("Reset"), 2);
}

} // namespace
