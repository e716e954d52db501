#include "sim/ModelAreas.h"

namespace halqsim {

namespace {

// The tachometer inputs and digital ports of a multi-function card.
//
// Tach: "impedance" and "rpm" are read-only; "rpm" follows the pulse train a test puts on the
// input (60 x pulse frequency / pulses per revolution, see DataPort::pulseTach). "flush" -1
// streams the input's counts on its data stream, 0 keeps them in the module's FIFO, whose
// "fifo/count" grows and which "fifo/clear" empties.
//
// DIO: "width" is read-only. DIO4 has no sampling settings: its "sampling/" lists nothing.
//
// The "stream_id" of both (2147483647 for a port without one) and the ports' "sampling/"
// settings stay with the card model.
const char kTachDioArea[] = R"json({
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
    "@TYPE@/tach/channels/{TACH1,TACH2}/ratio_synthesis/divider": 1,
    "@TYPE@/dio/channels/{DIO1,DIO2,DIO3,DIO4}/output_mask": 0,
    "@TYPE@/dio/channels/{DIO1,DIO2,DIO3,DIO4}/state": 0,
    "@TYPE@/dio/channels/{DIO1,DIO2,DIO3,DIO4}/width": 8,
    "@TYPE@/dio/channels/{DIO1,DIO2,DIO3,DIO4}/reporting_enabled": false
  },
  "commands": [
    "@TYPE@/tach/channels/{TACH1,TACH2}/fifo/clear"
  ],
  "records": {
    "@TYPE@/tach/channels/{TACH1,TACH2}/configure": ["enabled", "range", "coupling", "level", "slope", "hysteresis",
                                                      "max_frequency", "min_frequency", "pulses_per_revolution"]
  },
  "directories": ["@TYPE@/dio/channels/DIO4/sampling/"],
  "readOnly": [
    "@TYPE@/tach/channels/{TACH1,TACH2}/impedance",
    "@TYPE@/tach/channels/{TACH1,TACH2}/rpm",
    "@TYPE@/dio/channels/{DIO1,DIO2,DIO3,DIO4}/width"
  ],
  "noCache": [
    "@TYPE@/tach/channels/{TACH1,TACH2}/rpm",
    "@TYPE@/tach/channels/{TACH1,TACH2}/fifo/count",
    "@TYPE@/dio/channels/{DIO1,DIO2,DIO3,DIO4}/state"
  ]
})json";

}  // namespace

std::string tachDioModelArea(const ModelShape& shape) {
    return shape.kind == ModelShape::Kind::MultiFunction ? expandModelText(kTachDioArea, shape) : "{}";
}

}  // namespace halqsim
