#include "dsa/dac/ImpDsaDacChannelStandardWaveformChirp.h"

#include "dsa/dac/DacEnumProperty.h"

namespace {

using Chirp = ImpDsaDacChannelStandardWaveformChirp;

// The not-supported report names the last component of the key.
constexpr GroupProperty<double> minFrequency{"ImpDsaDacChannelStandardWaveformChirp::get_MinFrequency",
                                             "ImpDsaDacChannelStandardWaveformChirp::put_MinFrequency", "min_frequency",
                                             "standard_waveform/chirp/min_frequency"};
constexpr GroupProperty<double> maxFrequency{"ImpDsaDacChannelStandardWaveformChirp::get_MaxFrequency",
                                             "ImpDsaDacChannelStandardWaveformChirp::put_MaxFrequency", "max_frequency",
                                             "standard_waveform/chirp/max_frequency"};
constexpr GroupProperty<int32_t> type{"ImpDsaDacChannelStandardWaveformChirp::get_Type",
                                      "ImpDsaDacChannelStandardWaveformChirp::put_Type", "type",
                                      "standard_waveform/chirp/type"};
constexpr GroupProperty<int32_t> direction{"ImpDsaDacChannelStandardWaveformChirp::get_Direction",
                                           "ImpDsaDacChannelStandardWaveformChirp::put_Direction", "direction",
                                           "standard_waveform/chirp/direction"};
constexpr GroupProperty<double> sweepTime{"ImpDsaDacChannelStandardWaveformChirp::get_Time",
                                          "ImpDsaDacChannelStandardWaveformChirp::put_Time", "time",
                                          "standard_waveform/chirp/time"};
constexpr GroupProperty<int32_t> mode{"ImpDsaDacChannelStandardWaveformChirp::get_Mode",
                                      "ImpDsaDacChannelStandardWaveformChirp::put_Mode", "mode",
                                      "standard_waveform/chirp/mode"};

} // namespace

Chirp::ImpDsaDacChannelStandardWaveformChirp(int32_t groupIndex, ImpHalqInherent* session)
    : group(groupIndex), root(session)
{
    using Lib = LibDsaDacChannelStandardWaveformChirp;
    MinFrequency = {this, &Lib::get_MinFrequency, &Lib::put_MinFrequency};
    MaxFrequency = {this, &Lib::get_MaxFrequency, &Lib::put_MaxFrequency};
    Type = {this, &Lib::get_Type, &Lib::put_Type};
    Direction = {this, &Lib::get_Direction, &Lib::put_Direction};
    Time = {this, &Lib::get_Time, &Lib::put_Time};
    Mode = {this, &Lib::get_Mode, &Lib::put_Mode};
}

int32_t Chirp::get_MinFrequency(double& value) { return ReadGroupProperty(*root, group, minFrequency, value); }
int32_t Chirp::put_MinFrequency(double value) { return WriteGroupProperty(*root, group, minFrequency, value); }
int32_t Chirp::get_MaxFrequency(double& value) { return ReadGroupProperty(*root, group, maxFrequency, value); }
int32_t Chirp::put_MaxFrequency(double value) { return WriteGroupProperty(*root, group, maxFrequency, value); }
int32_t Chirp::get_Type(HalqDsaChirpTypeEnum& value) { return ReadEnumProperty(*root, group, type, value); }
int32_t Chirp::put_Type(HalqDsaChirpTypeEnum value) { return WriteEnumProperty(*root, group, type, value); }
int32_t Chirp::get_Direction(HalqDsaChirpDirectionEnum& value)
{
    return ReadEnumProperty(*root, group, direction, value);
}
int32_t Chirp::put_Direction(HalqDsaChirpDirectionEnum value)
{
    return WriteEnumProperty(*root, group, direction, value);
}
int32_t Chirp::get_Time(double& value) { return ReadGroupProperty(*root, group, sweepTime, value); }
int32_t Chirp::put_Time(double value) { return WriteGroupProperty(*root, group, sweepTime, value); }
int32_t Chirp::get_Mode(HalqDsaChirpModeEnum& value) { return ReadEnumProperty(*root, group, mode, value); }
int32_t Chirp::put_Mode(HalqDsaChirpModeEnum value) { return WriteEnumProperty(*root, group, mode, value); }
