/*
 * Calls a simulated test driver through its COM members and checks what happens around a member's
 * body: refusal before the connection and after a detach, null-pointer checks, exception
 * translation, error information, locking and the calling thread's context. The fixture makes a
 * new driver for each test, and a test normally runs Init, its member calls and then Close. Hooks
 * such as onName and onConfigure put test code inside a running member, so that other threads can
 * close the driver or look at its state mid-call. Error information belongs to a thread, so it has
 * to be taken on the thread that made the failing call.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "COM/tests/ErrorInfoReader.h"
#include "COM/resources/HalqDsaIds.h"
#include "COM/tests/TestDriver.h"
#include "platform/com/ComRuntime.h"
#include "platform/ivi/ConfigStore.h"
#include "platform/tests/TempDirectory.h"

namespace {

// Stands in for a class factory entry. The tests register the class only so that its ProgID can be
// found as the error source, so no object ever needs to come out of here.
HRESULT NoClassObject(REFIID, void**) { return E_NOINTERFACE; }

// Holds one driver per test, made after the process-wide store location has been pointed at a file
// in the test's own directory.
class EntryContractTest : public platform::testing::PlatformFilesTest {
protected:
    void SetUp() override
    {
        // The base runs first because the next line already uses its dir_ member.
        PlatformFilesTest::SetUp();
        // Set before the driver is made, so that neither its creation nor Initialize can pick up a
        // store location left by other code in the process.
        platform::ivi::SetProcessConfigStoreLocation(dir_.file("no-store.json"));
        driver = MakeTestDriver();
    }
    // The location outlives the fixture, so it is replaced here; otherwise the next code in this
    // process would inherit a path into this test's directory.
    void TearDown() override { platform::ivi::SetProcessConfigStoreLocation(""); }
    // Connects the fixture's driver with the given option string. The result is returned rather
    // than asserted here, so a test can stop itself with ASSERT_EQ and both strings are freed
    // whether or not Initialize succeeded.
    HRESULT Init(const char* options)
    {
        BSTR name = platform::BstrFromUtf8("TCPIP::a::INSTR");
        BSTR optionString = platform::BstrFromUtf8(options);
        const HRESULT result = driver->Initialize(name, VARIANT_FALSE, VARIANT_FALSE, optionString);
        SysFreeString(name);
        SysFreeString(optionString);
        return result;
    }

    // Pairs a counted reference with the raw driver pointer that the calls go through. Assigning
    // {} gives up this holder's reference, after which the raw pointer may only be used by someone
    // who holds another one.
    HeldDriver driver;
};

TEST_F(EntryContractTest, RefusesBeforeInitializeAndNullOutPointers)
{
    // Any value the getter would not produce by accident will do: it must still be 9 after the
    // refusal.
    LONG count = 9;
    EXPECT_EQ(driver->get_ArmCount(&count), static_cast<HRESULT>(0x8004701D));
    ErrorInfoFields error = TakeErrorInfo();
    EXPECT_EQ(error.description, "HalqDsa: A connection to the instrument has not been established.");
    EXPECT_EQ(error.iid, IHalqTestArm::kIid);
    EXPECT_EQ(count, 9); // a refusal leaves the parameters untouched
    // The refused call has returned, so it must not have left its member behind as this thread's
    // context.
    EXPECT_EQ(driver->GetCallContext(), nullptr);
    // Exempt members answer.
    VARIANT_BOOL initialized = VARIANT_TRUE;
    // The variable starts as VARIANT_TRUE, so reading VARIANT_FALSE proves that the member wrote
    // its answer.
    EXPECT_EQ(driver->get_Initialized(&initialized), S_OK);
    EXPECT_EQ(initialized, VARIANT_FALSE);

    ASSERT_EQ(Init("Simulate=true"), S_OK);
    // The driver is connected now, so the call gets past the connection check and fails on the
    // pointer instead, with a different code.
    EXPECT_EQ(driver->get_ArmCount(nullptr), static_cast<HRESULT>(0x80047058));
    EXPECT_EQ(TakeErrorInfo().description,
              "HalqDsa: Null pointer passed for method 'get_ArmCount', parameter 'val'.");
    // A successful call leaves no stale error information behind.
    driver->get_ArmCount(nullptr);
    // The failing call just before left its error information untaken on purpose. The success has
    // to clear it, or a client would read an old failure as belonging to this call.
    EXPECT_EQ(driver->get_ArmCount(&count), S_OK);
    EXPECT_FALSE(TakeErrorInfo().present);
    EXPECT_EQ(driver->Close(), S_OK);
}

// A channel object kept by a client after its driver has gone must still refuse calls with
// complete error information, though it has no driver left to ask.
TEST_F(EntryContractTest, DetachedObjectIsRefusedWithoutItsDriver)
{
    ASSERT_EQ(Init("Simulate=true"), S_OK);
    IHalqTestItem* item = nullptr;
    // QueryInterface adds a reference owned by the test, which is what keeps the channel alive
    // past the driver. It is given back by the Release at the end.
    ASSERT_EQ(driver->children()["HalqDsaChannel"][0]->QueryInterface(IHalqTestItem::kIid,
                                                                      reinterpret_cast<void**>(&item)),
              S_OK);
    ASSERT_EQ(driver->Close(), S_OK);
    driver = {}; // the driver is gone; the channel object stays with its client
    // The source is the driver's creatable class, which the refusal names without its driver.
    platform::com::ClassRegistration registration({CLSID_HalqDsa, "HalqDsa.HalqDsa.1", &NoClassObject});
    ASSERT_TRUE(registration.registered());
    BSTR name = nullptr;
    EXPECT_EQ(item->get_Name(&name), static_cast<HRESULT>(0x8004701D));
    EXPECT_EQ(name, nullptr);
    const ErrorInfoFields error = TakeErrorInfo();
    EXPECT_EQ(error.description, "HalqDsa: A connection to the instrument has not been established.");
    EXPECT_EQ(error.iid, IHalqTestItem::kIid);
    EXPECT_EQ(error.source, "HalqDsa.HalqDsa.1");
    // Zero means the test held the last reference: neither the closed driver nor the refused call
    // kept one.
    EXPECT_EQ(item->Release(), 0u);
}

// The channel object a client keeps, as the test holds it: its interface and its class.
struct HeldChannel {
    // Owns one reference. The struct has no destructor, so each test must call Release itself.
    IHalqTestItem* item = nullptr;
    // Borrowed, without a reference of its own; valid only while item is still held.
    TestChannel* channel = nullptr;
};

// Takes a client reference to the channel at the index and also keeps its class pointer, through
// which tests set onName and query state. Must be called while the driver is connected and still
// holds its children; callers check item for null before use.
HeldChannel TakeChannel(TestDriver& driver, size_t index)
{
    HeldChannel held;
    CNode* node = driver.children()["HalqDsaChannel"].at(index);
    held.channel = dynamic_cast<TestChannel*>(node);
    node->QueryInterface(IHalqTestItem::kIid, reinterpret_cast<void**>(&held.item));
    return held;
}

// Three threads take part. The caller parks inside get_Name, the closer calls Close and then drops
// the last driver reference, and this thread drops its own reference in between. The body must
// find its object attached to the end, and Close must wait for it.
TEST_F(EntryContractTest, ACloseAndTheLastReleaseMidCallFreeNothingTheCallUses)
{
    // Read before Init while the driver itself exists, so the driver is part of the count. That is
    // why the final check expects one less: if this reads 1, the end must read 0.
    const LONG driverAlone = CNode::Module().LockCount();
    const std::string trace = dir_.file("midcall");
    const std::string options = "Simulate=true, DriverSetup=Trace=true, TraceName=" + trace;
    ASSERT_EQ(Init(options.c_str()), S_OK);
    const HeldChannel held = TakeChannel(*driver.driver, 0);
    ASSERT_NE(held.item, nullptr);

    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool closeReturned = false;
    // What the body sees once Close has had time to reach the object.
    struct Seen {
        // Each default is the value that fails its check below, so a body that never ran cannot
        // pass the test.
        bool closeReturned = true;
        bool initialized = false;
        bool simulating = false;
        bool driver = false;
    } seen;
    // Runs inside get_Name on the caller's thread. It announces itself, gives Close time to arrive
    // and then records the state of the object. The wait releases the mutex, so the closer could
    // set closeReturned if Close did come back early.
    held.channel->onName = [&] {
        std::unique_lock lock(mutex);
        inside = true;
        changed.notify_all();
        // Close must not return while this call runs; without the wait it would well within this.
        changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return closeReturned; });
        seen = {closeReturned, held.channel->IsInitialized(), held.channel->IsSimulating(),
                held.channel->GetDriver() != nullptr};
        // The mutex protects only the test's own flags, so it is not held while calling back into
        // the driver to report the error.
        lock.unlock();
        // The returned code becomes the result of get_Name, and the detail follows the message
        // text after a line break. This shows that error reporting still works while a close is
        // pending.
        return held.channel->ReportErrorWithDetail(2, "late");
    };
    HRESULT result = S_OK;
    ErrorInfoFields error;
    std::thread caller([&] {
        BSTR name = nullptr;
        result = held.item->get_Name(&name);
        // Taken on this thread because the error information of the call is not visible to the
        // others.
        error = TakeErrorInfo();
        SysFreeString(name);
    });
    {
        std::unique_lock lock(mutex);
        // The closer must not start before the body runs, or the call would simply be refused. The
        // time limit turns a call that never arrives into a failure instead of a hang.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return inside; }));
    }
    // Another thread closes the driver mid-call and drops the last client reference after it; this
    // thread's reference goes first.
    HRESULT closed = E_FAIL;
    // The captures are copied here, on this thread, before the closer starts, so its reference
    // already counts when this thread lets go of its own.
    std::thread closer([&, reference = driver.reference, closing = driver.driver] () mutable {
        closed = closing->Close();
        {
            std::lock_guard lock(mutex);
            closeReturned = true;
        }
        changed.notify_all();
        // Dropped only after Close has returned and the flag is set, which makes this the last
        // client reference to the driver.
        reference = {};
    });
    driver = {};
    caller.join();
    closer.join();

    EXPECT_FALSE(seen.closeReturned) << "Close returned while a call on the object ran";
    EXPECT_TRUE(seen.initialized);
    EXPECT_TRUE(seen.simulating);
    EXPECT_TRUE(seen.driver);
    EXPECT_EQ(closed, S_OK);
    EXPECT_EQ(result, static_cast<HRESULT>(0x80047000));
    EXPECT_EQ(error.description, "HalqDsa: Unrecoverable failure.\r\nlate");
    EXPECT_EQ(error.iid, IHalqTestItem::kIid); // the report still names the executing member
    BSTR name = nullptr;
    // The same object that answered during the close refuses the next call, because the detach
    // took effect once the running call had ended.
    EXPECT_EQ(held.item->get_Name(&name), static_cast<HRESULT>(0x8004701D)); // detached now
    TakeErrorInfo();
    EXPECT_EQ(held.item->Release(), 0u);
    // The driver went with the last reference, and nothing of the tree stayed behind.
    EXPECT_EQ(CNode::Module().LockCount(), driverAlone - 1);
}

// Many threads call members of repeated-capability objects while another thread closes the driver
// and drops the last reference: every call either runs whole with its object attached to a live
// driver, or is refused with message 12, and once refused an object stays refused.
TEST_F(EntryContractTest, ManyCallsRacingCloseEachRunAttachedOrAreRefused)
{
    // Threads choose a channel by t % 2, so eight threads put four on each of the two channels and
    // calls also compete for the same object.
    constexpr int kThreads = 8;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        HeldDriver racing = MakeTestDriver();
        BSTR resource = platform::BstrFromUtf8("TCPIP::a::INSTR");
        BSTR options = platform::BstrFromUtf8("Simulate=true");
        ASSERT_EQ(racing->Initialize(resource, VARIANT_FALSE, VARIANT_FALSE, options), S_OK);
        SysFreeString(resource);
        SysFreeString(options);
        const HeldChannel channels[] = {TakeChannel(*racing.driver, 0), TakeChannel(*racing.driver, 1)};
        for (const HeldChannel& held : channels) {
            ASSERT_NE(held.item, nullptr);
            TestChannel* const channel = held.channel;
            // Asks the driver at the start and the end of the body, with a yield between: a detach
            // inside the call shows as E_FAIL.
            channel->onName = [channel] {
                for (int check = 0; check < 2; ++check) {
                    // E_FAIL is neither success nor the refusal code, so the caller's loop reports
                    // it as a failure of its own.
                    if (channel->GetDriver() == nullptr || !channel->IsSimulating())
                        return E_FAIL;
                    std::this_thread::yield();
                }
                return S_OK;
            };
        }
        // Counts the threads whose first call has returned. The closer starts only when all eight
        // have, so every thread has run at least one call against the attached channel.
        std::atomic<int> started{0};
        std::vector<std::thread> callers;
        for (int t = 0; t < kThreads; ++t)
            callers.emplace_back([&, t] {
                IHalqTestItem* const item = channels[t % 2].item;
                bool first = true;
                // Bounds the loop: if the channel were never detached, the thread would record a
                // failure after 30 seconds rather than spin for ever.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                for (long calls = 0; std::chrono::steady_clock::now() < deadline; ++calls) {
                    BSTR name = nullptr;
                    const HRESULT answered = item->get_Name(&name);
                    SysFreeString(name);
                    if (first) {
                        ++started;
                        first = false;
                    }
                    if (answered == static_cast<HRESULT>(0x8004701D)) {
                        // Refused once, refused from then on.
                        for (int again = 0; again < 3; ++again)
                            if (const HRESULT later = item->get_Name(&name); later != answered)
                                ADD_FAILURE() << "thread " << t << ": a call after the refusal answered " << std::hex
                                              << later;
                        // Clears the last refusal's error information from this thread before it
                        // ends.
                        TakeErrorInfo();
                        return;
                    }
                    if (answered != S_OK)
                        ADD_FAILURE() << "thread " << t << " call " << calls << " answered " << std::hex << answered;
                }
                ADD_FAILURE() << "thread " << t << ": the channel was never detached";
            });
        while (started < kThreads)
            std::this_thread::yield();
        std::thread closer([reference = racing.reference, closing = racing.driver] () mutable {
            EXPECT_EQ(closing->Close(), S_OK);
            reference = {};
        });
        // The closer holds its own copy by now, so the driver lives on until that thread has
        // finished Close and lets go.
        racing = {};
        closer.join();
        for (std::thread& caller : callers)
            caller.join();
        // All threads are joined, so no call is in progress and the test's reference must be the
        // last one on each channel.
        for (const HeldChannel& held : channels)
            EXPECT_EQ(held.item->Release(), 0u);
    }
}

// A plainer race than the one above: one caller, no hook in the body, and Close on this thread
// with the driver dropped straight after. The caller may still be calling then, so the channel
// must answer without touching the driver that has gone.
TEST_F(EntryContractTest, CallsRacingCloseAndTheLastReleaseNeverCrash)
{
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        HeldDriver racing = MakeTestDriver();
        BSTR resource = platform::BstrFromUtf8("TCPIP::a::INSTR");
        BSTR options = platform::BstrFromUtf8("Simulate=true");
        ASSERT_EQ(racing->Initialize(resource, VARIANT_FALSE, VARIANT_FALSE, options), S_OK);
        SysFreeString(resource);
        SysFreeString(options);
        // Alternates between the two channels: even rounds take index 0, odd rounds index 1.
        const HeldChannel held = TakeChannel(*racing.driver, round % 2);
        ASSERT_NE(held.item, nullptr);
        std::atomic<bool> started{false};
        std::thread caller([&] {
            // Calls until the channel answers as detached; each one either ran attached or was refused.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            for (long calls = 0; std::chrono::steady_clock::now() < deadline; ++calls) {
                BSTR name = nullptr;
                const HRESULT answered = held.item->get_Name(&name);
                SysFreeString(name);
                // Set after the first call has returned, so Close begins only once the caller is
                // known to be looping.
                started = true;
                if (answered == static_cast<HRESULT>(0x8004701D))
                    return;
                if (answered != S_OK)
                    ADD_FAILURE() << "call " << calls << " answered " << std::hex << answered;
            }
            ADD_FAILURE() << "the channel was never detached";
        });
        while (!started)
            std::this_thread::yield();
        EXPECT_EQ(racing->Close(), S_OK);
        racing = {};
        caller.join();
        EXPECT_EQ(held.item->Release(), 0u);
    }
}

// Throws from inside a member body and checks that no exception reaches the caller: each kind
// becomes a fixed code or the code it carries. Tracing is on, so the exception also leaves through
// a traced call.
TEST_F(EntryContractTest, ExceptionsEndAsCodesAfterEverythingUnwound)
{
    const std::string options = "Simulate=true, DriverSetup=Trace=true, TraceName=" + dir_.file("t");
    ASSERT_EQ(Init(options.c_str()), S_OK);
    struct Row {
        const char* name;
        std::function<HRESULT()> body;
        HRESULT expected;
        const char* description; // of the error information left for the caller; null for none
    };
    // Only the driver's own exceptions carry text, so only they leave error information. Code 0
    // would read as S_OK, so it is replaced by DISP_E_EXCEPTION; a thrown 42 has no code at all
    // and ends as E_UNEXPECTED.
    const Row rows[] = {
        {"bad_alloc", [] () -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY, nullptr},
        {"HRESULT", [] () -> HRESULT { throw HResultException{static_cast<HRESULT>(0x80040ABC)}; },
         static_cast<HRESULT>(0x80040ABC), nullptr},
        {"driver exception",
         [] () -> HRESULT { throw Corvane::HalqException(static_cast<int32_t>(0x80044001), "network"); },
         static_cast<HRESULT>(0x80044001), "HalqDsa: network"},
        // A driver exception without a code still fails the call.
        {"driver exception with code 0", [] () -> HRESULT { throw Corvane::HalqException(0, "no code"); },
         DISP_E_EXCEPTION, "HalqDsa: no code"},
        {"anything else", [] () -> HRESULT { throw 42; }, E_UNEXPECTED, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        driver->onConfigure = row.body;
        SAFEARRAY* values = nullptr;
        EXPECT_EQ(driver->Configure(nullptr, &values, nullptr), row.expected);
        const ErrorInfoFields error = TakeErrorInfo();
        // A row without a description expects no error object at all, not one with an empty text.
        EXPECT_EQ(error.present, row.description != nullptr);
        EXPECT_EQ(error.description, row.description != nullptr ? row.description : "");
        EXPECT_EQ(driver->GetCallContext(), nullptr);
        // The object's lock was released: another thread gets in.
        HRESULT other = E_FAIL;
        // A second thread has to ask, because a lock that admits its owner again would hide a
        // missing release from this one.
        std::thread([&] {
            LONG count = 0;
            other = driver->get_ArmCount(&count);
        }).join();
        EXPECT_EQ(other, S_OK);
    }
    EXPECT_EQ(driver->Close(), S_OK);
}

TEST_F(EntryContractTest, ADriverExceptionBecomesTheCallersErrorInformation)
{
    platform::com::ClassRegistration registration({CLSID_HalqDsa, "HalqDsa.HalqDsa.1", &NoClassObject});
    ASSERT_TRUE(registration.registered());
    const std::string trace = dir_.file("thrown");
    const std::string options = "Simulate=true, DriverSetup=Trace=true, TraceName=" + trace;
    ASSERT_EQ(Init(options.c_str()), S_OK);
    driver->onConfigure = []() -> HRESULT {
        // The angle brackets are there for the trace check below: COM clients must get them
        // unchanged, while the XML record must escape them.
        throw Corvane::HalqException(static_cast<int32_t>(0x80047045), "The module at 127.0.0.1 refused <it>.");
    };
    SAFEARRAY* values = nullptr;
    EXPECT_EQ(driver->Configure(nullptr, &values, nullptr), static_cast<HRESULT>(0x80047045));
    const ErrorInfoFields error = TakeErrorInfo();
    EXPECT_EQ(error.description, "HalqDsa: The module at 127.0.0.1 refused <it>.");
    EXPECT_EQ(error.source, "HalqDsa.HalqDsa.1");
    // Errors of the model name no interface and no help.
    EXPECT_EQ(error.iid, GUID_NULL);
    EXPECT_EQ(error.helpFile, "");
    EXPECT_EQ(error.helpContext, 0u);
    ASSERT_EQ(driver->Close(), S_OK);
    // The text was published before the call's record ended, so the record carries it.
    const std::string text = platform::testing::ReadWholeFile(trace + ".xml");
    // Code and text must stand in the same record, with <it> written as &lt;it&gt; so that the
    // attribute stays well-formed.
    EXPECT_NE(text.find("Value=\"0x80047045\" Message=\"HalqDsa: The module at 127.0.0.1 refused &lt;it&gt;.\""),
              std::string::npos)
        << text;
}

// The current member is kept per thread. One thread is held inside Configure while this one asks
// the same driver for its context.
TEST_F(EntryContractTest, ACallOnAnotherThreadIsNotThisThreadsContext)
{
    ASSERT_EQ(Init("Simulate=true"), S_OK);
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool release = false;
    std::string seenInside;
    driver->onConfigure = [&] {
        const MethodInfo* call = driver->GetCallContext();
        seenInside = call != nullptr ? call->memberName : "none";
        std::unique_lock lock(mutex);
        inside = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
        return S_OK;
    };
    std::thread caller([&] {
        SAFEARRAY* values = nullptr;
        driver->Configure(nullptr, &values, nullptr);
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return inside; }));
    }
    // The other thread is inside Configure; this thread is in no call of the driver.
    EXPECT_EQ(driver->GetCallContext(), nullptr);
    {
        // Pushes a context by hand while the other call is still running. This thread must see its
        // own member and not Configure; the scope ends with the block, before the other thread is
        // let go.
        CallContextScope mine(static_cast<CNode*>(driver.driver), &TestDriver::info_ArmCount());
        EXPECT_EQ(driver->GetCallContext(), &TestDriver::info_ArmCount());
    }
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    caller.join();
    // The hook wrote this on the caller's thread; after the join it can be read without the mutex.
    EXPECT_EQ(seenInside, "Configure");
    EXPECT_EQ(driver->Close(), S_OK);
}

// The options given to Initialize count as the defaults: Cache and RangeCheck start as false, are
// switched to true, and must be false again after the reset.
TEST_F(EntryContractTest, ResetWithDefaultsRestoresTheOptionsThroughTheEntries)
{
    ASSERT_EQ(Init("Simulate=true, Cache=false, RangeCheck=false"), S_OK);
    EXPECT_EQ(driver->put_Cache(VARIANT_TRUE), S_OK);
    EXPECT_EQ(driver->put_RangeCheck(VARIANT_TRUE), S_OK);
    // The qualified name calls CDriver's own implementation directly, bypassing any override in
    // the test driver.
    EXPECT_EQ(driver->CDriver::ResetWithDefaults(), S_OK);
    EXPECT_FALSE(driver->IsCacheEnabled());
    EXPECT_FALSE(driver->IsRangeCheckEnabled());
    EXPECT_TRUE(driver->IsSimulating());
    EXPECT_EQ(driver->Close(), S_OK);

    // Turning QueryInstrumentStatus on outside simulation clears the status, which needs I/O.
    ASSERT_EQ(Init(""), S_OK);
    // The property write itself fails, because the status clear it triggers has no I/O to use; the
    // cause arrives as detail after the general message.
    EXPECT_EQ(driver->put_QueryInstrumentStatus(VARIANT_TRUE), static_cast<HRESULT>(0x80047000));
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Unrecoverable failure.\r\nIO not available.");
    EXPECT_EQ(driver->Close(), S_OK);
}

// While simulating, the property works as plain storage and its implementation is not reached. The
// same calls outside simulation return the implementation's E_NOTIMPL.
TEST_F(EntryContractTest, SimulatedPropertiesAnswerFromTheStoreOnlyWhileSimulating)
{
    ASSERT_EQ(Init("Simulate=true"), S_OK);
    // A value the store would not return by itself, so the 0.0 below shows that the getter wrote
    // the initial value.
    double delay = -1;
    EXPECT_EQ(driver->get_GroupDelay(&delay), S_OK);
    EXPECT_EQ(delay, 0.0);
    EXPECT_EQ(driver->put_GroupDelay(1e9), S_OK);
    EXPECT_EQ(driver->get_GroupDelay(&delay), S_OK);
    EXPECT_EQ(delay, 1e9);
    EXPECT_EQ(driver->Close(), S_OK);

    ASSERT_EQ(Init(""), S_OK);
    // The getter's value is cleared before the failing implementation runs.
    delay = -1;
    EXPECT_EQ(driver->get_GroupDelay(&delay), E_NOTIMPL);
    EXPECT_EQ(delay, 0.0);
    EXPECT_EQ(driver->put_GroupDelay(2.0), E_NOTIMPL);
    EXPECT_EQ(driver->Close(), S_OK);
}

} // namespace
