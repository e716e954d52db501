/*
 * Declares the waveform output paths of a multi-function card as one constant JSON text, which
 * dacModelArea expands for the card type or replaces with an empty part. It holds no run-time
 * state: the values are only what the paths start with. Each path under "noCache" is also declared
 * under "values", whereas a command is listed under "commands" alone, because a path declared
 * twice is a model error when the parts are merged. The same rule applies across areas, so a path
 * added here must not exist in another part.
 */
#include "sim/ModelAreas.h"

namespace halqsim {

namespace {

// The waveform outputs of a multi-function card, per channel, and the card's arbitrary memory
// (its handles, downloads and streamed data live in sim/DacStream.h). "impedance", "state" and "status"
// are read-only, and "state" follows the output (sim/DacOutput.h). The channels' "stream_id" and
// "sampling/" stay with the card model, like the "dac/channels/" fan-out.
const char kDacArea[] = R"json({
  "values": {
    "@TYPE@/dac/channels/{DAC1,DAC2}/enabled": false,
    "@TYPE@/dac/channels/{DAC1,DAC2}/summing_enabled": false,
    "@TYPE@/dac/channels/{DAC1,DAC2}/operation_mode": 1000,
    "@TYPE@/dac/channels/{DAC1,DAC2}/output_mode": 1000,
    "@TYPE@/dac/channels/{DAC1,DAC2}/shutdown_ramp_rate": 1000,
    "@TYPE@/dac/channels/{DAC1,DAC2}/range": 10.0,
    "@TYPE@/dac/channels/{DAC1,DAC2}/ramp_rate": 0.1,
    "@TYPE@/dac/channels/{DAC1,DAC2}/burst_duty_cycle": 50.0,
    "@TYPE@/dac/channels/{DAC1,DAC2}/impedance": 50.0,
    "@TYPE@/dac/channels/{DAC1,DAC2}/state": 1000,
    "@TYPE@/dac/channels/{DAC1,DAC2}/status": 0,
    "@TYPE@/dac/channels/{DAC1,DAC2}/standard_waveform/waveform": 1000,
    "@TYPE@/dac/channels/{DAC1,DAC2}/standard_waveform/update_mode": 1000,
    "@TYPE@/dac/channels/{DAC1,DAC2}/standard_waveform/amplitude": 1.0,
    "@TYPE@/dac/channels/{DAC1,DAC2}/standard_waveform/dc_offset": 0.0,
    "@TYPE@/dac/channels/{DAC1,DAC2}/standard_waveform/frequency": 1000.0,
    "@TYPE@/dac/channels/{DAC1,DAC2}/standard_waveform/start_phase": 0.0,
    "@TYPE@/dac/channels/{DAC1,DAC2}/standard_waveform/duty_cycle_high": 50.0,
    "@TYPE@/dac/channels/{DAC1,DAC2}/standard_waveform/random/seed": 0,
    "@TYPE@/dac/channels/{DAC1,DAC2}/standard_waveform/random/type": 1000,
    "@TYPE@/dac/channels/{DAC1,DAC2}/standard_waveform/random/down_conversion_enabled": false,
    "@TYPE@/dac/channels/{DAC1,DAC2}/standard_waveform/random/center_frequency": 0.0,
    "@TYPE@/dac/channels/{DAC1,DAC2}/standard_waveform/chirp/min_frequency": 10.0,
    "@TYPE@/dac/channels/{DAC1,DAC2}/standard_waveform/chirp/max_frequency": 1000.0,
    "@TYPE@/dac/channels/{DAC1,DAC2}/standard_waveform/chirp/time": 1.0,
    "@TYPE@/dac/channels/{DAC1,DAC2}/standard_waveform/chirp/type": 1000,
    "@TYPE@/dac/channels/{DAC1,DAC2}/standard_waveform/chirp/direction": 1000,
    "@TYPE@/dac/channels/{DAC1,DAC2}/standard_waveform/chirp/mode": 1000,
    "@TYPE@/dac/channels/{DAC1,DAC2}/arbitrary/gain": 1.0,
    "@TYPE@/dac/channels/{DAC1,DAC2}/arbitrary/offset": 0.0,
    "@TYPE@/dac/channels/{DAC1,DAC2}/arbitrary/async_advance_sequence": false,
    "@TYPE@/dac/channels/{DAC1,DAC2}/arbitrary/handle_id": 0,
    "@TYPE@/dac/channels/{DAC1,DAC2}/arbitrary/status_mask": -1,
    "@TYPE@/dac/channels/{DAC1,DAC2}/arbitrary/get_status": 0,
    "@TYPE@/dac/arbitrary/waveform/waveform_id": 0,
    "@TYPE@/dac/arbitrary/waveform/waveform_length": 0,
    "@TYPE@/dac/arbitrary/waveform/is_downloaded": false,
    "@TYPE@/dac/arbitrary/waveform/number_waveforms_max": 256,
    "@TYPE@/dac/arbitrary/waveform/quantum": 1,
    "@TYPE@/dac/arbitrary/waveform/size_max": 16777216,
    "@TYPE@/dac/arbitrary/waveform/size_min": 1,
    "@TYPE@/dac/arbitrary/sequence/sequence_id": 0,
    "@TYPE@/dac/arbitrary/sequence/sequence_data": {"id": [], "count": []},
    "@TYPE@/dac/arbitrary/sequence/length_max": 1024,
    "@TYPE@/dac/arbitrary/sequence/length_min": 1,
    "@TYPE@/dac/arbitrary/sequence/loopcount_max": 65535,
    "@TYPE@/dac/arbitrary/sequence/number_sequences_max": 128
  },
  "commands": [
    "@TYPE@/dac/channels/{DAC1,DAC2}/clear_shutdown",
    "@TYPE@/dac/channels/{DAC1,DAC2}/standard_waveform/send_software_update",
    "@TYPE@/dac/channels/{DAC1,DAC2}/arbitrary/clear",
    "@TYPE@/dac/arbitrary/clear_all",
    "@TYPE@/dac/arbitrary/waveform/clear",
    "@TYPE@/dac/arbitrary/sequence/clear"
  ],
  "noCache": [
    "@TYPE@/dac/channels/{DAC1,DAC2}/enabled",
    "@TYPE@/dac/channels/{DAC1,DAC2}/state",
    "@TYPE@/dac/channels/{DAC1,DAC2}/status",
    "@TYPE@/dac/channels/{DAC1,DAC2}/arbitrary/get_status",
    "@TYPE@/dac/arbitrary/waveform/waveform_id",
    "@TYPE@/dac/arbitrary/waveform/is_downloaded",
    "@TYPE@/dac/arbitrary/sequence/sequence_id"
  ]
})json";

}  // namespace

// The channel names are spelled out in the text instead of using "@CH@", since that marker stands
// for the analog channels and a multi-function card has none in its shape. Of the shape, the kind
// therefore decides whether there is a part, and the type is what gets filled in. Another output
// channel would have to be added to every brace group, in all three sections, or it would lack
// some of its settings or commands.
std::string dacModelArea(const ModelShape& shape) {
    // Both branches give a complete JSON object, so a digitizer's part merges like the others and
    // adds nothing. expandModelText takes its text by value, which leaves the constant and its
    // markers unchanged for the next card. For the type "multi_1_4",
    // "@TYPE@/dac/arbitrary/clear_all" becomes "multi_1_4/dac/arbitrary/clear_all".
    return shape.kind == ModelShape::Kind::MultiFunction ? expandModelText(kDacArea, shape) : "{}";
}

}  // namespace halqsim
