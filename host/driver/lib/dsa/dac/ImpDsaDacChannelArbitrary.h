#pragma once

// The arbitrary output of one DAC channel: plays a stored waveform or sequence with a gain and an
// offset, reports and clears its status bits, drops its card's streamed data, and streams samples
// into the channel's output FIFO within a time budget and the session's write size. Settings are
// keys under "arbitrary/" of the channel's own path; samples go through the arbitrary memory's
// data path.

#include <cstdint>
#include <vector>

#include "dsa/session/PropertyDelegate.h"

class ImpHalqInherent;
class ImpDsaDacArbitrary;

enum HalqDsaArbStatusEnum : int32_t {
    HalqDsaArbStatusReady = 1,
    HalqDsaArbStatusOverread = 2,
    HalqDsaArbStatusFull = 4,
    HalqDsaArbStatusAll = -1,
};

class LibDsaDacChannelArbitrary {
public:
    LibDsaDacChannelArbitrary() = default;
    virtual ~LibDsaDacChannelArbitrary() = default;
    LibDsaDacChannelArbitrary(const LibDsaDacChannelArbitrary&) = delete;
    LibDsaDacChannelArbitrary& operator=(const LibDsaDacChannelArbitrary&) = delete;

    virtual int32_t Clear() = 0;
    virtual int32_t GetStatus(int32_t mask, int32_t& status) = 0;
    virtual int32_t Write(int32_t maxTimeMillis, std::vector<double> samples, int32_t& actualSamples) = 0;
    virtual int32_t ConfigureWaveform(int32_t handle, double gain, double offset) = 0;
    virtual int32_t ConfigureSequence(int32_t handle, double gain, double offset) = 0;
    virtual int32_t get_Gain(double& value) = 0;
    virtual int32_t put_Gain(double value) = 0;
    virtual int32_t get_Offset(double& value) = 0;
    virtual int32_t put_Offset(double value) = 0;
    virtual int32_t get_AsyncAdvanceSequence(bool& value) = 0;
    virtual int32_t put_AsyncAdvanceSequence(bool value) = 0;
    virtual int32_t get_WriteSize(int32_t& value) = 0;
    virtual int32_t put_WriteSize(int32_t value) = 0;

    // Empty until the implementing constructor binds them.
    PropertyDelegate<LibDsaDacChannelArbitrary, double> Gain;
    PropertyDelegate<LibDsaDacChannelArbitrary, double> Offset;
    PropertyDelegate<LibDsaDacChannelArbitrary, bool> AsyncAdvanceSequence;
    PropertyDelegate<LibDsaDacChannelArbitrary, int32_t> WriteSize;
};

// Bound to the DAC channel's address group of one address; owned by the channel.
class ImpDsaDacChannelArbitrary : public LibDsaDacChannelArbitrary {
public:
    // `memory` holds the shared write size and the data path: the DAC root's arbitrary memory.
    ImpDsaDacChannelArbitrary(ImpHalqInherent* session, int32_t groupIndex, ImpDsaDacArbitrary* memory);

    // Restarts the data connection of the channel's card, then the integer 0 to "arbitrary/clear":
    // the streamed data of every DAC channel of the card are dropped.
    int32_t Clear() override;
    // The mask to "arbitrary/status_mask", then "arbitrary/get_status" read (which clears the
    // reported bits on the module).
    int32_t GetStatus(int32_t mask, int32_t& status) override;
    // Sends at most the write size of `samples` (0: all) in packets of at most 65531, each
    // waiting at most min(maxTimeMillis, 1000) ms and never beyond what remains of the budget.
    // `actualSamples` counts what went out; a packet of which nothing went out, or a stream id
    // that names another card than the channel's own, fails with 0x80044000 and keeps the count
    // of the earlier packets. While the memory's writes are stopped it sends no further packet, as
    // when the budget has run out.
    int32_t Write(int32_t maxTimeMillis, std::vector<double> samples, int32_t& actualSamples) override;
    // One batch: "arbitrary/handle_id", "arbitrary/gain", "arbitrary/offset". The two differ
    // only in their trace and not-supported name.
    int32_t ConfigureWaveform(int32_t handle, double gain, double offset) override;
    int32_t ConfigureSequence(int32_t handle, double gain, double offset) override;
    int32_t get_Gain(double& value) override;
    int32_t put_Gain(double value) override;
    int32_t get_Offset(double& value) override;
    int32_t put_Offset(double value) override;
    int32_t get_AsyncAdvanceSequence(bool& value) override;
    int32_t put_AsyncAdvanceSequence(bool value) override;
    // The session's write size; no request.
    int32_t get_WriteSize(int32_t& value) override;
    // Refuses a negative value (0x80047010); 0 removes the limit. No request.
    int32_t put_WriteSize(int32_t value) override;

    const int32_t group;
    ImpHalqInherent* const root;
    ImpDsaDacArbitrary* const memory;

private:
    int32_t ReadStreamId();
    int32_t Configure(const char* trace, const char* notSupportedName, int32_t handle, double gain, double offset);
    ImpDsaDacArbitrary& Memory();
};
