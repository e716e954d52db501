#include "sim/ModelAreas.h"

namespace halqsim {

namespace {

// The tachometer inputs of a multi-function card. "impedance" and "rpm" are read-only; "rpm"
// follows the pulse train a test puts on the input (60 x pulse frequency / pulses per revolution,
// see DataPort::pulseTach). "flush" -1 streams the input's counts on its data stream, 0 keeps
// them in the module's FIFO, whose "fifo/count" grows and which "fifo/clear" empties. The
// channels' "stream_id" stays with the card model.
const char kTachArea[] = R"json({
  "values": {
    "@TYPE@/tach/channels/{TACH1,TACH2}/enabled": false,
    "@TYPE@/tach/channels/{TACH1,TACH2}/range": 10.0,
    "@TYPE@/tach/channels/{TACH1,TACH2}/coupling": 1,
    "@TYPE@/tach/channels/{TACH1,TACH2}/level": 2.5,
    "@TYPE@/tach/channels/{TACH1,TACH2}/slope": 1000,
    "@TYPE@/tach/channels/{TACH1,TACH2}/hysteresis": 0.1,
    "@TYPE@/tach/channels/{TACH1,TACH2}/max_frequency": 100000.0,
    "@TYPE@/tach/channels/{TACH1,TACH2}/min_frequency": 0.1,
    "@TYPE@/tach/channels/{TACH1,TACH2}/pulses_per_revolution": 1.0,
    "@TYPE@/tach/channels/{TACH1,TACH2}/impedance": 100000.0,
    "@TYPE@/tach/channels/{TACH1,TACH2}/rpm": 0.0,
    "@TYPE@/tach/channels/{TACH1,TACH2}/flush": 0,
    "@TYPE@/tach/channels/{TACH1,TACH2}/fifo/count": 0,
    "@TYPE@/tach/channels/{TACH1,TACH2}/ratio_synthesis/multiplier": 1,
    "@TYPE@/tach/channels/{TACH1,TACH2}/ratio_synthesis/divider": 1
  },
  "commands": [
    "@TYPE@/tach/channels/{TACH1,TACH2}/fifo/clear"
  ],
  "records": {
    "@TYPE@/tach/channels/{TACH1,TACH2}/configure": ["enabled", "range", "coupling", "level", "slope", "hysteresis",
                                                      "max_frequency", "min_frequency", "pulses_per_revolution"]
  },
  "readOnly": [
    "@TYPE@/tach/channels/{TACH1,TACH2}/impedance",
    "@TYPE@/tach/channels/{TACH1,TACH2}/rpm"
  ],
  "noCache": [
    "@TYPE@/tach/channels/{TACH1,TACH2}/rpm",
    "@TYPE@/tach/channels/{TACH1,TACH2}/fifo/count"
  ]
})json";

}  // namespace

std::string tachDioModelArea(const ModelShape& shape) {
    return shape.kind == ModelShape::Kind::MultiFunction ? expandModelText(kTachArea, shape) : "{}";
}

}  // namespace halqsim
