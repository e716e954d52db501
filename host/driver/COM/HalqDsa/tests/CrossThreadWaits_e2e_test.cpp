// The driver object's endless waits, called through their interfaces as a client calls them,
// against a measurement that never ends (its start never comes): the wait lets the object go
// between its status reads, so an Abort from another thread ends it promptly with the state no
// longer running, and a Close ends it with message 12, the waiting call outliving the object's
// last reference held elsewhere.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"

namespace {

using namespace halqdsatest;
using Clock = std::chrono::steady_clock;

// Overall limits, generous for a loaded machine; the end of a wait after the stop is held to kPrompt.
constexpr auto kDeadline = std::chrono::seconds(30);
constexpr auto kPrompt = std::chrono::seconds(1);
constexpr const char* kCard = "slot1_1";

struct Ended {
    HRESULT result = E_FAIL;
    std::string description;
    Clock::time_point at;
};

struct WaitRow {
    const char* name;
    // The request whose arrival shows the call is inside its wait.
    const char* method;
    const char* pathEnd;
    HRESULT afterAbort;
    std::function<HRESULT(IUnknown*)> wait;
};

template <class I>
ComPtr<I> Query(IUnknown* unknown)
{
    ComPtr<I> pointer;
    unknown->QueryInterface(I::kIid, pointer.putVoid());
    return pointer;
}

const WaitRow kWaits[] = {
    {"WaitForAcquisitionComplete", "GET", "measurement/state", S_OK,
     [](IUnknown* u) { return Query<IIviDigitizerAcquisition>(u)->WaitForAcquisitionComplete(-1); }},
    {"WaitForMeasurementComplete", "GET", "measurement/state", S_OK,
     [](IUnknown* u) { return Query<IHalqDsaMeasurement>(u)->WaitForMeasurementComplete(-1); }},
    // No record comes before the Abort, and none after it.
    {"Read", "PUT", "wait_for_records", kMaxTimeExceeded, [](IUnknown* u) {
         LONG actual = -1;
         BSTR channel = nullptr;
         BSTR additional = nullptr;
         SAFEARRAY* data = nullptr;
         SAFEARRAY* seconds = nullptr;
         SAFEARRAY* fractions = nullptr;
         const HRESULT result = Query<IHalqDsaMeasurement>(u)->Read(-1, 1, &actual, &channel, &data, &seconds,
                                                                    &fractions, &additional);
         SysFreeString(channel);
         SysFreeString(additional);
         SafeArrayDestroy(data);
         SafeArrayDestroy(seconds);
         SafeArrayDestroy(fractions);
         return result;
     }},
};

class CrossThreadWaitsE2e : public ::testing::Test {
protected:
    // A new object with a measurement waiting for a software start that never comes.
    void Open()
    {
        d = MakeHalqDsa();
        ASSERT_TRUE(d);
        unknown = Query<IUnknown>(d.reference.get());
        sim.speedUpMeasurement({kCard});
        Text resource(Resource(sim));
        Text options("Cache=false");
        ASSERT_EQ(Query<IIviDriver>(unknown.get())->Initialize(resource.value, VARIANT_FALSE, VARIANT_FALSE,
                                                                options.value),
                  S_OK)
            << TakeErrorInfo().description;
        const ComPtr<IHalqDsaMeasurement> measurement = Query<IHalqDsaMeasurement>(unknown.get());
        ASSERT_EQ(measurement->put_NumRecordsPerTrigger(1), S_OK) << TakeErrorInfo().description;
        sim->setValue(0, kCard, "digitizer_1_3/start/source", zure::Object("Software"));
        ASSERT_EQ(measurement->Initiate(), S_OK) << TakeErrorInfo().description;
        sim->clearRequests();
    }
    // The wait of `row` on a thread of its own, with a reference of its own.
    std::future<Ended> StartWait(const WaitRow& row)
    {
        return std::async(std::launch::async, [&row, held = unknown] {
            ScopedComInit com;
            Ended ended;
            ended.result = row.wait(held.get());
            ended.at = Clock::now();
            ended.description = TakeErrorInfo().description;
            return ended;
        });
    }
    bool InsideTheWait(const WaitRow& row)
    {
        const auto until = Clock::now() + kDeadline;
        while (Clock::now() < until) {
            for (const halqsim::LoggedRequest& request : sim->requests())
                if (request.method == row.method && request.path.ends_with(row.pathEnd))
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Without the mend the stop stays blocked: the card's start then ends the wait, so that the
    // failing test ends too.
    template <class T>
    bool ReadyOrRescued(std::future<T>& future)
    {
        if (future.wait_for(kDeadline) == std::future_status::ready)
            return true;
        sim->measurement(0, kCard).softwareCommand(halqsim::SoftwareCommand::Start);
        future.wait();
        return false;
    }
    void TearDown() override
    {
        if (unknown)
            Query<IIviDriver>(unknown.get())->Close();
        TakeErrorInfo();
    }

    ScopedComInit com;
    SimFixture sim{SimFixture::Layout::OneDigitizer};
    HeldHalqDsa d;
    ComPtr<IUnknown> unknown;
};

TEST_F(CrossThreadWaitsE2e, AnAbortFromAnotherThreadEndsAnEndlessWaitPromptly)
{
    for (const WaitRow& row : kWaits) {
        SCOPED_TRACE(row.name);
        Open();
        std::future<Ended> waiting = StartWait(row);
        ASSERT_TRUE(InsideTheWait(row));
        const Clock::time_point aborted = Clock::now();
        std::future<HRESULT> abort = std::async(std::launch::async, [held = unknown] {
            ScopedComInit threadCom;
            return Query<IHalqDsaMeasurement>(held.get())->Abort();
        });
        EXPECT_TRUE(ReadyOrRescued(abort)) << "the Abort was locked out";
        EXPECT_EQ(abort.get(), S_OK) << TakeErrorInfo().description;
        ASSERT_TRUE(ReadyOrRescued(waiting));
        const Ended ended = waiting.get();
        EXPECT_EQ(ended.result, row.afterAbort) << ended.description;
        EXPECT_LT(ended.at - aborted, kPrompt);
        LONG idle = 0;
        ASSERT_EQ(Query<IIviDigitizerAcquisitionStatus>(unknown.get())->get_IsIdle(&idle), S_OK);
        EXPECT_EQ(idle, 1);
        TearDown();
    }
}

// The waiting thread then holds the object's last references: the call returns and the object
// goes with them.
TEST_F(CrossThreadWaitsE2e, ACloseFromAnotherThreadEndsAnEndlessWaitWithMessage12)
{
    for (const WaitRow& row : kWaits) {
        SCOPED_TRACE(row.name);
        Open();
        std::future<Ended> waiting = StartWait(row);
        ASSERT_TRUE(InsideTheWait(row));
        std::future<HRESULT> close = std::async(std::launch::async, [held = unknown] {
            ScopedComInit threadCom;
            return Query<IIviDriver>(held.get())->Close();
        });
        EXPECT_TRUE(ReadyOrRescued(close)) << "the Close was locked out";
        EXPECT_EQ(close.get(), S_OK) << TakeErrorInfo().description;
        unknown = {};
        d = {};
        ASSERT_TRUE(ReadyOrRescued(waiting));
        const Ended ended = waiting.get();
        EXPECT_EQ(ended.result, kNotConnected);
        EXPECT_EQ(ended.description, "HalqDsa: A connection to the instrument has not been established.");
    }
}

} // namespace
