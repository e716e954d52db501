/*
 * Runs whole measurements through the driver against a simulated digitizer and multi-function
 * card. The fixture opens a session on the simulator; the tests then drive the measurement object
 * and judge the result by its state, its return codes and the requests the simulator logged.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/ImpDsa.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "testsupport/SimFixture.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::failure;
using halqtest::SimFixture;
using halqtest::SimResource;

namespace {

class MeasurementE2eTest : public ::testing::Test {
protected:
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor; a failed Initialize therefore does not keep the test body from
    // running.
    MeasurementE2eTest() { EXPECT_EQ(root.Initialize(SimResource(sim), false, false), 0); }

    int32_t State()
    {
        int32_t state = 0;
        root.measurement->State.get(state);
        return state;
    }
    // The index of the first logged PUT to `path` on `card` at or after `from`; -1 when none.
    long FirstPut(const std::string& card, const std::string& path, size_t from = 0)
    {
        const auto log = sim->requests();
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].method == "PUT" && log[i].card == card && log[i].path == path)
                return static_cast<long>(i);
        return -1;
    }

    // Declared before root so that it exists first and is destroyed last: the session never
    // outlives its simulator.
    SimFixture sim{SimFixture::Layout::DigitizerAndMultiFunction};
    ImpDsa root;
};

TEST_F(MeasurementE2eTest, InitiateRunsOneRecordPerTriggerToIdle)
{
    ASSERT_EQ(State(), HalqDsaMeasurementStateIdle);
    int64_t perTrigger = 0;
    root.measurement->NumRecordsPerTrigger.get(perTrigger);
    EXPECT_EQ(perTrigger, 1);

    // Marks the end of the log so far, so that requests from opening the session cannot be taken
    // for those of Initiate.
    const size_t from = sim->requests().size();
    ASSERT_EQ(root.measurement->Initiate(), 0);
    EXPECT_NE(State(), HalqDsaMeasurementStateIdle);
    const long cleared = FirstPut("slot2_1", "mfunc_1_2/measurement/clear_buffer", from);
    const long started = FirstPut("slot1_1", "digitizer_1_3/measurement/initiate", from);
    // Both must be found before they are compared: a missing clear_buffer gives -1, which would
    // pass as earlier than any start.
    ASSERT_GE(cleared, 0);
    ASSERT_GE(started, 0);
    EXPECT_LT(cleared, started) << "the multi-function buffer is emptied before any card starts";

    EXPECT_EQ(root.measurement->WaitForMeasurementComplete(3000), 0);
    EXPECT_EQ(State(), HalqDsaMeasurementStateIdle);
    int64_t acquired = 0;
    root.measurement->NumAcquiredRecords.get(acquired);
    EXPECT_EQ(acquired, 1);
}

TEST_F(MeasurementE2eTest, EndlessMeasurementRunsUntilAborted)
{
    ASSERT_EQ(root.measurement->NumRecordsPerTrigger.put(0), 0);
    ASSERT_EQ(root.measurement->Initiate(), 0);
    // Both an immediate check and a short wait end in the same error while the measurement is
    // endless, and neither one stops it.
    EXPECT_EQ(failure([&] { root.measurement->WaitForMeasurementComplete(0); }).code, code(0x80042002U));
    EXPECT_EQ(failure([&] { root.measurement->WaitForMeasurementComplete(50); }).code, code(0x80042002U));
    EXPECT_NE(State(), HalqDsaMeasurementStateIdle);

    ASSERT_EQ(root.measurement->Abort(), 0);
    EXPECT_EQ(State(), HalqDsaMeasurementStateIdle);
    EXPECT_EQ(root.measurement->WaitForMeasurementComplete(0), 0);
}

} // namespace
