#pragma once

// The arbitrary output of one DAC channel: plays a stored waveform or sequence with a gain and an
// offset, reports and clears its status bits, drops its card's streamed data, and streams samples
// into the channel's output FIFO within a time budget and the session's write size. Settings are
// keys under "arbitrary/" of the channel's own path; samples go through the arbitrary memory's
// data path.

#include <cstdint>
#include <vector>

#include "dsa/session/ModelTables.h"

class ImpHalqInherent;
class ImpDsaDacArbitrary;

enum HalqDsaArbStatusEnum : int32_t {
    HalqDsaArbStatusReady = 1,
    HalqDsaArbStatusOverread = 2,
    HalqDsaArbStatusFull = 4,
    HalqDsaArbStatusAll = -1,
};

// The members in slot order.
// - Clear restarts the data connection of the channel's card, then writes the integer 0 to
//   "arbitrary/clear": the streamed data of every DAC channel of the card are dropped.
// - GetStatus writes the mask to "arbitrary/status_mask", then reads "arbitrary/get_status"
//   (which clears the reported bits on the module).
// - Write sends at most the write size of `samples` (0: all) in packets of at most 65531, each
//   waiting at most min(maxTimeMillis, 1000) ms and never beyond what remains of the budget.
//   `actualSamples` counts what went out; a packet of which nothing went out, or a stream id that
//   names another card than the channel's own, fails with 0x80044000 and keeps the count of the
//   earlier packets. While the memory's writes are stopped it sends no further packet (a packet
//   waiting for room gives way to the stop that waits for the items), as when
//   the budget has run out.
// - ConfigureWaveform and ConfigureSequence are one batch: "arbitrary/handle_id",
//   "arbitrary/gain", "arbitrary/offset". The two differ only in their trace and not-supported name.
// - Gain, Offset and AsyncAdvanceSequence are one value under "arbitrary/" whose not-supported
//   report names the key.
// - WriteSize is the session's write size, with no request; its setter refuses a negative value
//   (0x80047010), and 0 removes the limit.
#define HALQ_DAC_CHANNEL_ARBITRARY_MEMBERS(METHOD, PROPERTY, C)                                                    \
    METHOD(C, Clear, , BODY, ())                                                                                   \
    METHOD(C, GetStatus, ((int32_t, mask))((int32_t&, status)), BODY, ())                                          \
    METHOD(C, Write, ((int32_t, maxTimeMillis))((std::vector<double>, samples))((int32_t&, actualSamples)), BODY,  \
           ())                                                                                                     \
    METHOD(C, ConfigureWaveform, ((int32_t, handle))((double, gain))((double, offset)), BODY, ())                  \
    METHOD(C, ConfigureSequence, ((int32_t, handle))((double, gain))((double, offset)), BODY, ())                  \
    PROPERTY(C, Gain, double, double, RW, GROUP, ("arbitrary/gain", model::Key))                                   \
    PROPERTY(C, Offset, double, double, RW, GROUP, ("arbitrary/offset", model::Key))                               \
    PROPERTY(C, AsyncAdvanceSequence, bool, bool, RW, GROUP, ("arbitrary/async_advance_sequence", model::Key))     \
    PROPERTY(C, WriteSize, int32_t, int32_t, RW, BODY, ())

class LibDsaDacChannelArbitrary {
public:
    LibDsaDacChannelArbitrary() = default;
    virtual ~LibDsaDacChannelArbitrary() = default;
    LibDsaDacChannelArbitrary(const LibDsaDacChannelArbitrary&) = delete;
    LibDsaDacChannelArbitrary& operator=(const LibDsaDacChannelArbitrary&) = delete;

    HALQ_MODEL_PURE(HALQ_DAC_CHANNEL_ARBITRARY_MEMBERS, DSA)

    // Empty until the implementing constructor binds them.
    HALQ_MODEL_DELEGATES(HALQ_DAC_CHANNEL_ARBITRARY_MEMBERS, DSA, LibDsaDacChannelArbitrary)
};

// Bound to the DAC channel's address group of one address; owned by the channel.
class ImpDsaDacChannelArbitrary : public LibDsaDacChannelArbitrary {
public:
    // `memory` holds the shared write size and the data path: the DAC root's arbitrary memory.
    ImpDsaDacChannelArbitrary(ImpHalqInherent* session, int32_t groupIndex, ImpDsaDacArbitrary* memory);

    HALQ_MODEL_OVERRIDES(HALQ_DAC_CHANNEL_ARBITRARY_MEMBERS, DSA)

    const int32_t group;
    ImpHalqInherent* const root;
    ImpDsaDacArbitrary* const memory;

private:
    int32_t ReadStreamId();
    int32_t Configure(const char* trace, const char* notSupportedName, int32_t handle, double gain, double offset);
    ImpDsaDacArbitrary& Memory();
};
