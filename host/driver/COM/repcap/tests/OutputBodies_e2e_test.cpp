// The members of the DAC and tach channel objects with bodies of their own against the simulator:
// Write's array input and its count, GetStatus's kept status, the FIFO's Read with its arrays, and
// the waits: a waiting Read or Write holds its own object alone, and Close ends a waiting Read.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "COM/framework/ArrayOutput.h"
#include "COM/repcap/tests/RepCapTestSupport.h"
#include "transport/ErrorStore.h"

namespace {

using halqtest::SimFixture;
using platform::com::ComPtr;
using Clock = std::chrono::steady_clock;

using halqdsatest::kNotConnected;
constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x80047056U);
constexpr HRESULT kInternal = static_cast<HRESULT>(0x80044000U);
constexpr HRESULT kNotStreaming = static_cast<HRESULT>(E_HALQDSA_NOT_STREAMING);
constexpr auto kDeadline = std::chrono::seconds(20);
constexpr LONG kJunk = 77;

const std::string kDac = "mfunc_1_2/dac/channels/DAC1/";

class Outputs : public repcaptest::Session {
public:
    Outputs() : Session(SimFixture::Layout::DigitizerAndMultiFunction, "Cache=false") {}

    template <class I>
    ComPtr<I> Dac(std::size_t index = 0) { return Get<I>("HalqDsaDacChannel", index); }
    template <class I>
    ComPtr<I> Tach(std::size_t index = 0) { return Get<I>("HalqDsaTachChannel", index); }

    // True once a body holds the model's items (nothing but the call under test runs one), so a
    // call started on another thread has passed its lookup and is inside the model.
    bool AwaitBodyInside()
    {
        platform::SharedTimedMutex& items = driver()->ModelItemsLock();
        for (const auto until = Clock::now() + kDeadline; Clock::now() < until;) {
            if (!items.try_lock())
                return true;
            items.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    void AddFault(const std::string& path, const std::string& method)
    {
        halqsim::Fault fault;
        fault.card = "slot2_1";
        fault.path = path;
        fault.method = method;
        fault.status = 500;
        fault.count = 1;
        sim()->addFault(0, fault);
    }
};

SAFEARRAY* Doubles(std::size_t count)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(count));
    double* data = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    for (std::size_t i = 0; i < count; ++i)
        data[i] = static_cast<double>(i % 100) / 1000.0;
    SafeArrayUnaccessData(array);
    return array;
}

LONG Elements(SAFEARRAY* array)
{
    LONG upper = -1;
    LONG lower = -1;
    if (array == nullptr || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetUBound(array, 1, &upper)) ||
        FAILED(SafeArrayGetLBound(array, 1, &lower)) || lower != 0)
        return -1;
    return upper + 1;
}

// ---- Write and GetStatus ----

TEST(OutputBodies, WriteRefusesArraysItCannotTakeAndCountsWhatItSent)
{
    Outputs session;
    ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description;
    ComPtr<IHalqDsaDacChannelArbitrary> arbitrary = session.Dac<IHalqDsaDacChannelArbitrary>();
    ASSERT_TRUE(arbitrary);

    SAFEARRAY* none = nullptr;
    SAFEARRAY* longs = SafeArrayCreateVector(VT_I4, 0, 4);
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    SAFEARRAY* square = SafeArrayCreate(VT_R8, 2, bounds);
    SAFEARRAY* empty = Doubles(0);
    struct Case {
        const char* name;
        SAFEARRAY** data;
        std::function<void()> before;
        HRESULT result;
        LONG actual;
        bool sent;
    };
    const Case cases[] = {
        {"a null array", &none, {}, E_INVALIDARG, kJunk, false},
        {"an array of longs", &longs, {}, E_INVALIDARG, kJunk, false},
        {"two dimensions", &square, {}, E_INVALIDARG, kJunk, false},
        {"no samples", &empty, {}, S_OK, 0, true},
        // Refused before a packet went: the count is 0, whatever the caller held.
        {"stream id refused", &empty, [&] { session.AddFault(kDac + "stream_id", "GET"); }, E_FAIL, 0, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + ": " + c.name);
        if (c.before)
            c.before();
        session.sim()->clearRequests();
        LONG actual = kJunk;
        const HRESULT result = arbitrary->Write(1000, c.data, &actual);
        const ErrorInfoFields error = TakeErrorInfo();
        if (c.result == E_FAIL) {
            EXPECT_TRUE(FAILED(result));
            EXPECT_TRUE(error.description.starts_with("HalqDsa: ")) << error.description;
        } else {
            EXPECT_EQ(result, c.result);
            EXPECT_FALSE(error.present) << error.description;
        }
        EXPECT_EQ(actual, c.actual);
        EXPECT_EQ(!session.sim()->requests().empty(), c.sent);
    }
    SafeArrayDestroy(longs);
    SafeArrayDestroy(square);
    SafeArrayDestroy(empty);

    // One write size for every channel of the session.
    ComPtr<IHalqDsaDacChannelArbitrary> second = session.Dac<IHalqDsaDacChannelArbitrary>(1);
    ASSERT_TRUE(second);
    ASSERT_EQ(arbitrary->put_WriteSize(0), S_OK);
    LONG size = -1;
    ASSERT_EQ(second->get_WriteSize(&size), S_OK);
    EXPECT_EQ(size, 0);

    // Against a stalled output FIFO the Write fails at the packet that finds no room and reports
    // the samples of the packets before it: once the FIFO plays, the card holds exactly those.
    session.sim()->setValue(0, "slot2_1", kDac + "enabled", zure::Object(true));
    session.sim()->dacStream(0, "slot2_1").setFifo({halqsim::DacFifoMode::Stalled, 8192, 1.0});
    SAFEARRAY* samples = Doubles(40 * 65531 + 3);
    LONG actual = kJunk;
    EXPECT_EQ(arbitrary->Write(5000, &samples, &actual), kInternal);
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: An internal error has occurred: Failed to write arbitrary data.");
    EXPECT_GT(actual, 0);
    EXPECT_LT(actual, 40 * 65531 + 3);
    halqsim::DacStream& stream = session.sim()->dacStream(0, "slot2_1");
    stream.setFifo({halqsim::DacFifoMode::Unlimited, 8192, 1.0});
    std::vector<int32_t> held = stream.channelSamples("DAC1");
    for (const auto until = Clock::now() + kDeadline; held.size() < static_cast<size_t>(actual) && Clock::now() < until;
         held = stream.channelSamples("DAC1"))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(held.size(), static_cast<size_t>(actual));
    for (size_t i = 0; i < held.size(); ++i)
        ASSERT_EQ(held[i], static_cast<int32_t>(static_cast<double>(i % 100) / 1000.0 * 8388608.0)) << "sample " << i;
    EXPECT_EQ(Elements(samples), 40 * 65531 + 3) << "the caller's array is left as it was";
    SafeArrayDestroy(samples);
}

TEST(OutputBodies, GetStatusPassesTheMaskAndWritesStatusOnlyWhenTheModuleAnswers)
{
    Outputs session;
    ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description;
    ComPtr<IHalqDsaDacChannelArbitrary> arbitrary = session.Dac<IHalqDsaDacChannelArbitrary>();
    ASSERT_TRUE(arbitrary);
    SAFEARRAY* samples = Doubles(8);
    LONG written = 0;
    ASSERT_EQ(arbitrary->Write(1000, &samples, &written), S_OK) << TakeErrorInfo().description;
    SafeArrayDestroy(samples);

    // Samples that arrived set Ready (1); a query reports the bits its mask selects and clears them.
    const struct {
        LONG mask;
        LONG status;
    } rows[] = {{HalqDsaArbStatusOverread, 0}, {HalqDsaArbStatusAll, HalqDsaArbStatusReady}, {-1, 0}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " mask " + std::to_string(rows[i].mask));
        LONG status = kJunk;
        ASSERT_EQ(arbitrary->GetStatus(rows[i].mask, &status), S_OK) << TakeErrorInfo().description;
        // The samples reach the module on their own connection: Ready may come a little later.
        for (const auto until = Clock::now() + kDeadline; i == 1 && status == 0 && Clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_EQ(arbitrary->GetStatus(rows[i].mask, &status), S_OK) << TakeErrorInfo().description;
        }
        EXPECT_EQ(status, rows[i].status);
        EXPECT_EQ(session.sim()->value(0, "slot2_1", kDac + "arbitrary/status_mask"), zure::Object(int64_t{rows[i].mask}));
    }

    session.AddFault(kDac + "arbitrary/get_status", "GET");
    LONG status = kJunk;
    EXPECT_TRUE(FAILED(arbitrary->GetStatus(-1, &status)));
    EXPECT_TRUE(TakeErrorInfo().description.starts_with("HalqDsa: "));
    EXPECT_EQ(status, kJunk);
}

// ---- The FIFO's Read ----

// The array calls of the output seam, put back when the scope ends; counts what it destroys.
class SeamScope {
public:
    SeamScope() : saved_(ArrayOutputCalls())
    {
        destroyed = 0;
        created = 0;
        ArrayOutputCalls().destroy = [](SAFEARRAY* array) {
            ++destroyed;
            return SafeArrayDestroy(array);
        };
    }
    ~SeamScope() { ArrayOutputCalls() = saved_; }
    SeamScope(const SeamScope&) = delete;
    SeamScope& operator=(const SeamScope&) = delete;

    static inline std::atomic<int> destroyed{0};
    static inline std::atomic<int> created{0};

private:
    ArrayOutputSeam saved_;
};

TEST(OutputBodies, ReadGivesTwoNewArraysAndKeepsTheCallersValuesWhenRefused)
{
    Outputs session;
    ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description;
    ComPtr<IHalqDsaTachChannelFIFO> fifo = session.Tach<IHalqDsaTachChannelFIFO>();
    ASSERT_TRUE(fifo);
    SAFEARRAY* heldSeconds = Doubles(2);
    SAFEARRAY* heldFractions = Doubles(2);
    SAFEARRAY* seconds = heldSeconds;
    SAFEARRAY* fractions = heldFractions;
    LONG counts = kJunk;

    // Streaming off: the model refuses, the caller's count and arrays stay.
    EXPECT_EQ(fifo->Read(0, -1, &counts, &seconds, &fractions), kNotStreaming);
    TakeErrorInfo();
    EXPECT_EQ(counts, kJunk);
    EXPECT_EQ(seconds, heldSeconds);
    EXPECT_EQ(fractions, heldFractions);

    ASSERT_EQ(fifo->put_StreamingEnabled(VARIANT_TRUE), S_OK) << TakeErrorInfo().description;
    {
        // The second array cannot be made: message 20; the first is destroyed, nothing else
        // changes.
        SeamScope seam;
        ArrayOutputCalls().create = [](VARTYPE kind, LONG lower, ULONG count) -> SAFEARRAY* {
            return ++SeamScope::created == 2 ? nullptr : SafeArrayCreateVector(kind, lower, count);
        };
        EXPECT_EQ(fifo->Read(0, -1, &counts, &seconds, &fractions), kOutOfMemory);
        EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Could not allocate necessary memory.");
        EXPECT_EQ(SeamScope::destroyed, 1);
        EXPECT_EQ(counts, kJunk);
        EXPECT_EQ(seconds, heldSeconds);
        EXPECT_EQ(fractions, heldFractions);
    }
    {
        // The second array's data cannot be locked: both made are destroyed, the model's count is
        // handed back and the caller's arrays stay.
        SeamScope seam;
        ArrayOutputCalls().access = [](SAFEARRAY* array, void** data) -> HRESULT {
            return ++SeamScope::created == 2 ? E_UNEXPECTED : SafeArrayAccessData(array, data);
        };
        EXPECT_EQ(fifo->Read(0, -1, &counts, &seconds, &fractions), kInternal);
        EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Failed to convert vector to SAFEARRAY");
        EXPECT_EQ(SeamScope::destroyed, 2);
        EXPECT_EQ(counts, 0);
        EXPECT_EQ(seconds, heldSeconds);
        EXPECT_EQ(fractions, heldFractions);
    }

    // Nothing queued: two empty arrays in place of the caller's.
    counts = kJunk;
    ASSERT_EQ(fifo->Read(0, -1, &counts, &seconds, &fractions), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(counts, 0);
    EXPECT_EQ(Elements(seconds), 0);
    EXPECT_EQ(Elements(fractions), 0);
    EXPECT_NE(seconds, heldSeconds);

    // Ten pulses: ten time stamps in each array.
    halqsim::TachPulses pulses;
    pulses.counts = 10;
    pulses.burst = true;
    ASSERT_TRUE(session.sim()->pulseTach(0, "slot2_1", pulses));
    LONG queued = 0;
    for (const auto until = Clock::now() + kDeadline; queued < 10 && Clock::now() < until;) {
        ASSERT_EQ(fifo->get_Count(&queued), S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(queued, 10);
    ASSERT_EQ(fifo->Read(1000, 10, &counts, &seconds, &fractions), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(counts, 10);
    EXPECT_EQ(Elements(seconds), 10);
    EXPECT_EQ(Elements(fractions), 10);
    SafeArrayDestroy(seconds);
    SafeArrayDestroy(fractions);
}

// ---- Waits ----

// A Read waiting for counts that never come holds its own object: another tach channel and the
// driver object answer meanwhile, and Close ends the Read at once and completes.
TEST(OutputBodies, AWaitingReadHoldsItsObjectAloneAndCloseEndsIt)
{
    Outputs session;
    ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description;
    ComPtr<IHalqDsaTachChannelFIFO> fifo = session.Tach<IHalqDsaTachChannelFIFO>();
    ComPtr<IHalqDsaTachChannel> other = session.Tach<IHalqDsaTachChannel>(1);
    ASSERT_TRUE(fifo && other);
    ASSERT_EQ(fifo->put_StreamingEnabled(VARIANT_TRUE), S_OK) << TakeErrorInfo().description;

    std::atomic<bool> readDone{false};
    HRESULT readResult = E_FAIL;
    LONG counts = kJunk;
    SAFEARRAY* seconds = nullptr;
    SAFEARRAY* fractions = nullptr;
    const auto start = Clock::now();
    std::thread reader([&] {
        halqdsatest::ScopedComInit com;
        // 150 counts: a wait of 30 s, beyond the deadline, unless something ends it.
        readResult = fifo->Read(-1, 150, &counts, &seconds, &fractions);
        readDone = true;
    });
    ASSERT_TRUE(session.AwaitBodyInside());

    VARIANT_BOOL enabled = 7;
    EXPECT_EQ(other->get_Enabled(&enabled), S_OK) << TakeErrorInfo().description;
    EXPECT_NE(enabled, 7);
    EXPECT_EQ(halqdsatest::RunBody(session.driver(), IID_IIviDriver, "IIviDriver", "get_Initialized",
                                   [&] { return session.driver()->IIviDriver_get_Initialized(&enabled); }),
              S_OK);
    EXPECT_FALSE(readDone.load()) << "the Read ended before Close";

    EXPECT_EQ(session.Close(), S_OK);
    reader.join();
    EXPECT_LT(Clock::now() - start, kDeadline);
    EXPECT_EQ(readResult, S_OK);
    EXPECT_EQ(counts, 0);
    EXPECT_EQ(Elements(seconds), 0);
    EXPECT_EQ(Elements(fractions), 0);
    SafeArrayDestroy(seconds);
    SafeArrayDestroy(fractions);
    EXPECT_EQ(fifo->Read(0, -1, &counts, &seconds, &fractions), kNotConnected);
    TakeErrorInfo();
}

// Reset ends a waiting Read too, and turns the FIFO's streaming off.
TEST(OutputBodies, ResetEndsAWaitingRead)
{
    Outputs session;
    ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description;
    ComPtr<IHalqDsaTachChannelFIFO> fifo = session.Tach<IHalqDsaTachChannelFIFO>();
    ASSERT_TRUE(fifo);
    ASSERT_EQ(fifo->put_StreamingEnabled(VARIANT_TRUE), S_OK) << TakeErrorInfo().description;
    HRESULT readResult = E_FAIL;
    LONG counts = kJunk;
    SAFEARRAY* seconds = nullptr;
    SAFEARRAY* fractions = nullptr;
    const auto start = Clock::now();
    std::thread reader([&] {
        halqdsatest::ScopedComInit com;
        readResult = fifo->Read(-1, 150, &counts, &seconds, &fractions);
    });
    ASSERT_TRUE(session.AwaitBodyInside());
    EXPECT_EQ(halqdsatest::RunBody(session.driver(), IID_IIviDriverUtility, "IIviDriverUtility", "Reset",
                                   [&] { return session.driver()->IIviDriverUtility_Reset(); }),
              S_OK)
        << TakeErrorInfo().description;
    reader.join();
    EXPECT_LT(Clock::now() - start, kDeadline);
    EXPECT_EQ(readResult, S_OK);
    EXPECT_EQ(counts, 0);
    SafeArrayDestroy(seconds);
    SafeArrayDestroy(fractions);
    VARIANT_BOOL streaming = 7;
    ASSERT_EQ(fifo->get_StreamingEnabled(&streaming), S_OK);
    EXPECT_EQ(streaming, VARIANT_FALSE);
}

// A Write into a FIFO that drains slowly would go on for its whole budget; Close stops it after the
// packet in flight and completes.
TEST(OutputBodies, CloseEndsASlowWriteAfterItsPacket)
{
    Outputs session;
    ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description;
    ComPtr<IHalqDsaDacChannelArbitrary> arbitrary = session.Dac<IHalqDsaDacChannelArbitrary>();
    ASSERT_TRUE(arbitrary);
    ASSERT_EQ(arbitrary->put_WriteSize(0), S_OK);
    session.sim()->setValue(0, "slot2_1", kDac + "enabled", zure::Object(true));
    session.sim()->dacStream(0, "slot2_1").setFifo({halqsim::DacFifoMode::RateLimited, 8192, 3.0});

    HRESULT writeResult = E_FAIL;
    LONG actual = kJunk;
    std::thread writer([&] {
        halqdsatest::ScopedComInit com;
        SAFEARRAY* samples = Doubles(100 * 65531);
        // A budget of 60 s, beyond the deadline.
        writeResult = arbitrary->Write(60000, &samples, &actual);
        SafeArrayDestroy(samples);
    });
    // Until the card has samples of the Write: it is sending.
    halqsim::DacStream& stream = session.sim()->dacStream(0, "slot2_1");
    for (const auto until = Clock::now() + kDeadline; stream.channelSamples("DAC1").empty() && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(stream.channelSamples("DAC1").empty());
    const auto start = Clock::now();
    EXPECT_EQ(session.Close(), S_OK);
    writer.join();
    EXPECT_LT(Clock::now() - start, kDeadline);
    EXPECT_EQ(writeResult, S_OK) << "the Write ends as when its time runs out";
    EXPECT_GT(actual, 0);
    EXPECT_LT(actual, 100 * 65531);
}

// A Write waiting on a slowly draining output FIFO holds that DAC channel: its GetStatus waits
// for the Write, while another DAC channel and the driver object answer meanwhile. The FIFO plays
// too slowly for the Write to end on its own, so what ran while it was held is known without
// timing: the test ends the Write by letting the FIFO take everything.
TEST(OutputBodies, AWriteOnAFullFifoBlocksItsChannelAlone)
{
    Outputs session;
    ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description;
    ComPtr<IHalqDsaDacChannelArbitrary> arbitrary = session.Dac<IHalqDsaDacChannelArbitrary>();
    ComPtr<IHalqDsaDacChannelArbitrary> other = session.Dac<IHalqDsaDacChannelArbitrary>(1);
    ComPtr<IHalqDsaDacArbitraryWaveform> memory;
    ASSERT_EQ(static_cast<CNode&>(*session.driver()).QueryInterface(IHalqDsaDacArbitraryWaveform::kIid, memory.putVoid()),
              S_OK);
    ASSERT_TRUE(arbitrary && other && memory);
    ASSERT_EQ(arbitrary->put_WriteSize(0), S_OK);
    session.sim()->setValue(0, "slot2_1", kDac + "enabled", zure::Object(true));
    halqsim::DacStream& stream = session.sim()->dacStream(0, "slot2_1");
    stream.setFifo({halqsim::DacFifoMode::RateLimited, 8192, 3.0});

    constexpr LONG kCount = 100 * 65531;
    std::atomic<bool> writeDone{false};
    HRESULT writeResult = E_FAIL;
    LONG actual = kJunk;
    std::string writeText;
    std::thread writer([&] {
        halqdsatest::ScopedComInit com;
        SAFEARRAY* samples = Doubles(kCount);
        // A budget of 60 s: at this rate the samples take longer still.
        writeResult = arbitrary->Write(60000, &samples, &actual);
        writeText = TakeErrorInfo().description;
        writeDone = true;
        SafeArrayDestroy(samples);
    });
    ASSERT_TRUE(session.AwaitBodyInside());

    std::atomic<bool> sameDone{false};
    HRESULT sameResult = E_FAIL;
    std::thread same([&] {
        halqdsatest::ScopedComInit com;
        LONG status = 0;
        sameResult = arbitrary->GetStatus(-1, &status);
        sameDone = true;
    });
    LONG status = kJunk;
    EXPECT_EQ(other->GetStatus(-1, &status), S_OK) << TakeErrorInfo().description;
    EXPECT_NE(status, kJunk);
    LONG sizeMax = 0;
    EXPECT_EQ(memory->get_SizeMax(&sizeMax), S_OK) << TakeErrorInfo().description;
    // Time for the writing channel's GetStatus to run, were it not held.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(writeDone.load()) << "the Write ended before the test let the FIFO take it";
    EXPECT_FALSE(sameDone.load()) << "GetStatus of the writing channel ran beside its Write";

    stream.setFifo({halqsim::DacFifoMode::Unlimited, 8192, 1.0});
    writer.join();
    same.join();
    EXPECT_EQ(writeResult, S_OK) << writeText;
    EXPECT_EQ(actual, kCount);
    EXPECT_EQ(sameResult, S_OK);
}

} // namespace
