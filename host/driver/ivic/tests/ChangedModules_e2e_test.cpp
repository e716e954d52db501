// Modules that changed under an open session, as a user's program meets them through the library:
// a module restarted (its data ports on the same numbers or on new ones) is brought back by
// HalqDsa_reset on every road, and one that came back with other cards (another card in a slot,
// a card missing, another card of the same model) is refused by the reset with one error naming
// each such card, what it was and what it is now; a new session then opens the cards as they are.
// Each DDS road has a domain of its own: 104, 105.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "HalqDsa.h"
#include "ivic/tests/e2e/LibrarySession.h"
#include "platform/OleAuto.h"
#include "platform/com/ComRuntime.h"
#include "testsupport/DriverClass.h"
#include "testsupport/SessionRoads.h"

namespace {

using halqtest::LastError;
using halqtest::SessionRoad;
using halqtest::SimFixture;

constexpr ViInt64 kRecordSize = 256;
constexpr ViInt32 kRecords = 4;
constexpr ViStatus kModuleChanged = static_cast<ViStatus>(0xBFFA51B9);
// What Measure gives for a measurement whose records did not all come.
constexpr ViStatus kShort = -1;

// The cards of the session's module as it opened them.
const std::vector<halqsim::CardSpec> kOpenedCards = {{"slot1_1", "digitizer"}, {"slot2_1", "mfunc"}};

int DomainOf(const SessionRoad& road) { return road.ddsData ? 105 : 104; }

// A row: what became of the module between a measurement and the session's reset, and what the
// reset then says (nothing: it brings the session back).
struct ChangedModuleRow {
    const char* name;
    void (*change)(halqsim::Simulator& sim);
    // The session keeps the modules' answers (Cache=true) instead of reading every value.
    bool cache;
    // What the reset's refusal names; empty: the reset succeeds.
    std::vector<std::string> refusal;
    // The cards still take the session's paths (another card of the same model): a measurement
    // after the refusal is not judged, what the reset said is what tells the user.
    bool pathsFit = false;
};

const ChangedModuleRow kChangedModules[] = {
    {"restarted, its data ports on the same numbers",
     [](halqsim::Simulator& sim) {
         sim.stopHost(0);
         sim.startHost(0);
     },
     false, {}},
    {"restarted, its data ports on new numbers", [](halqsim::Simulator& sim) { sim.restartHost(0); }, false, {}},
    {"restarted, its data ports on new numbers, the answers kept",
     [](halqsim::Simulator& sim) { sim.restartHost(0); }, true, {}},
    {"restarted with a multi-function card where the digitizer was",
     [](halqsim::Simulator& sim) { sim.restartHost(0, {{{"slot1_1", "mfunc"}, {"slot2_1", "mfunc"}}}); }, false,
     {"The specified module does not exist at the specified slot (card 101, slot1_1 on ",
      "the session opened model \"KMR-7710\", serial \"KMR7710-slot1_1\", now model \"KMR-7720\", serial "
      "\"KMR7720-slot1_1\"",
      "close it and open it again."}},
    {"restarted without its multi-function card",
     [](halqsim::Simulator& sim) { sim.restartHost(0, {{{"slot1_1", "digitizer"}}}); }, true,
     {"(card 201, slot2_1 on ", "the session opened model \"KMR-7720\", serial \"KMR7720-slot2_1\", now no card "
                                "answers there (404)"}},
    {"restarted with another digitizer of the same model",
     [](halqsim::Simulator& sim) {
         sim.restartHost(0);
         sim.seedValue(0, "slot1_1", "common/serial", zure::Object("KMR7710-0042"));
     },
     false, {"(card 101, slot1_1 on ", "now model \"KMR-7710\", serial \"KMR7710-0042\""}, true},
};

class ChangedModulesE2e : public testing::TestWithParam<SessionRoad> {
protected:
    ChangedModulesE2e() : sim(Config(GetParam()))
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        halqsim::MeasurementSettings fast = sim->measurementSettings();
        fast.speedUp = 20;
        fast.settleTime = std::chrono::microseconds(1000);
        sim->setMeasurementSettings(fast);
        if (GetParam().ddsData)
            sim->setDdsEnabled(0, true);
    }
    ~ChangedModulesE2e() override { Close(); }

    static halqsim::SimulatorConfig Config(const SessionRoad& road)
    {
        halqsim::SimulatorConfig config = halqsim::SimulatorConfig::make(1, {"digitizer", "mfunc"});
        if (road.ddsControl)
            config.ddsDomain = DomainOf(road);
        return config;
    }

    ViStatus Open(bool cache)
    {
        const std::string resource = "TCPIP::" + sim.host() + "::INSTR";
        const std::string options =
            std::string(cache ? "Cache=true" : "Cache=false") + halqtest::RoadOptions(GetParam(), DomainOf(GetParam()));
        return HalqDsa_InitWithOptions(const_cast<ViChar*>(resource.c_str()), VI_FALSE, VI_FALSE,
                                       const_cast<ViChar*>(options.c_str()), &vi);
    }
    void Close()
    {
        if (vi != VI_NULL) {
            EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS);
        }
        vi = VI_NULL;
    }

    // A measurement of kRecords records, read whole, then aborted: the status of the first step
    // that failed.
    ViStatus Measure()
    {
        ViStatus status = HalqDsa_ConfigureMeasurementSampling(vi, kRecordSize, 25600.0, VI_FALSE);
        if (status >= 0)
            status = HalqDsa_SetAttributeViInt64(vi, "", HALQDSA_ATTR_MEASUREMENT_NUM_RECORDS_PER_TRIGGER, kRecords);
        if (status >= 0)
            status = HalqDsa_InitiateMeasurement(vi);
        if (status < 0)
            return status;
        // A record the cards write over DDS before the host's writer has met the session's reader
        // would not reach it.
        if (GetParam().ddsData && !sim->ddsDataWriter()->waitForReaders(0, 1, std::chrono::seconds(10)))
            return kShort;
        std::vector<ViChar> names(1 << 14), additional(1 << 16);
        std::vector<ViReal64> data(1 << 16), seconds(256), fractions(256);
        ViInt32 records = 0, dataActual = 0, secondsActual = 0, fractionsActual = 0;
        status = HalqDsa_ReadMeasurement(vi, 10000, kRecords, &records, static_cast<ViInt32>(names.size()),
                                         names.data(), static_cast<ViInt32>(data.size()), data.data(), &dataActual,
                                         static_cast<ViInt32>(seconds.size()), seconds.data(), &secondsActual,
                                         static_cast<ViInt32>(fractions.size()), fractions.data(), &fractionsActual,
                                         static_cast<ViInt32>(additional.size()), additional.data());
        if (status >= 0 && records != kRecords)
            status = kShort;
        const ViStatus aborted = HalqDsa_AbortMeasurement(vi);
        return status < 0 ? status : aborted;
    }

    // The session's last error and what its queue holds, for a failure's message.
    std::string Said()
    {
        // The last error first: a query of the queue that meets a card gone records its own.
        const std::string last = LastError(vi).text;
        return last + halqtest::QueuedErrors(vi);
    }

    SimFixture sim;
    ViSession vi = VI_NULL;
};

// Each row on the case's road: open, measure, the module changes, reset; then what the reset
// brought back measures, and what it refused stays refused until a new session opens the cards as
// they are now.
TEST_P(ChangedModulesE2e, AResetBringsARestartedModuleBackAndRefusesCardsThatChanged)
{
    for (std::size_t r = 0; r < std::size(kChangedModules); ++r) {
        const ChangedModuleRow& row = kChangedModules[r];
        SCOPED_TRACE(testing::Message() << "row " << r << ": " << row.name << ", on " << GetParam().name);
        ASSERT_EQ(Open(row.cache), VI_SUCCESS) << LastError(VI_NULL).text;
        ASSERT_EQ(Measure(), VI_SUCCESS) << LastError(vi).text;
        row.change(sim.sim());
        const ViStatus reset = HalqDsa_reset(vi);
        const std::string said = Said();
        if (row.refusal.empty()) {
            EXPECT_EQ(reset, VI_SUCCESS) << said;
            EXPECT_EQ(Measure(), VI_SUCCESS) << Said();
        } else {
            EXPECT_EQ(reset, kModuleChanged) << said;
            for (const std::string& text : row.refusal)
                EXPECT_NE(said.find(text), std::string::npos) << "\"" << text << "\" in: " << said;
            // No record of cards that no longer take the session's paths is handed out.
            if (!row.pathsFit) {
                EXPECT_LT(Measure(), 0);
            }
            Close();
            ASSERT_EQ(Open(row.cache), VI_SUCCESS) << LastError(VI_NULL).text;
            EXPECT_EQ(HalqDsa_reset(vi), VI_SUCCESS) << LastError(vi).text;
        }
        Close();
        sim->restartHost(0, kOpenedCards);
    }
}

// The cases are named by road (PrintTo), and ctest's names with them.
INSTANTIATE_TEST_SUITE_P(Roads, ChangedModulesE2e, testing::ValuesIn(halqtest::kSessionRoads));

} // namespace
