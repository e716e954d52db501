#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "sim/Card.h"
#include "sim/CardModel.h"
#include "sim/DacOutput.h"

using halqsim::Card;
using halqsim::CardModel;
using halqsim::DacOutput;
using halqsim::DacOutputState;

namespace {

const std::string kDac = "mfunc_1_2/dac/channels/";

// A multi-function card with its outputs; the ramps last no time unless a test sets one.
class DacOutputTest : public ::testing::Test {
protected:
    DacOutputTest() {
        for (const char* channel : {"DAC1", "DAC2"}) card.setValue(kDac + channel + "/ramp_rate", zure::Object(0.0));
    }

    int put(const std::string& path, const zure::Object& value) { return output.put(kDac + path, value).status; }
    zure::Object stateRead(const std::string& channel) { return output.get(kDac + channel + "/state").value; }

    Card card{"slot2_1", CardModel::builtin("mfunc")};
    DacOutput output{card};
};

TEST_F(DacOutputTest, EnabledMovesTheStateThroughItsRamps) {
    EXPECT_EQ(stateRead("DAC1"), zure::Object(1000));
    ASSERT_EQ(put("DAC1/enabled", zure::Object(true)), 200);
    EXPECT_EQ(stateRead("DAC1"), zure::Object(1002));
    EXPECT_EQ(output.state("DAC2"), DacOutputState::Idle);

    // A ramp that outlasts the test is seen as a ramp.
    card.setValue(kDac + "DAC1/ramp_rate", zure::Object(3600.0));
    ASSERT_EQ(put("DAC1/enabled", zure::Object(false)), 200);
    EXPECT_EQ(stateRead("DAC1"), zure::Object(1003));
    ASSERT_EQ(put("DAC1/enabled", zure::Object(true)), 200);
    EXPECT_EQ(stateRead("DAC1"), zure::Object(1001));
    card.setValue(kDac + "DAC1/ramp_rate", zure::Object(0.0));
    EXPECT_EQ(output.state("DAC1"), DacOutputState::Running);

    // Through the fan-out node both channels move; the node reads their common state.
    ASSERT_EQ(put("ALL/enabled", zure::Object(false)), 200);
    EXPECT_EQ(output.state("DAC1"), DacOutputState::Idle);
    ASSERT_EQ(put("ALL/enabled", zure::Object(true)), 200);
    EXPECT_EQ(output.state("DAC2"), DacOutputState::Running);
    EXPECT_EQ(stateRead("ALL"), zure::Object(1002));
}

TEST_F(DacOutputTest, AShutdownHoldsEveryChannelUntilOneClearsIt) {
    ASSERT_EQ(put("DAC1/enabled", zure::Object(true)), 200);
    output.emergencyShutdown();
    EXPECT_EQ(stateRead("DAC1"), zure::Object(1004));
    EXPECT_EQ(stateRead("DAC2"), zure::Object(1004));
    EXPECT_EQ(output.get(kDac + "DAC1/enabled").value, zure::Object(false));
    ASSERT_EQ(put("DAC1/enabled", zure::Object(true)), 200);
    EXPECT_EQ(output.state("DAC1"), DacOutputState::Shutdown);

    ASSERT_EQ(put("DAC2/clear_shutdown", zure::Object(0)), 200);
    EXPECT_EQ(output.state("DAC1"), DacOutputState::Idle);
    EXPECT_EQ(output.state("DAC2"), DacOutputState::Idle);
}

TEST_F(DacOutputTest, ReadOnlyKeysAndIntegerCommandsRefuseOtherWrites) {
    struct Row {
        std::string path;
        zure::Object value;
        int status;
    };
    const Row rows[] = {
        {"DAC1/state", zure::Object(1002), 405},
        {"DAC1/status", zure::Object(0), 405},
        {"DAC1/impedance", zure::Object(50.0), 405},
        {"ALL/state", zure::Object(1002), 405},
        {"DAC1/clear_shutdown", zure::Object(false), 400},
        {"DAC1/standard_waveform/send_software_update", zure::Object(), 400},
        {"DAC1/standard_waveform/send_software_update", zure::Object(0), 200},
        {"DAC1/range", zure::Object(5), 400},
        {"DAC1/standard_waveform/chirp/mode", zure::Object(1002), 200},
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].path);
        EXPECT_EQ(put(rows[i].path, rows[i].value), rows[i].status);
    }
    EXPECT_EQ(output.state("DAC1"), DacOutputState::Idle);
}

TEST_F(DacOutputTest, AResetLeavesEveryChannelIdle) {
    ASSERT_EQ(put("ALL/enabled", zure::Object(true)), 200);
    ASSERT_EQ(card.put("common/reset", zure::Object()).status, 200);
    EXPECT_EQ(output.state("DAC1"), DacOutputState::Idle);
    EXPECT_EQ(stateRead("DAC2"), zure::Object(1000));
}

TEST(DacOutputCards, ACardWithoutDacChannelsServesNoPath) {
    Card digitizer("slot1_1", CardModel::builtin("digitizer"));
    DacOutput output(digitizer);
    EXPECT_FALSE(output.serves("digitizer_1_3/dac/channels/DAC1/state"));
    Card multiFunction("slot2_1", CardModel::builtin("mfunc"));
    EXPECT_TRUE(DacOutput(multiFunction).serves(kDac + "DAC1/state"));
    EXPECT_FALSE(DacOutput(multiFunction).serves("mfunc_1_2/tach/channels/TACH1/enabled"));
}

}  // namespace
