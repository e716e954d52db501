// The sync, time and reference-oscillator members with logic of their own; the others are rows
// (HalqDsaRows.h).

#include "COM/HalqDsa/HalqDsa.h"
#include "COM/HalqDsa/ModelParts.h"

HRESULT HalqDsa::IHalqDsaSync_SendSoftwareSyncAtTime(double Seconds, double Fraction)
{
    return Body([&] {
        SyncPart(Model()).SendSoftwareSyncAtTime(Seconds, Fraction);
        return S_OK;
    });
}

HRESULT HalqDsa::IHalqDsaTime_GetSystemTime(double* TimeSeconds, double* TimeFractional)
{
    return Body([&] {
        double seconds = 0.0;
        double fraction = 0.0;
        TimePart(Model()).GetSystemTime(seconds, fraction);
        *TimeSeconds = seconds;
        *TimeFractional = fraction;
        return S_OK;
    });
}

HRESULT HalqDsa::IHalqDsaReferenceOscillator_Configure(HalqDsaReferenceOscillatorSourceEnum Source, double Frequency)
{
    return Body([&] { return static_cast<HRESULT>(ReferenceOscillator(Model()).Configure(Source, Frequency)); });
}

// The wrappers of the arm, trigger, event, sync, time, clock and start interfaces, compiled here once for the whole driver object.
HALQDSA_INSTANTIATE_WRAPPERS_OF(Synchronization)
