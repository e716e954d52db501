#pragma once

// The waveforms of the arbitrary memory of every multi-function card of the session: Create
// allocates one on every card, downloads the samples to each card over its data connection and
// waits until each card reports the download complete; the modules issue the handle and keep the
// waveform until it is cleared. All keys are under "waveform/" of the "dac/arbitrary/" group.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsa/session/ModelTables.h"

class ImpHalqInherent;
class DacDataPath;

// The members in slot order.
// - Clear writes the handle to "waveform/clear" of every card, unchecked.
// - Create refuses DDS data sessions, DataReaderEnabled false, counts outside the modules' limits
//   or off their quantum and samples outside -1 to 1 (a NaN passes and goes out as 0), all before
//   any write. Then it allocates, reads the agreed handle and downloads to one card after the
//   other; a card that does not take a packet of the download, or does not report the download
//   within the poll budget, fails the call (0x80044206) and the later cards are not written.
//   The download gives way to an Abort, a reset or a Close of another thread as the polls do
//   (ModulePoll): the call ends with the stop's result. `handle` is written only on success.
// - The limits are read-only, each one value under "waveform/" whose not-supported report names
//   the property.
#define HALQ_DAC_ARBITRARY_WAVEFORM_MEMBERS(METHOD, PROPERTY, C)                                                   \
    METHOD(C, Clear, ((int32_t, handle)), BODY, ())                                                                \
    METHOD(C, Create, ((std::vector<double>, samples))((int32_t&, handle)), BODY, ())                              \
    PROPERTY(C, NumberWaveformsMax, int32_t, int32_t, RO, GROUP, ("waveform/number_waveforms_max", model::Member)) \
    PROPERTY(C, Quantum, int32_t, int32_t, RO, GROUP, ("waveform/quantum", model::Member))                         \
    PROPERTY(C, SizeMax, int32_t, int32_t, RO, GROUP, ("waveform/size_max", model::Member))                        \
    PROPERTY(C, SizeMin, int32_t, int32_t, RO, GROUP, ("waveform/size_min", model::Member))

class LibDsaDacArbitraryWaveform {
public:
    LibDsaDacArbitraryWaveform() = default;
    virtual ~LibDsaDacArbitraryWaveform() = default;
    LibDsaDacArbitraryWaveform(const LibDsaDacArbitraryWaveform&) = delete;
    LibDsaDacArbitraryWaveform& operator=(const LibDsaDacArbitraryWaveform&) = delete;

    HALQ_MODEL_PURE(HALQ_DAC_ARBITRARY_WAVEFORM_MEMBERS, DSA)

    // Read-only; empty until the implementing constructor binds them.
    HALQ_MODEL_DELEGATES(HALQ_DAC_ARBITRARY_WAVEFORM_MEMBERS, DSA, LibDsaDacArbitraryWaveform)
};

class ImpDsaDacArbitraryWaveform : public LibDsaDacArbitraryWaveform {
public:
    // `dataPath` belongs to the arbitrary-memory object and outlives this one.
    ImpDsaDacArbitraryWaveform(ImpHalqInherent* root, const std::unique_ptr<DacDataPath>& dataPath);

    HALQ_MODEL_OVERRIDES(HALQ_DAC_ARBITRARY_WAVEFORM_MEMBERS, DSA)

    // Create's count check, against the limits its refresh read: a count of samples below
    // SizeMin, above SizeMax or off the quantum is refused (0x80047010 with the full count). The
    // count is taken as the array's own size type, so that no count is narrowed before it is judged.
    void RefuseCount(std::size_t samples) const;

    // Polls of "waveform/is_downloaded" per card, 100 ms apart, for a waveform of `count` samples.
    static int32_t PollBudget(int64_t count);

    int32_t group = -1;
    ImpHalqInherent* const root;
    // Refreshed by every Create before its checks; nothing else reads them.
    int32_t quantum = -1;
    int32_t sizeMax = -1;
    int32_t sizeMin = -1;

private:
    void RefreshLimits();

    const std::unique_ptr<DacDataPath>& data;
};
