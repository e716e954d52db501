// The session bridge on a spy driver class and a Global Interface Table that fails on demand: what
// init, a call and close return, what they record where, and that the object is closed once and
// destroyed whenever a session cannot hold it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "HalqDsa.h"
#include "IvicSpies.h"
#include "ivic/tests/IvicStatus.h"

namespace {

using ivictest::Answers;
using ivictest::Faults;
using ivictest::TakeError;

using ivictest::kFailure;
using ivictest::kInvalidSession;

struct InitCase {
    const char* name;
    std::function<void(ivictest::SpyClasses&)> arrange;
    ViStatus status;
    bool sessionOpened;      // the out-pointer holds a session afterwards
    ViStatus recordedCode;   // where the text lands: the new session, else this thread's slot
    const char* recordedText;
    int closes;              // IIviDriver::Close calls during init
    int aliveAfterInit;      // driver objects still alive once init returned
};

TEST(SessionBridge, InitOpensOrLeavesNothingBehind)
{
    const InitCase cases[] = {
        {"creation fails", [](auto& spies) { spies.driver.fail = true; }, static_cast<ViStatus>(0x80000000U), false,
         static_cast<ViStatus>(0x80000000U), "HalqDsa: Unspecified error.", 0, 0},
        {"no IIviDriver", [](auto& spies) { spies.driver.refuseDriver = true; }, static_cast<ViStatus>(0x80000000U),
         false, static_cast<ViStatus>(0x80000000U), "HalqDsa: Unspecified error.", 0, 0},
        {"Initialize fails",
         [](auto& spies) {
             spies.driver.answers->Set("Initialize", Answers::Fails(static_cast<HRESULT>(0x80044001U), "network down"));
         },
         static_cast<ViStatus>(0xBFFA51A7U), false, static_cast<ViStatus>(0xBFFA51A7U), "network down", 0, 0},
        {"Initialize warns",
         [](auto& spies) { spies.driver.answers->Set("Initialize", Answers::Fails(0x00047065, "no id query here")); },
         0x3FFA0065, true, 0x3FFA0065, "no id query here", 0, 1},
        {"no table at init", [](auto&) { Faults().create = true; }, kFailure, true, kFailure,
         "Could not access global interface table.", 1, 0},
        {"registration refused", [](auto&) { Faults().registration = true; }, kFailure, true, kFailure,
         "Could not register IVI-COM driver pointer in global interface table.", 1, 0},
        {"success", [](auto&) {}, VI_SUCCESS, true, 0, "", 0, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const InitCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.name);
        ivictest::SpyClasses spies;
        c.arrange(spies);
        IviSession_ClearError(VI_NULL);
        ViSession vi = 77;
        EXPECT_EQ(HalqDsa_InitWithOptions(const_cast<ViChar*>("TCPIP::sim::INSTR"), VI_TRUE, 2, "Cache=false", &vi),
                  c.status);
        Faults().create = Faults().registration = false;
        EXPECT_EQ(vi != VI_NULL, c.sessionOpened);
        const auto recorded = TakeError(c.sessionOpened ? vi : VI_NULL);
        EXPECT_EQ(recorded.code, c.recordedCode);
        EXPECT_EQ(recorded.text, c.recordedText);
        EXPECT_EQ(spies.driver.answers->Calls("Close"), c.closes);
        EXPECT_EQ(spies.driver.alive, c.aliveAfterInit);
        if (spies.driver.answers->Calls("Initialize") == 1) {
            const std::vector<std::string> expected{"BSTR TCPIP::sim::INSTR", "BOOL -1", "BOOL -1", "BSTR Cache=false"};
            EXPECT_EQ(spies.driver.answers->Inputs(), expected);
        }
        if (c.sessionOpened) {
            const ViStatus closed = HalqDsa_close(vi);
            EXPECT_EQ(closed, c.aliveAfterInit == 1 ? VI_SUCCESS : kFailure) << "a session without its object";
            if (closed != VI_SUCCESS)
                IviSession_Dispose(vi);
        }
        EXPECT_EQ(spies.driver.alive, 0);
    }
}

TEST(SessionBridge, InitChecksItsSessionPointerAndPassesAnEmptyOptionString)
{
    ivictest::SpyClasses spies;
    IviSession_SetError(VI_NULL, 5, "earlier");
    EXPECT_EQ(HalqDsa_init(const_cast<ViChar*>("r"), VI_FALSE, VI_FALSE, nullptr), static_cast<ViStatus>(0xBFFA0058U));
    EXPECT_EQ(TakeError(VI_NULL).text, "Parameter Vi is VI_NULL.") << "this thread's slot, without a session";
    EXPECT_EQ(spies.driver.alive, 0);

    ViSession vi = VI_NULL;
    ASSERT_EQ(HalqDsa_init(nullptr, VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
    const std::vector<std::string> expected{"BSTR null", "BOOL 0", "BOOL 0", "BSTR "};
    EXPECT_EQ(spies.driver.answers->Inputs(), expected);
    EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS);
}

struct CallCase {
    const char* name;
    std::function<void()> arrange;
    ViStatus status;
    const char* text;
};

TEST(SessionBridge, ACallOrCloseReportsEachTableFailureInTheSession)
{
    const CallCase calls[] = {
        {"no table", [] { Faults().create = true; }, kFailure, "Could not access global interface table."},
        {"fetch refused", [] { Faults().fetch = true; }, kFailure,
         "Could not retrieve pointer to IVI-COM driver from global interface table."},
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << calls[i].name);
        ivictest::SpyClasses spies;
        ViSession vi = VI_NULL;
        ASSERT_EQ(HalqDsa_init(nullptr, VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
        calls[i].arrange();
        EXPECT_EQ(HalqDsa_reset(vi), calls[i].status);
        EXPECT_EQ(TakeError(vi).text, calls[i].text);
        EXPECT_EQ(HalqDsa_close(vi), calls[i].status) << "close fetches the same way";
        EXPECT_EQ(spies.driver.answers->Calls("Reset"), 0);
        Faults().create = Faults().fetch = false;
        EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS) << "the session stayed as it was";
        EXPECT_EQ(spies.driver.alive, 0);
    }
}

TEST(SessionBridge, CloseDisposesTheSessionWhateverCloseOrTheRevocationAnswers)
{
    {
        ivictest::SpyClasses spies;
        ViSession vi = VI_NULL;
        ASSERT_EQ(HalqDsa_init(nullptr, VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
        Faults().revoke = true;
        EXPECT_EQ(HalqDsa_close(vi), kFailure);
        Faults().revoke = false;
        EXPECT_EQ(HalqDsa_close(vi), kInvalidSession) << "disposed although the revocation failed";
        EXPECT_EQ(spies.driver.answers->Calls("Close"), 1);
    }
    {
        ivictest::SpyClasses spies;
        ViSession vi = VI_NULL;
        ASSERT_EQ(HalqDsa_init(nullptr, VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
        spies.driver.answers->Set("Close", Answers::Fails(static_cast<HRESULT>(0x80044001U), "lost"));
        EXPECT_EQ(HalqDsa_close(vi), static_cast<ViStatus>(0xBFFA51A7U));
        EXPECT_EQ(spies.driver.alive, 0) << "revoked, so destroyed";
        EXPECT_EQ(HalqDsa_close(vi), kInvalidSession);
        EXPECT_EQ(HalqDsa_close(VI_NULL), kInvalidSession) << "session 0 takes no lock and has no object";
        EXPECT_EQ(HalqDsa_close(vi + 1000), kInvalidSession);
    }
}

// A thread keeps the apartment it had and the initialization count its client made.
TEST(SessionBridge, AThreadKeepsItsApartmentAndItsClientsCount)
{
    ivictest::SpyClasses spies;
    std::thread sta([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        ViSession vi = VI_NULL;
        EXPECT_EQ(HalqDsa_init(nullptr, VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
        EXPECT_EQ(HalqDsa_reset(vi), VI_SUCCESS);
        EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE) << "still single-threaded";
        CoUninitialize();
        CoUninitialize();
    });
    sta.join();
    std::thread mta([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ViSession vi = VI_NULL;
        EXPECT_EQ(HalqDsa_init(nullptr, VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
        EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS);
        CoUninitialize();
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK) << "the client's one count was the only one";
        CoUninitialize();
    });
    mta.join();
    EXPECT_EQ(spies.driver.alive, 0);
}

// The code and text HalqDsa_GetError gives for the session (0: this thread's), which must succeed.
ivictest::Recorded ExportedError(ViSession vi)
{
    ivictest::Recorded recorded;
    char text[1024] = {};
    EXPECT_EQ(HalqDsa_GetError(vi, &recorded.code, sizeof text, text), VI_SUCCESS);
    recorded.text = text;
    return recorded;
}

void CloseOnAnotherThread(ViSession vi)
{
    std::thread closer([vi] { EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS); });
    closer.join();
}

// A failure with no open session to hold its error, or whose session closes before the error is
// read, is the calling thread's: HalqDsa_GetError gives it for session 0 and for the handle the call
// was given, and HalqDsa_ClearError of session 0 clears it.
TEST(SessionBridge, AFailureWithoutAnOpenSessionIsRecordedForTheCallingThread)
{
    static constexpr char kInvalidText[] = "HalqDsa: Invalid session handle.";
    static constexpr char kNoConnection[] = "A connection to the instrument has not been established.";
    const auto failClosedReset = [](ivictest::SpyClasses& spies, std::function<void()> first) {
        Answers::Answer answer = Answers::Fails(static_cast<HRESULT>(0x8004701DU), kNoConnection);
        answer.first = std::move(first);
        spies.driver.answers->Set("Reset", answer);
    };
    const auto onClosedHandle = [](ViStatus (*call)(ViSession)) {
        return [call](ivictest::SpyClasses&, ViSession& vi) {
            EXPECT_EQ(HalqDsa_init(nullptr, VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
            EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS);
            return call(vi);
        };
    };
    struct Case {
        const char* name;
        // Makes the failing call on the handle it leaves in vi; returns the call's status.
        std::function<ViStatus(ivictest::SpyClasses&, ViSession&)> fail;
        ViStatus status;
        const char* text;
    };
    const Case cases[] = {
        {"never-issued handle", [](auto&, ViSession& vi) { return HalqDsa_reset(vi = 0x7FFF0000); }, kInvalidSession,
         kInvalidText},
        {"closed handle", onClosedHandle(HalqDsa_reset), kInvalidSession, kInvalidText},
        {"ClearError of a closed handle", onClosedHandle(HalqDsa_ClearError), kInvalidSession, kInvalidText},
        {"closed by another thread during the call",
         [&](auto& spies, ViSession& vi) {
             EXPECT_EQ(HalqDsa_init(nullptr, VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
             failClosedReset(spies, [&vi] { CloseOnAnotherThread(vi); });
             return HalqDsa_reset(vi);
         },
         ivictest::kNotInitialized, kNoConnection},
        // The error was recorded in the open session; the close, as a call ends that it made fail,
        // may as well dispose of the session just after the call's last look at it.
        {"closed by another thread as the call returns",
         [&](auto& spies, ViSession& vi) {
             EXPECT_EQ(HalqDsa_init(nullptr, VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
             failClosedReset(spies, nullptr);
             const ViStatus status = HalqDsa_reset(vi);
             CloseOnAnotherThread(vi);
             return status;
         },
         ivictest::kNotInitialized, kNoConnection},
    };
    struct Reader {
        const char* name;
        bool byHandle; // else session 0
        bool clearFirst; // HalqDsa_ClearError(VI_NULL) before the read, which then finds nothing
    };
    const Reader readers[] = {{"GetError(vi)", true, false}, {"GetError(VI_NULL)", false, false},
                              {"ClearError(VI_NULL), GetError(VI_NULL)", false, true}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        for (const Reader& reader : readers) {
            SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].name << ", read by " << reader.name);
            ivictest::SpyClasses spies;
            ASSERT_EQ(HalqDsa_ClearError(VI_NULL), VI_SUCCESS);
            ViSession vi = VI_NULL;
            ASSERT_EQ(cases[i].fail(spies, vi), cases[i].status);
            if (reader.clearFirst) {
                EXPECT_EQ(HalqDsa_ClearError(VI_NULL), VI_SUCCESS);
            }
            const ivictest::Recorded recorded = ExportedError(reader.byHandle ? vi : VI_NULL);
            EXPECT_EQ(recorded.code, reader.clearFirst ? VI_SUCCESS : cases[i].status);
            EXPECT_EQ(recorded.text, reader.clearFirst ? "" : cases[i].text);
            EXPECT_EQ(ExportedError(VI_NULL).code, VI_SUCCESS) << "read once, the error is gone";
            EXPECT_EQ(spies.driver.alive, 0);
        }
    }
}

// A session's own errors stay the session's: read whole, or closed by the thread that made them,
// they are not the thread's afterwards.
TEST(SessionBridge, ASessionsErrorReadOrClosedWithItIsNotTheThreadsAfterwards)
{
    ivictest::SpyClasses spies;
    spies.driver.answers->Set("Reset", Answers::Fails(static_cast<HRESULT>(0x80044001U), "network down"));
    ASSERT_EQ(HalqDsa_ClearError(VI_NULL), VI_SUCCESS);
    ViSession vi = VI_NULL;
    ASSERT_EQ(HalqDsa_init(nullptr, VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
    ASSERT_EQ(HalqDsa_reset(vi), ivictest::kNetworkError);
    EXPECT_EQ(ExportedError(vi).text, "network down");
    CloseOnAnotherThread(vi);
    EXPECT_EQ(ExportedError(VI_NULL).code, VI_SUCCESS) << "read while the session was open";

    ASSERT_EQ(HalqDsa_init(nullptr, VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
    ASSERT_EQ(HalqDsa_reset(vi), ivictest::kNetworkError);
    EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS);
    EXPECT_EQ(ExportedError(vi).code, VI_SUCCESS) << "closed by this thread, which made it";
}

// Calls on several threads while another closes the session: each ends with its own result or
// with the refusal of a session that is gone, and the object outlives the calls that fetched it.
// A failure once the session is gone is described for the thread.
TEST(SessionBridge, CallsRacingCloseEndWithTheirResultOrARefusal)
{
    ivictest::SpyClasses spies;
    ViSession vi = VI_NULL;
    ASSERT_EQ(HalqDsa_init(nullptr, VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
    std::atomic<bool> closed{false};
    std::atomic<int> unexpected{0};
    std::atomic<int> undescribed{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                ViInt32 code = 0;
                char text[256];
                const ViStatus status = t % 2 == 0 ? HalqDsa_reset(vi) : HalqDsa_error_query(vi, &code, text);
                // Between the revocation and the disposal a fetch finds the session but no object.
                if (status != VI_SUCCESS && status != kInvalidSession && status != kFailure)
                    ++unexpected;
                if (closed && status < 0) {
                    char description[256] = {};
                    ViStatus recorded = 0;
                    if (HalqDsa_GetError(vi, &recorded, sizeof description, description) != VI_SUCCESS ||
                        recorded != status || description[0] == '\0')
                        ++undescribed;
                }
                if (closed && status == kInvalidSession)
                    break;
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS);
    closed = true;
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(unexpected, 0);
    EXPECT_EQ(undescribed, 0);
    EXPECT_EQ(spies.driver.alive, 0);
}

} // namespace
