#include "sim/ModelAreas.h"

namespace halqsim {

namespace {

// Every card: its system time, its start source and the software start, and its LXI events
// besides the PXI trigger lines of the sync area: the shared LAN events every card lists, and the
// card's own alarm, external and digital lines; "@CH@" stands for the brace group of all of them.
// "disable_all" of the events takes an integer, that of the alarms a boolean. The events' source
// list follows the part.
const char kTimeEventsArea[] = R"json({
  "values": {
    "@TYPE@/time/system_time": {"TimeSeconds": 0.0, "TimeFraction": 0.0},
    "@TYPE@/start/source": "Immediate",
    "@TYPE@/start/list_of_sources": "Immediate,Software,PXI0,PXI1,PXI2,PXI3,PXI4,PXI5,PXI6,PXI7",
    "@TYPE@/events/disable_all": 0,
    "@TYPE@/events/pulse": "",
    "@TYPE@/events/wired_or_bias_mode": 0,
    "@TYPE@/events/@CH@/destination_path": "",
    "@TYPE@/events/@CH@/source": "0",
    "@TYPE@/events/@CH@/drive_mode": 1,
    "@TYPE@/events/@CH@/slope": 0,
    "@TYPE@/events/list_of_sources": )json";

const char kTimeEventsAreaTail[] = R"json(
  },
  "commands": [
    "@TYPE@/start/send_soft_start"
  ],
  "records": {
    "@TYPE@/events/@CH@/configure": ["destination_path", "drive_mode", "slope", "source"]
  },
  "noCache": [
    "@TYPE@/time/system_time"
  ]
})json";

// A digitizer's two timers. A record member sets its sibling value of the same name.
const char kAlarmArea[] = R"json({
  "values": {
    "@TYPE@/alarms/disable_all": false,
    "@TYPE@/alarms/{ALARM0,ALARM1}/enabled": false,
    "@TYPE@/alarms/{ALARM0,ALARM1}/period": 0.0,
    "@TYPE@/alarms/{ALARM0,ALARM1}/time_seconds": 0.0,
    "@TYPE@/alarms/{ALARM0,ALARM1}/time_fraction": 0.0,
    "@TYPE@/alarms/{ALARM0,ALARM1}/repeat_count": 0
  },
  "records": {
    "@TYPE@/alarms/{ALARM0,ALARM1}/configure": ["enabled", "period", "repeat_count", "time_fraction", "time_seconds"]
  }
})json";

// Whether the controller is master of its 1588 time domain.
const char kControllerTimeArea[] = R"json({
  "values": {
    "platform/time/is_master": true
  },
  "noCache": ["platform/time/is_master"]
})json";

}  // namespace

std::string timeEventsModelArea(const ModelShape& shape) {
    const bool digitizer = shape.kind == ModelShape::Kind::Digitizer;
    ModelShape events = shape;
    events.channels = {"LAN0", "LAN1", "LAN2", "LAN3", "LAN4", "LAN5", "LAN6", "LAN7", "ALARM0", "ALARM1", "EXT1"};
    if (!digitizer) events.channels.push_back("DIO1");
    const std::string sources = digitizer ? "ALARM0,ALARM1,EXT1,Immediate,PXI0,PXI1,PXI2,PXI3,PXI4,PXI5,PXI6,PXI7"
                                          : "ALARM0,ALARM1,DIO1,EXT1,Immediate,PXI0,PXI1,PXI2,PXI3,PXI4,PXI5,PXI6,PXI7";
    return expandModelText(std::string(kTimeEventsArea) + "\"" + sources + "\"" + kTimeEventsAreaTail, events);
}

std::string alarmModelArea(const ModelShape& shape) {
    return shape.kind == ModelShape::Kind::Digitizer ? expandModelText(kAlarmArea, shape) : std::string("{}");
}

std::string controllerTimeModelArea() { return kControllerTimeArea; }

}  // namespace halqsim
