// The driver object's root, inherent, configuration and streaming interfaces as a client reaches
// them, through QueryInterface and each member's entry, against the simulator: the inherent
// refusals, the trace file of a session, the digests keyed by card, the memory read, a sink and
// the simulated MemoryLimitEx; and one sweep over every member of these interfaces, called from its
// table, for the refusals all members share.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"
#include "COM/iface/Configuration.h"
#include "COM/iface/Inherent.h"
#include "COM/iface/Root.h"
#include "COM/iface/Streaming.h"
#include "COM/repcap/tests/MemberSweep.h"
#include "COM/tests/StackStreamingSink.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "jansson.h"
#include "platform/tests/TempDirectory.h"
#include "transport/JsonPath.h"

namespace {

using namespace halqdsatest;
using membersweep::AddMembers;
using membersweep::SweptMember;

// Upper bound for the waits on streaming and on other threads, so a hang shows as a failed
// expectation. The waits end as soon as the event arrives.
constexpr auto kDeadline = std::chrono::seconds(30);

// A failure HRESULT is negative as a signed number; the cast makes it print as eight hex digits,
// as in 0x80047061. With the prefix and the terminator that is 11 characters, within the 16 of the
// buffer.
std::string Hex(HRESULT code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

// "0x80047061 HalqDsa: The driver is already initialized.": a call's code and its error text,
// the text without the message table's line end.
std::string Outcome(HRESULT code)
{
    // COM keeps error information per thread and a later call can replace it, so Outcome has to
    // run before the next driver call. The tests below therefore store its result first and query
    // the state afterwards.
    std::string text = TakeErrorInfo().description;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text.empty() ? Hex(code) : Hex(code) + " " + text;
}

// A session through the driver object's own interfaces, as a client holds them.
class DriverInterfacesE2e : public ::testing::Test {
protected:
    // Takes the interfaces before any session exists. The tests call Initialize themselves, since
    // some need special options, another simulator layout or no session.
    void SetUp() override
    {
        ASSERT_TRUE(d);
        ASSERT_EQ(Query(d.object, root), S_OK);
        ASSERT_EQ(Query(d.object, operation), S_OK);
        ASSERT_EQ(Query(d.object, identity), S_OK);
        ASSERT_EQ(Query(d.object, utility), S_OK);
        ASSERT_EQ(Query(d.object, configuration), S_OK);
        ASSERT_EQ(Query(d.object, streaming), S_OK);
    }
    void TearDown() override
    {
        // SetUp may have stopped early and left these pointers empty, hence the tests. Streaming
        // is stopped before the session closes, and the result is ignored because a test may have
        // closed the session already.
        if (streaming)
            streaming->DisableStreaming();
        // The repeated-capability objects keep the driver alive until Close lets go of them.
        if (root)
            root->Close();
        // A refused DisableStreaming or Close leaves error information on this thread; taking it
        // here keeps it from being read as the result of a call in the next test.
        TakeErrorInfo();
    }

    template <class I>
    static HRESULT Query(HalqDsa* object, ComPtr<I>& out)
    {
        // The object inherits QueryInterface through several interfaces, and the cast chooses one
        // base for the call.
        return static_cast<CNode*>(object)->QueryInterface(I::kIid, out.putVoid());
    }
    HRESULT Init(const std::string& options = "Cache=false", bool reset = false)
    {
        // The resource is read from the current fixture at call time, so a test can replace sim
        // with another layout as long as it does so before Init.
        Text resource(Resource(*sim));
        Text optionText(options);
        return root->Initialize(resource.value, VARIANT_FALSE, reset ? VARIANT_TRUE : VARIANT_FALSE, optionText.value);
    }
    bool Initialized()
    {
        VARIANT_BOOL flag = VARIANT_FALSE;
        EXPECT_EQ(root->get_Initialized(&flag), S_OK);
        // VARIANT_TRUE is -1, so the flag is compared with VARIANT_FALSE and not with 1.
        return flag != VARIANT_FALSE;
    }
    // Simulate switched on in a session started against the simulator: the store answers.
    void Simulate()
    {
        // An ASSERT in a helper leaves just the helper. The failure is recorded, but the calling
        // test goes on with its next line.
        ASSERT_EQ(Init(), S_OK) << TakeErrorInfo().description;
        ASSERT_EQ(operation->put_Simulate(VARIANT_TRUE), S_OK) << TakeErrorInfo().description;
    }
    // One record of 256 samples per trigger on channel 1 alone, `records` per measurement.
    void ConfigureRecords(int32_t records)
    {
        // Sets up the model directly, past the COM interfaces, where a return of 0 means success.
        // With one channel left on, a measurement of 3 records gives 3 x 256 = 768 samples, which
        // the memory read test counts.
        ImpDsa& model = *d->root();
        LibDsaMeasurementSampling& sampling = *model.measurement->sampling;
        ASSERT_EQ(sampling.SampleRate.put(25600.0), 0);
        ASSERT_EQ(sampling.RecordSize.put(256), 0);
        for (const char* channel : {"101!CH2", "101!CH3", "101!CH4"})
            ASSERT_EQ(model.channels->Item.get(channel)->Enabled.put(false), 0);
        ASSERT_EQ(model.measurement->put_NumRecordsPerTrigger(records), 0);
    }
    // The measurement itself belongs to an interface of its own; its start is the model's.
    void Initiate() { ASSERT_EQ(d->root()->measurement->Initiate(), 0); }

    // Declared first and therefore destroyed last, so the simulator is still there while the
    // interface pointers and the driver object below are let go.
    std::unique_ptr<SimFixture> sim = MakeSim();
    static std::unique_ptr<SimFixture> MakeSim()
    {
        auto fixture = std::make_unique<SimFixture>(SimFixture::Layout::OneDigitizer);
        fixture->speedUpMeasurement({"slot1_1"});
        return fixture;
    }

    // Declared before the object and the interface pointers, so COM stays initialized on this
    // thread until they have been released.
    halqdsatest::ScopedComInit com;
    halqdsatest::HeldHalqDsa d = MakeHalqDsa();
    ComPtr<IHalqDsa> root;
    ComPtr<IIviDriverOperation> operation;
    ComPtr<IIviDriverIdentity> identity;
    ComPtr<IIviDriverUtility> utility;
    ComPtr<IHalqDsaConfiguration> configuration;
    ComPtr<IHalqDsaStreamingData> streaming;
};

TEST_F(DriverInterfacesE2e, InherentRefusalsAndTheCacheSwitch)
{
    const struct {
        const char* name;
        std::function<std::string()> run;
        std::string expected;
    } rows[] = {
        {"null ResourceName leaves the session closed",
         [&] {
             // Outcome is taken before Initialized, whose own call could replace the error text.
             // This row also shows that a failed Initialize leaves the object usable, since the
             // next row opens a session on it.
             const std::string outcome = Outcome(root->Initialize(nullptr, VARIANT_FALSE, VARIANT_FALSE, nullptr));
             return outcome + (Initialized() ? " initialized" : " closed");
         },
         "0x80047010 HalqDsa: Invalid value '0' for method 'Initialize', parameter 'ResourceName'. closed"},
        {"second Initialize",
         [&] {
             const HRESULT first = Init();
             if (FAILED(first))
                 return "first: " + Outcome(first);
             const std::string outcome = Outcome(Init());
             return outcome + (Initialized() ? " initialized" : " closed");
         },
         "0x80047061 HalqDsa: The driver is already initialized. initialized"},
        {"put_InterchangeCheck True is refused and the option stays off",
         [&] {
             const HRESULT result = operation->put_InterchangeCheck(VARIANT_TRUE);
             std::string outcome = Outcome(result);
             // Starts at True, so the 0 in the expected text proves that the getter wrote False.
             VARIANT_BOOL flag = VARIANT_TRUE;
             const HRESULT read = operation->get_InterchangeCheck(&flag);
             return outcome + " / " + Hex(read) + " " + std::to_string(flag);
         },
         "0x80047013 HalqDsa: Does not support this class-compliant feature: Enumeration value 'VARIANT_TRUE' passed "
         "as the value for parameter 'val' in method 'put_InterchangeCheck'. / 0x00000000 0"},
        {"put_InterchangeCheck False", [&] { return Outcome(operation->put_InterchangeCheck(VARIANT_FALSE)); },
         "0x00000000"},
        {"SelfTest with both pointers null names the first",
         [&] { return Outcome(utility->SelfTest(nullptr, nullptr)); },
         "0x80047058 HalqDsa: Null pointer passed for method 'SelfTest', parameter 'TestResult'."},
        {"ErrorQuery with both pointers null names the first",
         [&] { return Outcome(utility->ErrorQuery(nullptr, nullptr)); },
         "0x80047058 HalqDsa: Null pointer passed for method 'ErrorQuery', parameter 'ErrorCode'."},
        {"put_Simulate False in a session begun simulating",
         [&] {
             // The factory is a static hook shared by the driver objects. It is set for the
             // creation of this one object and put back at once, so that objects made later get
             // the usual root.
             HalqDsa::RootFactory() = [] { return std::make_unique<halqdsatest::ConnectedWhileSimulatingRoot>(); };
             halqdsatest::HeldHalqDsa simulating = MakeHalqDsa();
             HalqDsa::RootFactory() = nullptr;
             ComPtr<IHalqDsa> simulatingRoot;
             ComPtr<IIviDriverOperation> simulatingOperation;
             if (!simulating || FAILED(Query(simulating.object, simulatingRoot)) ||
                 FAILED(Query(simulating.object, simulatingOperation)))
                 return std::string("no second object");
             Text resource(Resource(*sim));
             Text options("Simulate=true");
             const HRESULT init = simulatingRoot->Initialize(resource.value, VARIANT_FALSE, VARIANT_FALSE, options.value);
             if (FAILED(init))
                 return "Initialize: " + Outcome(init);
             // True is always taken and reaches the model; False is then refused and the model
             // keeps True.
             if (const HRESULT on = simulatingOperation->put_Simulate(VARIANT_TRUE); FAILED(on))
                 return "put_Simulate True: " + Outcome(on);
             std::string outcome = Outcome(simulatingOperation->put_Simulate(VARIANT_FALSE));
             VARIANT_BOOL flag = VARIANT_FALSE;
             const HRESULT read = simulatingOperation->get_Simulate(&flag);
             // Closes the second object's session here, as TearDown closes just the one held by
             // the fixture.
             simulatingRoot->Close();
             return outcome + " / " + Hex(read) + " " + std::to_string(flag);
         },
         "0x80047062 HalqDsa: The simulation state cannot be changed. / 0x00000000 -1"},
        {"put_Cache False empties the simulation store",
         [&] {
             // Traced: 4096 is written and read back, put_Cache False succeeds, and the same
             // getter then answers 0, the value of an entry never written. The session stays in
             // simulation meanwhile, so both reads come from the store.
             if (const HRESULT put = operation->put_Simulate(VARIANT_TRUE); FAILED(put))
                 return "put_Simulate: " + Outcome(put);
             LONGLONG limit = 0;
             streaming->put_MemoryLimitEx(4096);
             streaming->get_MemoryLimitEx(&limit);
             std::string outcome = std::to_string(limit);
             const HRESULT off = operation->put_Cache(VARIANT_FALSE);
             // A value that neither the store nor the earlier write would give, so the final 0
             // must have been written by the getter.
             limit = -1;
             const HRESULT read = streaming->get_MemoryLimitEx(&limit);
             // Leaves simulation again. This is allowed here because the session was not begun
             // simulating, unlike the one in the row above.
             operation->put_Simulate(VARIANT_FALSE);
             return outcome + " / " + Outcome(off) + " / " + Hex(read) + " " + std::to_string(limit);
         },
         "4096 / 0x00000000 / 0x00000000 0"},
    };
    // The rows run in order: the first two leave the session initialized for the others.
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].name);
        // Rows share one session, so a failure is recorded without stopping; the later rows still
        // report their own outcome.
        EXPECT_EQ(rows[i].run(), rows[i].expected);
    }
}

TEST_F(DriverInterfacesE2e, TheTraceFileBeginsWithTheNestedResetAndEndsWithClose)
{
    platform::testing::TempDirectory dir;
    const std::string trace = dir.file("session");
    // The last argument asks for a reset during Initialize, which gives the nested call that must
    // head the trace.
    ASSERT_EQ(Init("Cache=false, DriverSetup=Trace=true, TraceName=" + trace, true), S_OK)
        << TakeErrorInfo().description;
    BSTR digest = nullptr;
    ASSERT_EQ(configuration->get_CurrentConfigurationDigest(&digest), S_OK) << TakeErrorInfo().description;
    TakeText(digest);
    ASSERT_EQ(root->Close(), S_OK);

    // Read after Close, because the closing tag is part of what is checked and the file has to be
    // complete.
    const std::string file = platform::testing::ReadWholeFile(trace + ".xml");
    const std::vector<std::string> calls = QualifiedRecordNames(file);
    // Reset, the digest getter and Close make three records. The check also guards front and back
    // below, which are undefined on an empty vector.
    ASSERT_GE(calls.size(), 3U) << file;
    EXPECT_EQ(calls.front(), "IIviDriverUtility.Reset") << file;
    EXPECT_EQ(calls.back(), "IIviDriver.Close") << file;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "IHalqDsaConfiguration.get_CurrentConfigurationDigest"), 1)
        << file;
    // The option string that turns the trace on is an argument of Initialize itself, so that call
    // has no record, while the Reset nested in it does.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "IIviDriver.Initialize"), 0) << file;
    // The file ends with Close's own exit record.
    const size_t closeAt = file.rfind("<Method Name=\"Close\"");
    // Without this check a missing record would go on as npos, and npos + 1 wraps to 0, so the
    // next search would start at the beginning of the file.
    ASSERT_NE(closeAt, std::string::npos);
    EXPECT_EQ(file.find("<Method", closeAt + 1), std::string::npos) << file;
    EXPECT_EQ(file.substr(file.size() - std::string("</TraceRecords>\r\n").size()), "</TraceRecords>\r\n");
}

// The names of a JSON object's members, in their order.
std::vector<std::string> MemberNames(const std::string& text)
{
    // Problems come back as extra names: text that is not an object gives one bracketed message,
    // and a member that is not a string adds one after its key. The caller's comparison then fails
    // and prints the reason.
    JsonHolder tree(ParseJson(text));
    std::vector<std::string> names;
    if (!tree || !json_is_object(tree.get()))
        return {"(not an object: " + text + ")"};
    const char* key = nullptr;
    json_t* value = nullptr;
    json_object_foreach(tree.get(), key, value)
    {
        names.push_back(key);
        if (!json_is_string(value))
            names.push_back("(not a string)");
    }
    return names;
}

TEST_F(DriverInterfacesE2e, DigestsAreKeyedByCardAndAFailedDeviceDigestKeepsTheCallersText)
{
    halqsim::SimulatorConfig config;
    config.hosts.push_back({});
    config.hosts[0].cards = {{"slot2_1", "digitizer"}, {"slot5_1", "mfunc"}};
    // Replaces the fixture's one-digitizer simulator before the session opens. The resource is
    // looked up when Init runs, so the driver connects to this one, with its cards in slots 2 and
    // 5.
    sim = std::make_unique<SimFixture>(config);
    ASSERT_EQ(Init(), S_OK) << TakeErrorInfo().description;

    const struct {
        const char* name;
        std::function<HRESULT(BSTR*)> read;
    } rows[] = {
        {"current", [&](BSTR* digest) { return configuration->get_CurrentConfigurationDigest(digest); }},
        {"saved", [&](BSTR* digest) {
             // Saves first, so that there is a saved configuration to take the digest of, and
             // returns a failed save as the result of the row.
             const HRESULT saved = configuration->SaveConfiguration();
             return FAILED(saved) ? saved : configuration->get_SavedConfigurationDigest(digest);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BSTR digest = nullptr;
        ASSERT_EQ(row.read(&digest), S_OK) << TakeErrorInfo().description;
        // The model keys each module by its card number: slot x 100 + instance.
        EXPECT_EQ(MemberNames(TakeText(digest)), (std::vector<std::string>{"201", "501"}));
    }

    // A device no module has: the failure leaves the caller's text where it was.
    Text device("7!nowhere");
    // Starts with a text of its own, because Digest is checked for null but not cleared. A frame
    // that cleared it would lose the caller's string on failure.
    BSTR digest = platform::BstrFromUtf8("kept");
    EXPECT_NE(configuration->GetConfigurationDigestFromStorageDevice(device.value, &digest), S_OK);
    EXPECT_FALSE(TakeErrorInfo().description.empty());
    EXPECT_EQ(TakeText(digest), "kept");
}

TEST_F(DriverInterfacesE2e, MemoryReadChecksItsPointersInOrderAndMinusOneTakesEveryQueuedRecord)
{
    ASSERT_EQ(Init(), S_OK) << TakeErrorInfo().description;
    // An impossible count, used to show that a refused call did not touch it.
    LONG actual = -7;
    BSTR channel = nullptr;
    BSTR additional = nullptr;
    SAFEARRAY* data = nullptr;
    SAFEARRAY* seconds = nullptr;
    SAFEARRAY* fractions = nullptr;
    // One bit per pointer, in the order of MemoryRead's parameters, so a row can leave out several
    // at once.
    enum : unsigned { kActual = 1, kChannel = 2, kData = 4, kSeconds = 8, kFraction = 16, kAdditional = 32 };
    const struct {
        unsigned nulls;
        const char* reported;
    } rows[] = {
        {kActual | kChannel, "ActualRecords"},
        {kChannel | kAdditional, "Channel"},
        {kData | kFraction, "Data"},
        {kSeconds, "TimeSeconds"},
        {kFraction | kAdditional, "TimeFraction"},
        {kAdditional, "AdditionalData"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].reported);
        const unsigned nulls = rows[i].nulls;
        const HRESULT result = streaming->MemoryRead(
            -1, (nulls & kActual) ? nullptr : &actual, (nulls & kChannel) ? nullptr : &channel,
            (nulls & kData) ? nullptr : &data, (nulls & kSeconds) ? nullptr : &seconds,
            (nulls & kFraction) ? nullptr : &fractions, (nulls & kAdditional) ? nullptr : &additional);
        EXPECT_EQ(result, kNullPointer);
        EXPECT_EQ(TakeErrorInfo().description,
                  std::string("HalqDsa: Null pointer passed for method 'MemoryRead', parameter '") + rows[i].reported +
                      "'.");
        EXPECT_EQ(actual, -7) << "a refused call writes nothing";
    }

    // Three records streamed to memory, all queued before the read: -1 takes the three at once,
    // and a read of more than is queued answers what there is without waiting.
    ConfigureRecords(3);
    Text list("101!CH1");
    ASSERT_EQ(streaming->put_MemoryChannelList(list.value), S_OK) << TakeErrorInfo().description;
    // Streaming is enabled before the measurement starts, so that the first record is already
    // queued to memory.
    ASSERT_EQ(streaming->EnableStreaming(), S_OK) << TakeErrorInfo().description;
    Initiate();
    LONGLONG queued = 0;
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    // Polls until the three records are queued or the deadline passes. The ASSERT after the loop
    // tells the two apart.
    while (queued < 3 && std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(streaming->get_NumMemoryRecords(&queued), S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(queued, 3);
    ASSERT_EQ(streaming->MemoryRead(-1, &actual, &channel, &data, &seconds, &fractions, &additional), S_OK)
        << TakeErrorInfo().description;
    EXPECT_EQ(actual, 3);
    // One entry per record, not per distinct channel, so that a client can match names with
    // records by position.
    EXPECT_EQ(platform::Utf8FromBstr(channel), "101!CH1,101!CH1,101!CH1");
    ASSERT_NE(data, nullptr);
    // The samples of the records lie in one array, 3 x 256 = 768 elements, while the time arrays
    // hold one element per record.
    EXPECT_EQ(data->rgsabound[0].cElements, 3U * 256U);
    ASSERT_NE(seconds, nullptr);
    EXPECT_EQ(seconds->rgsabound[0].cElements, 3U);

    // Both texts still hold the first read's: the second read frees them as it replaces them.
    const auto before = std::chrono::steady_clock::now();
    // Asks for 5 records from an empty queue and passes in the arrays and texts of the first read.
    // The count and the data length must become 0, and a quick return shows that missing records
    // are not waited for.
    ASSERT_EQ(streaming->MemoryRead(5, &actual, &channel, &data, &seconds, &fractions, &additional), S_OK)
        << TakeErrorInfo().description;
    EXPECT_EQ(actual, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2)) << "the read does not wait";
    EXPECT_EQ(data->rgsabound[0].cElements, 0U) << "the caller's array shrinks to what was written";
    EXPECT_EQ(platform::Utf8FromBstr(channel), "");
    // What the second read left in these variables belongs to the caller, who has to free it.
    SysFreeString(channel);
    SysFreeString(additional);
    SafeArrayDestroy(data);
    SafeArrayDestroy(seconds);
    SafeArrayDestroy(fractions);
}

// A free-threaded sink that keeps what its last call carried; `during`, when set, runs inside every call.
class CountingSink final : public StackStreamingSink {
public:
    HRESULT StreamingCallback(LONG NumRecords, BSTR Channels, SAFEARRAY** Data, SAFEARRAY**, SAFEARRAY**,
                              BSTR) override
    {
        {
            // The lock covers the copying alone and is released before during runs. The stop test
            // blocks inside during until it has read these fields under the same lock, so holding
            // it longer would leave the two threads waiting for each other.
            std::lock_guard<std::mutex> guard(lock);
            ++calls;
            lastRecords = NumRecords;
            lastChannels = platform::Utf8FromBstr(Channels);
            lastSamples = (*Data)->rgsabound[0].cElements;
        }
        // Runs on the thread that delivers the records, so whatever it waits for also holds up
        // that thread.
        if (during)
            during();
        return S_OK;
    }
    std::function<void()> during;
    std::mutex lock;
    int calls = 0;
    LONG lastRecords = 0;
    std::string lastChannels;
    size_t lastSamples = 0;
};

TEST_F(DriverInterfacesE2e, ASinkReceivesRecordsAndMayReadTheDriverWhileAnotherThreadStopsIt)
{
    ASSERT_EQ(Init(), S_OK) << TakeErrorInfo().description;
    // Enough records to keep the measurement going while the first callback is held and the stop
    // comes in from another thread.
    ConfigureRecords(1000);
    CountingSink sink;
    std::promise<void> called;
    std::promise<void> go;
    std::shared_future<void> goSignal = go.get_future().share();
    std::promise<std::string> read;
    std::atomic<bool> once{false};
    sink.during = [&] {
        // The sink is called again for later records, but a promise can be set just once and a
        // second set_value would throw. The exchange lets the first call through and returns from
        // the others.
        if (once.exchange(true))
            return;
        // From here the first callback is parked: the test checks what the sink saw, then the
        // stopping thread gives the signal to go on.
        called.set_value();
        goSignal.wait();
        // Long enough for the stop to take the object's lock and wait for this thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // This thread belongs to the streaming side, so it sets up COM for itself before it calls
        // the driver.
        halqdsatest::ScopedComInit threadCom;
        // Ends as 0, not -1, in the expected answer: the getter's val is cleared on entry, and its
        // body then fails without writing a count.
        LONG count = -1;
        const HRESULT result = streaming->get_FileCount(&count);
        read.set_value(Outcome(result) + " / " + std::to_string(count));
    };
    Text noChannels("");
    ASSERT_EQ(streaming->RegisterStreamingCallback(&sink, noChannels.value), S_OK) << TakeErrorInfo().description;
    ASSERT_EQ(streaming->EnableStreaming(), S_OK) << TakeErrorInfo().description;
    Initiate();
    // Once this is ready the sink has stored its first record, because during runs after the
    // copying.
    ASSERT_EQ(called.get_future().wait_for(kDeadline), std::future_status::ready);
    {
        std::lock_guard<std::mutex> guard(sink.lock);
        EXPECT_EQ(sink.lastRecords, 1);
        EXPECT_EQ(sink.lastChannels, "101!CH1");
        EXPECT_EQ(sink.lastSamples, 256U);
    }
    std::future<HRESULT> stopped = std::async(std::launch::async, [&] {
        halqdsatest::ScopedComInit threadCom;
        // Given from the stopping thread just before its call, so the sink's 100 ms pause overlaps
        // the start of the stop. Given earlier, the sink could finish its read before the stop
        // began and the test would prove nothing.
        go.set_value();
        return streaming->DisableStreaming();
    });
    // The stop has to wait for the running callback, and that callback calls into the driver. If
    // the getter in turn waited for the stop, neither would end and this wait would time out.
    ASSERT_EQ(stopped.wait_for(kDeadline), std::future_status::ready) << "the stop and the sink wait for each other";
    EXPECT_EQ(stopped.get(), S_OK);
    std::future<std::string> answer = read.get_future();
    ASSERT_EQ(answer.wait_for(kDeadline), std::future_status::ready);
    // The call got in and ran its body: the model has no file count of its own to give.
    EXPECT_EQ(answer.get(),
              "0x80047012 HalqDsa: Does not support this class-compliant feature: property FileCount / 0");
    EXPECT_EQ(streaming->UnregisterStreamingCallback(&sink), S_OK) << TakeErrorInfo().description;
    // The sink lives on the stack, so the driver must have released its references by the time
    // this function returns. A count above 1 would mean a pointer left to a destroyed object.
    EXPECT_EQ(sink.references, 1);
}

TEST_F(DriverInterfacesE2e, ASimulatingSessionAnswersMemoryLimitExFromItsStoreAlone)
{
    Simulate();
    // Forgets the requests of connecting and switching, so the empty list checked below speaks for
    // the MemoryLimitEx calls alone.
    sim->sim().clearRequests();
    LONGLONG limit = -1;
    ASSERT_EQ(streaming->get_MemoryLimitEx(&limit), S_OK);
    EXPECT_EQ(limit, 0) << "never written";
    // 2 to the power of 40 does not fit in 32 bits, so reading it back shows that the value stays
    // 64 bits wide on its way through the store.
    const LONGLONG large = LONGLONG{1} << 40;
    ASSERT_EQ(streaming->put_MemoryLimitEx(large), S_OK);
    ASSERT_EQ(streaming->get_MemoryLimitEx(&limit), S_OK);
    EXPECT_EQ(limit, large);
    ASSERT_EQ(streaming->put_MemoryLimitEx(-5), S_OK) << "the store does not check";
    ASSERT_EQ(streaming->get_MemoryLimitEx(&limit), S_OK);
    EXPECT_EQ(limit, -5);
    EXPECT_TRUE(sim->sim().requests().empty());

    // The model never heard of it: leaving simulation reads the model's own limit.
    ASSERT_EQ(operation->put_Simulate(VARIANT_FALSE), S_OK);
    LONGLONG modelLimit = 0;
    // Read from the model directly, to have something to compare the COM getter with once
    // simulation is off.
    ASSERT_EQ(d->root()->streamingData->MemoryLimitEx.get(modelLimit), 0);
    ASSERT_EQ(streaming->get_MemoryLimitEx(&limit), S_OK);
    EXPECT_EQ(limit, modelLimit);
    // Rules out that the last simulated value reached the model, in which case the comparison
    // above would pass as well.
    EXPECT_NE(limit, -5);
}

// ---- The sweep: every member of the eight interfaces, called from its table ---------------------

class DriverInterfacesSweep : public DriverInterfacesE2e {
protected:
    // Pairs the descriptors of an interface with calls generated from the same member table, so
    // descriptor and call stay in step and a member added to a table joins the sweep without a
    // change here.
    std::vector<SweptMember> Members()
    {
        std::vector<SweptMember> members;
        ComPtr<IIviComponentIdentity> component;
        EXPECT_EQ(Query(d.object, component), S_OK);
        AddMembers(members, root, kIHalqDsaMembers, SWEEP_CALLS(HALQ_DSA_IHalqDsa, IHalqDsa));
        // No query is needed here: IHalqDsa extends IIviDriver, so the root pointer converts. The
        // inherited members have a table of their own, apart from the root's 21.
        AddMembers(members, ComPtr<IIviDriver>(root.get()), kIIviDriverMembers,
                   SWEEP_CALLS(HALQ_IVI_IIviDriver, IIviDriver));
        AddMembers(members, operation, kIIviDriverOperationMembers,
                   SWEEP_CALLS(HALQ_IVI_IIviDriverOperation, IIviDriverOperation));
        AddMembers(members, component, kIIviComponentIdentityMembers,
                   SWEEP_CALLS(HALQ_IVI_IIviComponentIdentity, IIviComponentIdentity));
        AddMembers(members, identity, kIIviDriverIdentityMembers,
                   SWEEP_CALLS(HALQ_IVI_IIviDriverIdentity, IIviDriverIdentity));
        AddMembers(members, utility, kIIviDriverUtilityMembers,
                   SWEEP_CALLS(HALQ_IVI_IIviDriverUtility, IIviDriverUtility));
        AddMembers(members, configuration, kIHalqDsaConfigurationMembers,
                   SWEEP_CALLS(HALQ_DSA_IHalqDsaConfiguration, IHalqDsaConfiguration));
        AddMembers(members, streaming, kIHalqDsaStreamingDataMembers,
                   SWEEP_CALLS(HALQ_DSA_IHalqDsaStreamingData, IHalqDsaStreamingData));
        return members;
    }

    // Without a session: the checking members refuse with message 12 under their own interface, the
    // others reach their bodies (Initialize's finds the null ResourceName).
    void ExpectRefusalsWithoutASession(const char* state)
    {
        const std::vector<SweptMember> members = Members();
        // 21 of the root, 44 inherent, 9 for configuration and 26 for streaming make 100. A table
        // that grows fails here until the number is updated.
        EXPECT_EQ(members.size(), 21U + 44U + 9U + 26U);
        int navigated = 0;
        for (const SweptMember& member : members) {
            const MemberDescriptor& row = *member.descriptor;
            SCOPED_TRACE(testing::Message() << state << ": " << row.interfaceName << "::" << row.member);
            // The first argument is the position of the parameter to pass as null; -1 leaves the
            // Out pointers valid, so a refusal has to come from the missing session.
            const HRESULT result = member.call(-1, false, nullptr);
            // Taken right after the call, before another driver call on this thread can replace
            // it.
            const ErrorInfoFields error = TakeErrorInfo();
            // By the published tables 68 of the 100 members take this branch, Close among them, so
            // a second Close is refused like the others.
            if (row.checksConnection) {
                EXPECT_EQ(Hex(result), Hex(kNotConnected));
                EXPECT_EQ(error.description, "HalqDsa: A connection to the instrument has not been established.");
                EXPECT_TRUE(error.iid == member.iid) << "the error names the member's own interface";
            } else if (row.member == "Initialize") {
                EXPECT_EQ(Hex(result), "0x80047010") << error.description;
            } else if (row.parameterCount == 1 && row.parameters[0].kind == ParameterKind::OutInterface) {
                // The object's own answer for the interface: one it does not carry yet is
                // E_NOINTERFACE.
                EXPECT_TRUE(result == S_OK || result == E_NOINTERFACE) << Hex(result);
                // Adds 1 for a getter that returned an interface. The five counted on are
                // Configuration and StreamingData from the root, and DriverOperation, Identity and
                // Utility from IIviDriver.
                navigated += result == S_OK;
            } else {
                // What remains are get_Initialized and the identity members that need no session;
                // they must succeed outright.
                EXPECT_EQ(Hex(result), "0x00000000") << error.description;
            }
        }
        // At least the five the tables here give the object.
        EXPECT_GE(navigated, 5) << state;
    }
};

TEST_F(DriverInterfacesSweep, WithoutASessionCheckingMembersRefuseAndTheOthersReachTheirBodies)
{
    ExpectRefusalsWithoutASession("before Initialize");

    platform::testing::TempDirectory dir;
    const std::string trace = dir.file("session");
    ASSERT_EQ(Init("Cache=false, DriverSetup=Trace=true, TraceName=" + trace), S_OK) << TakeErrorInfo().description;
    ASSERT_EQ(root->Close(), S_OK);
    // Taken between Close and the second sweep as the state to compare with. Refused calls after
    // Close must neither reopen the file nor add to it.
    const std::string closed = platform::testing::ReadWholeFile(trace + ".xml");
    ExpectRefusalsWithoutASession("after Close");
    EXPECT_FALSE(Initialized());
    EXPECT_EQ(platform::testing::ReadWholeFile(trace + ".xml"), closed) << "no refusal writes a record";
}

TEST_F(DriverInterfacesSweep, InASessionEachNullPointerInTurnIsRefusedWithTheMemberAndParameterNames)
{
    platform::testing::TempDirectory dir;
    const std::string trace = dir.file("session");
    ASSERT_EQ(Init("Cache=false, DriverSetup=Trace=true, TraceName=" + trace), S_OK) << TakeErrorInfo().description;
    // Guards against a sweep that passes because it tried nothing: the loop must make 70 calls,
    // the sum checked below.
    int refusals = 0;
    for (const SweptMember& member : Members()) {
        const MemberDescriptor& row = *member.descriptor;
        for (int j = 0; j < row.parameterCount; ++j) {
            // Skipping unchecked parameters also decides which members run. Close, Reset and
            // Initialize have no checked parameter and are not called, so the session lasts
            // through the loop.
            if (!row.parameters[j].checked)
                continue;
            SCOPED_TRACE(testing::Message() << row.interfaceName << "::" << row.member << " parameter " << j);
            // Nulls one pointer per call and leaves the other checked ones valid, so the parameter
            // named in the message must be this one.
            EXPECT_EQ(Hex(member.call(j, false, nullptr)), Hex(kNullPointer));
            EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Null pointer passed for method '" +
                                                       std::string(row.member) + "', parameter '" +
                                                       std::string(row.parameters[j].name) + "'.");
            ++refusals;
        }
    }
    // Every val, the two pairs of SelfTest and ErrorQuery, Digest, Attributes and MemoryRead's six.
    EXPECT_EQ(refusals, 21 + 4 + 11 + 3 + 8 + 4 + 3 + 16);
    // This call succeeds and writes a record, which is why get_Initialized comes before Close in
    // the list expected below. The 70 refused calls must not appear there.
    EXPECT_TRUE(Initialized());
    ASSERT_EQ(root->Close(), S_OK);
    EXPECT_EQ(QualifiedRecordNames(platform::testing::ReadWholeFile(trace + ".xml")),
              (std::vector<std::string>{"IIviDriver.get_Initialized", "IIviDriver.Close"}))
        << "no refusal writes a record";
}

} // namespace
