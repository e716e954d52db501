/*
 * Declares the strain, temperature, transducer and TEDS paths of a card's analog channels as one
 * JSON template, and fills it in for a given model. The values carry the state a card starts with,
 * the records list the members that a "configure" path takes together, and "noCache" names the
 * paths whose answers must not be kept. The members of a record carry the names of values in the
 * same directory, so a renamed value has to be renamed in its record too, and the five "measure_"
 * paths appear under both "values" and "noCache".
 */
#include "sim/ModelAreas.h"

namespace halqsim {

namespace {

// Per analog channel: the strain bridge, the temperature sensors, the user transducer and TEDS.
// The measurements are read fresh each time, as a module measures when asked.
const char kStrainTemperatureArea[] = R"json({
  "values": {
    "@TYPE@/channels/@CH@/strain/measure_lead_wire_resistance": 0.25,
    "@TYPE@/channels/@CH@/strain/measure_excitation_level": 4.998,
    "@TYPE@/channels/@CH@/strain/measure_unstrained_voltage": 0.0015,
    "@TYPE@/channels/@CH@/strain/measure_wiring_resistance": 0.5,
    "@TYPE@/channels/@CH@/strain/measure_thermal_emf_offset": 0.00002,
    "@TYPE@/channels/@CH@/strain/shunt_enabled": false,
    "@TYPE@/channels/@CH@/strain/dynamic_excitation_enabled": false,
    "@TYPE@/channels/@CH@/strain/remote_excitation_sense_enabled": false,
    "@TYPE@/channels/@CH@/strain/remote_shunt_enabled": false,
    "@TYPE@/channels/@CH@/strain/short_circuit_test_enabled": false,
    "@TYPE@/channels/@CH@/strain/ac_calibration_enabled": false,
    "@TYPE@/channels/@CH@/strain/shunt_source": 1001,
    "@TYPE@/channels/@CH@/strain/completion_resistor": 1002,
    "@TYPE@/channels/@CH@/strain/bridge_type": 1001,
    "@TYPE@/channels/@CH@/strain/excitation_type": 1000,
    "@TYPE@/channels/@CH@/strain/excitation_slew_rate": 1000,
    "@TYPE@/channels/@CH@/strain/excitation_pin": 0,
    "@TYPE@/channels/@CH@/strain/half_bridge_lead_wire_desensitization": 1.0,
    "@TYPE@/channels/@CH@/strain/lead_wire_resistance": 0.0,
    "@TYPE@/channels/@CH@/strain/excitation_level": 5.0,
    "@TYPE@/channels/@CH@/strain/completion_resistance": 350.0,
    "@TYPE@/channels/@CH@/strain/shunt_resistance": 100000.0,
    "@TYPE@/channels/@CH@/strain/thermal_emf_offset": 0.0,
    "@TYPE@/channels/@CH@/strain/thermal_emf_offset_measurement_period": 0.0,
    "@TYPE@/channels/@CH@/strain/gauge_factor": 2.0,
    "@TYPE@/channels/@CH@/strain/poisson_ratio": 0.3,
    "@TYPE@/channels/@CH@/strain/ohm_gauge_resistance": 350.0,
    "@TYPE@/channels/@CH@/strain/unstrained_voltage": 0.0,
    "@TYPE@/channels/@CH@/strain/ac_calibration_amplitude": 1.0,
    "@TYPE@/channels/@CH@/strain/ac_calibration_frequency": 1000.0,
    "@TYPE@/channels/@CH@/temperature/transducer_type": 0,
    "@TYPE@/channels/@CH@/temperature/units": 0,
    "@TYPE@/channels/@CH@/temperature/rtd/alpha": 0.00385,
    "@TYPE@/channels/@CH@/temperature/rtd/resistance": 100.0,
    "@TYPE@/channels/@CH@/temperature/thermistor/resistance": 5000.0,
    "@TYPE@/channels/@CH@/temperature/thermocouple/type": 6,
    "@TYPE@/channels/@CH@/temperature/thermocouple/ref_junction_type": 1000,
    "@TYPE@/channels/@CH@/temperature/thermocouple/fixed_ref_junction": 25.0,
    "@TYPE@/channels/@CH@/temperature/thermocouple/cjc_reporting_enabled": false,
    "@TYPE@/channels/@CH@/temperature/thermocouple/custom_cjc_conversion": [],
    "@TYPE@/channels/@CH@/transducer/conversion": [0.0, 1.0],
    "@TYPE@/channels/@CH@/transducer/upper_limit": 10.0,
    "@TYPE@/channels/@CH@/transducer/lower_limit": -10.0,
    "@TYPE@/channels/@CH@/teds/urn": [20, 4660, 22136, 39612, 0, 0, 0, 171],
    "@TYPE@/channels/@CH@/teds/data": [],
    "@TYPE@/channels/@CH@/teds/enabled": false
  },
  "records": {
    "@TYPE@/channels/@CH@/strain/configure":
      ["bridge_type", "gauge_factor", "poisson_ratio", "excitation_type", "excitation_level", "unstrained_voltage",
       "half_bridge_lead_wire_desensitization", "lead_wire_resistance"],
    "@TYPE@/channels/@CH@/temperature/rtd/configure": ["alpha", "resistance"],
    "@TYPE@/channels/@CH@/temperature/thermocouple/configure": ["type", "fixed_ref_junction", "ref_junction_type"]
  },
  "noCache": [
    "@TYPE@/channels/@CH@/strain/measure_lead_wire_resistance",
    "@TYPE@/channels/@CH@/strain/measure_excitation_level",
    "@TYPE@/channels/@CH@/strain/measure_unstrained_voltage",
    "@TYPE@/channels/@CH@/strain/measure_wiring_resistance",
    "@TYPE@/channels/@CH@/strain/measure_thermal_emf_offset"
  ]
})json";

}  // namespace

// A model without bridge inputs (and a multi-function card) has none of these trees.
std::string strainTemperatureModelArea(const ModelShape& shape) {
    // All three conditions must hold before the template is used: the card is a digitizer, its
    // model has bridge inputs, and it lists at least one channel. The channel test matters because
    // each path of the template contains "@CH@", which would have nothing to stand for. The answer
    // is then an empty JSON object and not an empty text, so the caller still gets a valid
    // document that adds no paths. A digitizer with four channels but no bridge inputs gets "{}",
    // and so does a multi-function card whatever its channels are.
    if (shape.kind != ModelShape::Kind::Digitizer || !shape.bridgeInputs || shape.channels.empty()) return "{}";
    // The shape supplies what the markers stand for, so the paths follow the channels of the model
    // and the template itself holds no channel name.
    return expandModelText(kStrainTemperatureArea, shape);
}

}  // namespace halqsim
