/*
 * Refuses both per-channel waveform operations with an error code. FetchWaveform and ReadWaveform
 * run the same helper inside RunModelOperation, and the channel's singleChannel flag alone decides
 * which code and message it throws.
 */
#include "dsa/channels/ImpDsaChannelMeasurement.h"

#include <string_view>

#include "dsa/session/ModelOperation.h"
#include "transport/InternalException.h"

namespace {

// The cast keeps the bit pattern, so both codes are negative as int32_t: 0x80047011 becomes
// -2147192815.
constexpr int32_t E_IVI_METHOD_NOT_SUPPORTED = static_cast<int32_t>(0x80047011U);
constexpr int32_t E_MULTI_RECORD_FETCH_REQUIRED = static_cast<int32_t>(0x80042004U);

// No waveform is ever delivered per channel: a single channel does not support it, a group must
// use the multi-record fetch of the measurement.
[[noreturn]] void RefuseWaveform(const ImpDigitizerChannelMeasurement& measurement, const char* method)
{
    const ErrorStore& errors = measurement.root->errorStore;
    // Only this message takes the method name, which is why each caller passes its own.
    if (measurement.singleChannel)
        throw InternalException(E_IVI_METHOD_NOT_SUPPORTED, errors.formatMessage(E_IVI_METHOD_NOT_SUPPORTED, method));
    throw InternalException(E_MULTI_RECORD_FETCH_REQUIRED, errors.formatMessage(E_MULTI_RECORD_FETCH_REQUIRED));
}

} // namespace

int32_t ImpDigitizerChannelMeasurement::FetchWaveform(std::vector<double>, int64_t&, int64_t&, double&, double&,
                                                      double&, double&)
{
    // The body cannot end normally, so the result comes from the exception that RunModelOperation
    // turns into a code. The parameters are unnamed because nothing reads or sets them.
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerChannelMeasurement::FetchWaveform", "FetchWaveform",
                             [&] { RefuseWaveform(*this, "FetchWaveform"); });
}

int32_t ImpDigitizerChannelMeasurement::ReadWaveform(int32_t maxTimeMilliseconds, std::vector<double>, int64_t&,
                                                     int64_t&, double&, double&, double&, double&)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerChannelMeasurement::ReadWaveform", "ReadWaveform",
                             {{"max_time_millis", maxTimeMilliseconds}},
                             [&] { RefuseWaveform(*this, "ReadWaveform"); });
}

HALQ_MODEL_FORWARDERS(HALQ_CHANNEL_MEASUREMENT_MEMBERS, ImpDsaChannelMeasurement, ImpDigitizerChannelMeasurement)
