/*
 * Builds an arm source and routes its properties to the modules. ImpDsaSourceBase derives the
 * address group, the digitizer part works on that group, and the DSA face forwards to the
 * digitizer part and adds Pattern. The RPM object uses the same group. Enabled and Configure
 * follow the master card that GetSoftwareCommandCard names.
 */
#include "dsa/trigger/ImpDsaArmSource.h"

#include <utility>

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ModelOperation.h"

ImpDsaArmSourceRpm::ImpDsaArmSourceRpm(ImpHalqInherent* session, int32_t groupIndex) : group(groupIndex), root(session)
{
    HALQ_MODEL_BIND(HALQ_ARM_SOURCE_RPM_MEMBERS, LibDsaArmSourceRpm)
}

HALQ_MODEL_ACCESSORS(HALQ_ARM_SOURCE_RPM_MEMBERS, DSA, ImpDsaArmSourceRpm)

ImpDigitizerArmSource::ImpDigitizerArmSource(std::string listed, ImpHalqInherent* session, int32_t number,
                                             int32_t collectionGroup, bool cardSource)
    : ImpDsaSourceBase(std::move(listed), session, number, collectionGroup, cardSource, "arm/sources/")
{
}

// The record starts with the detection alone and ConfigureRoute adds "enabled". With a master card
// chosen, Configure(true, 1000) on a shared source sends detection 1000 and enabled false to every
// card, then true to the chosen one.
int32_t ImpDigitizerArmSource::Configure(bool enabled, int32_t detectionValue)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerArmSource::Configure", "Configure",
                             {{"enabled", enabled}, {"detection", detectionValue}}, [&] {
                                 zure::Object record;
                                 record["detection"] = zure::Object(static_cast<int64_t>(detectionValue));
                                 ConfigureRoute("configure", std::move(record), enabled);
                             });
}

// Unlike the trigger source, the Enabled reports name the property.
int32_t ImpDigitizerArmSource::get_Enabled(bool& value)
{
    return ReadEnabled("ImpDigitizerArmSource::get_Enabled", "Enabled", value);
}

int32_t ImpDigitizerArmSource::put_Enabled(bool value)
{
    return WriteEnabled("ImpDigitizerArmSource::put_Enabled", "Enabled", value);
}

HALQ_MODEL_ACCESSORS_AT(HALQ_ARM_SOURCE_MEMBERS, DIGITIZER, ImpDigitizerArmSource, addressGroup)

ImpDsaArmSource::ImpDsaArmSource(std::string listed, ImpHalqInherent* session, int32_t number,
                                 int32_t collectionGroup, bool cardSource)
    : ImpDigitizerArmSource(std::move(listed), session, number, collectionGroup, cardSource),
      rpm(std::make_unique<ImpDsaArmSourceRpm>(session, addressGroup))
{
    // The face gets a plain pointer while `rpm` keeps the ownership. `rpm` could already take
    // addressGroup because base classes are constructed before members.
    Rpm = rpm.get();
    HALQ_MODEL_BIND(HALQ_ARM_SOURCE_MEMBERS, LibDsaArmSource)
    HALQ_MODEL_BIND(HALQ_ARM_SOURCE_DSA_MEMBERS, LibDsaArmSource)
}

// `rpm` is destroyed after this body but before the LibDsaArmSource base, which would otherwise be
// left holding a dangling pointer.
ImpDsaArmSource::~ImpDsaArmSource() { Rpm = nullptr; }

HALQ_MODEL_FORWARDERS(HALQ_ARM_SOURCE_MEMBERS, ImpDsaArmSource, ImpDigitizerArmSource)
HALQ_MODEL_ACCESSORS_AT(HALQ_ARM_SOURCE_DSA_MEMBERS, DSA, ImpDsaArmSource, addressGroup)

std::string ImpDsaArmSource::GetSoftwareCommandCard() { return MasterCardOf(root); }
