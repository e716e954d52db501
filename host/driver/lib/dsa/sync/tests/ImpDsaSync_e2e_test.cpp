// The sync object against the simulator: the routes of a software sync (immediate, line and the
// controllers' alarm), what each writes and puts back, the line and coordination properties, the
// default lines and the master cards.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/session/ImpDsaUtility.h"
#include "dsa/sync/ImpDsaSync.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "testsupport/SimFixture.h"
#include "transport/HalqException.h"

using halqtest::failure;
using halqtest::Guarded;
using halqtest::SimFixture;
using halqtest::SimResource;
using halqtest::TempFile;

namespace {

constexpr int32_t kSyncError = static_cast<int32_t>(0x80044019U);
constexpr int32_t kInvalidValue = static_cast<int32_t>(0x80047010U);
constexpr int32_t kConflict = static_cast<int32_t>(0x80044017U);
constexpr char kDig[] = "digitizer_1_3/";
constexpr char kController[] = "slot0_1";
constexpr double kClockSeconds = 5000.0;

// The sync object with its poll sleeps cut short, for procedures that are meant to run out of time;
// `onFirstWait` runs at the first poll sleep, once the procedure has written what it restores.
class QuickSync : public ImpDsaSync {
public:
    using ImpDsaSync::ImpDsaSync;
    void SleepFor(double) override
    {
        if (onFirstWait)
            std::exchange(onFirstWait, nullptr)();
    }
    std::function<void()> onFirstWait;
};

std::string Text(const zure::Object& value)
{
    std::ostringstream out;
    switch (value.kind()) {
    case zure::Object::undefined: out << "undefined"; break;
    case zure::Object::boolean: out << (value.toBool() ? "true" : "false"); break;
    case zure::Object::integer: out << value.toInt64(); break;
    case zure::Object::real: out << value.toDouble(); break;
    case zure::Object::string: out << '"' << value.stringRef() << '"'; break;
    default: out << "{...}"; break;
    }
    return out.str();
}

// "digitizer", "digitizer" cards on each of `hosts` hosts, each host with a chassis controller.
halqsim::SimulatorConfig Cards(int hosts, std::vector<std::string> models = {"digitizer", "digitizer"})
{
    halqsim::SimulatorConfig config = halqsim::SimulatorConfig::make(hosts, models);
    for (auto& host : config.hosts)
        host.controller = true;
    return config;
}

// A running simulator and a session on it; the tables make one per row.
class SyncRig {
public:
    explicit SyncRig(halqsim::SimulatorConfig config = Cards(1)) : sim(std::move(config)) {}

    // Seeds run before the session opens, so the session's first reads see them.
    void Open()
    {
        ASSERT_EQ(root.Initialize(SimResource(sim), false, false, "Cache=false"), 0);
        sim->clearRequests();
    }

    void UseQuickSync(std::function<void()> onFirstWait = {})
    {
        auto* quick = new QuickSync(&root);
        quick->onFirstWait = std::move(onFirstWait);
        quick->syncGroup = root.sync->syncGroup;
        delete root.sync;
        root.sync = quick;
        root.sync->InitializeSync();
        sim->clearRequests();
    }

    void SetCards(const std::string& path, const zure::Object& value)
    {
        for (int host = 0; host < sim->hostCount(); ++host)
            for (const std::string& card : sim->cardNames(host))
                if (card != kController)
                    sim->setValue(host, card, sim->cardType(host, card) + "/" + path, value);
    }
    void SystemTimestamp() { SetCards("reference_oscillator/timestamp_source", zure::Object(1002)); }
    void DisableChannels(int host, const std::string& card)
    {
        for (const char* channel : {"CH1", "CH2", "CH3", "CH4"})
            sim->setValue(host, card, std::string(kDig) + "channels/" + channel + "/enabled", zure::Object(false));
    }

    // "<card> <path>=<value>" of every PUT since the log was cleared, sorted: parallel requests of
    // one write arrive in any order.
    std::vector<std::string> Puts(const std::function<bool(const halqsim::LoggedRequest&)>& keep = {})
    {
        std::vector<std::string> out;
        for (const halqsim::LoggedRequest& r : sim->requests())
            if (r.method == "PUT" && (!keep || keep(r)))
                out.push_back(r.card + " " + r.path + "=" + Text(r.value));
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> PutsTo(const std::string& fragment)
    {
        return Puts([&](const halqsim::LoggedRequest& r) { return r.path.find(fragment) != std::string::npos; });
    }
    // The first value written to `path` of `card` on host 0.
    zure::Object FirstPut(const std::string& card, const std::string& path)
    {
        for (const halqsim::LoggedRequest& r : sim->requests())
            if (r.method == "PUT" && r.card == card && r.path == path)
                return r.value;
        ADD_FAILURE() << "no write of " << card << " " << path;
        return {};
    }

    // The settings a sync procedure may change and must put back, host 0.
    std::vector<std::string> SharedSettings()
    {
        std::vector<std::string> out;
        const auto add = [&](const std::string& card, const std::string& path) {
            out.push_back(card + " " + path + "=" + Text(sim->value(0, card, path)));
        };
        for (const char* alarm : {"ALARM0", "ALARM1"})
            for (const char* key : {"enabled", "period", "time_seconds", "time_fraction", "repeat_count"})
                add(kController, std::string("platform/alarms/") + alarm + "/" + key);
        for (const char* key : {"source", "drive_mode"})
            add(kController, std::string("platform/events/PXI0/") + key);
        for (const char* card : {"slot1_1", "slot2_1"}) {
            add(card, std::string(kDig) + "sync/coordination/enabled");
            add(card, std::string(kDig) + "events/PXI0/source");
            add(card, std::string(kDig) + "events/PXI0/drive_mode");
        }
        return out;
    }

    bool BothSynchronized()
    {
        return sim->value(0, "slot1_1", std::string(kDig) + "sync/is_synchronized") == zure::Object(true) &&
               sim->value(0, "slot2_1", std::string(kDig) + "sync/is_synchronized") == zure::Object(true);
    }

    SimFixture sim;
    ImpDsa root;
};

class SyncE2eTest : public ::testing::Test, public SyncRig {
protected:
    explicit SyncE2eTest(halqsim::SimulatorConfig config = Cards(1)) : SyncRig(std::move(config)) {}
};

// Which procedure a software sync runs, told apart by what only that procedure writes.
TEST_F(SyncE2eTest, SoftwareSyncChoosesItsRouteAndSynchronizesTheCards)
{
    struct Row {
        const char* name;
        std::function<void(SyncRig&)> setUp;
        const char* marker;  // the path fragment only that route writes
    };
    const Row rows[] = {
        {"controllers' alarm", [](SyncRig& t) { t.SystemTimestamp(); }, "platform/alarms/ALARM0/enabled"},
        {"line", [](SyncRig&) {}, "events/PXI0/source"},
        {"immediate", [](SyncRig& t) { ASSERT_EQ(t.root.sync->put_Line("Immediate"), 0); }, "sync/initiate_sync"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SyncRig t;
        t.Open();
        row.setUp(t);
        t.sim->clearRequests();
        ASSERT_EQ(t.root.sync->SendSoftwareSync(), 0);
        EXPECT_TRUE(t.BothSynchronized());
        EXPECT_FALSE(t.PutsTo(row.marker).empty());
        const bool alarm = !t.PutsTo("platform/alarms/").empty();
        const bool line = !t.PutsTo("events/PXI0/source").empty();
        EXPECT_EQ(alarm, std::string(row.name) == "controllers' alarm");
        EXPECT_EQ(line && !alarm, std::string(row.name) == "line");
        if (std::string(row.name) == "immediate") {
            EXPECT_EQ(t.PutsTo("sync/initiate_sync"),
                      (std::vector<std::string>{"slot1_1 digitizer_1_3/sync/initiate_sync=undefined",
                                                "slot2_1 digitizer_1_3/sync/initiate_sync=undefined"}));
        }
    }
}

// Two cards behind one controller on PXI0: the controller's ALARM0 is listed once per card, its
// PXI0 event once; every setting is back as it was afterwards.
TEST_F(SyncE2eTest, ControllerAlarmRouteWritesTheAlarmOncePerCardAndPutsEverythingBack)
{
    SystemTimestamp();
    SetCards("sync/coordination/enabled", zure::Object(true));
    sim->setControllerTime(0, kClockSeconds, 0.0);
    Open();
    const std::vector<std::string> before = SharedSettings();
    ASSERT_EQ(root.sync->SendSoftwareSync(), 0);
    EXPECT_TRUE(BothSynchronized());
    EXPECT_EQ(SharedSettings(), before);

    // Twice per alarm write (one address per card), in steps: off, armed, off, saved.
    const std::string alarm = std::string(kController) + " platform/alarms/ALARM0/";
    const auto enables = Puts([](const halqsim::LoggedRequest& r) { return r.path == "platform/alarms/ALARM0/enabled"; });
    EXPECT_EQ(enables, (std::vector<std::string>{alarm + "enabled=false", alarm + "enabled=false", alarm + "enabled=false",
                                                 alarm + "enabled=false", alarm + "enabled=false", alarm + "enabled=false",
                                                 alarm + "enabled=true", alarm + "enabled=true"}));
    EXPECT_EQ(PutsTo("platform/events/"),
              (std::vector<std::string>{std::string(kController) + " platform/events/PXI0/drive_mode=0",
                                        std::string(kController) + " platform/events/PXI0/drive_mode=1",
                                        std::string(kController) + " platform/events/PXI0/drive_mode=1",
                                        std::string(kController) + " platform/events/PXI0/source=\"0\"",
                                        std::string(kController) + " platform/events/PXI0/source=\"ALARM0\""}));
    // Each card's own event is held off, then put back.
    EXPECT_EQ(Puts([](const halqsim::LoggedRequest& r) { return r.card != kController && r.path.find("events/") != std::string::npos; }),
              (std::vector<std::string>{"slot1_1 digitizer_1_3/events/PXI0/drive_mode=1",
                                        "slot1_1 digitizer_1_3/events/PXI0/drive_mode=1",
                                        "slot2_1 digitizer_1_3/events/PXI0/drive_mode=1",
                                        "slot2_1 digitizer_1_3/events/PXI0/drive_mode=1"}));

    // One second after the controller's present time, and the cards start at the same time.
    const zure::Object seconds = FirstPut(kController, "platform/alarms/ALARM0/time_seconds");
    const zure::Object fraction = FirstPut(kController, "platform/alarms/ALARM0/time_fraction");
    ASSERT_EQ(seconds.kind(), zure::Object::real);
    EXPECT_GE(seconds.toDouble(), kClockSeconds + 1.0);
    EXPECT_EQ(seconds.toDouble(), std::floor(seconds.toDouble())) << "the alarm keeps the controller's fraction";
    const zure::Object start = FirstPut("slot1_1", std::string(kDig) + "sync/start_time");
    EXPECT_EQ(start.at("TimeSeconds"), seconds);
    EXPECT_EQ(start.at("TimeFraction"), fraction);
    EXPECT_EQ(FirstPut(kController, "platform/alarms/ALARM0/period"), zure::Object(0));
    EXPECT_EQ(FirstPut(kController, "platform/alarms/ALARM0/repeat_count"), zure::Object(1));
}

// Cards on an alarm line take the alarm directly: no event is driven anywhere.
TEST_F(SyncE2eTest, CardsOnAnAlarmLineUseThatAlarmAndNoEvent)
{
    SystemTimestamp();
    Open();
    ASSERT_EQ(root.sync->put_Line("ALARM1"), 0);
    sim->clearRequests();
    ASSERT_EQ(root.sync->SendSoftwareSync(), 0);
    EXPECT_TRUE(BothSynchronized());
    EXPECT_TRUE(PutsTo("events/").empty());
    EXPECT_TRUE(PutsTo("platform/alarms/ALARM0/").empty());
    EXPECT_EQ(PutsTo("platform/alarms/ALARM1/enabled").size(), 8u);
}

// Refusals before anything is changed: only the reads (and at most the delay) reach the modules.
TEST_F(SyncE2eTest, ControllerAlarmRouteRefusesBeforeItChangesAnything)
{
    struct Row {
        const char* name;
        std::function<void(SyncRig&)> setUp;
        std::function<int32_t(SyncRig&)> call;
        int32_t code;
        const char* text;
    };
    const auto sync = [](SyncRig& t) { return t.root.sync->SendSoftwareSync(); };
    const auto at = [](double seconds, double fraction) {
        return [=](SyncRig& t) { return t.root.sync->SendSoftwareSyncAtTime(seconds, fraction); };
    };
    const auto controller = [](const char* path, zure::Object value) {
        return [=](SyncRig& t) { t.sim->setValue(0, kController, path, value); };
    };
    const auto line = [](const char* text) {
        return [=](SyncRig& t) { ASSERT_EQ(t.root.sync->put_Line(text), 0); };
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Row rows[] = {
        {"NTP controllers", controller("platform/time/source", zure::Object("NTP")), sync, kSyncError,
         "Cannot synchronize System Timestamp Source when time source is not PTP"},
        {"Immediate line", line("Immediate"), sync, kSyncError,
         "Sync.Line must be set to an ALARM or PXI line to synchronize System Timestamp Source"},
        {"empty line", line(""), sync, kSyncError,
         "Sync.Line must be set to an ALARM or PXI line to synchronize System Timestamp Source"},
        {"controller off its master", controller("platform/time/is_synchronized", zure::Object(false)), sync,
         kSyncError, "Cannot synchronize System Timestamp Source when not synchronized with the 1588 master"},
        {"alarm in use", controller("platform/alarms/ALARM0/enabled", zure::Object(true)), sync, kSyncError,
         "Cannot synchronize System Timestamp Source when controller's alarm is already in use"},
        {"time in the past", [](SyncRig&) {}, at(kClockSeconds - 1, 0.0), kSyncError,
         "Cannot synchronize System Timestamp Source when the specified time is in the past"},
        {"under a second ahead", [](SyncRig&) {}, at(kClockSeconds, 0.9), kSyncError,
         "Specified synchronization time must be at least 1.001 seconds in the future to allow for "
         "configuration and sync delay"},
        // A NaN delay is no delay: the largest of the others counts.
        {"NaN delay on a card",
         [=](SyncRig& t) {
             t.sim->setValue(0, "slot1_1", std::string(kDig) + "sync/delay", zure::Object(0.5));
             t.sim->setValue(0, "slot2_1", std::string(kDig) + "sync/delay", zure::Object(nan));
         },
         at(kClockSeconds, 0.9), kSyncError,
         "Specified synchronization time must be at least 1.5 seconds in the future"},
        {"NaN seconds", [](SyncRig&) {}, at(nan, 0.0), kInvalidValue, "seconds"},
        {"infinite fraction", [](SyncRig&) {}, at(kClockSeconds + 10, -inf), kInvalidValue, "fraction"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SyncRig t;
        t.SystemTimestamp();
        t.Open();
        row.setUp(t);
        // Set last, so that the "ahead" rows are measured from it.
        t.sim->setControllerTime(0, kClockSeconds, 0.0);
        t.sim->clearRequests();
        const Corvane::HalqException e = failure([&] { row.call(t); });
        EXPECT_EQ(e.code, row.code) << e.message;
        EXPECT_NE(e.message.find(row.text), std::string::npos) << e.message;
        EXPECT_EQ(t.Puts([](const halqsim::LoggedRequest& r) { return r.path != "digitizer_1_3/sync/delay"; }),
                  std::vector<std::string>());
        if (row.code == kInvalidValue) {
            EXPECT_TRUE(t.sim->requests().empty());
        }
    }
}

// A time given by the user: the alarm is moved earlier by the sync delay, borrowing a second.
TEST_F(SyncE2eTest, SyncAtTimeMovesTheAlarmEarlierByTheDelay)
{
    SystemTimestamp();
    sim->setValue(0, "slot2_1", std::string(kDig) + "sync/delay", zure::Object(0.3));
    Open();
    sim->setControllerTime(0, kClockSeconds, 0.0);
    ASSERT_EQ(root.sync->SendSoftwareSyncAtTime(kClockSeconds + 3, 0.1), 0);
    EXPECT_TRUE(BothSynchronized());
    EXPECT_EQ(FirstPut(kController, "platform/alarms/ALARM0/time_seconds"), zure::Object(kClockSeconds + 2));
    const zure::Object fraction = FirstPut(kController, "platform/alarms/ALARM0/time_fraction");
    ASSERT_EQ(fraction.kind(), zure::Object::real);
    EXPECT_NEAR(fraction.toDouble(), 0.8, 1e-12);
    const zure::Object start = FirstPut("slot1_1", std::string(kDig) + "sync/start_time");
    EXPECT_EQ(start.at("TimeSeconds"), zure::Object(kClockSeconds + 2));
    EXPECT_EQ(start.at("TimeFraction"), fraction);
    EXPECT_EQ(sim->value(0, "slot1_1", std::string(kDig) + "sync/delay"), zure::Object(0.3));
}

// However a procedure ends after it saved the shared settings, they are back afterwards.
TEST_F(SyncE2eTest, FailedSynchronizationPutsEverySharedSettingBack)
{
    struct Row {
        const char* name;
        bool systemTimestamp;
        bool neverSynchronizes;  // else the card refuses "initiate_sync"
    };
    const Row rows[] = {
        {"alarm route, card never synchronizes", true, true},
        {"alarm route, initiate_sync refused", true, false},
        {"line route, card never synchronizes", false, true},
        {"line route, initiate_sync refused", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SyncRig t;
        if (row.systemTimestamp)
            t.SystemTimestamp();
        t.SetCards("sync/coordination/enabled", zure::Object(true));
        t.Open();
        t.UseQuickSync();
        const std::vector<std::string> before = t.SharedSettings();
        if (row.neverSynchronizes) {
            t.sim->setNeverSynchronize(0, "slot2_1", true);
        } else {
            halqsim::Fault refuse;
            refuse.card = "slot2_1";
            refuse.path = "digitizer_1_3/sync/initiate_sync";
            refuse.method = "PUT";
            refuse.status = 500;
            t.sim->addFault(0, refuse);
        }
        const Corvane::HalqException e = failure([&] { t.root.sync->SendSoftwareSync(); });
        if (row.neverSynchronizes) {
            EXPECT_EQ(e.code, kSyncError) << e.message;
            EXPECT_NE(e.message.find("Failed to synchronize"), std::string::npos) << e.message;
        } else {
            EXPECT_NE(e.code, 0);
        }
        EXPECT_EQ(t.SharedSettings(), before);
    }
}

// A reset that gets in while a procedure polls (its pause lets the driver object's lock go) ends
// the procedure with the stop's result, and the procedure puts back nothing it saved: the reset's
// settings stand.
TEST_F(SyncE2eTest, AResetThatGetsInWhileAProcedurePollsIsNotUndoneByItsRestore)
{
    struct Row {
        const char* name;
        std::function<void(SyncRig&)> setUp;
    };
    const Row rows[] = {
        {"alarm route", [](SyncRig& t) { t.SystemTimestamp(); }},
        {"line route", [](SyncRig&) {}},
        {"immediate route", [](SyncRig& t) { ASSERT_EQ(t.root.sync->put_Line("Immediate"), 0); }},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(std::to_string(i) + ": " + rows[i].name);
        SyncRig t;
        t.SetCards("sync/coordination/enabled", zure::Object(true));
        t.Open();
        rows[i].setUp(t);
        size_t reset = 0;
        t.UseQuickSync([&] {
            ASSERT_EQ(t.root.utility->Reset(), 0);
            reset = t.sim->requests().size();
        });
        t.sim->setNeverSynchronize(0, "slot2_1", true);
        const Corvane::HalqException e = failure([&] { t.root.sync->SendSoftwareSync(); });
        EXPECT_EQ(e.code, static_cast<int32_t>(0x80042002U)) << e.message;
        ASSERT_GT(reset, 0u) << "the procedure polled";
        const std::vector<halqsim::LoggedRequest> requests = t.sim->requests();
        for (size_t r = reset; r < requests.size(); ++r)
            EXPECT_NE(requests[r].method, "PUT") << requests[r].card << " " << requests[r].path;
    }
}

// A restore that fails too is only logged: the failure raised is the one that made the procedure
// give up, and every other shared setting is still put back.
TEST_F(SyncE2eTest, AFailedRestoreIsLoggedAndTheOthersStillRun)
{
    struct Row {
        const char* name;
        bool systemTimestamp;
        const char* card;  // whose writes fail once the wait has begun
        const char* path;
    };
    const Row rows[] = {
        {"alarm route, the controller refuses its alarm", true, kController, "platform/alarms/ALARM0/*"},
        {"line route, a card refuses its coordination enable", false, "slot2_1",
         "digitizer_1_3/sync/coordination/enabled"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SyncRig t;
        if (row.systemTimestamp)
            t.SystemTimestamp();
        t.SetCards("sync/coordination/enabled", zure::Object(true));
        t.Open();
        halqsim::Fault refuse;
        refuse.card = row.card;
        refuse.path = row.path;
        refuse.method = "PUT";
        refuse.status = 500;
        t.UseQuickSync([&] { t.sim->addFault(0, refuse); });
        // The refused settings themselves cannot be put back.
        std::string prefix = std::string(row.card) + " " + row.path;
        if (prefix.back() == '*')
            prefix.pop_back();
        const auto untouched = [&] {
            std::vector<std::string> out;
            for (const std::string& setting : t.SharedSettings())
                if (setting.rfind(prefix, 0) != 0)
                    out.push_back(setting);
            return out;
        };
        const std::vector<std::string> before = untouched();
        t.sim->setNeverSynchronize(0, "slot2_1", true);
        TempFile log("sync_restore");
        t.root.functionLogger.openFile(log.path(), "w");

        const Corvane::HalqException e = failure([&] { t.root.sync->SendSoftwareSync(); });
        t.root.functionLogger.close();
        EXPECT_EQ(e.code, kSyncError) << e.message;
        EXPECT_NE(e.message.find("Failed to synchronize"), std::string::npos) << e.message;
        EXPECT_NE(log.read().find("Warning:  restoring the sync settings failed"), std::string::npos) << log.read();
        EXPECT_EQ(untouched(), before);
        size_t refused = 0;
        for (const halqsim::LoggedRequest& r : t.sim->requests())
            refused += r.faulted ? 1 : 0;
        EXPECT_GT(refused, 0u) << "the restore reached the refusing card";
    }
}

// A line list of several names: each card listens on the line it was given and only its own line's
// event paths are touched; every line in use is driven, by the first active card on it.
TEST_F(SyncE2eTest, SeveralLineNamesSynchronizeEachCardOnItsOwnLine)
{
    struct Row {
        const char* name;
        std::vector<const char*> lists;  // per card, "" keeps the model's
        std::function<void(SyncRig&)> setUp;
        bool initiate;  // else SendSoftwareSync
        std::vector<std::string> lines;  // each card's line afterwards
    };
    const auto line = [](const char* text) {
        return [=](SyncRig& t) { ASSERT_EQ(t.root.sync->put_Line(text), 0); };
    };
    // Without PTP the auto-configuration leaves the time stamps alone, so the line route runs.
    const auto autoConfigure = [](bool alarmInUse) {
        return [=](SyncRig& t) {
            t.sim->setValue(0, kController, "platform/time/source", zure::Object("NTP"));
            if (alarmInUse)
                t.sim->setValue(0, "slot2_1", std::string(kDig) + "alarms/ALARM0/enabled", zure::Object(true));
            ASSERT_EQ(t.root.sync->AutoConfigure(), 0);
        };
    };
    const Row rows[] = {
        {"PXI3,PXI1 on mixed cards, software sync", {"PXI0,PXI3,Immediate", "PXI0,PXI1,Immediate"}, line("PXI3,PXI1"),
         false, {"PXI3", "PXI1"}},
        {"PXI3,PXI1 on mixed cards, Initiate", {"PXI0,PXI3,Immediate", "PXI0,PXI1,Immediate"}, line("PXI3,PXI1"), true,
         {"PXI3", "PXI1"}},
        {"PXI3,PXI1 on cards offering both", {"", ""}, line("PXI3,PXI1"), false, {"PXI3", "PXI3"}},
        {"auto-configured, software sync", {"", ""}, autoConfigure(false), false, {"ALARM0", "ALARM0"}},
        {"auto-configured around ALARM0 on mixed cards, Initiate", {"PXI2,PXI5,Immediate", ""}, autoConfigure(true),
         true, {"PXI2", "ALARM1"}},
    };
    const char* const cards[] = {"slot1_1", "slot2_1"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SyncRig t;
        for (size_t c = 0; c < 2; ++c)
            if (*row.lists[c] != '\0')
                t.sim->setValue(0, cards[c], std::string(kDig) + "sync/list_of_sources", zure::Object(row.lists[c]));
        t.Open();
        t.root.options.dataReaderEnabled = false;
        row.setUp(t);
        ASSERT_NE(t.root.sync->lineList.find(','), std::string::npos) << "a list of several names";
        t.sim->clearRequests();
        Guarded([&] {
            if (row.initiate)
                EXPECT_EQ(t.root.measurement->Initiate(), 0);
            else
                EXPECT_EQ(t.root.sync->SendSoftwareSync(), 0);
        });
        EXPECT_TRUE(t.BothSynchronized());

        std::set<std::string> driven;
        for (size_t c = 0; c < 2; ++c) {
            SCOPED_TRACE(cards[c]);
            const std::string own = std::string(kDig) + "events/" + row.lines[c] + "/";
            EXPECT_EQ(t.sim->value(0, cards[c], std::string(kDig) + "sync/source"), zure::Object(row.lines[c]));
            bool heldOff = false;
            for (const halqsim::LoggedRequest& r : t.sim->requests()) {
                if (r.card != cards[c] || r.path.find("/events/") == std::string::npos)
                    continue;
                EXPECT_EQ(r.path.rfind(own, 0), 0u) << r.path << " is not the card's own line";
                heldOff = heldOff || (r.path == own + "drive_mode" && r.value == zure::Object(1));
                if (r.path == own + "drive_mode" && r.value == zure::Object(0))
                    driven.insert(row.lines[c]);
            }
            EXPECT_TRUE(heldOff);
            // The event is put back as it was.
            EXPECT_EQ(t.sim->value(0, cards[c], own + "source"), zure::Object("0"));
            EXPECT_EQ(t.sim->value(0, cards[c], own + "drive_mode"), zure::Object(1));
        }
        EXPECT_EQ(driven, std::set<std::string>(row.lines.begin(), row.lines.end())) << "every line in use is driven";
        if (row.initiate) {
            EXPECT_EQ(t.root.measurement->Abort(), 0);
        }
    }
}

// The line a card takes: the first free piece it offers, else the whole text, in one exchange.
TEST_F(SyncE2eTest, PutLineGivesEachCardALineItOffers)
{
    struct Row {
        const char* text;
        int32_t code;
        std::vector<std::string> sources;  // each card's "sync/source" afterwards
        const char* lineRead;              // what get_Line reports afterwards
    };
    const Row rows[] = {
        {"", 0, {"Immediate", "Immediate"}, "Immediate"},
        {"PXI3,PXI1", 0, {"PXI1", "PXI3,PXI1"}, "PXI1,PXI3,PXI1"},
        {"PXI2", 0, {"PXI2", "PXI2"}, "PXI2"},
        {"LAN", kInvalidValue, {"PXI0", "PXI0"}, "PXI0"},
        {"PXI0,LAN", kInvalidValue, {"PXI0", "PXI0"}, "PXI0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        SyncRig t;
        t.sim->setValue(0, "slot1_1", std::string(kDig) + "sync/list_of_sources", zure::Object("PXI0,PXI1,PXI2,Immediate"));
        t.sim->setValue(0, "slot2_1", std::string(kDig) + "sync/list_of_sources", zure::Object("PXI0,PXI2,Immediate"));
        t.Open();
        const int32_t status = [&] {
            try {
                return t.root.sync->put_Line(row.text);
            } catch (const Corvane::HalqException& e) {
                return e.code;
            }
        }();
        EXPECT_EQ(status, row.code);
        EXPECT_EQ(t.PutsTo("sync/source").size(), row.code == 0 ? 2u : 0u);
        for (size_t c = 0; c < 2; ++c)
            EXPECT_EQ(t.sim->value(0, c == 0 ? "slot1_1" : "slot2_1", std::string(kDig) + "sync/source"),
                      zure::Object(row.sources[c]));
        std::string line;
        ASSERT_EQ(t.root.sync->get_Line(line), 0);
        EXPECT_EQ(line, row.lineRead);
    }
}

TEST_F(SyncE2eTest, PutLineRefusesWhenEveryNamedLineIsAnEnabledSource)
{
    Open();
    SetCards("trigger/sources/PXI0/enabled", zure::Object(true));
    const Corvane::HalqException e = failure([&] { root.sync->put_Line("PXI0"); });
    EXPECT_EQ(e.code, kConflict) << e.message;
    EXPECT_NE(e.message.find("Sync.Line"), std::string::npos) << e.message;
    EXPECT_NE(e.message.find("PXI0"), std::string::npos) << e.message;
    EXPECT_TRUE(Puts().empty());
    // A free piece is still taken.
    ASSERT_EQ(root.sync->put_Line("PXI0,PXI5"), 0);
    EXPECT_EQ(sim->value(0, "slot2_1", std::string(kDig) + "sync/source"), zure::Object("PXI5"));
}

TEST_F(SyncE2eTest, ListOfSourcesIsTheSortedUnionThenLan)
{
    sim->setValue(0, "slot1_1", std::string(kDig) + "sync/list_of_sources", zure::Object("PXI1,ALARM0"));
    sim->setValue(0, "slot2_1", std::string(kDig) + "sync/list_of_sources", zure::Object("PXI0,PXI1"));
    Open();
    std::string sources;
    ASSERT_EQ(root.sync->get_ListOfSources(sources), 0);
    EXPECT_EQ(sources, "ALARM0,PXI0,PXI1,LAN");
}

// What the session opens with, from the cards' "list_of_sources".
TEST_F(SyncE2eTest, DefaultLinesFollowWhichCardsOfferPxi0)
{
    struct Row {
        const char* name;
        std::vector<std::string> models;
        std::vector<const char*> lists;  // per card
        const char* line;
        const char* coordination;
        std::vector<std::string> cardLines;
    };
    const Row rows[] = {
        {"one card with PXI0", {"digitizer"}, {"PXI0,Immediate"}, "PXI0", "", {"PXI0"}},
        {"one card without", {"digitizer"}, {"PXI1,Immediate"}, "Immediate", "", {"Immediate"}},
        {"all cards", {"digitizer", "digitizer"}, {"PXI0,Immediate", "PXI0"}, "PXI0", "PXI0", {"PXI0", "PXI0"}},
        {"some cards", {"digitizer", "digitizer"}, {"PXI0", "PXI1,Immediate"}, "PXI0,Immediate", "PXI0,None",
         {"PXI0", "Immediate"}},
        {"no card", {"digitizer", "digitizer"}, {"PXI1", "Immediate"}, "", "None", {"Immediate", "Immediate"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SyncRig t(Cards(1, row.models));
        for (size_t c = 0; c < row.lists.size(); ++c)
            t.sim->setValue(0, "slot" + std::to_string(c + 1) + "_1", std::string(kDig) + "sync/list_of_sources",
                            zure::Object(row.lists[c]));
        t.Open();
        EXPECT_EQ(t.root.sync->lineList, row.line);
        std::string coordination;
        ASSERT_EQ(t.root.sync->get_CoordinationLine(coordination), 0);
        EXPECT_EQ(coordination, row.coordination);
        std::vector<std::string> lines;
        for (const std::string& card : t.root.sync->syncCards)
            lines.push_back(t.root.sync->cardLines[card]);
        EXPECT_EQ(lines, row.cardLines);
    }
}

// The coordination values each card gets, and what the line coordination leaves switched on.
TEST_F(SyncE2eTest, CoordinationLineWritesEachCardsWiring)
{
    struct Row {
        const char* text;
        std::vector<std::string> puts;
        const char* readBack;
    };
    const std::string c1 = "slot1_1 digitizer_1_3/sync/coordination/";
    const std::string c2 = "slot2_1 digitizer_1_3/sync/coordination/";
    const Row rows[] = {
        {"None",
         {c1 + "enabled=false", c1 + "enabled=true", c1 + "in1=\"\"", c1 + "in2=\"Slave\"", c1 + "out=\"\"",
          c2 + "enabled=false", c2 + "enabled=true", c2 + "in1=\"\"", c2 + "in2=\"Slave\"", c2 + "out=\"\""},
         "None"},
        // The second card offers neither line: it gets the whole text.
        {"PXI3,PXI4",
         {c1 + "enabled=false", c1 + "enabled=true", c1 + "in1=\"PXI3\"", c1 + "in2=\"Slave\"", c1 + "out=\"PXI3\"",
          c2 + "enabled=false", c2 + "enabled=true", c2 + "in1=\"PXI3,PXI4\"", c2 + "in2=\"Slave\"",
          c2 + "out=\"PXI3,PXI4\""},
         "PXI3,PXI3,PXI4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        SyncRig t;
        t.sim->setValue(0, "slot2_1", std::string(kDig) + "sync/list_of_sources", zure::Object("PXI0,Immediate"));
        t.Open();
        ASSERT_EQ(t.root.sync->put_CoordinationLine(row.text), 0);
        EXPECT_EQ(t.PutsTo("sync/coordination/"), row.puts);
        std::string back;
        ASSERT_EQ(t.root.sync->get_CoordinationLine(back), 0);
        EXPECT_EQ(back, row.readBack);
    }
}

// A card that does not take the line (0x80047010) keeps its own wiring; any other refusal fails,
// and so does a warning reply that left no error to read: nothing says the card took the line.
TEST_F(SyncE2eTest, DisableCoordinationIgnoresOnlyACardRefusingTheValue)
{
    constexpr int32_t kInstrumentError = static_cast<int32_t>(0x80047001U);
    const std::vector<std::string> one{"digitizer"};
    const std::vector<std::string> two{"digitizer", "digitizer"};
    struct Row {
        const char* name;
        std::vector<std::string> models;
        const char* refusedKey;   // under sync/coordination/, on the last card
        long long queued;         // the error the card queues; 0 none
        bool autoConfigure;       // else put_CoordinationLine("")
        int32_t code;
    };
    const Row rows[] = {
        {"declines the line", two, "in1", 0x80047010LL, false, 0},
        {"another error", two, "in1", 0x80044001LL, false, static_cast<int32_t>(0x80044001U)},
        {"warning, nothing queued", two, "in1", 0, false, kInstrumentError},
        {"warning on the output, nothing queued", two, "out", 0, false, kInstrumentError},
        {"one card: AutoConfigure, declines", one, "in1", 0x80047010LL, true, 0},
        {"one card: AutoConfigure, nothing queued", one, "in1", 0, true, kInstrumentError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SyncRig t(Cards(1, row.models));
        t.Open();
        const std::string card = "slot" + std::to_string(row.models.size()) + "_1";
        halqsim::Fault refuse;
        refuse.card = card;
        refuse.path = std::string(kDig) + "sync/coordination/" + row.refusedKey;
        refuse.method = "PUT";
        refuse.status = halqsim::kInstrumentErrorStatus;
        t.sim->addFault(0, refuse);
        if (row.queued != 0)
            t.sim->pushInstrumentError(0, card, row.queued, {"refused"});
        const std::string before = t.root.sync->coordinationLineList;
        const int32_t status = [&] {
            try {
                return row.autoConfigure ? t.root.sync->AutoConfigure() : t.root.sync->put_CoordinationLine("");
            } catch (const Corvane::HalqException& e) {
                return e.code;
            }
        }();
        EXPECT_EQ(status, row.code);
        std::string back = "unset";
        ASSERT_EQ(t.root.sync->get_CoordinationLine(back), 0);
        if (status == 0) {
            EXPECT_EQ(back, "");
            EXPECT_EQ(t.sim->value(0, "slot1_1", std::string(kDig) + "sync/coordination/enabled"), zure::Object(false));
        } else {
            // A failed switch-off does not report the coordination off.
            EXPECT_EQ(back, before);
        }
    }
}

// A reset whose "reset" write is refused has already cleared the sync state; the settings after it
// still reach every card.
TEST_F(SyncE2eTest, SettingsAfterAFailedResetWriteEveryCard)
{
    struct Row {
        const char* name;
        std::function<int32_t(ImpDsa&)> call;
        const char* key;    // under sync/
        const char* value;  // what every card holds afterwards
    };
    const Row rows[] = {
        {"Line", [](ImpDsa& root) { return root.sync->put_Line("PXI1"); }, "source", "PXI1"},
        {"CoordinationLine", [](ImpDsa& root) { return root.sync->put_CoordinationLine("PXI2"); }, "coordination/in1",
         "PXI2"},
        {"CoordinationLine off", [](ImpDsa& root) { return root.sync->put_CoordinationLine(""); },
         "coordination/out", "PXI0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SyncRig t;
        t.Open();
        halqsim::Fault refuse;
        refuse.path = "common/reset";
        refuse.method = "PUT";
        refuse.status = 500;
        t.sim->addFault(0, refuse);
        EXPECT_NE(failure([&] { t.root.utility->Reset(); }).code, 0);
        t.sim->clearRequests();
        const int32_t status = [&] {
            try {
                return row.call(t.root);
            } catch (const Corvane::HalqException& e) {
                return e.code;
            }
        }();
        EXPECT_EQ(status, 0);
        const std::string path = std::string(kDig) + "sync/" + row.key;
        for (const char* card : {"slot1_1", "slot2_1"}) {
            SCOPED_TRACE(card);
            EXPECT_FALSE(t.Puts([&](const halqsim::LoggedRequest& r) { return r.card == card && r.path == path; })
                                 .empty());
            EXPECT_EQ(t.sim->value(0, card, path), zure::Object(row.value));
        }
    }
}

// The line names in use come from the alarms, the arm sources, the LXI events and the trigger
// sources, all read in one parallel exchange: the reads do not wait for each other.
TEST_F(SyncE2eTest, NamesInUseAreReadInOneParallelExchange)
{
    sim->setValue(0, "slot2_1", std::string(kDig) + "alarms/ALARM1/enabled", zure::Object(true));
    sim->setValue(0, "slot1_1", std::string(kDig) + "arm/sources/EXT1/enabled", zure::Object(true));
    sim->setValue(0, "slot2_1", std::string(kDig) + "events/PXI3/drive_mode", zure::Object(0));
    sim->setValue(0, "slot1_1", std::string(kDig) + "trigger/sources/CH2/enabled", zure::Object(true));
    Open();
    // Every read answers late: reads made one after another would never be in progress on one
    // card at the same time.
    halqsim::Fault slow;
    slow.method = "GET";
    slow.delay = std::chrono::milliseconds(10);
    sim->addFault(0, slow);
    EXPECT_EQ(root.sync->GetEnabledSourceNames(), (std::set<std::string>{"ALARM1", "CH2", "EXT1", "PXI3"}));
    int overlapping = 0;
    for (const halqsim::LoggedRequest& r : sim->requests())
        overlapping = std::max(overlapping, r.concurrentOnCard);
    EXPECT_GE(overlapping, 2);
    sim->clearFaults();

    // A read that fails fails the setting that asked, before it writes.
    halqsim::Fault broken;
    broken.card = "slot2_1";
    broken.path = std::string(kDig) + "arm/sources/PXI4/enabled";
    broken.method = "GET";
    broken.status = 500;
    sim->addFault(0, broken);
    sim->clearRequests();
    EXPECT_EQ(failure([&] { root.sync->put_Line("PXI1"); }).code, static_cast<int32_t>(0x80044001U));
    EXPECT_TRUE(Puts().empty());
}

// Without an enabled channel there is no active card to switch on: the settings still work.
TEST_F(SyncE2eTest, CoordinationAndResetWorkWithoutAnEnabledChannel)
{
    DisableChannels(0, "slot1_1");
    DisableChannels(0, "slot2_1");
    Open();
    ASSERT_EQ(root.sync->put_CoordinationLine("PXI1"), 0);
    EXPECT_EQ(Puts([](const halqsim::LoggedRequest& r) {
                  return r.path == "digitizer_1_3/sync/coordination/enabled" && r.value == zure::Object(true);
              }),
              std::vector<std::string>());
    EXPECT_EQ(root.utility->Reset(), 0);
    bool synchronized = true;
    ASSERT_EQ(root.sync->get_IsSynchronized(synchronized), 0);
    EXPECT_FALSE(synchronized);
}

// The cards that alone take the software trigger and arm.
TEST_F(SyncE2eTest, MasterCardsFollowTheEnabledSources)
{
    struct Row {
        const char* name;
        std::function<void(SyncRig&)> setUp;
        std::vector<std::string> masters;  // card names
        const char* master;
        bool afterOpen = false;
    };
    const auto source = [](const char* card, const char* path) {
        return [=](SyncRig& t) { t.sim->setValue(0, card, std::string(kDig) + path, zure::Object(true)); };
    };
    const Row rows[] = {
        {"no source: the first active card", [](SyncRig&) {}, {"slot1_1"}, "slot1_1"},
        {"trigger on the second", source("slot2_1", "trigger/sources/CH1/enabled"), {"slot2_1"}, "slot2_1"},
        {"trigger on both",
         [&](SyncRig& t) {
             source("slot1_1", "trigger/sources/CH2/enabled")(t);
             source("slot2_1", "trigger/sources/CH1/enabled")(t);
         },
         {"slot1_1", "slot2_1"},
         "slot1_1"},
        {"arm only on the second", source("slot2_1", "arm/sources/EXT1/enabled"), {"slot2_1"}, "slot2_1"},
        {"trigger on an inactive card",
         [&](SyncRig& t) {
             source("slot2_1", "trigger/sources/CH1/enabled")(t);
             t.DisableChannels(0, "slot2_1");
         },
         {},
         "slot1_1"},
        {"no coordination: every active card",
         [](SyncRig& t) { ASSERT_EQ(t.root.sync->put_CoordinationLine(""), 0); },
         {"slot1_1", "slot2_1"},
         "",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SyncRig t;
        if (!row.afterOpen)
            row.setUp(t);
        t.Open();
        if (row.afterOpen)
            row.setUp(t);
        std::vector<std::string> masters;
        for (const std::string& card : t.root.sync->GetMasterCards())
            masters.push_back(card.substr(card.find("/card/") + 6, 7));
        EXPECT_EQ(masters, row.masters);
        const std::string master = t.root.sync->GetMasterCard();
        EXPECT_EQ(master.empty() ? std::string() : master.substr(master.find("/card/") + 6, 7), row.master);
    }
}

// LAN coordination across two hosts: every card is told every host's endpoint.
class TwoHostSyncE2eTest : public SyncE2eTest {
protected:
    TwoHostSyncE2eTest() : SyncE2eTest(Cards(2)) {}
};

TEST_F(TwoHostSyncE2eTest, LanCoordinationNamesEveryHostAndPrepareSwitchesOnlyTheMasterHost)
{
    Open();
    ASSERT_EQ(root.sync->put_CoordinationLine("LAN,PXI0"), 0);
    const std::string out = "PXI0," + sim.host(0) + "/PYXCoordination," + sim.host(1) + "/PYXCoordination";
    for (int host = 0; host < 2; ++host)
        for (const char* card : {"slot1_1", "slot2_1"}) {
            SCOPED_TRACE(std::to_string(host) + card);
            EXPECT_EQ(sim->value(host, card, std::string(kDig) + "sync/coordination/in1"), zure::Object("PXI0,/PYXCoordination"));
            EXPECT_EQ(sim->value(host, card, std::string(kDig) + "sync/coordination/out"), zure::Object(out));
        }
    std::string back;
    ASSERT_EQ(root.sync->get_CoordinationLine(back), 0);
    EXPECT_EQ(back, "LAN,PXI0");

    struct Row {
        const char* name;
        std::function<void()> setUp;
        size_t switchedOn;  // cards whose coordination is switched on, all on the master's host
    };
    const Row rows[] = {
        {"no source: no master needed", [] {}, 0},
        {"one trigger card: none needed", [&] { sim->setValue(1, "slot2_1", std::string(kDig) + "trigger/sources/CH1/enabled", zure::Object(true)); }, 0},
        // The row before's PrepareCoordination switched its source off again ("disable_all").
        {"two trigger cards: the first one's host",
         [&] {
             for (const char* card : {"slot1_1", "slot2_1"})
                 sim->setValue(1, card, std::string(kDig) + "trigger/sources/CH1/enabled", zure::Object(true));
         },
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.setUp();
        // Read before the preparation, whose "disable_all" switches the sources set here off.
        const TextList expected = root.sync->GetMasterCards();
        sim->clearRequests();
        const TextList masters = root.sync->PrepareCoordination();
        const auto on = [](const halqsim::LoggedRequest& r) {
            return r.path == "digitizer_1_3/sync/coordination/enabled" && r.value == zure::Object(true);
        };
        const auto log = sim->requests();
        EXPECT_EQ(static_cast<size_t>(std::count_if(log.begin(), log.end(), on)), row.switchedOn);
        for (const halqsim::LoggedRequest& r : log) {
            if (on(r)) {
                EXPECT_EQ(r.host, 1) << r.card;
            }
        }
        EXPECT_EQ(masters, expected);
    }
}

// A measurement start asks for the master card and the coordination at several steps (the master
// group, whether a master is needed, the lead cards, each collection's re-applied sources, the
// reference card and the followers' start): the modules' "enabled" of a source is read again only
// after something was written that may have changed it (the source itself or its collection's
// "disable_all" on that card), and the answers stay right: the lead cards, and the card on which
// the trigger sources' "Immediate" is switched on, which the arm sources' "disable_all" before it
// may have moved.
TEST(PrepareCoordinationE2e, ReadsNoSourceAgainUntilItWasWritten)
{
    struct Row {
        const char* name;
        int hosts;
        const char* coordination;
        std::vector<std::pair<int, const char*>> enabled;  // (host, card) with trigger source CH1 on, ...
        const char* armCard;                               // card of host 0 with arm source EXT1 on, or null
        const char* immediateOn;                           // "<host> <card>"
        bool initiate;                                     // the whole start, not only the preparation
    };
    const Row rows[] = {
        {"line, no source", 1, "PXI0", {}, nullptr, "0 slot1_1", false},
        {"line, a trigger card", 1, "PXI0", {{0, "slot2_1"}}, nullptr, "0 slot2_1", false},
        // The arm card leads, and its source is off once the arm sources are applied again.
        {"line, an arm card", 1, "PXI0", {}, "slot2_1", "0 slot1_1", false},
        {"LAN, two trigger cards", 2, "LAN,PXI0", {{1, "slot1_1"}, {1, "slot2_1"}}, nullptr, "1 slot1_1", false},
        {"LAN, no source", 2, "LAN,PXI0", {}, nullptr, "0 slot1_1", false},
        {"Initiate, line, an arm card", 1, "PXI0", {}, "slot2_1", "0 slot1_1", true},
        // A mixed start: the followers on other hosts and on the reference card's host apart.
        {"Initiate, LAN, two trigger cards", 2, "LAN,PXI0", {{1, "slot1_1"}, {1, "slot2_1"}}, nullptr, "1 slot1_1",
         true},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(std::to_string(i) + ": " + row.name);
        SyncRig t(Cards(row.hosts));
        t.Open();
        ASSERT_EQ(t.root.sync->put_CoordinationLine(row.coordination), 0);
        // Cards on separate hosts share no sync line: a start then needs none.
        if (row.initiate) {
            ASSERT_EQ(t.root.sync->put_Line("Immediate"), 0);
            // The followers measure until the end of the case: a follower that took its one
            // record before the start looked at its state would be idle again, never past
            // settling, and the start would time out waiting for it.
            t.SetCards("measurement/num_records_per_trigger", zure::Object(1000000));
        }
        // After the line is set: setting it applies the sources the driver holds ("disable_all").
        for (const auto& [host, card] : row.enabled)
            t.sim->setValue(host, card, std::string(kDig) + "trigger/sources/CH1/enabled", zure::Object(true));
        if (row.armCard)
            t.sim->setValue(0, row.armCard, std::string(kDig) + "arm/sources/EXT1/enabled", zure::Object(true));
        const TextList expected = t.root.sync->GetMasterCards();
        t.sim->clearRequests();
        if (row.initiate) {
            t.root.options.dataReaderEnabled = false;
            Guarded([&] { EXPECT_EQ(t.root.measurement->Initiate(), 0); });
        } else {
            const TextList masters = t.root.sync->PrepareCoordination();
            EXPECT_EQ(masters, expected);
        }

        // host, card, path of each source "enabled" read since its last possible change.
        std::set<std::string> seen;
        size_t reads = 0;
        std::vector<std::string> immediateOn;
        // What the arm sources' writes leave on is what they wrote: nothing reads it back.
        bool armSourcesWritten = false;
        for (const halqsim::LoggedRequest& r : t.sim->requests()) {
            const size_t sources = r.path.find("/sources/");
            if (sources == std::string::npos)
                continue;
            const std::string card = std::to_string(r.host) + " " + r.card + " ";
            const bool armSource = r.path.find("/arm/sources/") != std::string::npos;
            if (armSource && r.method == "PUT")
                armSourcesWritten = true;
            else if (armSource && armSourcesWritten)
                ADD_FAILURE() << "arm source read after the arm sources' writes: " << card << r.path;
            if (r.method == "PUT" && r.path == std::string(kDig) + "trigger/sources/Immediate/enabled" &&
                r.value == zure::Object(true))
                immediateOn.push_back(std::to_string(r.host) + " " + r.card);
            if (r.method == "PUT" && r.path.ends_with("/disable_all")) {
                const std::string collection = card + r.path.substr(0, sources + 9);
                std::erase_if(seen, [&](const std::string& read) { return read.starts_with(collection); });
            } else if (r.method == "PUT") {
                seen.erase(card + r.path);
            } else if (r.path.ends_with("/enabled")) {
                ++reads;
                EXPECT_TRUE(seen.insert(card + r.path).second) << "read again: " << card << r.path;
            }
        }
        EXPECT_GT(reads, 0u);
        EXPECT_EQ(immediateOn, std::vector<std::string>{row.immediateOn});
    }
}

// A single multi-function trigger card among several multi-function cards also needs the master:
// only the cards on its host are switched on.
TEST(LanCoordinationE2e, OneMultiFunctionTriggerCardNeedsTheMasterWhenThereAreSeveral)
{
    struct Row {
        const char* name;
        const char* card;
        const char* path;
        size_t switchedOn;
    };
    const Row rows[] = {
        {"multi-function trigger card", "slot2_1", "mfunc_1_2/trigger/sources/DAC1/enabled", 2},
        {"digitizer trigger card", "slot1_1", "digitizer_1_3/trigger/sources/CH1/enabled", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SyncRig t(Cards(2, {"digitizer", "mfunc"}));
        t.Open();
        ASSERT_EQ(t.root.sync->put_CoordinationLine("LAN,PXI0"), 0);
        // After the line is set: setting it applies the sources the driver holds ("disable_all").
        t.sim->setValue(1, row.card, row.path, zure::Object(true));
        t.sim->clearRequests();
        t.root.sync->PrepareCoordination();
        size_t on = 0;
        for (const halqsim::LoggedRequest& r : t.sim->requests()) {
            if (r.path.ends_with("sync/coordination/enabled") && r.value == zure::Object(true)) {
                ++on;
                EXPECT_EQ(r.host, 1) << r.card;
            }
        }
        EXPECT_EQ(on, row.switchedOn);
    }
}

// The measurement start hands a System time stamp source to the controllers' alarm.
TEST_F(SyncE2eTest, InitiateWithSystemTimeStampsSynchronizesThroughTheControllersAlarm)
{
    SystemTimestamp();
    Open();
    root.options.dataReaderEnabled = false;
    ASSERT_EQ(root.measurement->Initiate(), 0);
    EXPECT_TRUE(BothSynchronized());
    EXPECT_FALSE(PutsTo("platform/alarms/ALARM0/enabled").empty());
    EXPECT_EQ(sim->value(0, kController, "platform/alarms/ALARM0/enabled"), zure::Object(false));
    EXPECT_EQ(root.measurement->Abort(), 0);
}

void EnableChannel(ImpDsa& root, const std::string& name, bool enabled)
{
    static_cast<ImpDsaChannel*>(root.channels->get_Item(name))->put_Enabled(enabled);
}

// What a model call ended with: "ok", or the code and text of the driver error it raised.
std::string Outcome(const std::function<void()>& call)
{
    try {
        call();
        return "ok";
    } catch (const Corvane::HalqException& e) {
        std::ostringstream text;
        text << "0x" << std::hex << static_cast<uint32_t>(e.code) << " " << e.message;
        return text.str();
    }
}

// Every group made from the enabled channels (the active cards, the sync's groups, the
// measurement's) follows a change of which cards have them, whichever call reads one of them
// first: the sync and the measurement start then work on the card that took over, as they work
// for a session that had it alone from the start.
TEST_F(SyncE2eTest, TheGroupsMadeFromTheEnabledChannelsFollowThemWhicheverCallReadsThemFirst)
{
    struct Row {
        const char* name;
        std::function<void(ImpDsa&)> first;
    };
    const Row rows[] = {
        {"the software sync (sync groups)", [](ImpDsa& root) { root.sync->SendSoftwareSync(); }},
        {"the measurement start (sync and measurement groups)",
         [](ImpDsa& root) {
             root.measurement->Initiate();
             root.measurement->Abort();
         }},
        {"the measurement state (measurement groups)",
         [](ImpDsa& root) {
             int32_t state = -1;
             root.measurement->get_State(state);
         }},
        {"the active cards alone", [](ImpDsa& root) { root.GetActiveCards(); }},
    };
    const auto initiatedCards = [](SyncRig& t) {
        std::vector<std::string> cards;
        for (const halqsim::LoggedRequest& r : t.sim->requests())
            if (r.method == "PUT" && r.path.ends_with("measurement/initiate"))
                cards.push_back(r.card);
        return cards;
    };
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        const Row& row = rows[index];
        SCOPED_TRACE(testing::Message() << "row " << index << ": " << row.name << " first");
        SyncRig t;
        t.Open();
        t.root.options.dataReaderEnabled = false;
        ImpDsa& root = t.root;
        // Every group is made from card 201 alone first, then card 101 takes over.
        ASSERT_EQ(Outcome([&] {
                      for (const char* channel : {"101!CH1", "101!CH2", "101!CH3", "101!CH4"})
                          EnableChannel(root, channel, false);
                      root.sync->SendSoftwareSync();
                      root.measurement->Initiate();
                      root.measurement->Abort();
                      EnableChannel(root, "101!CH1", true);
                      for (const char* channel : {"201!CH1", "201!CH2", "201!CH3", "201!CH4"})
                          EnableChannel(root, channel, false);
                  }),
                  "ok");
        EXPECT_EQ(Outcome([&] { row.first(root); }), "ok");
        t.sim->clearRequests();
        EXPECT_EQ(Outcome([&] { root.sync->SendSoftwareSync(); }), "ok");
        EXPECT_EQ(t.sim->value(0, "slot1_1", std::string(kDig) + "sync/is_synchronized"), zure::Object(true));
        EXPECT_EQ(Outcome([&] { root.measurement->Initiate(); }), "ok");
        EXPECT_EQ(initiatedCards(t), std::vector<std::string>{"slot1_1"});
        EXPECT_EQ(Outcome([&] { root.measurement->Abort(); }), "ok");
    }
}

} // namespace
