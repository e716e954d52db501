#pragma once

// The sequences of the arbitrary memory: ordered lists of stored waveforms, each played a given
// number of times, built in the memory of every multi-function card under "sequence/" of the
// "dac/arbitrary/" group. The modules issue and keep the handles; nothing here checks them.

#include <cstdint>
#include <vector>

#include "dsa/session/PropertyDelegate.h"

class ImpHalqInherent;

class LibDsaDacArbitrarySequence {
public:
    LibDsaDacArbitrarySequence() = default;
    virtual ~LibDsaDacArbitrarySequence() = default;
    LibDsaDacArbitrarySequence(const LibDsaDacArbitrarySequence&) = delete;
    LibDsaDacArbitrarySequence& operator=(const LibDsaDacArbitrarySequence&) = delete;

    virtual int32_t Clear(int32_t handle) = 0;
    virtual int32_t Create(std::vector<int32_t> waveformHandles, std::vector<int32_t> loopCounts,
                           int32_t& handle) = 0;
    virtual int32_t get_LengthMax(int32_t& value) = 0;
    virtual int32_t get_LengthMin(int32_t& value) = 0;
    virtual int32_t get_LoopCountMax(int32_t& value) = 0;
    virtual int32_t get_NumberSequencesMax(int32_t& value) = 0;

    // Read-only; empty until the implementing constructor binds them.
    PropertyDelegate<LibDsaDacArbitrarySequence, int32_t> LengthMax;
    PropertyDelegate<LibDsaDacArbitrarySequence, int32_t> LengthMin;
    PropertyDelegate<LibDsaDacArbitrarySequence, int32_t> LoopCountMax;
    PropertyDelegate<LibDsaDacArbitrarySequence, int32_t> NumberSequencesMax;
};

class ImpDsaDacArbitrarySequence : public LibDsaDacArbitrarySequence {
public:
    explicit ImpDsaDacArbitrarySequence(ImpHalqInherent* root);

    // The handle to "sequence/clear" of every card, unchecked.
    int32_t Clear(int32_t handle) override;
    // Refuses DDS data sessions, DataReaderEnabled false, arrays of unequal length, lengths
    // outside the modules' limits and loop counts outside 0 to the maximum (the lowest index is
    // named), all before any write. Then allocates, reads the agreed handle and writes the record
    // {"id", "count"}; `handle` is written only after that.
    int32_t Create(std::vector<int32_t> waveformHandles, std::vector<int32_t> loopCounts, int32_t& handle) override;
    int32_t get_LengthMax(int32_t& value) override;
    int32_t get_LengthMin(int32_t& value) override;
    int32_t get_LoopCountMax(int32_t& value) override;
    int32_t get_NumberSequencesMax(int32_t& value) override;

    int32_t group = -1;
    ImpHalqInherent* const root;
    // Refreshed by every Create before its checks; nothing else reads them.
    int32_t lengthMax = -1;
    int32_t lengthMin = -1;
    int32_t loopCountMax = -1;

private:
    void RefreshLimits();
};
