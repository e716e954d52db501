// The channel's members of the IVI digitizer and scope class interfaces, and those interfaces'
// wrappers: apart from the driver's own channel interfaces, so that neither file compiles every
// wrapper of the class.

#include "COM/repcap/HalqDsaChannel.h"

#include <optional>

HRESULT HalqDsaChannel::IIviScopeAcquisition_put_NumberOfPointsMin(LONG val)
{
    if (val == 1)
        return S_OK;
    return repcap::RefuseValue(*this, val);
}

// ---- IIviDigitizerChannel ----

HRESULT HalqDsaChannel::IIviDigitizerChannel_Configure(double Range, double Offset,
                                                       IviDigitizerVerticalCouplingEnum Coupling, VARIANT_BOOL Enabled)
{
    // The reference selects this interface's puts; IHalqDsaChannel has entries of the same names.
    // Each call passes through its wrapper like a call from outside.
    IIviDigitizerChannel& entries = *this;
    HRESULT result = entries.put_Range(Range);
    if (SUCCEEDED(result))
        result = entries.put_Offset(Offset);
    // Earlier writes are not undone. With coupling 3, which is not in kCoupling, Range and Offset
    // have already been written, put_Coupling refuses and Enabled keeps its old value.
    if (SUCCEEDED(result))
        result = entries.put_Coupling(Coupling);
    if (SUCCEEDED(result))
        result = entries.put_Enabled(Enabled);
    return result;
}

HRESULT HalqDsaChannel::IIviDigitizerChannel_get_Coupling(IviDigitizerVerticalCouplingEnum* val)
{
    // A local of the driver's type takes the value, so nothing reaches val before both the read
    // and the mapping have succeeded.
    HalqDsaCouplingEnum coupling{};
    const HRESULT result = static_cast<IHalqDsaChannel&>(*this).get_Coupling(&coupling);
    if (FAILED(result))
        return result;
    const std::optional<LONG> mapped = repcap::MapOut(kCoupling, static_cast<LONG>(coupling));
    if (!mapped)
        return repcap::RefuseValue(*this, static_cast<LONG>(coupling));
    *val = *mapped;
    // Returns the driver entry's own result, so a success code other than S_OK is kept.
    return result;
}

HRESULT HalqDsaChannel::IIviDigitizerChannel_put_Coupling(IviDigitizerVerticalCouplingEnum val)
{
    // Mapping comes first, so that a refused value never reaches the driver entry: 1 goes on as 1,
    // 3 stops here.
    const std::optional<LONG> mapped = repcap::MapIn(kCoupling, val);
    if (!mapped)
        return repcap::RefuseValue(*this, val);
    return static_cast<IHalqDsaChannel&>(*this).put_Coupling(static_cast<HalqDsaCouplingEnum>(*mapped));
}

// ---- IIviDigitizerChannelMeasurement and Downconversion ----

HRESULT HalqDsaChannel::IIviDigitizerChannelMeasurement_ReadWaveformReal64(
    LONG MaxTimeMilliseconds, SAFEARRAY** WaveformArray, LONGLONG* ActualPoints, LONGLONG* FirstValidPoint,
    double* InitialXOffset, double* InitialXTimeSeconds, double* InitialXTimeFraction, double* XIncrement)
{
    // Widening keeps the sign, and the driver body later narrows to 32 bits again, so 5000 and -1
    // both arrive at the model unchanged.
    return static_cast<IHalqDsaChannelMeasurement&>(*this).ReadWaveform(
        static_cast<LONGLONG>(MaxTimeMilliseconds), WaveformArray, ActualPoints, FirstValidPoint, InitialXOffset,
        InitialXTimeSeconds, InitialXTimeFraction, XIncrement);
}

HRESULT HalqDsaChannel::IIviDigitizerChannelDownconversion_Configure(VARIANT_BOOL Enabled, double CenterFrequency)
{
    IIviDigitizerChannelDownconversion& entries = *this;
    // As this put refuses, its result is the one the caller sees, and the center frequency is not
    // tried.
    const HRESULT result = entries.put_Enabled(Enabled);
    return SUCCEEDED(result) ? entries.put_CenterFrequency(CenterFrequency) : result;
}

// The wrappers of the IVI class interfaces, compiled here once.
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaChannel, IIviDigitizerChannel)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaChannel, IIviDigitizerChannelFilter)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaChannel, IIviDigitizerChannelMeasurement)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaChannel, IIviDigitizerChannelDownconversion)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaChannel, IIviDigitizerChannelMultiRecordMeasurement)
