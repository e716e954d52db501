#include "sim/ModelAreas.h"

namespace halqsim {

// The clock and time-stamp sources of a module (0 Internal, 1 External, 2 PXIClk10, 3 PXIeClk100,
// 1002 System), the external reference's frequency and the reference output. "configure" sets the
// frequency and the clock source in one write.
std::string referenceOscillatorModelArea(const ModelShape& shape) {
    return expandModelText(R"json({
  "values": {
    "@TYPE@/reference_oscillator/source": 0,
    "@TYPE@/reference_oscillator/timestamp_source": 0,
    "@TYPE@/reference_oscillator/external_frequency": 10000000.0,
    "@TYPE@/reference_oscillator/output_enabled": false
  },
  "records": {
    "@TYPE@/reference_oscillator/configure": ["external_frequency", "source"]
  }
})json", shape);
}

}  // namespace halqsim
