#pragma once

// The fifteen repeated-capability classes of the driver, as the driver object's class registry
// creates them: each knows its class name, its repeated-capability name and its class id, and
// answers ISupportErrorInfo. A class with interfaces of its own has its header; the others are
// shells until theirs come.

#include <span>
#include <string>

#include "COM/framework/RepCap.h"
#include "COM/repcap/RepCapTraits.h"
#include "COM/resources/HalqDsaIds.h"

// X(Short name): the class is HalqDsa<Short name>, its class id CLSID_HalqDsa<Short name>. In the
// order of the driver object's registry.
#define HALQDSA_REPCAP_CLASSES(X) \
    X(ArmAlarm)                   \
    X(ArmSource)                  \
    X(TriggerAlarm)               \
    X(TriggerSource)              \
    X(Event)                      \
    X(Channel)                    \
    X(IviDigitizerTriggerSource)  \
    X(IviDigitizerArmSource)      \
    X(IviScopeChannel)            \
    X(DacChannel)                 \
    X(TachChannel)                \
    X(DioChannel)                 \
    X(InternalReference)          \
    X(Alarm)                      \
    X(Device)

// The classes whose interfaces are still to come: the traits block and ISupportErrorInfo alone.
#define HALQDSA_REPCAP_SHELLS(X) \
    X(ArmAlarm)                  \
    X(ArmSource)                 \
    X(TriggerAlarm)              \
    X(TriggerSource)             \
    X(Event)                     \
    X(IviDigitizerTriggerSource) \
    X(IviDigitizerArmSource)     \
    X(InternalReference)         \
    X(Alarm)                     \
    X(Device)

#define HALQDSA_DECLARE_REPCAP_CLASS(Short)                                                        \
    class HalqDsa##Short : public _RepCap<HalqDsa##Short> {                                         \
    public:                                                                                         \
        HALQDSA_REPCAP_TRAITS(Short)                                                                \
        static std::span<const platform::com::ComInterfaceEntry> InterfaceMap()                     \
        {                                                                                           \
            static const platform::com::ComInterfaceEntry map[] = {                                 \
                platform::com::ComEntry<HalqDsa##Short, ISupportErrorInfo>(),                       \
            };                                                                                      \
            return map;                                                                             \
        }                                                                                           \
    };
HALQDSA_REPCAP_SHELLS(HALQDSA_DECLARE_REPCAP_CLASS)
#undef HALQDSA_DECLARE_REPCAP_CLASS

#include "COM/repcap/HalqDsaChannel.h"
#include "COM/repcap/HalqDsaDacChannel.h"
#include "COM/repcap/HalqDsaDioChannel.h"
#include "COM/repcap/HalqDsaIviScopeChannel.h"
#include "COM/repcap/HalqDsaTachChannel.h"
