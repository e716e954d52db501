#include "dsa/dac/ImpDsaDacChannelStandardWaveformRandom.h"

#include "dsa/dac/DacEnumProperty.h"

namespace {

using Random = ImpDsaDacChannelStandardWaveformRandom;

// The not-supported report names the last component of the key.
constexpr GroupProperty<int32_t> seed{"ImpDsaDacChannelStandardWaveformRandom::get_Seed",
                                      "ImpDsaDacChannelStandardWaveformRandom::put_Seed", "seed",
                                      "standard_waveform/random/seed"};
constexpr GroupProperty<int32_t> type{"ImpDsaDacChannelStandardWaveformRandom::get_Type",
                                      "ImpDsaDacChannelStandardWaveformRandom::put_Type", "type",
                                      "standard_waveform/random/type"};
constexpr GroupProperty<bool> downConversionEnabled{"ImpDsaDacChannelStandardWaveformRandom::get_DownConversionEnabled",
                                                    "ImpDsaDacChannelStandardWaveformRandom::put_DownConversionEnabled",
                                                    "down_conversion_enabled",
                                                    "standard_waveform/random/down_conversion_enabled"};
constexpr GroupProperty<double> centerFrequency{"ImpDsaDacChannelStandardWaveformRandom::get_CenterFrequency",
                                                "ImpDsaDacChannelStandardWaveformRandom::put_CenterFrequency",
                                                "center_frequency", "standard_waveform/random/center_frequency"};

} // namespace

Random::ImpDsaDacChannelStandardWaveformRandom(int32_t groupIndex, ImpHalqInherent* session)
    : group(groupIndex), root(session)
{
    using Lib = LibDsaDacChannelStandardWaveformRandom;
    Seed = {this, &Lib::get_Seed, &Lib::put_Seed};
    Type = {this, &Lib::get_Type, &Lib::put_Type};
    DownConversionEnabled = {this, &Lib::get_DownConversionEnabled, &Lib::put_DownConversionEnabled};
    CenterFrequency = {this, &Lib::get_CenterFrequency, &Lib::put_CenterFrequency};
}

int32_t Random::get_Seed(int32_t& value) { return ReadGroupProperty(*root, group, seed, value); }
int32_t Random::put_Seed(int32_t value) { return WriteGroupProperty(*root, group, seed, value); }
int32_t Random::get_Type(HalqDsaRandomTypeEnum& value) { return ReadEnumProperty(*root, group, type, value); }
int32_t Random::put_Type(HalqDsaRandomTypeEnum value) { return WriteEnumProperty(*root, group, type, value); }
int32_t Random::get_DownConversionEnabled(bool& value)
{
    return ReadGroupProperty(*root, group, downConversionEnabled, value);
}
int32_t Random::put_DownConversionEnabled(bool value)
{
    return WriteGroupProperty(*root, group, downConversionEnabled, value);
}
int32_t Random::get_CenterFrequency(double& value) { return ReadGroupProperty(*root, group, centerFrequency, value); }
int32_t Random::put_CenterFrequency(double value) { return WriteGroupProperty(*root, group, centerFrequency, value); }
