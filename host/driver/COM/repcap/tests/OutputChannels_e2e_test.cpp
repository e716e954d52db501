// The DAC, tach and DIO channel objects against the simulator, called through their interfaces as
// a client calls them: the class rows, the sweep of every member's shared checks, the simulated
// rows, the golden records of the members with several parameters, and the members with bodies of
// their own (Write, GetStatus, the FIFO's Read) with their refusals and waits.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "COM/framework/ArrayOutput.h"
#include "COM/framework/TraceSession.h"
#include "COM/repcap/tests/OutputChannelRows.h"
#include "COM/repcap/tests/RepCapTestSupport.h"
#include "platform/Text.h"
#include "platform/tests/TempDirectory.h"

namespace {

using halqdsatest::RunBody;
using halqtest::SimFixture;
using platform::com::ComPtr;

using halqdsatest::kNotConnected;
using halqdsatest::kNullPointer;
constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x80047056U);  // message 20
constexpr HRESULT kInternal = static_cast<HRESULT>(0x80044000U);
// Compared as a whole string in the sweep, so the wording, the prefix and the final full stop are
// part of what the driver must return.
constexpr const char* kNotConnectedText = "HalqDsa: A connection to the instrument has not been established.";
constexpr auto kDeadline = std::chrono::seconds(20);

// A clock for golden records: local time 10:30:05.123, a counter that advances 1000 ns a reading,
// every thread thread 42.
std::atomic<int64_t> gCounter{0};
// A fixed calendar reading, so nothing in a golden record depends on the day the test runs.
int64_t Calendar() { return 1000000000; }
// Printed in the records as 10:30:5:123. The seconds are not padded with a zero, and the golden
// text relies on that.
platform::win::LocalTime Local() { return {2019, 2, 4, 21, 10, 30, 5, 123}; }
// The addition yields the new value, so the first reading after a reset to 0 is 1000. Being
// atomic, it gives two threads different readings. A traced call takes two of them, one at its
// start and one at its end, which is why the golden timestamps run 1000, 3000, 5000 and so on.
int64_t Counter() { return gCounter += 1000; }
// At this many ticks a second, the 1000 ticks between two readings are one microsecond, shown as
// 1.000000e-06 in the records.
int64_t Frequency() { return 1000000000; }
uint32_t Thread() { return 42; }
// Lives as long as the program, so a trace session may go on using the pointer it was given
// through SetClock.
constexpr TraceClock kGoldenClock{&Calendar, &Local, &Counter, &Frequency, &Thread};

// A driver on a digitizer and a multi-function card; its DAC, tach and DIO objects as a client holds
// them.
class Outputs {
public:
    // The options are appended straight after "Cache=false", so a non-empty string has to begin
    // with a comma, as in ", DriverSetup=Trace=true". A failure is not thrown: it stays in
    // initialized_, and a test must assert ready() before using the object.
    explicit Outputs(const std::string& options = "", const TraceClock* clock = nullptr)
    {
        if (!driver_)
            return;
        // Set before Initialize, so that tracing switched on by the options never takes a reading
        // from the real clock.
        if (clock != nullptr)
            driver_->GetTraceSession()->SetClock(clock);
        initialized_ = halqdsatest::Initialize(driver_.object, halqdsatest::Resource(sim_), "Cache=false" + options);
    }
    // Closes while the members still exist, so the simulator is there to answer. After an explicit
    // Close this does nothing more.
    ~Outputs() { Close(); }
    Outputs(const Outputs&) = delete;
    Outputs& operator=(const Outputs&) = delete;

    HRESULT Close()
    {
        // Covers a driver that could not be created, one that failed to initialize and one closed
        // before. In these cases there is nothing to close, and S_OK is returned without a call.
        if (FAILED(initialized_))
            return S_OK;
        // Marked as closed before the call is made, so a Close that fails is not tried again by
        // the destructor. From here on ready() is false.
        initialized_ = E_FAIL;
        return RunBody(driver(), IID_IIviDriver, "IIviDriver", "Close", [&] { return driver()->IIviDriver_Close(); });
    }
    HRESULT Reset()
    {
        return RunBody(driver(), IID_IIviDriverUtility, "IIviDriverUtility", "Reset",
                       [&] { return driver()->IIviDriverUtility_Reset(); });
    }
    HRESULT Simulate(bool on)
    {
        // The flag goes over as VARIANT_TRUE or VARIANT_FALSE, -1 or 0, and not as a C++ bool
        // converted to 1.
        return RunBody(driver(), IID_IIviDriverOperation, "IIviDriverOperation", "put_Simulate",
                       [&] { return driver()->IIviDriverOperation_put_Simulate(on ? VARIANT_TRUE : VARIANT_FALSE); });
    }
    HRESULT InvalidateAll()
    {
        // While simulating, this makes the store rows answer with their defaults again, which the
        // simulated rows test depends on.
        return RunBody(driver(), IID_IIviDriverOperation, "IIviDriverOperation", "InvalidateAllAttributes",
                       [&] { return driver()->IIviDriverOperation_InvalidateAllAttributes(); });
    }

    // The `index`th object of `className` as interface I.
    template <class I>
    ComPtr<I> Get(const std::string& className, std::size_t index = 0)
    {
        const std::vector<CNode*> objects = repcaptest::ObjectsOf(driver(), className);
        // An index past the end gives an empty pointer and no failure here, so callers check the
        // result. Tests that need a neighbouring object ask for index 1 and assert it.
        return index < objects.size() ? repcaptest::InterfaceOf<I>(objects[index]) : ComPtr<I>();
    }
    template <class I>
    ComPtr<I> Dac(std::size_t index = 0) { return Get<I>("HalqDsaDacChannel", index); }
    template <class I>
    ComPtr<I> Tach(std::size_t index = 0) { return Get<I>("HalqDsaTachChannel", index); }
    template <class I>
    ComPtr<I> Dio(std::size_t index = 0) { return Get<I>("HalqDsaDioChannel", index); }

    bool ready() const { return SUCCEEDED(initialized_); }
    HalqDsa* driver() const { return driver_.object; }
    SimFixture& sim() { return sim_; }

    // The last request of `method` whose path ends in `suffix`, or an empty path.
    halqsim::LoggedRequest Last(const std::string& method, const std::string& suffix)
    {
        // Later matches overwrite earlier ones, which leaves the newest. The result is a copy and
        // stays valid after clearRequests. The match is on the end of the path, so a short suffix
        // can fit several attributes, and tests clear the log just before the call they look at.
        halqsim::LoggedRequest found;
        for (const halqsim::LoggedRequest& request : sim_->requests())
            if (request.method == method && request.path.ends_with(suffix))
                found = request;
        return found;
    }

private:
    // The order of these members matters, since they are built from top to bottom and destroyed in
    // reverse: COM is ready before the driver is made, and the driver is released before the
    // simulator stops and COM is shut down.
    halqdsatest::ScopedComInit com_;
    SimFixture sim_{SimFixture::Layout::DigitizerAndMultiFunction};
    halqdsatest::HeldHalqDsa driver_ = halqdsatest::MakeHalqDsa();
    // Starts as a failure, so a session whose driver was not created counts as not ready.
    HRESULT initialized_ = E_FAIL;
};

// The class of each of the eleven interfaces.
const char* ClassOf(const std::string& interfaceName)
{
    // Matching the prefix puts nested interfaces with their owner:
    // IHalqDsaDacChannelStandardWaveformChirp is answered by the DAC object. A name with neither
    // prefix falls through to the DIO class, so a table for a further class would need its own
    // test here.
    if (interfaceName.starts_with("IHalqDsaDacChannel"))
        return "HalqDsaDacChannel";
    if (interfaceName.starts_with("IHalqDsaTachChannel"))
        return "HalqDsaTachChannel";
    return "HalqDsaDioChannel";
}

SAFEARRAY* Doubles(std::size_t count, double first = 0.0)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(count));
    double* data = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    for (std::size_t i = 0; i < count; ++i)
        data[i] = first + static_cast<double>(i % 1000) / 1000.0;
    // The access above locks the array, and a locked array cannot be destroyed, so the lock has to
    // go before the array is handed out.
    SafeArrayUnaccessData(array);
    return array;
}

// Gives the number of elements, or -1 for an array that is missing or does not start at 0. A
// failed bound query leaves both bounds at -1, which the last line turns into -1. An empty array
// has bounds 0 and -1 and gives 0, so a test can tell an empty array from none.
LONG Elements(SAFEARRAY* array)
{
    LONG upper = -1;
    LONG lower = -1;
    SafeArrayGetUBound(array, 1, &upper);
    SafeArrayGetLBound(array, 1, &lower);
    return lower == 0 ? upper + 1 : -1;
}

// ---- The class rows ----

TEST(OutputChannels, EachClassAnswersItsRowAndItsNavigationGivesTheSameObject)
{
    Outputs session;
    ASSERT_TRUE(session.ready()) << TakeErrorInfo().description;
    // Groups the eleven interface ids by the class that must answer them, six for the DAC, three
    // for the tach and two for the DIO.
    std::map<std::string, std::vector<IID>> rows;
    for (const systemrows::Interface& table : outputrows::Interfaces())
        rows[ClassOf(table.name)].push_back(table.iid);
    // The full list is asked of each class, so a class is tested for the interfaces it must refuse
    // as well as for its own: 33 queries for three classes and eleven ids.
    std::vector<IID> every;
    for (const auto& [className, row] : rows)
        every.insert(every.end(), row.begin(), row.end());

    for (const auto& [className, row] : rows) {
        SCOPED_TRACE(className);
        const std::vector<CNode*> objects = repcaptest::ObjectsOf(session.driver(), className);
        ASSERT_FALSE(objects.empty());
        CNode* object = objects[0];
        ComPtr<ISupportErrorInfo> support = repcaptest::InterfaceOf<ISupportErrorInfo>(object);
        ASSERT_TRUE(support);
        for (const IID& iid : every) {
            const bool own = std::find(row.begin(), row.end(), iid) != row.end();
            ComPtr<IUnknown> answered;
            EXPECT_EQ(object->QueryInterface(iid, answered.putVoid()), own ? S_OK : E_NOINTERFACE);
            // ISupportErrorInfo must agree with QueryInterface, but says no with S_FALSE, which is
            // a success code. Testing it with SUCCEEDED would not tell the two answers apart.
            EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), own ? S_OK : S_FALSE);
        }
        ComPtr<IUnknown> none;
        EXPECT_EQ(object->QueryInterface(IID_IDispatch, none.putVoid()), E_NOINTERFACE);
    }

    // The navigation getters hand out interfaces of this same object, one reference each, without a
    // request.
    ComPtr<IHalqDsaDacChannel> dac = session.Dac<IHalqDsaDacChannel>();
    ComPtr<IHalqDsaDacChannelStandardWaveform> waveform = session.Dac<IHalqDsaDacChannelStandardWaveform>();
    ComPtr<IHalqDsaTachChannel> tach = session.Tach<IHalqDsaTachChannel>();
    ComPtr<IHalqDsaDioChannel> dio = session.Dio<IHalqDsaDioChannel>();
    ASSERT_TRUE(dac && waveform && tach && dio);
    // Drops what initialization sent, so the empty log expected at the end speaks for the getters
    // alone.
    session.sim()->clearRequests();
    // The owner is a borrowed pointer, kept alive by the smart pointers above. The getter takes
    // IUnknown** so that eight differently typed getters fit in one table.
    struct Getter {
        const char* name;
        IUnknown* owner;
        std::function<HRESULT(IUnknown**)> get;
    };
    // Random and Chirp are called through the waveform interface but name the DAC as owner, which
    // checks that two steps of navigation still end at the same COM object.
    const Getter getters[] = {
        {"Arbitrary", dac.get(), [&](IUnknown** v) { return dac->get_Arbitrary(reinterpret_cast<IHalqDsaDacChannelArbitrary**>(v)); }},
        {"Sampling", dac.get(), [&](IUnknown** v) { return dac->get_Sampling(reinterpret_cast<IHalqDsaDacChannelSampling**>(v)); }},
        {"StandardWaveform", dac.get(), [&](IUnknown** v) { return dac->get_StandardWaveform(reinterpret_cast<IHalqDsaDacChannelStandardWaveform**>(v)); }},
        {"Random", dac.get(), [&](IUnknown** v) { return waveform->get_Random(reinterpret_cast<IHalqDsaDacChannelStandardWaveformRandom**>(v)); }},
        {"Chirp", dac.get(), [&](IUnknown** v) { return waveform->get_Chirp(reinterpret_cast<IHalqDsaDacChannelStandardWaveformChirp**>(v)); }},
        {"Pulses", tach.get(), [&](IUnknown** v) { return tach->get_Pulses(reinterpret_cast<IHalqDsaTachChannelPulses**>(v)); }},
        {"FIFO", tach.get(), [&](IUnknown** v) { return tach->get_FIFO(reinterpret_cast<IHalqDsaTachChannelFIFO**>(v)); }},
        {"DIO Sampling", dio.get(), [&](IUnknown** v) { return dio->get_Sampling(reinterpret_cast<IHalqDsaDioChannelSampling**>(v)); }},
    };
    for (const Getter& getter : getters) {
        SCOPED_TRACE(getter.name);
        // COM promises a stable pointer for IUnknown alone, so object identity is compared through
        // it and not through the typed interface pointers.
        ComPtr<IUnknown> identity;
        ASSERT_EQ(getter.owner->QueryInterface(IID_IUnknown, identity.putVoid()), S_OK);
        // Raw pointers, because the test releases the two handed-out references by hand to look at
        // the count.
        IUnknown* first = nullptr;
        IUnknown* second = nullptr;
        ASSERT_EQ(getter.get(&first), S_OK);
        ASSERT_EQ(getter.get(&second), S_OK);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first, second);
        ComPtr<IUnknown> same;
        first->QueryInterface(IID_IUnknown, same.putVoid());
        EXPECT_EQ(same.get(), identity.get());
        // Two references handed out, one more taken here: releasing them leaves ours and the
        // driver's.
        first->Release();
        EXPECT_GT(second->Release(), 1u);
    }
    EXPECT_TRUE(session.sim()->requests().empty());
}

// ---- The sweep ----

// Once initialized, each checked pointer set null in turn is message 22 naming the member and the
// parameter, an [in] array pointer E_POINTER without error information; nothing is written,
// traced or sent. After Close, a kept object refuses every member, navigation getters included,
// with message 12 and leaves everything alone.
TEST(OutputChannels, EveryMemberRefusesNullPointersAndAKeptObjectRefusesEverythingAfterClose)
{
    // Declared before the session so that it is destroyed after it, when the driver has finished
    // with the trace file.
    platform::testing::TempDirectory dir;
    const std::string trace = dir.file("sweep");
    Outputs session(", DriverSetup=Trace=true, TraceName=" + trace);
    ASSERT_TRUE(session.ready()) << TakeErrorInfo().description;
    const std::vector<systemrows::Interface> tables = outputrows::Interfaces();
    // Holds one object of each class across Close. Released before the session, since it is
    // declared later.
    std::map<std::string, ComPtr<IUnknown>> kept;
    for (const char* className : {"HalqDsaDacChannel", "HalqDsaTachChannel", "HalqDsaDioChannel"})
        kept[className] = session.Get<IUnknown>(className);
    session.sim()->clearRequests();

    for (const systemrows::Interface& table : tables) {
        IUnknown* object = kept[ClassOf(table.name)].get();
        ASSERT_NE(object, nullptr) << table.name;
        for (const systemrows::Member& member : table.members)
            for (std::size_t p = 0; p < member.parameters.size(); ++p) {
                const systemrows::Parameter& parameter = member.parameters[p];
                // An [in] array is not marked as checked in the tables, though a null pointer for
                // it is still refused. It is let through the filter below and judged by its own
                // rule. The one such parameter is "*Data" of Write.
                const bool inArray = parameter.kind == ParameterKind::InArray;
                if (!parameter.checked && !inArray)
                    continue;
                SCOPED_TRACE(std::string(table.name) + "." + member.name + " parameter " + parameter.name);
                // The mask has one bit for each parameter position, so a single pointer is null
                // while the others stay valid. For the FIFO's Read, the three outputs at positions
                // 2, 3 and 4 give the masks 4, 8 and 16.
                const systemrows::Outcome outcome = member.call(object, 1U << p);
                const ErrorInfoFields error = TakeErrorInfo();
                EXPECT_TRUE(outcome.untouched);
                if (inArray) {
                    EXPECT_EQ(outcome.result, E_POINTER);
                    EXPECT_FALSE(error.present);
                    // The message checks below would fail for the array, which brings no error
                    // information.
                    continue;
                }
                EXPECT_EQ(outcome.result, kNullPointer);
                // The text is put together from the typed rows, for example "HalqDsa: Null pointer
                // passed for method 'Read', parameter 'ActualCounts'.", so the names in the tables
                // are held against what a client sees.
                EXPECT_EQ(error.description, std::string("HalqDsa: Null pointer passed for method '") + member.name +
                                                 "', parameter '" + parameter.name + "'.");
                EXPECT_EQ(error.iid, table.iid);
            }
    }
    // Reports each request on its own line, so a failure shows which call got through to a module.
    for (const halqsim::LoggedRequest& request : session.sim()->requests())
        ADD_FAILURE() << "sent " << request.method << " " << request.path;

    ASSERT_EQ(session.Close(), S_OK);
    // Read after Close, when the file is finished. The lone record is that of Close itself, which
    // shows that the refused calls above left none.
    EXPECT_EQ(halqdsatest::RecordNames(platform::testing::ReadWholeFile(trace + ".xml")),
              std::vector<std::string>{"Close"});
    // Close may have talked to the modules, and its requests must not count against the refusals
    // that follow.
    session.sim()->clearRequests();
    std::size_t swept = 0;
    for (const systemrows::Interface& table : tables)
        for (const systemrows::Member& member : table.members) {
            SCOPED_TRACE(std::string(table.name) + "." + member.name);
            // With a mask of 0 no pointer is nulled on purpose, so the closed connection is the
            // reason for the refusal and not a bad argument.
            const systemrows::Outcome outcome = member.call(kept[ClassOf(table.name)].get(), 0);
            const ErrorInfoFields error = TakeErrorInfo();
            EXPECT_EQ(outcome.result, kNotConnected);
            EXPECT_TRUE(outcome.untouched);
            EXPECT_EQ(error.description, kNotConnectedText);
            ++swept;
        }
    // Guards against a loop that passes because it ran over too few rows. It is the same total the
    // descriptor test expects.
    EXPECT_EQ(swept, 138u);
    EXPECT_TRUE(session.sim()->requests().empty());
}

// ---- Simulated rows ----

TEST(OutputChannels, SimulatedRowsAnswerFromEachObjectsStoreUntilInvalidated)
{
    Outputs session;
    ASSERT_TRUE(session.ready()) << TakeErrorInfo().description;
    ComPtr<IHalqDsaDacChannel> dac = session.Dac<IHalqDsaDacChannel>();
    // The second object of a class shows that stored values belong to an object and not to the
    // class or the session.
    ComPtr<IHalqDsaDacChannel> otherDac = session.Dac<IHalqDsaDacChannel>(1);
    ComPtr<IHalqDsaDacChannelSampling> dacSampling = session.Dac<IHalqDsaDacChannelSampling>();
    ComPtr<IHalqDsaDacChannelSampling> otherDacSampling = session.Dac<IHalqDsaDacChannelSampling>(1);
    ComPtr<IHalqDsaTachChannelFIFO> fifo = session.Tach<IHalqDsaTachChannelFIFO>();
    ComPtr<IHalqDsaTachChannelFIFO> otherFifo = session.Tach<IHalqDsaTachChannelFIFO>(1);
    ComPtr<IHalqDsaDioChannel> dio = session.Dio<IHalqDsaDioChannel>();
    ComPtr<IHalqDsaDioChannel> otherDio = session.Dio<IHalqDsaDioChannel>(1);
    ComPtr<IHalqDsaDioChannelSampling> dioSampling = session.Dio<IHalqDsaDioChannelSampling>();
    ASSERT_TRUE(dac && otherDac && dacSampling && otherDacSampling && fifo && otherFifo && dio && otherDio &&
                dioSampling);

    // Each row: its read, its write, its default, a value to keep (outside its type's range where
    // it can be), and the object beside it that must keep the default.
    struct Row {
        const char* name;
        std::function<HRESULT(LONG*)> get;
        std::function<HRESULT(LONG)> put;
        std::function<HRESULT(LONG*)> getOther;
        LONG defaultValue;
        LONG kept;
    };
    // Adapts a flag getter to the LONG form of the table. The getter fills a 16-bit VARIANT_BOOL,
    // so it needs a variable of its own, and widening keeps the sign: VARIANT_TRUE arrives as -1.
    // The smart pointer is captured by reference and must outlive the returned function.
    auto flag = [](auto& object, auto getter) {
        return [&object, getter](LONG* v) {
            VARIANT_BOOL b = 0;
            const HRESULT r = (object.get()->*getter)(&b);
            *v = b;
            return r;
        };
    };
    // The DIO prescaler has to come before the DAC prescaler. Its neighbour is the DAC sampling
    // object, which must still hold 0 when it is read, and the DAC row then stores -4 there. With
    // the two swapped, the DIO row would read -4 from its neighbour and fail.
    const Row rows[] = {
        {"ShutdownRampRate",
         [&](LONG* v) { return dac->get_ShutdownRampRate(reinterpret_cast<HalqDsaDacShutdownRampRateEnum*>(v)); },
         [&](LONG v) { return dac->put_ShutdownRampRate(static_cast<HalqDsaDacShutdownRampRateEnum>(v)); },
         [&](LONG* v) { return otherDac->get_ShutdownRampRate(reinterpret_cast<HalqDsaDacShutdownRampRateEnum*>(v)); },
         1000, 7},
        {"DIO Prescaler", [&](LONG* v) { return dioSampling->get_Prescaler(v); },
         [&](LONG v) { return dioSampling->put_Prescaler(v); },
         [&](LONG* v) { return dacSampling->get_Prescaler(v); }, 0, 5},
        {"DAC Prescaler", [&](LONG* v) { return dacSampling->get_Prescaler(v); },
         [&](LONG v) { return dacSampling->put_Prescaler(v); },
         [&](LONG* v) { return otherDacSampling->get_Prescaler(v); }, 0, -4},
        {"StreamingEnabled", flag(fifo, &IHalqDsaTachChannelFIFO::get_StreamingEnabled),
         [&](LONG v) { return fifo->put_StreamingEnabled(static_cast<VARIANT_BOOL>(v)); },
         flag(otherFifo, &IHalqDsaTachChannelFIFO::get_StreamingEnabled), VARIANT_TRUE, VARIANT_FALSE},
        {"ReportingEnabled", flag(dio, &IHalqDsaDioChannel::get_ReportingEnabled),
         [&](LONG v) { return dio->put_ReportingEnabled(static_cast<VARIANT_BOOL>(v)); },
         flag(otherDio, &IHalqDsaDioChannel::get_ReportingEnabled), VARIANT_TRUE, 1},
    };

    ASSERT_EQ(session.Simulate(true), S_OK) << TakeErrorInfo().description;
    // Turning simulation on may itself send something, so the log is cleared before the rows are
    // tried.
    session.sim()->clearRequests();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.name);
        // No row has 99 as its default, so a getter that reports success without writing its
        // result is caught.
        LONG value = 99;
        ASSERT_EQ(row.get(&value), S_OK);
        EXPECT_EQ(value, row.defaultValue);
        ASSERT_EQ(row.put(row.kept), S_OK);
        ASSERT_EQ(row.get(&value), S_OK);
        EXPECT_EQ(value, row.kept) << "stored as given";
        ASSERT_EQ(row.getOther(&value), S_OK);
        EXPECT_EQ(value, row.defaultValue) << "the object beside it keeps its own";
    }
    EXPECT_TRUE(session.sim()->requests().empty());

    // Simulation is still on here, so the values return from the store as defaults and not from a
    // module.
    ASSERT_EQ(session.InvalidateAll(), S_OK);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("after invalidation, row " + std::to_string(i));
        LONG value = 99;
        ASSERT_EQ(rows[i].get(&value), S_OK);
        EXPECT_EQ(value, rows[i].defaultValue);
    }

    // The members beside them still reach the modules while simulating, and the rows do outside it.
    double range = 0;
    // Range has no store row, so its read must show up in the log even while simulating. The value
    // returned is not looked at.
    session.sim()->clearRequests();
    dac->get_Range(&range);
    EXPECT_FALSE(session.Last("GET", "/range").path.empty());
    ASSERT_EQ(session.Simulate(false), S_OK) << TakeErrorInfo().description;
    LONG prescaler = 0;
    session.sim()->clearRequests();
    dioSampling->get_Prescaler(&prescaler);
    // The result of the read is not asserted, so error information it may have left is taken away
    // here. The proof that the store was bypassed is the request itself, checked next.
    TakeErrorInfo();
    EXPECT_FALSE(session.Last("GET", "sampling/prescaler").path.empty());
}

// ---- Values passed on ----

// Numbers reach the modules as given, enumerations outside their members and 64-bit values
// included; a VARIANT_BOOL of 1 goes out as true and reads back as VARIANT_TRUE.
TEST(OutputChannels, ValuesReachTheModulesUnchangedAndFlagsReadBackAsVariantTrue)
{
    Outputs session;
    ASSERT_TRUE(session.ready()) << TakeErrorInfo().description;
    ComPtr<IHalqDsaDacChannel> dac = session.Dac<IHalqDsaDacChannel>();
    ComPtr<IHalqDsaDacChannelStandardWaveformChirp> chirp = session.Dac<IHalqDsaDacChannelStandardWaveformChirp>();
    ComPtr<IHalqDsaDacChannelStandardWaveformRandom> random = session.Dac<IHalqDsaDacChannelStandardWaveformRandom>();
    ComPtr<IHalqDsaTachChannel> tach = session.Tach<IHalqDsaTachChannel>();
    ComPtr<IHalqDsaDioChannel> dio = session.Dio<IHalqDsaDioChannel>();
    ComPtr<IHalqDsaDioChannelSampling> dioSampling = session.Dio<IHalqDsaDioChannelSampling>();
    ASSERT_TRUE(dac && chirp && random && tach && dio && dioSampling);
    // The value is 8589934597. Cut down to 32 bits it would be 5, so a narrowing step on the way
    // out or back shows at once.
    const LONGLONG wide = (LONGLONG{1} << 33) + 5;
    const struct {
        const char* name;
        std::function<HRESULT()> put;
        const char* path;
        // Compared as a typed value: a flag given as 1 is expected to go out as the boolean true,
        // while enumerations outside their members go out as the integers they were.
        zure::Object sent;
    } rows[] = {
        {"DAC Enabled 1", [&] { return dac->put_Enabled(1); }, "dac/channels/DAC1/enabled", zure::Object(true)},
        {"DAC OperationMode 7", [&] { return dac->put_OperationMode(static_cast<HalqDsaDacOperationModeEnum>(7)); },
         "dac/channels/DAC1/operation_mode", zure::Object(int64_t{7})},
        {"chirp Mode 1001", [&] { return chirp->put_Mode(static_cast<HalqDsaChirpModeEnum>(1001)); },
         "standard_waveform/chirp/mode", zure::Object(int64_t{1001})},
        {"random Seed -3", [&] { return random->put_Seed(-3); }, "standard_waveform/random/seed",
         zure::Object(int64_t{-3})},
        {"random DownConversionEnabled 1", [&] { return random->put_DownConversionEnabled(1); },
         "standard_waveform/random/down_conversion_enabled", zure::Object(true)},
        {"tach Coupling 5", [&] { return tach->put_Coupling(static_cast<HalqDsaCouplingEnum>(5)); },
         "tach/channels/TACH1/coupling", zure::Object(int64_t{5})},
        {"DIO OutputMask -1", [&] { return dio->put_OutputMask(-1); }, "dio/channels/DIO1/output_mask",
         zure::Object(int64_t{-1})},
        {"DIO ReportingEnabled 1", [&] { return dio->put_ReportingEnabled(1); },
         "dio/channels/DIO1/reporting_enabled", zure::Object(true)},
        {"DIO RecordSize above 2^31", [&] { return dioSampling->put_RecordSize(wide); },
         "dio/channels/DIO1/sampling/record_size", zure::Object(static_cast<long long>(wide))},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].name);
        // Cleared for each row, so the request found below belongs to this put and not to an
        // earlier one.
        session.sim()->clearRequests();
        EXPECT_EQ(rows[i].put(), S_OK) << TakeErrorInfo().description;
        const halqsim::LoggedRequest sent = session.Last("PUT", rows[i].path);
        // Without this stop, a put that sent nothing would be compared through an empty request.
        ASSERT_FALSE(sent.path.empty());
        EXPECT_TRUE(sent.value == rows[i].sent);
    }
    // These reads rely on the puts in the loop above, which left Enabled and DownConversionEnabled
    // at 1. The getters must answer -1, not the 1 that was given.
    VARIANT_BOOL flag = 0;
    ASSERT_EQ(dac->get_Enabled(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    ASSERT_EQ(random->get_DownConversionEnabled(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    LONGLONG recordSize = 0;
    // Reads back what the last row of the table wrote, so that row has to stay after other writes
    // to this record size.
    ASSERT_EQ(dioSampling->get_RecordSize(&recordSize), S_OK);
    EXPECT_EQ(recordSize, wide);
}

// ---- Golden records ----

TEST(OutputChannels, GoldenRecordsOfWriteTheConfiguresAndTheFifoRead)
{
    platform::testing::TempDirectory dir;
    const std::string trace = dir.file("golden");
    // The counter is shared by the whole program, so it is reset before the session exists.
    // Otherwise a run in which another test had used the clock would start at a different
    // timestamp.
    gCounter = 0;
    Outputs session(", DriverSetup=Trace=true, TraceName=" + trace, &kGoldenClock);
    ASSERT_TRUE(session.ready()) << TakeErrorInfo().description;
    ComPtr<IHalqDsaDacChannel> dac = session.Dac<IHalqDsaDacChannel>();
    ComPtr<IHalqDsaDacChannelArbitrary> arbitrary = session.Dac<IHalqDsaDacChannelArbitrary>();
    ComPtr<IHalqDsaDacChannelStandardWaveform> waveform = session.Dac<IHalqDsaDacChannelStandardWaveform>();
    ComPtr<IHalqDsaTachChannel> tach = session.Tach<IHalqDsaTachChannel>();
    ComPtr<IHalqDsaTachChannelFIFO> fifo = session.Tach<IHalqDsaTachChannelFIFO>();
    ASSERT_TRUE(dac && arbitrary && waveform && tach && fifo);

    // The calls from here to Close form the file in this order, and each takes two clock readings.
    // An extra traced call would add a record and shift the timestamps after it by 2000.
    EXPECT_EQ(dac->Configure(1, HalqDsaDacOperationModeBurst, HalqDsaDacOutputModeCOLA, 150.0, 0.5), S_OK)
        << TakeErrorInfo().description;
    EXPECT_EQ(waveform->Configure(HalqDsaWaveformDC, 2.5, 0.25, 1000.0, 90.0, HalqDsaWaveformUpdateModeSoftware),
              S_OK)
        << TakeErrorInfo().description;
    EXPECT_EQ(tach->Configure(1, 10.0, HalqDsaCouplingDC, 0.5, HalqDsaTachSlopeNegative, 0.125, 5000.0, 1.0, 2.0),
              S_OK)
        << TakeErrorInfo().description;
    SAFEARRAY* samples = Doubles(3);
    // A value the call cannot leave by chance, as three samples are written and 3 is expected.
    LONG written = 77;
    EXPECT_EQ(arbitrary->Write(250, &samples, &written), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(written, 3);
    // Write takes the array by pointer but as an input, so it still belongs to the test.
    SafeArrayDestroy(samples);
    ASSERT_EQ(fifo->put_StreamingEnabled(VARIANT_TRUE), S_OK) << TakeErrorInfo().description;
    LONG counts = 9;
    SAFEARRAY* seconds = nullptr;
    SAFEARRAY* fractions = nullptr;
    // With no time to wait and nothing queued, Read succeeds with a count of 0 and two new arrays
    // that are empty rather than null. Elements would give -1 for a null one. The test owns both
    // and destroys them.
    EXPECT_EQ(fifo->Read(0, -1, &counts, &seconds, &fractions), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(counts, 0);
    EXPECT_EQ(Elements(seconds), 0);
    EXPECT_EQ(Elements(fractions), 0);
    SafeArrayDestroy(seconds);
    SafeArrayDestroy(fractions);
    // Has to come before the file is read, because the last record and the closing tag belong to
    // the expected text.
    ASSERT_EQ(session.Close(), S_OK);

    const std::string file = platform::testing::ReadWholeFile(trace + ".xml");
    // A format string with places for the method, the interface and the start timestamp. Local
    // time and thread are written in, since the golden clock gives the same ones to every call.
    const std::string head = "\t<Method Name=\"%s\" Interface=\"%s\" StartTime=\"10:30:5:123\" Thread=\"42\" "
                             "Timestamp=\"%d\">\r\n";
    const std::string ok = "\t\t<HRESULT Value=\"0x00000000\"/>\r\n\t\t<Execution ExecutionTime=\"1.000000e-06\"/>"
                           "\r\n\t</Method>\r\n";
    // Takes the value as text, so the expected number format is spelled out too: 150.0 must appear
    // as 150 and 0.5 as 0.5.
    auto in = [](const char* name, const char* value, const char* type) {
        return std::string("\t\t<Parameter Name=\"") + name + "\" Direction=\"In\" Value=\"" + value +
               "\" DataType=\"" + type + "\"/>\r\n";
    };
    // Enumerations are traced as numbers, Burst as 1001 and COLA as 1004. Arrays are traced by
    // shape without their elements, so the three samples show as DimSizes 3. Seven records start
    // at 1000 and step by 2000, which puts Close at 13000.
    const std::string expected =
        "<?xml version=\"1.0\"?>\r\n<TraceRecords>\r\n" +
        platform::FormatC(head.c_str(), "Configure", "IHalqDsaDacChannel", 1000) + in("Enabled", "true", "Boolean") +
        in("OperationMode", "1001", "Int32") + in("OutputMode", "1004", "Int32") +
        in("BurstDutyCycle", "150", "Double") + in("RampRate", "0.5", "Double") + ok +
        platform::FormatC(head.c_str(), "Configure", "IHalqDsaDacChannelStandardWaveform", 3000) +
        in("Waveform", "1005", "Int32") + in("Amplitude", "2.5", "Double") + in("DCOffset", "0.25", "Double") +
        in("Frequency", "1000", "Double") + in("StartPhase", "90", "Double") + in("UpdateMode", "1001", "Int32") + ok +
        platform::FormatC(head.c_str(), "Configure", "IHalqDsaTachChannel", 5000) + in("Enabled", "true", "Boolean") +
        in("Range", "10", "Double") + in("Coupling", "1", "Int32") + in("Level", "0.5", "Double") +
        in("Slope", "1001", "Int32") + in("Hysteresis", "0.125", "Double") + in("MaxFrequency", "5000", "Double") +
        in("MinFrequency", "1", "Double") + in("PulsesPerRevolution", "2", "Double") + ok +
        platform::FormatC(head.c_str(), "Write", "IHalqDsaDacChannelArbitrary", 7000) +
        in("MaxTimeMilliSeconds", "250", "Int32") +
        "\t\t<Parameter Name=\"*Data\" Direction=\"In\" NumDims=\"1\" DimSizes=\"3\" DataType=\"Double[]\"/>\r\n"
        "\t\t<Parameter Name=\"ActualSamples\" Direction=\"Out\" Value=\"3\" DataType=\"Int32\"/>\r\n" +
        ok + platform::FormatC(head.c_str(), "put_StreamingEnabled", "IHalqDsaTachChannelFIFO", 9000) +
        in("val", "true", "Boolean") + ok + platform::FormatC(head.c_str(), "Read", "IHalqDsaTachChannelFIFO", 11000) +
        in("MaxTimeMilliseconds", "0", "Int32") + in("NumCounts", "-1", "Int32") +
        // The count and both new arrays, as the call left them.
        "\t\t<Parameter Name=\"ActualCounts\" Direction=\"Out\" Value=\"0\" DataType=\"Int32\"/>\r\n"
        "\t\t<Parameter Name=\"TimeSeconds\" Direction=\"Out\" NumDims=\"1\" DimSizes=\"0\" DataType=\"Double[]\"/>\r\n"
        "\t\t<Parameter Name=\"TimeFraction\" Direction=\"Out\" NumDims=\"1\" DimSizes=\"0\" DataType=\"Double[]\"/>"
        "\r\n" +
        ok + platform::FormatC(head.c_str(), "Close", "IIviDriver", 13000) + ok + "</TraceRecords>\r\n";
    // The whole file is compared byte for byte, line ends included, so an unexpected record or a
    // changed attribute order fails as surely as a wrong value.
    EXPECT_EQ(file, expected);
}

} // namespace
