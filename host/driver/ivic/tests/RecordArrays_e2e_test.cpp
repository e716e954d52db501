// The record reads into the caller's arrays on every road of a Read: HTTP control with the data
// ports, DDS control with the data ports, DDS control with DDS data, and a simulated session.
// HalqDsa_ReadMeasurement and HalqDsa_MemoryRead into arrays larger than the records, of their size
// and one short, and the COM Read into a caller's SAFEARRAYs larger than the records: what comes back as data is the
// records' and nothing else (no tail of what the arrays held before), nothing is written past the
// caller's size, and a short array is 0xBFFA51A5 with what the records need. Each case of a DDS
// road has a domain of its own (testsupport/DdsFixture.h): 220, 221, 223, 224, 226, 227, and 218, 219.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "COM/HalqDsa/HalqDsa.h"
#include "HalqDsa.h"
#include "ivic/Lookups.h"
#include "ivic/tests/IvicStatus.h"
#include "platform/OleAuto.h"
#include "platform/com/ComRuntime.h"
#include "testsupport/DdsFixture.h"
#include "testsupport/DriverClass.h"
#include "testsupport/SimFixture.h"

namespace {

constexpr ViInt64 kRecordSize = 256;
constexpr double kSampleRate = 25600.0;
constexpr ViInt32 kRecords = 2;
constexpr int kChannels = 4;
constexpr ViInt32 kEntries = kRecords * kChannels;
constexpr ViInt32 kSamples = kEntries * static_cast<ViInt32>(kRecordSize);
constexpr ViReal64 kSentinel = -12345.0;
constexpr double kPi = 3.14159265358979323846;

struct Road {
    const char* name;
    const char* id; // the name of the parameterized case's row
    bool ddsControl;
    bool ddsData;
    bool simulated;
    int domain;
};
const Road kRoads[] = {
    {"HTTP control, data ports", "HttpControlDataPorts", false, false, false, 0},
    {"DDS control, data ports", "DdsControlDataPorts", true, false, false, 220},
    {"DDS control, DDS data", "DdsControlDdsData", true, true, false, 221},
    {"simulated", "Simulated", false, false, true, 0},
};

// ctest runs every case at once, each in a process of its own: a DDS node of one case would take
// another's requests on a shared domain, so the COM case's rows take the domains 3 above, the
// overwritten FIFO's 6 above.
int DomainOfThisCase(const Road& road)
{
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    if (name.rfind("TheComRead", 0) == 0)
        return road.domain + 3;
    if (name.rfind("ALongRead", 0) == 0)
        return road.domain - 2;
    return name.rfind("AReadAfterRecords", 0) == 0 ? road.domain + 6 : road.domain;
}

std::string Options(const Road& road)
{
    if (road.simulated)
        return "Simulate=true";
    std::string options = "Cache=false";
    if (road.ddsControl)
        options += ", DriverSetup=DDSControl=true, DDSNetworkInterface=127.0.0.1, DDSDomainID=" +
                   std::to_string(DomainOfThisCase(road));
    if (road.ddsData)
        options += ", DDSData=true";
    return options;
}

// The simulator's tone of channel c, sample n of the measurement.
double Tone(int channel, int64_t n)
{
    return 0.5 * channel * std::sin(2.0 * kPi * 1000.0 * channel * static_cast<double>(n) / kSampleRate);
}

std::vector<std::string> SplitNames(const std::string& text)
{
    std::vector<std::string> names;
    size_t from = 0;
    while (from < text.size()) {
        const size_t comma = text.find(',', from);
        const size_t to = comma == std::string::npos ? text.size() : comma;
        names.push_back(text.substr(from, to - from));
        from = to + 1;
    }
    return names;
}

// The first `samples` samples hold the first records' tones, in the order of the names (`entries`
// of them): entry e is record e / 4 of its channel. Every `step`-th sample is looked at.
void ExpectTones(const std::vector<std::string>& names, const ViReal64* data, ViInt32 samples,
                 ViInt32 entries = kEntries, ViInt32 step = 17)
{
    ASSERT_EQ(names.size(), static_cast<size_t>(entries));
    for (ViInt32 i = 0; i < samples; i += step) {
        const size_t entry = static_cast<size_t>(i / kRecordSize);
        const int channel = names[entry].back() - '0';
        const int64_t n = static_cast<int64_t>(entry / kChannels) * kRecordSize + i % kRecordSize;
        ASSERT_NEAR(data[i], Tone(channel, n), 1e-6) << names[entry] << " sample " << i;
    }
}

class RecordArraysE2e : public testing::TestWithParam<size_t> {
protected:
    const Road& road() const { return kRoads[GetParam()]; }

    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        std::string resource;
        if (road().simulated) {
            resource = "TCPIP::192.0.2.1::slot1_1::INSTR";
        } else {
            halqsim::SimulatorConfig config = halqsim::SimulatorConfig::make(1, {"digitizer"});
            if (road().ddsControl)
                config = halqtest::withDds(config, DomainOfThisCase(road()));
            sim = std::make_unique<halqtest::SimFixture>(config);
            sim->speedUpMeasurement({"slot1_1"});
            if (road().ddsControl)
                (*sim)->setDdsEnabled(0, true);
            resource = "TCPIP::" + sim->host() + "::INSTR";
        }
        ASSERT_EQ(HalqDsa_InitWithOptions(resource.data(), VI_FALSE, VI_TRUE, Options(road()).c_str(), &vi),
                  VI_SUCCESS);
        ASSERT_EQ(HalqDsa_ConfigureMeasurementSampling(vi, kRecordSize, kSampleRate, VI_FALSE), VI_SUCCESS);
        // A simulated session has neither setting.
        if (!road().simulated) {
            ASSERT_EQ(HalqDsa_SetAttributeViString(vi, "", HALQDSA_ATTR_SYNC_LINE, "Immediate"), VI_SUCCESS);
            ASSERT_EQ(HalqDsa_SetAttributeViInt64(vi, "", HALQDSA_ATTR_MEASUREMENT_NUM_RECORDS_PER_TRIGGER, kRecords),
                      VI_SUCCESS);
        }
    }
    void TearDown() override
    {
        if (vi != VI_NULL) {
            EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS);
        }
    }

    // A new measurement of kRecords records, whose first record starts the tone at sample 0.
    void Initiate()
    {
        ASSERT_EQ(HalqDsa_InitiateMeasurement(vi), VI_SUCCESS);
        // A record the cards write over DDS before the host's writer has met the session's reader
        // would not reach it.
        if (road().ddsData) {
            ASSERT_TRUE((*sim)->ddsDataWriter()->waitForReaders(0, 1, std::chrono::seconds(10)));
        }
    }

    // The measurement's records streamed to memory, there once this returns.
    void WaitForMemoryRecords()
    {
        ASSERT_EQ(HalqDsa_WaitForMeasurementComplete(vi, 10000), VI_SUCCESS);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        ViInt64 count = 0;
        while (std::chrono::steady_clock::now() < until) {
            ASSERT_EQ(HalqDsa_GetAttributeViInt64(vi, "", HALQDSA_ATTR_STREAMING_DATA_NUM_MEMORY_RECORDS, &count),
                      VI_SUCCESS);
            if (count >= kRecords)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(count, kRecords) << "the records reached memory";
    }

    std::unique_ptr<halqtest::SimFixture> sim;
    ViSession vi = VI_NULL;
};

// The caller's outputs of one record read: each array one element wider than the size passed,
// filled with a sentinel, so that a write past the size shows.
struct Outputs {
    Outputs(ViInt32 dataRoom, ViInt32 timeRoom)
        : dataRoom(dataRoom), timeRoom(timeRoom), data(static_cast<size_t>(dataRoom) + 1, kSentinel),
          seconds(static_cast<size_t>(timeRoom) + 1, kSentinel), fractions(static_cast<size_t>(timeRoom) + 1, kSentinel)
    {
    }
    ViInt32 dataRoom, timeRoom;
    std::vector<ViReal64> data, seconds, fractions;
    std::vector<ViChar> channel = std::vector<ViChar>(4096, 'x'), additional = std::vector<ViChar>(1 << 16, 'x');
    ViInt32 records = -7, dataActual = -7, secondsActual = -7, fractionsActual = -7;
};

// The two record reads of one shape, each after the set-up it needs: the measurement read of a
// new measurement, and the memory read of a measurement streamed to memory.
struct RecordRead {
    const char* name;
    ViStatus (*read)(ViSession, Outputs&);
    bool streams;
};
const RecordRead kReads[] = {
    {"HalqDsa_ReadMeasurement",
     [](ViSession vi, Outputs& o) {
         return HalqDsa_ReadMeasurement(vi, 10000, kRecords, &o.records, static_cast<ViInt32>(o.channel.size()),
                                        o.channel.data(), o.dataRoom, o.data.data(), &o.dataActual, o.timeRoom,
                                        o.seconds.data(), &o.secondsActual, o.timeRoom, o.fractions.data(),
                                        &o.fractionsActual, static_cast<ViInt32>(o.additional.size()),
                                        o.additional.data());
     },
     false},
    {"HalqDsa_MemoryRead",
     [](ViSession vi, Outputs& o) {
         return HalqDsa_MemoryRead(vi, kRecords, &o.records, static_cast<ViInt32>(o.channel.size()), o.channel.data(),
                                   o.dataRoom, o.data.data(), &o.dataActual, o.timeRoom, o.seconds.data(),
                                   &o.secondsActual, o.timeRoom, o.fractions.data(), &o.fractionsActual,
                                   static_cast<ViInt32>(o.additional.size()), o.additional.data());
     },
     true},
};

// Both record reads of two records into arrays of each size.
TEST_P(RecordArraysE2e, AReadIntoTheCallersArraysHandsBackTheRecordsAndNothingElse)
{
    struct Case {
        const char* what;
        ViInt32 dataRoom, timeRoom;
        ViStatus status;
    };
    const Case cases[] = {
        {"arrays larger than the records", kSamples + 1000, kEntries + 10, VI_SUCCESS},
        {"arrays of the records' size", kSamples, kEntries, VI_SUCCESS},
        {"data one short", kSamples - 1, kEntries, ivictest::kMaxSizeExceeded},
        {"time seconds and fraction one short", kSamples, kEntries - 1, ivictest::kMaxSizeExceeded},
    };
    for (const RecordRead& read : kReads) {
        // A simulated session streams nothing to memory: its memory read fails as its measurement
        // read does.
        const bool streaming = read.streams && !road().simulated;
        if (streaming) {
            ASSERT_EQ(HalqDsa_EnableStreaming(vi), VI_SUCCESS);
        }
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(testing::Message() << road().name << ", " << read.name << ", case " << i << ": " << c.what);
            Outputs out(c.dataRoom, c.timeRoom);
            ASSERT_NO_FATAL_FAILURE(Initiate());
            if (streaming) {
                ASSERT_NO_FATAL_FAILURE(WaitForMemoryRecords());
            }
            const ViStatus status = read.read(vi, out);
            EXPECT_EQ(HalqDsa_AbortMeasurement(vi), VI_SUCCESS);
            if (road().simulated) {
                // A simulated session has no module to read from: the read fails and writes nothing.
                EXPECT_LT(status, 0);
                EXPECT_EQ(out.records, -7);
                EXPECT_EQ(out.dataActual, -7);
                EXPECT_EQ(std::count(out.data.begin(), out.data.end(), kSentinel), static_cast<long>(out.data.size()));
                EXPECT_EQ(std::count(out.seconds.begin(), out.seconds.end(), kSentinel),
                          static_cast<long>(out.seconds.size()));
                continue;
            }
            ASSERT_EQ(status, c.status);
            EXPECT_EQ(out.records, kRecords);
            EXPECT_EQ(out.dataActual, kSamples) << "the records' samples, whatever fitted";
            EXPECT_EQ(out.secondsActual, kEntries);
            EXPECT_EQ(out.fractionsActual, kEntries);
            const ViInt32 dataWritten = std::min(c.dataRoom, kSamples);
            const ViInt32 timesWritten = std::min(c.timeRoom, kEntries);
            for (size_t k = static_cast<size_t>(dataWritten); k < out.data.size(); ++k)
                ASSERT_EQ(out.data[k], kSentinel) << "element " << k << " is past the records";
            for (size_t k = static_cast<size_t>(timesWritten); k < out.seconds.size(); ++k) {
                ASSERT_EQ(out.seconds[k], kSentinel) << "element " << k << " is past the records";
                ASSERT_EQ(out.fractions[k], kSentinel) << "element " << k << " is past the records";
            }
            for (ViInt32 k = 0; k < timesWritten; ++k)
                ASSERT_NE(out.seconds[static_cast<size_t>(k)] + out.fractions[static_cast<size_t>(k)], 2 * kSentinel);
            ExpectTones(SplitNames(out.channel.data()), out.data.data(), dataWritten);
        }
        if (streaming) {
            EXPECT_EQ(HalqDsa_DisableStreaming(vi), VI_SUCCESS);
        }
    }
}

// The COM Read into a caller's SAFEARRAYs larger than the records: the arrays come back holding
// the records alone, each as long as what the Read wrote.
TEST_P(RecordArraysE2e, TheComReadCutsTheCallersLargerArraysToTheRecords)
{
    if (road().simulated)
        GTEST_SKIP() << "a simulated session has no records to read (the row above shows the Read fails)";
    platform::com::ComPtr<IHalqDsaMeasurement> measurement;
    ASSERT_EQ(halq::ivic::QueryHalqDsaMeasurement(vi, measurement.put()), VI_SUCCESS);
    ASSERT_TRUE(measurement);
    const auto filled = [](ULONG count) {
        SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, count);
        double* raw = nullptr;
        SafeArrayAccessData(array, reinterpret_cast<void**>(&raw));
        std::fill(raw, raw + count, kSentinel);
        SafeArrayUnaccessData(array);
        return array;
    };
    SAFEARRAY* data = filled(kSamples + 1000);
    SAFEARRAY* seconds = filled(kEntries + 10);
    SAFEARRAY* fractions = filled(kEntries + 10);
    BSTR channel = nullptr, additional = nullptr;
    LONG records = 0;
    ASSERT_NO_FATAL_FAILURE(Initiate());
    const HRESULT result =
        measurement->Read(10000, kRecords, &records, &channel, &data, &seconds, &fractions, &additional);
    EXPECT_EQ(HalqDsa_AbortMeasurement(vi), VI_SUCCESS);
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(records, kRecords);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->rgsabound[0].cElements, static_cast<ULONG>(kSamples));
    EXPECT_EQ(seconds->rgsabound[0].cElements, static_cast<ULONG>(kEntries));
    EXPECT_EQ(fractions->rgsabound[0].cElements, static_cast<ULONG>(kEntries));
    double* raw = nullptr;
    ASSERT_EQ(SafeArrayAccessData(data, reinterpret_cast<void**>(&raw)), S_OK);
    ExpectTones(SplitNames(platform::Utf8FromBstr(channel)), raw, kSamples);
    SafeArrayUnaccessData(data);
    SysFreeString(channel);
    SysFreeString(additional);
    for (SAFEARRAY* array : {data, seconds, fractions})
        SafeArrayDestroy(array);
}

// One Read of enough records that the fetch converts them in parallel parts (4 MiB of samples and
// more): every sample of every record in its place, in the order of the names, and each entry's
// time that of its record. Twice in one session: the records a long Read kept are let go on the
// worker after it returns, while the next acquisition begins.
TEST_P(RecordArraysE2e, ALongReadHoldsEveryRecordInItsPlace)
{
    if (road().simulated)
        GTEST_SKIP() << "a simulated session has no records to read (the row above shows the Read fails)";
    constexpr ViInt32 kLongRecords = 640;
    constexpr ViInt32 kLongEntries = kLongRecords * kChannels;
    constexpr ViInt32 kLongSamples = kLongEntries * static_cast<ViInt32>(kRecordSize);
    static_assert(kLongSamples * sizeof(ViReal64) >= (size_t{4} << 20));
    ASSERT_EQ(HalqDsa_SetAttributeViInt64(vi, "", HALQDSA_ATTR_MEASUREMENT_NUM_RECORDS_PER_TRIGGER, kLongRecords),
              VI_SUCCESS);
    for (int acquisition = 0; acquisition < 2; ++acquisition) {
        SCOPED_TRACE(testing::Message() << "acquisition " << acquisition);
        Outputs out(kLongSamples, kLongEntries);
        // Room for every entry's name and context.
        out.channel.resize(size_t{1} << 16);
        out.additional.resize(size_t{4} << 20);
        ASSERT_NO_FATAL_FAILURE(Initiate());
        const ViStatus status = HalqDsa_ReadMeasurement(
            vi, 20000, kLongRecords, &out.records, static_cast<ViInt32>(out.channel.size()), out.channel.data(),
            out.dataRoom, out.data.data(), &out.dataActual, out.timeRoom, out.seconds.data(), &out.secondsActual,
            out.timeRoom, out.fractions.data(), &out.fractionsActual, static_cast<ViInt32>(out.additional.size()),
            out.additional.data());
        EXPECT_EQ(HalqDsa_AbortMeasurement(vi), VI_SUCCESS);
        ASSERT_EQ(status, VI_SUCCESS);
        ASSERT_EQ(out.records, kLongRecords);
        ASSERT_EQ(out.dataActual, kLongSamples);
        ASSERT_EQ(out.secondsActual, kLongEntries);
        ExpectTones(SplitNames(out.channel.data()), out.data.data(), kLongSamples, kLongEntries, 1);
        const halqsim::RecordTiming timing = (*sim)->dataPort(0, "slot1_1").timing();
        for (ViInt32 entry = 0; entry < kLongEntries; ++entry) {
            const auto k = static_cast<size_t>(entry);
            const double since = out.seconds[k] + out.fractions[k] - static_cast<double>(timing.timeBaseNs) * 1e-9;
            ASSERT_EQ(std::llround(since / timing.recordSeconds()), entry / kChannels) << "entry " << entry;
        }
    }
}

// The warnings a call returned or queued: its status when it is one, then the queue's codes (the
// queue hands out the driver's own code of a warning, 0x00044000 for 0x3FFA4000).
std::vector<ViStatus> Warnings(ViSession vi, ViStatus status)
{
    std::vector<ViStatus> codes;
    if (status > 0)
        codes.push_back(status);
    for (int entry = 0; entry < 16; ++entry) {
        ViInt32 code = 0;
        ViChar message[256] = {};
        if (HalqDsa_error_query(vi, &code, message) != VI_SUCCESS || code == 0)
            break;
        codes.push_back(code);
    }
    return codes;
}

// A FIFO in overwrite mode that a reader leaves alone long enough drops its oldest records: the
// Read that meets the gap warns that data were lost (returned or queued), with one card alone, and
// a Read whose record follows the one before says nothing. The FIFO holds 32 records here, so the
// reader's pause is 32 records long rather than a minute. A simulated session has no FIFO.
TEST_P(RecordArraysE2e, AReadAfterRecordsAnOverwrittenFifoDroppedWarns)
{
    if (road().simulated)
        GTEST_SKIP() << "a simulated session has no FIFO";
    constexpr uint64_t kFifoRecords = 32;
    halqsim::Measurement& card = (*sim)->measurement(0, "slot1_1");
    halqsim::MeasurementSettings settings = card.settings();
    settings.fifoCapacity = kFifoRecords;
    card.setSettings(settings);
    ASSERT_EQ(HalqDsa_SetAttributeViInt32(vi, "", HALQDSA_ATTR_MEASUREMENT_FIFO_MODE, HALQDSA_VAL_FIFO_MODE_OVERWRITE),
              VI_SUCCESS);
    ASSERT_EQ(HalqDsa_SetAttributeViInt64(vi, "", HALQDSA_ATTR_MEASUREMENT_NUM_RECORDS_PER_TRIGGER, 0), VI_SUCCESS);
    Initiate();

    const auto recordNumber = [&](const Outputs& out) {
        const halqsim::RecordTiming timing = (*sim)->dataPort(0, "slot1_1").timing();
        return std::llround((out.seconds[0] + out.fractions[0] - static_cast<double>(timing.timeBaseNs) * 1e-9) /
                            timing.recordSeconds());
    };
    const ViStatus lost = HALQDSA_WARN_FIFO_OVERFLOW_OCCURRED;
    const ViStatus lostQueued = 0x00044000;
    long long previous = -1;
    // Each pass: a Read at once, whose record may or may not follow; then a pause until the FIFO
    // has overwritten records, and a Read that must meet the gap.
    for (int pass = 0; pass < 4; ++pass) {
        for (const bool paused : {false, true}) {
            SCOPED_TRACE(testing::Message() << "pass " << pass << (paused ? ", after a pause" : ", at once"));
            if (paused) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (card.acquiredCount() < static_cast<uint64_t>(previous + 1) + kFifoRecords + 8 &&
                       std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            Outputs out(kSamples, kEntries);
            const ViStatus status = HalqDsa_ReadMeasurement(
                vi, 10000, 1, &out.records, static_cast<ViInt32>(out.channel.size()), out.channel.data(), out.dataRoom,
                out.data.data(), &out.dataActual, out.timeRoom, out.seconds.data(), &out.secondsActual, out.timeRoom,
                out.fractions.data(), &out.fractionsActual, static_cast<ViInt32>(out.additional.size()),
                out.additional.data());
            ASSERT_GE(status, VI_SUCCESS);
            ASSERT_EQ(out.records, 1);
            const long long number = recordNumber(out);
            const bool gap = number != previous + 1;
            if (paused) {
                EXPECT_TRUE(gap) << "record " << number << " after " << previous;
            }
            const std::vector<ViStatus> warnings = Warnings(vi, status);
            EXPECT_EQ(std::count(warnings.begin(), warnings.end(), lost) +
                          std::count(warnings.begin(), warnings.end(), lostQueued),
                      gap ? 1 : 0)
                << "record " << number << " after " << previous << ", status 0x" << std::hex << status;
            previous = number;
        }
    }
    EXPECT_EQ(HalqDsa_AbortMeasurement(vi), VI_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Roads, RecordArraysE2e, testing::Range<size_t>(0, std::size(kRoads)),
                         [](const testing::TestParamInfo<size_t>& info) { return std::string(kRoads[info.param].id); });

} // namespace
