#include <gtest/gtest.h>

#include <string>

#include "sim/Card.h"
#include "sim/CardModel.h"
#include "sim/Simulator.h"
#include "sim/SyncPhysics.h"

using halqsim::Card;
using halqsim::CardModel;
using halqsim::SyncPhysics;

namespace {

const std::string kSync = "digitizer_1_3/sync/";

// A write as a module takes it: the card stores the value, then its observer sees it.
void put(SyncPhysics& physics, Card& card, const std::string& path, const zure::Object& value, bool controller = false) {
    ASSERT_EQ(card.put(path, value).status, 200) << path;
    if (controller)
        physics.onControllerCommand(path, value);
    else
        physics.onCommand(card, path, value);
}

// One digitizer and the controller of its host, the clock set to seconds + fraction.
struct Host {
    explicit Host(double seconds, double fraction) {
        physics.addCard(card);
        physics.setController(controller);
        physics.setControllerTime(seconds, fraction);
    }
    Card card{"slot1_1", CardModel::builtin("digitizer")};
    Card controller{halqsim::kControllerEntry, CardModel::controller()};
    SyncPhysics physics;
};

bool synchronized(const Card& card) {
    zure::Object value;
    return card.value(kSync + "is_synchronized", value) && value == zure::Object(true);
}

// Which armed cards a controller alarm synchronizes.
TEST(SyncPhysicsAlarm, AnAlarmSynchronizesCardsOnItsLineOrOnALineItDrives) {
    struct Row {
        const char* name;
        const char* cardLine;       // the card's "sync/source"
        const char* eventSource;    // the controller's "events/PXI2/source"
        long long eventDriveMode;   // and its "drive_mode"
        double alarmAt;             // ALARM0's time, the clock reading 100.5
        bool arm;
        bool expected;
    };
    const Row rows[] = {
        {"card on the alarm's line", "ALARM0", "0", 1, 100.0, true, true},
        {"card on the other alarm's line", "ALARM1", "0", 1, 100.0, true, false},
        {"line driven from the alarm", "PXI2", "ALARM0", 0, 100.0, true, true},
        {"line not driven", "PXI2", "ALARM0", 1, 100.0, true, false},
        {"line driven from the other alarm", "PXI2", "ALARM1", 0, 100.0, true, false},
        {"alarm still ahead", "ALARM0", "0", 1, 200.0, true, false},
        {"card not armed", "ALARM0", "0", 1, 100.0, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Host host(100.0, 0.5);
        Card& card = host.card;
        Card& controller = host.controller;
        SyncPhysics& physics = host.physics;
        put(physics, card, kSync + "source", zure::Object(row.cardLine));
        put(physics, controller, "platform/events/PXI2/source", zure::Object(row.eventSource), true);
        put(physics, controller, "platform/events/PXI2/drive_mode", zure::Object(row.eventDriveMode), true);
        put(physics, controller, "platform/alarms/ALARM0/time_seconds", zure::Object(row.alarmAt), true);
        put(physics, controller, "platform/alarms/ALARM0/enabled", zure::Object(true), true);
        if (row.arm)
            put(physics, card, kSync + "initiate_sync", zure::Object(true));
        EXPECT_FALSE(synchronized(card));
        physics.tick();
        EXPECT_EQ(synchronized(card), row.expected);
    }
}

// The alarm fires once per setting: a card armed again after it fired waits for a new alarm.
TEST(SyncPhysicsAlarm, AnAlarmFiresOnceUntilItIsSetAgain) {
    Host host(100.0, 0.0);
    Card& card = host.card;
    Card& controller = host.controller;
    SyncPhysics& physics = host.physics;
    put(physics, card, kSync + "source", zure::Object("ALARM1"));
    put(physics, controller, "platform/alarms/ALARM1/time_seconds", zure::Object(99.0), true);
    put(physics, controller, "platform/alarms/ALARM1/enabled", zure::Object(true), true);
    put(physics, card, kSync + "initiate_sync", zure::Object());
    physics.tick();
    ASSERT_TRUE(synchronized(card));

    put(physics, card, kSync + "initiate_sync", zure::Object());
    physics.tick();
    EXPECT_FALSE(synchronized(card));
    put(physics, controller, "platform/alarms/ALARM1/time_fraction", zure::Object(0.5), true);
    physics.tick();
    EXPECT_TRUE(synchronized(card));

    // The clock reads what was set, running on from there.
    zure::Object time;
    ASSERT_TRUE(controller.value("platform/time/system_time", time));
    EXPECT_EQ(time.at("TimeSeconds"), zure::Object(100.0));
    EXPECT_GE(time.at("TimeFraction").toDouble(), 0.0);
}

}  // namespace
