// Stops from another thread among calls that keep coming: a stop goes before the calls of the
// threads that keep taking the driver object's lock. The waits that a stop ends, on every road and
// module state, are the rows of the roads table (FrozenModule_e2e_test).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"

namespace {

using namespace halqdsatest;
using namespace halqdsatest::stopping;

// Three threads start measurements one after the other on two cards that never synchronize, so
// each Initiate holds the object through its whole synchronization poll (2.5 s) before it fails;
// the module answers each request late. A stop from a fourth thread gets in as soon as the Initiate
// under way when it came has ended: the Initiates waiting for the object then, and those their
// threads start next, go after it. Without that the stop waited for one Initiate after another.
TEST(CrossThreadStops, AStopGoesBeforeTheInitiatesOfThreadsThatKeepStartingMeasurements)
{
    const StopRow* const rows[] = {&kStops[0], &kStops[4]};
    for (const StopRow* stop : rows) {
        SCOPED_TRACE(stop->name);
        ScopedComInit com;
        SimFixture sim{SimFixture::Layout::DigitizerAndMultiFunction};
        sim->setNeverSynchronize(0, "slot2_1", true);
        sim->setReplyLatency(std::chrono::milliseconds(5));
        HeldHalqDsa d = MakeHalqDsa();
        ASSERT_TRUE(d);
        const ComPtr<IUnknown> unknown = Query<IUnknown>(d.reference.get());
        Text resource(Resource(sim));
        Text options("");
        ASSERT_EQ(Query<IIviDriver>(unknown.get())
                      ->Initialize(resource.value, VARIANT_FALSE, VARIANT_FALSE, options.value),
                  S_OK)
            << TakeErrorInfo().description;
        sim->clearRequests();

        std::atomic<bool> starting{true};
        std::mutex endsLock;
        // When each Initiate that reached the modules ended: after a Close the others are refused
        // at once.
        std::vector<Clock::time_point> ends;
        std::vector<std::thread> initiators;
        for (int t = 0; t < 3; ++t)
            initiators.emplace_back([&] {
                ScopedComInit threadCom;
                const ComPtr<IHalqDsaMeasurement> measurement = Query<IHalqDsaMeasurement>(unknown.get());
                while (starting) {
                    const HRESULT result = measurement->Initiate();
                    const Clock::time_point end = Clock::now();
                    TakeErrorInfo();
                    const std::lock_guard guard(endsLock);
                    if (result != kNotConnected)
                        ends.push_back(end);
                }
            });
        // An Initiate polls, and the other two threads wait for the object.
        ASSERT_TRUE(RequestArrives(sim, "PUT", "initiate_sync"));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Clock::time_point called = Clock::now();
        std::future<Ended> stopping = CallOnItsOwnThread(stop->stop, unknown);
        const bool stopped = stopping.wait_for(kDeadline) == std::future_status::ready;
        starting = false;
        for (std::thread& initiator : initiators)
            initiator.join();
        ASSERT_TRUE(stopped) << "the stop was locked out";
        const Ended ended = stopping.get();
        EXPECT_EQ(ended.result, S_OK) << ended.description;
        std::size_t endedMeanwhile = 0;
        for (const Clock::time_point end : ends)
            endedMeanwhile += end > called && end < ended.at ? 1 : 0;
        EXPECT_LE(endedMeanwhile, 1u) << "Initiates got in before the stop";
        // The poll the stop met (2.5 s and its clean-up), then the stop's own exchanges.
        EXPECT_LT(ended.at - called, std::chrono::milliseconds(2500) + kPrompt + stop->endsWithin);
        if (!stop->closes)
            Query<IIviDriver>(unknown.get())->Close();
        TakeErrorInfo();
    }
}

} // namespace
