// The direct memory read of the installed library against a Close on another thread: the read
// runs without the driver object's lock, so only the reference it holds keeps the model it writes
// from alive. Every read ends with a status; after the close, the session's.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "HalqDsa.h"
#include "testsupport/SimFixture.h"
#include "ivic/tests/IvicStatus.h"

namespace {

// Each round opens a fresh session, starts a streaming measurement and lets three threads read
// from it in a loop while the main thread closes it. A reader sorts each result by a flag it took
// before the call: reads begun after the close must give kBadSession, earlier ones may fail but
// must report plausible sizes when they succeed. The shared atomics gather the counts, which the
// main thread checks after joining the readers.
constexpr ViStatus kBadSession = ivictest::kInvalidSession;

// Each reader thread owns one, so concurrent reads never write to the same outputs.
struct Buffers {
    std::vector<ViReal64> data = std::vector<ViReal64>(1 << 16);
    std::vector<ViReal64> seconds = std::vector<ViReal64>(256);
    std::vector<ViReal64> fractions = std::vector<ViReal64>(256);
    std::vector<ViChar> channels = std::vector<ViChar>(4096);
    std::vector<ViChar> additional = std::vector<ViChar>(1 << 16);
    ViInt32 records = 0, dataActual = 0, secondsActual = 0, fractionsActual = 0;

    ViStatus Read(ViSession vi)
    {
        return HalqDsa_MemoryReadEx(vi, 1, &records, static_cast<ViInt32>(channels.size()), channels.data(),
                                    static_cast<ViInt32>(data.size()), data.data(), &dataActual,
                                    static_cast<ViInt32>(seconds.size()), seconds.data(), &secondsActual,
                                    static_cast<ViInt32>(fractions.size()), fractions.data(), &fractionsActual,
                                    static_cast<ViInt32>(additional.size()), additional.data());
    }
};

TEST(MemoryReadExRaces, ReadsRacingCloseEndWithTheirStatus)
{
    halqtest::SimFixture sim(halqtest::SimFixture::Layout::OneDigitizer);
    sim.speedUpMeasurement({"slot1_1"});
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ViSession vi = VI_NULL;
        const std::string resource = "TCPIP::" + sim.host() + "::INSTR";
        ASSERT_EQ(HalqDsa_InitWithOptions(const_cast<ViChar*>(resource.c_str()), VI_FALSE, VI_FALSE, "Cache=false",
                                          &vi),
                  VI_SUCCESS);
        ASSERT_EQ(HalqDsa_ConfigureMeasurementSampling(vi, 256, 25600.0, VI_FALSE), VI_SUCCESS);
        ASSERT_EQ(HalqDsa_EnableStreaming(vi), VI_SUCCESS);
        ASSERT_EQ(HalqDsa_InitiateMeasurement(vi), VI_SUCCESS);

        std::atomic<bool> closed{false};
        std::atomic<int> afterClose{0};
        std::atomic<int> unexpected{0};
        std::atomic<int> before{0};
        std::atomic<int> succeeded{0};
        // The readers capture this round's locals by reference, so they must be joined before the
        // round ends.
        std::vector<std::thread> readers;
        for (int t = 0; t < 3; ++t)
            readers.emplace_back([&] {
                Buffers buffers;
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (std::chrono::steady_clock::now() < until) {
                    // Taken before the read: loaded afterwards, it could blame a read that began
                    // on the open session and rightly succeeded.
                    const bool wasClosed = closed.load();
                    const ViStatus status = buffers.Read(vi);
                    if (wasClosed) {
                        unexpected += status != kBadSession;
                        // The count is shared by the readers: the increment to 21 and each later
                        // one ends its thread, so three readers stop at 23 at most.
                        if (++afterClose > 20)
                            return;
                    } else if ((++before, status == VI_SUCCESS) && (++succeeded, true) &&
                               (buffers.records < 0 || buffers.dataActual < 0 ||
                                buffers.dataActual > static_cast<ViInt32>(buffers.data.size()))) {
                        // Reached only by a successful read with a negative count or more than
                        // 65536 values; a failing status is accepted here, since the read may
                        // overlap the close.
                        ++unexpected;
                    }
                }
            });
        // The close lands among running reads: after some have ended, at a later point each round.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Waits for 10, 210, then 410 reads over all readers, or five seconds at most.
        while (before.load() < 10 + 200 * round && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // EXPECT, not ASSERT: returning here would destroy joinable threads and terminate the
        // program.
        EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS);
        // Set only once the close has returned, so a reader that sees true starts its read on an
        // ended session.
        closed = true;
        for (std::thread& reader : readers)
            reader.join();
        EXPECT_EQ(unexpected.load(), 0);
        EXPECT_GT(afterClose.load(), 0);
        EXPECT_GT(before.load(), 0) << "no read ran before the close";
        EXPECT_GT(succeeded.load(), 0) << "no read before the close succeeded";
    }
}

} // namespace
