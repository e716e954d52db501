// Measurement and measurement-sampling members with logic of their own.

#include "COM/HalqDsa/HalqDsa.h"
#include "COM/HalqDsa/ModelParts.h"
#include "COM/framework/ArrayInput.h"
#include "COM/framework/ArrayOutput.h"

namespace {

constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x80047056U);
constexpr HRESULT kReadTimeout = static_cast<HRESULT>(0x00044003U);

} // namespace

HRESULT HalqDsa::IHalqDsaMeasurement_Read(LONG MaxTimeMilliseconds, LONG NumRecords, LONG* ActualRecords,
                                          BSTR* Channel, SAFEARRAY** Data, SAFEARRAY** TimeSeconds,
                                          SAFEARRAY** TimeFraction, BSTR* AdditionalData)
{
    return Body([&] {
        // A failure (a Close during the wait among them) leaves no record count from before.
        *ActualRecords = 0;
        try {
            int32_t actual = 0;
            Model().measurement->Read(MaxTimeMilliseconds, NumRecords, actual, Channel, Data, TimeSeconds,
                                      TimeFraction, AdditionalData);
            *ActualRecords = actual;
            // Records the time ran out on are lost to this Read: the caller who looks only at the
            // call's status learns it there too, not only from the error queue.
            if (NumRecords > 0 && actual < NumRecords)
                return kReadTimeout;
        } catch (const std::bad_alloc&) {
            // A later ErrorQuery finds it; the caller learns of it now too.
            root_->GetErrorStore().queueError(kOutOfMemory);
            throw;
        }
        return S_OK;
    });
}

HRESULT HalqDsa::IHalqDsaMeasurementSampling_Configure(LONGLONG RecordSize, double SampleRate, VARIANT_BOOL Oversample)
{
    return Body([&] {
        Sampling(Model()).Configure(RecordSize, SampleRate, comconv::FlagIn(Oversample));
        return S_OK;
    });
}

HRESULT HalqDsa::IHalqDsaMeasurementSampling_GetFilterCoefficients(SAFEARRAY** FilterCoefficients)
{
    return Body([&] {
        std::vector<double> coefficients;
        Sampling(Model()).GetFilterCoefficients(coefficients);
        StoreArrayOutput(coefficients, FilterCoefficients);
        return S_OK;
    });
}

HRESULT HalqDsa::IHalqDsaMeasurementSampling_SetFilterCoefficients(SAFEARRAY** FilterCoefficients)
{
    return Body([&] {
        std::vector<double> coefficients;
        if (const HRESULT read = ReadArrayInput(FilterCoefficients, &coefficients); FAILED(read))
            return read;
        Sampling(Model()).SetFilterCoefficients(std::move(coefficients));
        return S_OK;
    });
}

// The wrappers of the measurement, sampling and calibration interfaces, compiled here once for the whole driver object.
HALQDSA_INSTANTIATE_WRAPPERS_OF(Measurement)
