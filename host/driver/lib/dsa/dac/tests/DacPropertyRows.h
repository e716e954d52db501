#pragma once

// Every property of a DAC channel and of its standard waveform, random-noise and chirp settings
// as one table, for the tests that run each row against a module: the key below the channel's
// path, the traces, the not-supported name, a value to write (of the kind the module holds, and
// outside the enumeration where there is one) and a value of another kind.

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "dsa/dac/ImpDsaDacChannel.h"
#include "dsa/session/PropertyDelegate.h"
#include "transport/ZureObject.h"

namespace halqtest {

struct DacPropertyRow {
    std::string name;
    std::string key;
    std::string notSupportedName;
    std::string getTrace;
    // "" for a read-only property.
    std::string putTrace;
    zure::Object sample;
    // What the getter's variable starts at.
    zure::Object sentinel;
    zure::Object otherKind;
    // Reads into a variable that starts at the sentinel; out gets the variable afterwards, also
    // when the getter throws.
    std::function<int32_t(zure::Object&)> get;
    std::function<int32_t()> put;
    bool readOnly = false;
};

template <class T>
zure::Object ToZure(T value)
{
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double>)
        return zure::Object(value);
    else
        return zure::Object(static_cast<int64_t>(value));
}

template <class T>
zure::Object OtherKind()
{
    if constexpr (std::is_same_v<T, bool>)
        return zure::Object(int64_t{1});
    else if constexpr (std::is_same_v<T, double>)
        return zure::Object(int64_t{2});
    else
        return zure::Object(1.5);
}

// `logged` is the setter's argument text ("val = 2.5"); ignored for a read-only property.
template <class Lib, class T>
DacPropertyRow DacRow(Lib& object, PropertyDelegate<Lib, T> Lib::*member, const std::string& traceClass,
                      const std::string& name, const std::string& key, const std::string& notSupportedName, T sample,
                      T sentinel, const std::string& logged)
{
    const PropertyDelegate<Lib, T> delegate = object.*member;
    DacPropertyRow row;
    row.name = name;
    row.key = key;
    row.notSupportedName = notSupportedName;
    row.getTrace = traceClass + "::get_" + name + "    ";
    row.readOnly = delegate.readOnly();
    row.putTrace = row.readOnly ? "" : traceClass + "::put_" + name + "    " + logged;
    row.sample = ToZure(sample);
    row.otherKind = OtherKind<T>();
    row.sentinel = ToZure(sentinel);
    row.get = [delegate, sentinel](zure::Object& out) {
        T value = sentinel;
        try {
            const int32_t status = delegate.get(value);
            out = ToZure(value);
            return status;
        } catch (...) {
            out = ToZure(value);
            throw;
        }
    };
    if (!row.readOnly)
        row.put = [delegate, sample] { return delegate.put(sample); };
    return row;
}

inline std::vector<DacPropertyRow> DacPropertyRows(ImpDsaDacChannel& channel)
{
    using C = LibDsaDacChannel;
    using W = LibDsaDacChannelStandardWaveform;
    using R = LibDsaDacChannelStandardWaveformRandom;
    using H = LibDsaDacChannelStandardWaveformChirp;
    W& waveform = *channel.StandardWaveform;
    R& random = *waveform.Random;
    H& chirp = *waveform.Chirp;
    const std::string c = "ImpDsaDacChannel";
    const std::string w = "ImpDsaDacChannelStandardWaveform";
    const std::string r = "ImpDsaDacChannelStandardWaveformRandom";
    const std::string h = "ImpDsaDacChannelStandardWaveformChirp";
    const std::string sw = "standard_waveform/";
    return {
        DacRow<C, bool>(channel, &C::Enabled, c, "Enabled", "enabled", "enabled", true, false, "val = true"),
        DacRow<C, double>(channel, &C::Range, c, "Range", "range", "range", 2.5, -9.0, "val = 2.5"),
        DacRow<C, double>(channel, &C::RampRate, c, "RampRate", "ramp_rate", "ramp_rate", -1.0, 9.0, "val = -1"),
        DacRow<C, double>(channel, &C::Impedance, c, "Impedance", "impedance", "impedance", 50.0, -9.0, ""),
        DacRow<C, HalqDsaDacOperationModeEnum>(channel, &C::OperationMode, c, "OperationMode", "operation_mode",
                                               "operation_mode", HalqDsaDacOperationModeEnum(7),
                                               HalqDsaDacOperationModeEnum(-9), "val = 7"),
        DacRow<C, HalqDsaDacOutputModeEnum>(channel, &C::OutputMode, c, "OutputMode", "output_mode", "output_mode",
                                            HalqDsaDacOutputModeCOLA, HalqDsaDacOutputModeEnum(-9), "val = 1004"),
        DacRow<C, bool>(channel, &C::SummerEnabled, c, "SummerEnabled", "summing_enabled", "SummerEnabled", true, false,
                        "val = true"),
        DacRow<C, double>(channel, &C::BurstDutyCycle, c, "BurstDutyCycle", "burst_duty_cycle", "burst_duty_cycle",
                          150.0, -9.0, "val = 150"),
        DacRow<C, HalqDsaOutputStateEnum>(channel, &C::State, c, "State", "state", "state",
                                          HalqDsaOutputStateRampingDown, HalqDsaOutputStateEnum(-9), ""),
        DacRow<C, int32_t>(channel, &C::Status, c, "Status", "status", "status", 0x12345, -9, ""),
        DacRow<C, HalqDsaDacShutdownRampRateEnum>(
            channel, &C::ShutdownRampRate, c, "ShutdownRampRate", "shutdown_ramp_rate", "shutdown_ramp_rate",
            HalqDsaDacShutdownRampRateSlow, HalqDsaDacShutdownRampRateEnum(-9), "val = 1001"),
        DacRow<W, double>(waveform, &W::DutyCycleHigh, w, "DutyCycleHigh", sw + "duty_cycle_high", "duty_cycle_high",
                          25.0, -9.0, "val = 25"),
        DacRow<W, double>(waveform, &W::Amplitude, w, "Amplitude", sw + "amplitude", "amplitude", 2.0, -9.0, "val = 2"),
        DacRow<W, double>(waveform, &W::DCOffset, w, "DCOffset", sw + "dc_offset", "dc_offset", -0.5, -9.0,
                          "val = -0.5"),
        DacRow<W, double>(waveform, &W::Frequency, w, "Frequency", sw + "frequency", "frequency", 1234.5, -9.0,
                          "val = 1234.5"),
        DacRow<W, double>(waveform, &W::StartPhase, w, "StartPhase", sw + "start_phase", "start_phase", 90.0, -9.0,
                          "val = 90"),
        DacRow<W, HalqDsaWaveformEnum>(waveform, &W::Waveform, w, "Waveform", sw + "waveform", "waveform",
                                       HalqDsaWaveformEnum(999), HalqDsaWaveformEnum(-9), "val = 999"),
        DacRow<W, HalqDsaWaveformUpdateModeEnum>(waveform, &W::UpdateMode, w, "UpdateMode", sw + "update_mode",
                                                 "update_mode", HalqDsaWaveformUpdateModeTriggerZeroXing,
                                                 HalqDsaWaveformUpdateModeEnum(-9), "val = 1004"),
        DacRow<R, int32_t>(random, &R::Seed, r, "Seed", sw + "random/seed", "seed", 7, -9, "val = 7"),
        DacRow<R, HalqDsaRandomTypeEnum>(random, &R::Type, r, "Type", sw + "random/type", "type",
                                         HalqDsaRandomTypeEnum(2000), HalqDsaRandomTypeEnum(-9), "val = 2000"),
        DacRow<R, bool>(random, &R::DownConversionEnabled, r, "DownConversionEnabled",
                        sw + "random/down_conversion_enabled", "down_conversion_enabled", true, false, "val = true"),
        DacRow<R, double>(random, &R::CenterFrequency, r, "CenterFrequency", sw + "random/center_frequency",
                          "center_frequency", 0.0, -9.0, "val = 0"),
        DacRow<H, double>(chirp, &H::MinFrequency, h, "MinFrequency", sw + "chirp/min_frequency", "min_frequency",
                          2000.0, -9.0, "val = 2000"),
        DacRow<H, double>(chirp, &H::MaxFrequency, h, "MaxFrequency", sw + "chirp/max_frequency", "max_frequency",
                          100.0, -9.0, "val = 100"),
        DacRow<H, HalqDsaChirpTypeEnum>(chirp, &H::Type, h, "Type", sw + "chirp/type", "type", HalqDsaChirpTypeLog,
                                        HalqDsaChirpTypeEnum(-9), "val = 1001"),
        DacRow<H, HalqDsaChirpDirectionEnum>(chirp, &H::Direction, h, "Direction", sw + "chirp/direction", "direction",
                                             HalqDsaChirpDirectionDown, HalqDsaChirpDirectionEnum(-9), "val = 1001"),
        DacRow<H, double>(chirp, &H::Time, h, "Time", sw + "chirp/time", "time", 2.0, -9.0, "val = 2"),
        DacRow<H, HalqDsaChirpModeEnum>(chirp, &H::Mode, h, "Mode", sw + "chirp/mode", "mode",
                                        HalqDsaChirpModeEnum(1001), HalqDsaChirpModeEnum(-9), "val = 1001"),
    };
}

} // namespace halqtest
