// The session bridge on a spy driver class and a Global Interface Table that fails on demand: what
// init, a call and close return, what they record where, and that the object is closed once and
// destroyed whenever a session cannot hold it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// Calls on several threads while another closes the session: each ends with its own result or
// with the refusal of a session that is gone, and the object outlives the calls that fetched it.
TEST(SessionBridge, CallsRacingCloseEndWithTheirResultOrARefusal)
{
    ivictest::SpyClasses spies;
    ViSession vi = VI_NULL;
    ASSERT_EQ(HalqDsa_init(nullptr, VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
    std::atomic<bool> closed{false};
    std::atomic<int> unexpected{0};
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
    EXPECT_EQ(spies.driver.alive, 0);
}

} // namespace
