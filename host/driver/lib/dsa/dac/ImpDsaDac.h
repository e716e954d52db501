#pragma once

// The instrument model's entry to the waveform outputs: the DAC channel collection and the
// arbitrary-memory object. The model root creates it in its constructor and deletes it in its
// destructor.

#include <cstdint>
#include <memory>

#include "dsa/dac/ImpDsaDacArbitrary.h"
#include "dsa/dac/ImpDsaDacChannels.h"
#include "dsa/session/ImpDsaCapabilityStubs.h"

class LibDsaDac {
public:
    LibDsaDac() = default;
    virtual ~LibDsaDac() = default;
    LibDsaDac(const LibDsaDac&) = delete;
    LibDsaDac& operator=(const LibDsaDac&) = delete;

    // Owned by the implementing object.
    LibDsaDacChannels* Channels = nullptr;
    ImpDsaDacArbitrary* Arbitrary = nullptr;
};

// `group` is the "dac/" group of the multi-function cards, set by the root's path-prefix
// registration; nothing here reads it.
class ImpDsaDac : public LibDsaDac, public ImpDsaCapability {
public:
    // Makes the channel collection, then the arbitrary-memory object, both on `session`.
    explicit ImpDsaDac(ImpHalqInherent* session);
    // Deletes the channel collection, then the arbitrary-memory object.
    ~ImpDsaDac() override;

    std::unique_ptr<ImpDsaDacChannels> channels;
    std::unique_ptr<ImpDsaDacArbitrary> arbitrary;
};
