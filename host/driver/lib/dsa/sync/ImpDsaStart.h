#pragma once

// The start capability: the source the modules begin an acquisition on ("source" under every
// card's "start/"), the sources every card offers, and the software start.

#include <cstdint>
#include <string>

#include "dsa/session/PropertyDelegate.h"
#include "transport/ClientManager.h"

class ImpHalqInherent;

// The start capability in the generic digitizer layer. Its delegates stay empty: callers use
// those of LibDsaStart.
class LibDigitizerStart {
public:
    LibDigitizerStart() = default;
    virtual ~LibDigitizerStart() = default;
    LibDigitizerStart(const LibDigitizerStart&) = delete;
    LibDigitizerStart& operator=(const LibDigitizerStart&) = delete;

    virtual int32_t SendSoftwareStart() = 0;
    virtual int32_t get_Source(std::string& value) = 0;
    virtual int32_t put_Source(std::string value) = 0;
    virtual int32_t get_ListOfSources(std::string& value) = 0;

    PropertyDelegate<LibDigitizerStart, std::string> Source;
    PropertyDelegate<LibDigitizerStart, std::string> ListOfSources;
};

// The start capability as the COM bodies reach it: SendSoftwareStart as a virtual call, Source
// and ListOfSources through the delegates.
class LibDsaStart {
public:
    LibDsaStart() = default;
    virtual ~LibDsaStart() = default;
    LibDsaStart(const LibDsaStart&) = delete;
    LibDsaStart& operator=(const LibDsaStart&) = delete;

    virtual int32_t SendSoftwareStart() = 0;
    virtual int32_t get_Source(std::string& value) = 0;
    virtual int32_t put_Source(std::string value) = 0;
    virtual int32_t get_ListOfSources(std::string& value) = 0;

    PropertyDelegate<LibDsaStart, std::string> Source;
    PropertyDelegate<LibDsaStart, std::string> ListOfSources;
};

// The property operations on the start group. Exists only as a part of ImpDsaStart, which alone
// sends the software start.
class ImpDigitizerStart : public LibDigitizerStart {
public:
    // The cards' common "source".
    int32_t get_Source(std::string& value) override;
    // The text to every card, unchecked.
    int32_t put_Source(std::string value) override;
    // The sources every card lists, sorted byte-wise and joined with ","; a name a card lists
    // twice stays as often as the card that lists it fewest times has it.
    int32_t get_ListOfSources(std::string& value) override;

    ImpHalqInherent* const root;
    // Every card with "start/"; set when the root registers its groups.
    int32_t group = -1;

protected:
    explicit ImpDigitizerStart(ImpHalqInherent* session) : root(session) {}
};

// The session's start object, made and deleted by the root; it owns nothing.
class ImpDsaStart : public LibDsaStart, public ImpDigitizerStart {
public:
    explicit ImpDsaStart(ImpHalqInherent* root);

    // The command to every active card: the sync object's master cards in a second write, after
    // every other card has answered. Without an active master card the second write has no
    // address and fails as not supported.
    int32_t SendSoftwareStart() override;
    // Each forwards to the ImpDigitizerStart operation and answers for both interfaces.
    int32_t get_Source(std::string& value) override;
    int32_t put_Source(std::string value) override;
    int32_t get_ListOfSources(std::string& value) override;
};
