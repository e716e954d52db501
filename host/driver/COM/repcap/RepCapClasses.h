#pragma once

// The fifteen repeated-capability classes of the driver, as the driver object's class registry
// creates them: each knows its class name, its repeated-capability name and its class id, and
// answers ISupportErrorInfo. Their own interfaces and bodies are added class by class.

#include <span>
#include <string>

#include "COM/framework/RepCap.h"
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

#define HALQDSA_DECLARE_REPCAP_CLASS(Short)                                                        \
    class HalqDsa##Short : public _RepCap<HalqDsa##Short> {                                         \
    public:                                                                                         \
        static constexpr const CLSID& kClsid = CLSID_HalqDsa##Short;                                \
        static const std::string& ClassName()                                                       \
        {                                                                                           \
            static const std::string name = "HalqDsa" #Short;                                       \
            return name;                                                                            \
        }                                                                                           \
        static const std::string& RepCapName()                                                      \
        {                                                                                           \
            static const std::string name = #Short;                                                 \
            return name;                                                                            \
        }                                                                                           \
        static std::span<const platform::com::ComInterfaceEntry> InterfaceMap()                     \
        {                                                                                           \
            static const platform::com::ComInterfaceEntry map[] = {                                 \
                platform::com::ComEntry<HalqDsa##Short, ISupportErrorInfo>(),                       \
            };                                                                                      \
            return map;                                                                             \
        }                                                                                           \
    };
HALQDSA_REPCAP_CLASSES(HALQDSA_DECLARE_REPCAP_CLASS)
#undef HALQDSA_DECLARE_REPCAP_CLASS
