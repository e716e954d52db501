#pragma once

// The frame the trigger and the arm share: a group of settings every module of the session carries
// ("trigger/", "arm/" on every card), a software command and a source collection. Each keeps its
// own member tables, COMMANDS (the software command) and MEMBERS (the properties in slot order);
// HALQ_TRIGGER_ARM_CLASSES(Name, COMMANDS, MEMBERS) declares its four classes over them:
//   LibDigitizer<Name>   the generic digitizer layer's face; its sources pointer and delegates stay
//                        empty
//   LibDsa<Name>         the face the COM bodies reach: the command as a virtual call, the
//                        properties through the delegates, the sources through `Sources`, which
//                        the ImpDsa<Name> owns
//   ImpDigitizer<Name>   every operation one read or write of its key on `group` (set by the root
//                        at initialization); exists only as a part of ImpDsa<Name>, whose command
//                        serves both faces
//   ImpDsa<Name>         each property forwards to the ImpDigitizer<Name> one; the collection
//                        starts empty
// and HALQ_TRIGGER_ARM_DEFINITIONS(Name, MEMBERS), in the class's own file, the accessors of the
// table rows, the facade's constructor (`session` is the ImpDsa root), destructor and forwarders.
// The command's body and the BODY rows' bodies are each class's own.

#include <memory>

#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/session/ModelTables.h"
#include "dsa/trigger/ImpDsaSourceCollection.h"

#define HALQ_TRIGGER_ARM_FACE(Face, FACE, Name, COMMANDS, MEMBERS)                                                 \
    class Face {                                                                                                   \
    public:                                                                                                        \
        Face() = default;                                                                                          \
        virtual ~Face() = default;                                                                                 \
        Face(const Face&) = delete;                                                                                \
        Face& operator=(const Face&) = delete;                                                                     \
                                                                                                                   \
        HALQ_MODEL_PURE(COMMANDS, FACE)                                                                            \
        HALQ_MODEL_PURE(MEMBERS, FACE)                                                                             \
                                                                                                                   \
        LibDsa##Name##Sources* Sources = nullptr;                                                                  \
        HALQ_MODEL_DELEGATES(MEMBERS, FACE, Face)                                                                  \
    };

#define HALQ_TRIGGER_ARM_CLASSES(Name, COMMANDS, MEMBERS)                                                          \
    HALQ_TRIGGER_ARM_FACE(LibDigitizer##Name, DIGITIZER, Name, COMMANDS, MEMBERS)                                  \
    HALQ_TRIGGER_ARM_FACE(LibDsa##Name, DSA, Name, COMMANDS, MEMBERS)                                              \
                                                                                                                   \
    class ImpDigitizer##Name : public LibDigitizer##Name, public ImpDsaCapability {                                \
    public:                                                                                                        \
        HALQ_MODEL_OVERRIDES(MEMBERS, DIGITIZER)                                                                   \
                                                                                                                   \
    protected:                                                                                                     \
        explicit ImpDigitizer##Name(ImpHalqInherent* session) : ImpDsaCapability(session) {}                       \
    };                                                                                                             \
                                                                                                                   \
    class ImpDsa##Name : public LibDsa##Name, public ImpDigitizer##Name {                                          \
    public:                                                                                                        \
        explicit ImpDsa##Name(ImpHalqInherent* session);                                                           \
        ~ImpDsa##Name() override;                                                                                  \
                                                                                                                   \
        HALQ_MODEL_OVERRIDES(COMMANDS, DSA)                                                                        \
        HALQ_MODEL_FACADE(MEMBERS, ImpDigitizer##Name)                                                             \
                                                                                                                   \
        std::unique_ptr<ImpDsa##Name##Sources> sources;                                                            \
    };

#define HALQ_TRIGGER_ARM_DEFINITIONS(Name, MEMBERS)                                                                \
    HALQ_MODEL_ACCESSORS(MEMBERS, DIGITIZER, ImpDigitizer##Name)                                                   \
                                                                                                                   \
    ImpDsa##Name::ImpDsa##Name(ImpHalqInherent* session)                                                           \
        : ImpDigitizer##Name(session), sources(std::make_unique<ImpDsa##Name##Sources>(session))                   \
    {                                                                                                              \
        LibDsa##Name::Sources = sources.get();                                                                     \
        HALQ_MODEL_BIND(MEMBERS, LibDsa##Name)                                                                     \
    }                                                                                                              \
                                                                                                                   \
    ImpDsa##Name::~ImpDsa##Name() { LibDsa##Name::Sources = nullptr; }                                             \
                                                                                                                   \
    HALQ_MODEL_FORWARDERS(MEMBERS, ImpDsa##Name, ImpDigitizer##Name)
