#pragma once

// What the attribute tests on the simulator share: the modules of one host with its chassis
// controller (by default two digitizers and two multifunction cards: analog, tach, DIO and DAC
// channels, storage devices, alarms, internal references, the platform's time), one session on
// them that reads every value from the modules (Cache=false, so a read after a write asks the
// module and not the driver's copy), the first names of every collection, and typed reads and
// writes by id that carry any of the five attribute types.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "HalqDsa.h"
#include "LibrarySession.h"
#include "testsupport/SimFixture.h"

namespace halqtest {

enum class AttrType { ViInt32, ViInt64, ViReal64, ViBoolean, ViString };

// One attribute value of any type; only the member of the row's type counts.
struct AttrValue {
    ViInt32 i32 = 0;
    ViInt64 i64 = 0;
    ViReal64 r64 = 0;
    ViBoolean b = VI_FALSE;
    std::string s;
};

inline bool SameValue(AttrType type, const AttrValue& a, const AttrValue& b)
{
    switch (type) {
    case AttrType::ViInt32: return a.i32 == b.i32;
    case AttrType::ViInt64: return a.i64 == b.i64;
    case AttrType::ViReal64: return a.r64 == b.r64;
    case AttrType::ViBoolean: return a.b == b.b;
    case AttrType::ViString: return a.s == b.s;
    }
    return false;
}

inline std::string Show(AttrType type, const AttrValue& v)
{
    switch (type) {
    case AttrType::ViInt32: return std::to_string(v.i32);
    case AttrType::ViInt64: return std::to_string(v.i64);
    case AttrType::ViReal64: return std::to_string(v.r64);
    case AttrType::ViBoolean: return std::to_string(v.b);
    case AttrType::ViString: return "\"" + v.s + "\"";
    }
    return "?";
}

// A typed read or write by id on a session, of any of the five types.
inline ViStatus GetAttribute(ViSession vi, AttrType type, ViConstString selector, ViAttr id, AttrValue& v)
{
    switch (type) {
    case AttrType::ViInt32: return HalqDsa_GetAttributeViInt32(vi, selector, id, &v.i32);
    case AttrType::ViInt64: return HalqDsa_GetAttributeViInt64(vi, selector, id, &v.i64);
    case AttrType::ViReal64: return HalqDsa_GetAttributeViReal64(vi, selector, id, &v.r64);
    case AttrType::ViBoolean: return HalqDsa_GetAttributeViBoolean(vi, selector, id, &v.b);
    case AttrType::ViString: {
        ViChar text[4096];
        std::memset(text, 'x', sizeof text);
        const ViStatus status = HalqDsa_GetAttributeViString(vi, selector, id, sizeof text, text);
        if (status >= 0)
            v.s.assign(text, strnlen(text, sizeof text));
        return status;
    }
    }
    return static_cast<ViStatus>(0xBFFA0000U);
}
inline ViStatus SetAttribute(ViSession vi, AttrType type, ViConstString selector, ViAttr id, const AttrValue& v)
{
    switch (type) {
    case AttrType::ViInt32: return HalqDsa_SetAttributeViInt32(vi, selector, id, v.i32);
    case AttrType::ViInt64: return HalqDsa_SetAttributeViInt64(vi, selector, id, v.i64);
    case AttrType::ViReal64: return HalqDsa_SetAttributeViReal64(vi, selector, id, v.r64);
    case AttrType::ViBoolean: return HalqDsa_SetAttributeViBoolean(vi, selector, id, v.b);
    case AttrType::ViString: return HalqDsa_SetAttributeViString(vi, selector, id, v.s.c_str());
    }
    return static_cast<ViStatus>(0xBFFA0000U);
}

// The name function of each collection, by the leading part of the resolver names that reach it.
// First match wins, so no entry may be a leading part of an earlier one's names.
struct CollectionNames {
    const char* resolverPrefix;
    ViStatus (*name)(ViSession, ViInt32, ViInt32, ViChar[]);
};
inline constexpr CollectionNames kCollections[] = {
    {"ResolveIviLxiSyncArmAlarm", HalqDsa_IviLxiSync_GetArmAlarmName},
    {"ResolveIviLxiSyncArmSource", HalqDsa_IviLxiSync_GetArmSourceName},
    {"ResolveHalqDsaArmSource", HalqDsa_IviLxiSync_GetArmSourceName},
    {"ResolveIviLxiSyncTriggerAlarm", HalqDsa_IviLxiSync_GetTriggerAlarmName},
    {"ResolveIviLxiSyncTriggerSource", HalqDsa_IviLxiSync_GetTriggerSourceName},
    {"ResolveHalqDsaTriggerSource", HalqDsa_IviLxiSync_GetTriggerSourceName},
    {"ResolveIviLxiSyncEvent", HalqDsa_IviLxiSync_GetEventName},
    {"ResolveHalqDsaEvent", HalqDsa_IviLxiSync_GetEventName},
    {"ResolveHalqDsaAlarm", HalqDsa_GetAlarmName},
    {"ResolveHalqDsaInternalReference", HalqDsa_GetInternalReferenceName},
    {"ResolveHalqDsaDevice", HalqDsa_GetStorageDeviceName},
    {"ResolveHalqDsaTachChannel", HalqDsa_GetTachChannelName},
    {"ResolveHalqDsaDioChannel", HalqDsa_GetDioChannelName},
    {"ResolveHalqDsaDacChannel", HalqDsa_GetDacChannelName},
    {"ResolveHalqDsaChannel", HalqDsa_GetChannelName},
    {"ResolveIviDigitizerChannel", HalqDsa_GetChannelName},
    {"ResolveIviDigitizerArm", HalqDsa_GetArmSourceName},
    {"ResolveIviDigitizerTrigger", HalqDsa_GetTriggerSourceName},
};

class AttributeSession {
public:
    explicit AttributeSession(const std::vector<std::string>& models = {"digitizer", "digitizer", "mfunc", "mfunc"})
        : sim_(Layout(models))
    {
        const std::string resource = "TCPIP::" + sim_.host() + "::INSTR";
        status_ = HalqDsa_InitWithOptions(const_cast<ViChar*>(resource.c_str()), VI_FALSE, VI_FALSE, "Cache=false",
                                          &vi_);
    }
    ~AttributeSession()
    {
        if (vi_ != VI_NULL)
            HalqDsa_close(vi_);
    }
    AttributeSession(const AttributeSession&) = delete;
    AttributeSession& operator=(const AttributeSession&) = delete;

    ViStatus initStatus() const { return status_; }
    ViSession vi() const { return vi_; }
    SimFixture& sim() { return sim_; }

    std::string Error() const { return LastError(vi_).text; }

    // Item index (from 1) of a collection, or "" when the name function refuses it.
    std::string Name(ViStatus (*name)(ViSession, ViInt32, ViInt32, ViChar[]), ViInt32 index) const
    {
        ViChar text[256] = {};
        return name(vi_, index, sizeof text, text) == VI_SUCCESS ? std::string(text) : std::string();
    }
    // The first item's name of the collection a resolver reaches; nullptr for an unknown resolver.
    const std::string* FirstName(const char* resolver)
    {
        for (size_t i = 0; i < std::size(kCollections); ++i)
            if (std::strncmp(resolver, kCollections[i].resolverPrefix, std::strlen(kCollections[i].resolverPrefix)) ==
                0) {
                if (!firstNames_[i])
                    firstNames_[i] = std::make_unique<std::string>(Name(kCollections[i].name, 1));
                return firstNames_[i].get();
            }
        return nullptr;
    }

    ViStatus Get(AttrType type, ViConstString selector, ViAttr id, AttrValue& v) const
    {
        return GetAttribute(vi_, type, selector, id, v);
    }
    ViStatus Set(AttrType type, ViConstString selector, ViAttr id, const AttrValue& v) const
    {
        return SetAttribute(vi_, type, selector, id, v);
    }

private:
    static halqsim::SimulatorConfig Layout(const std::vector<std::string>& models)
    {
        halqsim::SimulatorConfig config = halqsim::SimulatorConfig::make(1, models);
        config.hosts[0].controller = true; // the platform, time and sync reads need the chassis's own node
        return config;
    }

    SimFixture sim_;
    ViSession vi_ = VI_NULL;
    ViStatus status_ = static_cast<ViStatus>(0xBFFA0000U);
    std::unique_ptr<std::string> firstNames_[std::size(kCollections)];
};

} // namespace halqtest
