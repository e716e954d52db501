#include "sim/ModelAreas.h"

namespace halqsim {

// The sync subtree of a card and the LXI events of its trigger lines. "initiate_sync" arms the
// card and "is_synchronized" reports the result (sim/SyncPhysics.h makes it true); "start_time"
// takes the time at which the card starts.
std::string syncModelArea(const ModelShape& shape) {
    return expandModelText(R"json({
  "values": {
    "@TYPE@/sync/list_of_sources": "PXI0,PXI1,PXI2,PXI3,PXI4,PXI5,PXI6,PXI7,ALARM0,ALARM1,Immediate",
    "@TYPE@/sync/source": "PXI0",
    "@TYPE@/sync/coordination/enabled": false,
    "@TYPE@/sync/coordination/in1": "",
    "@TYPE@/sync/coordination/in2": "",
    "@TYPE@/sync/coordination/out": "",
    "@TYPE@/sync/delay": 0.001,
    "@TYPE@/sync/is_synchronized": false,
    "@TYPE@/events/{PXI0,PXI1,PXI2,PXI3,PXI4,PXI5,PXI6,PXI7}/source": "0",
    "@TYPE@/events/{PXI0,PXI1,PXI2,PXI3,PXI4,PXI5,PXI6,PXI7}/drive_mode": 1
  },
  "commands": [
    "@TYPE@/sync/initiate_sync",
    "@TYPE@/sync/start_time"
  ],
  "noCache": [
    "@TYPE@/sync/is_synchronized"
  ]
})json", shape);
}

// The controller's side of synchronization: the clock it keeps ("time/system_time", which
// sim/SyncPhysics.h runs), whether it follows the 1588 master, its two alarms and the LXI events
// of the trigger lines, which an alarm can drive.
std::string controllerSyncModelArea() {
    return R"json({
  "values": {
    "platform/time/is_synchronized": true,
    "platform/time/system_time": {"TimeSeconds": 1000000.0, "TimeFraction": 0.0},
    "platform/alarms/{ALARM0,ALARM1}/enabled": false,
    "platform/alarms/{ALARM0,ALARM1}/period": 0,
    "platform/alarms/{ALARM0,ALARM1}/time_seconds": 0.0,
    "platform/alarms/{ALARM0,ALARM1}/time_fraction": 0.0,
    "platform/alarms/{ALARM0,ALARM1}/repeat_count": 1,
    "platform/events/{PXI0,PXI1,PXI2,PXI3,PXI4,PXI5,PXI6,PXI7}/source": "0",
    "platform/events/{PXI0,PXI1,PXI2,PXI3,PXI4,PXI5,PXI6,PXI7}/drive_mode": 1
  },
  "noCache": ["platform/time/is_synchronized", "platform/time/system_time"]
})json";
}

}  // namespace halqsim
