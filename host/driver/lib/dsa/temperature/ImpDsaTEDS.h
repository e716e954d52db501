#pragma once

#include <cstdint>
#include <vector>

#include "dsa/session/PropertyDelegate.h"

class ImpHalqInherent;

// TEDS access of an analog channel in the generic digitizer layer. The URN and the data are opaque
// lists of 16-bit words; the module does the one-wire work. Its delegate stays empty: callers use
// that of LibDsaTEDS.
class LibDigitizerTEDS {
public:
    LibDigitizerTEDS() = default;
    virtual ~LibDigitizerTEDS() = default;
    LibDigitizerTEDS(const LibDigitizerTEDS&) = delete;
    LibDigitizerTEDS& operator=(const LibDigitizerTEDS&) = delete;

    virtual int32_t ReadURN(std::vector<int16_t>& urn) = 0;
    virtual int32_t ReadTEDS(std::vector<int16_t>& teds) = 0;
    virtual int32_t WriteTEDS(std::vector<int16_t> teds) = 0;
    virtual int32_t get_Enabled(bool& value) = 0;
    virtual int32_t put_Enabled(bool value) = 0;

    PropertyDelegate<LibDigitizerTEDS, bool> Enabled;
};

// TEDS access as the COM channel object reaches it: the three methods as virtual calls, Enabled
// through its delegate.
class LibDsaTEDS {
public:
    LibDsaTEDS() = default;
    virtual ~LibDsaTEDS() = default;
    LibDsaTEDS(const LibDsaTEDS&) = delete;
    LibDsaTEDS& operator=(const LibDsaTEDS&) = delete;

    virtual int32_t ReadURN(std::vector<int16_t>& urn) = 0;
    virtual int32_t ReadTEDS(std::vector<int16_t>& teds) = 0;
    virtual int32_t WriteTEDS(std::vector<int16_t> teds) = 0;
    virtual int32_t get_Enabled(bool& value) = 0;
    virtual int32_t put_Enabled(bool value) = 0;

    PropertyDelegate<LibDsaTEDS, bool> Enabled;
};

// The operations, each one request under "teds/" of the channel's address group; the data are not
// logged and the switch is not consulted before a read or write. Exists only as a part of
// ImpDsaTEDS.
class ImpDigitizerTEDS : public LibDigitizerTEDS {
public:
    // The lists change only when the whole reply, an array of integers, was taken; each element
    // keeps its low 16 bits.
    int32_t ReadURN(std::vector<int16_t>& urn) override;
    int32_t ReadTEDS(std::vector<int16_t>& teds) override;
    // Sign-extended integers; an empty list is written as the undefined value.
    int32_t WriteTEDS(std::vector<int16_t> teds) override;
    int32_t get_Enabled(bool& value) override;
    int32_t put_Enabled(bool value) override;

    const int32_t group;
    ImpHalqInherent* const root;

protected:
    ImpDigitizerTEDS(int32_t groupIndex, ImpHalqInherent* session) : group(groupIndex), root(session) {}
};

// The channel's TEDS object, made by the channel after its strain object. It owns nothing; every
// operation forwards and answers for both interfaces.
class ImpDsaTEDS : public LibDsaTEDS, public ImpDigitizerTEDS {
public:
    ImpDsaTEDS(int32_t group, ImpHalqInherent* root);

    int32_t ReadURN(std::vector<int16_t>& urn) override;
    int32_t ReadTEDS(std::vector<int16_t>& teds) override;
    int32_t WriteTEDS(std::vector<int16_t> teds) override;
    int32_t get_Enabled(bool& value) override;
    int32_t put_Enabled(bool value) override;
};
