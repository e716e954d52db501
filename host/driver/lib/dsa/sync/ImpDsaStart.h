#pragma once

// The start capability: the source the modules begin an acquisition on ("source" under every
// card's "start/"), the sources every card offers, and the software start.

#include <cstdint>
#include <string>

#include "dsa/session/ModelTables.h"
#include "transport/ClientManager.h"

class ImpHalqInherent;

// The start capability's members in slot order, in two tables: SendSoftwareStart exists only in
// ImpDsaStart, the properties are ImpDigitizerStart's.
//   Source: the cards' common "source"; a put writes the text to every card, unchecked. The
//     not-supported report names the property, not the key.
//   ListOfSources: the sources every card lists, sorted byte-wise and joined with ","; a name a
//     card lists twice stays as often as the card that lists it fewest times has it.
#define HALQ_START_METHOD_MEMBERS(METHOD, PROPERTY, C) METHOD(C, SendSoftwareStart, , OWN, ())
#define HALQ_START_PROPERTY_MEMBERS(METHOD, PROPERTY, C)                                                           \
    PROPERTY(C, Source, std::string, std::string, RW, GROUP, ("source", model::Member))                            \
    PROPERTY(C, ListOfSources, std::string, std::string, RO, BODY, ())

// The start capability in the generic digitizer layer. Its delegates stay empty: callers use
// those of LibDsaStart.
class LibDigitizerStart {
public:
    LibDigitizerStart() = default;
    virtual ~LibDigitizerStart() = default;
    LibDigitizerStart(const LibDigitizerStart&) = delete;
    LibDigitizerStart& operator=(const LibDigitizerStart&) = delete;

    HALQ_MODEL_PURE(HALQ_START_METHOD_MEMBERS, DIGITIZER)
    HALQ_MODEL_PURE(HALQ_START_PROPERTY_MEMBERS, DIGITIZER)

    HALQ_MODEL_DELEGATES(HALQ_START_PROPERTY_MEMBERS, DIGITIZER, LibDigitizerStart)
};

// The start capability as the COM bodies reach it: SendSoftwareStart as a virtual call, Source
// and ListOfSources through the delegates.
class LibDsaStart {
public:
    LibDsaStart() = default;
    virtual ~LibDsaStart() = default;
    LibDsaStart(const LibDsaStart&) = delete;
    LibDsaStart& operator=(const LibDsaStart&) = delete;

    HALQ_MODEL_PURE(HALQ_START_METHOD_MEMBERS, DSA)
    HALQ_MODEL_PURE(HALQ_START_PROPERTY_MEMBERS, DSA)

    HALQ_MODEL_DELEGATES(HALQ_START_PROPERTY_MEMBERS, DSA, LibDsaStart)
};

// The property operations on the start group. Exists only as a part of ImpDsaStart, which alone
// sends the software start.
class ImpDigitizerStart : public LibDigitizerStart {
public:
    HALQ_MODEL_OVERRIDES(HALQ_START_PROPERTY_MEMBERS, DIGITIZER)

    ImpHalqInherent* const root;
    // Every card with "start/"; set when the root registers its groups.
    int32_t group = -1;

protected:
    explicit ImpDigitizerStart(ImpHalqInherent* session) : root(session) {}
};

// The session's start object, made and deleted by the root; it owns nothing.
//
// SendSoftwareStart sends the command to every active card: the sync object's master cards in a
// second write, after every other card has answered. Without an active master card the second
// write has no address and fails as not supported. The property operations forward to the
// ImpDigitizerStart ones and answer for both interfaces.
class ImpDsaStart : public LibDsaStart, public ImpDigitizerStart {
public:
    explicit ImpDsaStart(ImpHalqInherent* root);

    HALQ_MODEL_OVERRIDES(HALQ_START_METHOD_MEMBERS, DSA)
    HALQ_MODEL_FACADE(HALQ_START_PROPERTY_MEMBERS, ImpDigitizerStart)
};
