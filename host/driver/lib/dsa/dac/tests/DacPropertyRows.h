/*
 * Builds the rows by pairing a pointer to a property of the Lib interface with literals that say
 * what a module and the traces should show for it. Four PropertyRows builders, for the channel,
 * its standard waveform and that waveform's random and chirp parts, supply the object, the key
 * prefix and the class name, so that a row gives just what differs. The channel passed in must
 * already have these sub-objects, as they are dereferenced before the first row is made.
 */
#pragma once

// Every property of a DAC channel and of its standard waveform, random-noise and chirp settings
// as one table, for the tests that run each row against a module: the key below the channel's
// path, the traces, the not-supported name, a value to write (of the kind the module holds, and
// outside the enumeration where there is one) and a value of another kind.

#include <cstdint>
#include <vector>

#include "dsa/dac/ImpDsaDacChannel.h"
#include "dsa/tests/PropertyRowFixture.h"

namespace halqtest {

// Returns the rows by value, but the builders are handed the channel and its sub-objects
// themselves, not fresh ones. Keep the channel alive while the rows are in use.
inline std::vector<PropertyRow> DacPropertyRows(ImpDsaDacChannel& channel)
{
    using C = LibDsaDacChannel;
    using W = LibDsaDacChannelStandardWaveform;
    using R = LibDsaDacChannelStandardWaveformRandom;
    using H = LibDsaDacChannelStandardWaveformChirp;
    // The random and chirp objects hang off the standard waveform, not off the channel, so this
    // reference is the way to both.
    W& waveform = *channel.StandardWaveform;
    // The channel's own properties sit directly at its path, hence no prefix. The class name is
    // that of the implementation, although the member pointers below go through the Lib interface.
    const PropertyRows<C> c(channel, "", "ImpDsaDacChannel");
    const PropertyRows<W> w(waveform, "standard_waveform/", "ImpDsaDacChannelStandardWaveform");
    // The prefix tells apart rows that share a name: Type with key "type" appears here and under
    // chirp, as standard_waveform/random/type and standard_waveform/chirp/type.
    const PropertyRows<R> r(*waveform.Random, "standard_waveform/random/", "ImpDsaDacChannelStandardWaveformRandom");
    const PropertyRows<H> h(*waveform.Chirp, "standard_waveform/chirp/", "ImpDsaDacChannelStandardWaveformChirp");
    // The trace text shows an enumeration by its number and a whole double without decimals: COLA
    // gives "val = 1004" and 2.0 gives "val = 2". Change it together with the value to write. The
    // last argument of each row differs from that value, as with -1 and 9 for RampRate. Rows are
    // independent, so MinFrequency may write 2000 while MaxFrequency writes 100.
    return {
        c.Row<bool>(&C::Enabled, "Enabled", "enabled", "val = true", true, false),
        c.Row<double>(&C::Range, "Range", "range", "val = 2.5", 2.5, -9.0),
        c.Row<double>(&C::RampRate, "RampRate", "ramp_rate", "val = -1", -1.0, 9.0),
        c.Row<double>(&C::Impedance, "Impedance", "impedance", "", 50.0, -9.0),
        c.Row<HalqDsaDacOperationModeEnum>(&C::OperationMode, "OperationMode", "operation_mode", "val = 7",
                                           HalqDsaDacOperationModeEnum(7), HalqDsaDacOperationModeEnum(-9)),
        c.Row<HalqDsaDacOutputModeEnum>(&C::OutputMode, "OutputMode", "output_mode", "val = 1004",
                                        HalqDsaDacOutputModeCOLA, HalqDsaDacOutputModeEnum(-9)),
        c.Row<bool>(&C::SummerEnabled, "SummerEnabled", "summing_enabled", "val = true", true, false,
                    {.notSupportedName = "SummerEnabled"}),
        c.Row<double>(&C::BurstDutyCycle, "BurstDutyCycle", "burst_duty_cycle", "val = 150", 150.0, -9.0),
        c.Row<HalqDsaOutputStateEnum>(&C::State, "State", "state", "", HalqDsaOutputStateRampingDown,
                                      HalqDsaOutputStateEnum(-9)),
        c.Row<int32_t>(&C::Status, "Status", "status", "", 0x12345, -9),
        c.Row<HalqDsaDacShutdownRampRateEnum>(&C::ShutdownRampRate, "ShutdownRampRate", "shutdown_ramp_rate",
                                              "val = 1001", HalqDsaDacShutdownRampRateSlow,
                                              HalqDsaDacShutdownRampRateEnum(-9)),
        w.Row<double>(&W::DutyCycleHigh, "DutyCycleHigh", "duty_cycle_high", "val = 25", 25.0, -9.0),
        w.Row<double>(&W::Amplitude, "Amplitude", "amplitude", "val = 2", 2.0, -9.0),
        w.Row<double>(&W::DCOffset, "DCOffset", "dc_offset", "val = -0.5", -0.5, -9.0),
        w.Row<double>(&W::Frequency, "Frequency", "frequency", "val = 1234.5", 1234.5, -9.0),
        w.Row<double>(&W::StartPhase, "StartPhase", "start_phase", "val = 90", 90.0, -9.0),
        w.Row<HalqDsaWaveformEnum>(&W::Waveform, "Waveform", "waveform", "val = 999", HalqDsaWaveformEnum(999),
                                   HalqDsaWaveformEnum(-9)),
        w.Row<HalqDsaWaveformUpdateModeEnum>(&W::UpdateMode, "UpdateMode", "update_mode", "val = 1004",
                                             HalqDsaWaveformUpdateModeTriggerZeroXing,
                                             HalqDsaWaveformUpdateModeEnum(-9)),
        r.Row<int32_t>(&R::Seed, "Seed", "seed", "val = 7", 7, -9),
        r.Row<HalqDsaRandomTypeEnum>(&R::Type, "Type", "type", "val = 2000", HalqDsaRandomTypeEnum(2000),
                                     HalqDsaRandomTypeEnum(-9)),
        r.Row<bool>(&R::DownConversionEnabled, "DownConversionEnabled", "down_conversion_enabled", "val = true", true,
                    false),
        r.Row<double>(&R::CenterFrequency, "CenterFrequency", "center_frequency", "val = 0", 0.0, -9.0),
        h.Row<double>(&H::MinFrequency, "MinFrequency", "min_frequency", "val = 2000", 2000.0, -9.0),
        h.Row<double>(&H::MaxFrequency, "MaxFrequency", "max_frequency", "val = 100", 100.0, -9.0),
        h.Row<HalqDsaChirpTypeEnum>(&H::Type, "Type", "type", "val = 1001", HalqDsaChirpTypeLog,
                                    HalqDsaChirpTypeEnum(-9)),
        h.Row<HalqDsaChirpDirectionEnum>(&H::Direction, "Direction", "direction", "val = 1001",
                                         HalqDsaChirpDirectionDown, HalqDsaChirpDirectionEnum(-9)),
        h.Row<double>(&H::Time, "Time", "time", "val = 2", 2.0, -9.0),
        h.Row<HalqDsaChirpModeEnum>(&H::Mode, "Mode", "mode", "val = 1001", HalqDsaChirpModeEnum(1001),
                                    HalqDsaChirpModeEnum(-9)),
    };
}

} // namespace halqtest
