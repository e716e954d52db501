/*
 * Declares the trigger and arm paths of a card as JSON text. triggerModelArea() first joins the
 * card's own sources with the common ones into one brace group, puts the group in place of
 * "@SRC@", and then leaves the other markers to expandModelText().
 */
#include "sim/ModelAreas.h"

namespace halqsim {

namespace {

// Trigger settings, and the sources under "trigger/sources/" and "arm/sources/". "@SRC@" becomes
// the brace group of the card's sources: its analog inputs (a digitizer) or its DAC (a
// multi-function card), then the sources every model has.
const char kTriggerArea[] = R"json({
  "values": {
    "@TYPE@/trigger/trigger_count": 1,
    "@TYPE@/trigger/delay": 0.0,
    "@TYPE@/trigger/holdoff": 0.0,
    "@TYPE@/trigger/source_operator": 1,
    "@TYPE@/trigger/max_queue_size": 16,
    "@TYPE@/trigger/queue_enabled": true,
    "@TYPE@/trigger/enable_analog": false,
    "@TYPE@/trigger/sources/disable_all": false,
    "@TYPE@/trigger/sources/enable_analog": false,
    "@TYPE@/trigger/sources/@SRC@/enabled": false,
    "@TYPE@/trigger/sources/@SRC@/detection": 0,
    "@TYPE@/trigger/sources/@SRC@/filter": "",
    "@TYPE@/trigger/sources/@SRC@/event_id": "",
    "@TYPE@/trigger/sources/@SRC@/hysteresis": 0.0,
    "@TYPE@/trigger/sources/@SRC@/level": 0.0,
    "@TYPE@/arm/arm_count": 1,
    "@TYPE@/arm/delay": 0.0,
    "@TYPE@/arm/source_operator": 1,
    "@TYPE@/arm/sources/disable_all": false,
    "@TYPE@/arm/sources/@SRC@/enabled": false,
    "@TYPE@/arm/sources/@SRC@/detection": 0,
    "@TYPE@/arm/sources/@SRC@/filter": "",
    "@TYPE@/arm/sources/@SRC@/event_id": "",
    "@TYPE@/arm/sources/@SRC@/pattern": 0,
    "@TYPE@/arm/sources/@SRC@/rpm/minimum": 0.0,
    "@TYPE@/arm/sources/@SRC@/rpm/maximum": 10000.0,
    "@TYPE@/arm/sources/@SRC@/rpm/interval": 100.0
  },
  "commands": [
    "@TYPE@/trigger/send_soft_trigger",
    "@TYPE@/arm/send_soft_arm"
  ],
  "records": {
    "@TYPE@/trigger/sources/@SRC@/configure": ["detection", "enabled"],
    "@TYPE@/trigger/sources/@SRC@/configure_analog": ["detection", "enabled", "hysteresis", "level"],
    "@TYPE@/arm/sources/@SRC@/configure": ["detection", "enabled"]
  }
})json";

// Has no comma at its end, because it closes the group; the names put in front of it bring their
// own.
const char kCommonSources[] = "TACH1,EXT1,ALARM0,ALARM1,DIO,Immediate,Software,PXI0,PXI1,PXI2,PXI3,PXI4,PXI5,PXI6,PXI7";

void replaceAll(std::string& text, const std::string& token, const std::string& by) {
    // The search goes on behind the inserted text, so a replacement that contains the token is not
    // replaced again.
    for (std::size_t at = 0; (at = text.find(token, at)) != std::string::npos; at += by.size()) text.replace(at, token.size(), by);
}

}  // namespace

std::string triggerModelArea(const ModelShape& shape) {
    std::string sources;
    if (shape.kind == ModelShape::Kind::MultiFunction) sources = "DAC1,";
    // Two channels A and B give "A,B," here, and the finished group begins "{A,B,TACH1,EXT1".
    // Without channels or a DAC it begins with TACH1.
    for (const auto& channel : shape.channels) sources += channel + ",";
    std::string text = kTriggerArea;
    // Has to come before expandModelText(), which then receives ordinary brace groups.
    replaceAll(text, "@SRC@", "{" + sources + kCommonSources + "}");
    return expandModelText(text, shape);
}

}  // namespace halqsim
