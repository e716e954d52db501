/*
 * Turns the operations on one trigger source into writes to its address group and tells the cards
 * beforehand whether an analog channel is about to trigger. The two configure calls build a record
 * and leave "enabled" to ConfigureRoute, while the Enabled accessors use the base class's read and
 * write. The digitizer class does the work; the ImpDsa class adds what only the root knows: master
 * card, LAN coordination and trigger group.
 */
#include "dsa/trigger/ImpDsaTriggerSource.h"

#include <utility>

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/trigger/ImpDsaTrigger.h"

namespace {

// Holds what both configure commands share. "enabled" is left out on purpose, because
// ConfigureRoute takes it as a separate argument and it follows the route of the Enabled property.
zure::Object DetectionRecord(int32_t detectionValue)
{
    zure::Object record;
    record["detection"] = zure::Object(static_cast<int64_t>(detectionValue));
    return record;
}

} // namespace

ImpDigitizerTriggerSource::ImpDigitizerTriggerSource(std::string listed, ImpHalqInherent* session, int32_t number,
                                                     int32_t collectionGroup, bool cardSource)
    : ImpDsaSourceBase(std::move(listed), session, number, collectionGroup, cardSource, "trigger/sources/")
{
}

int32_t ImpDigitizerTriggerSource::Configure(bool enabled, int32_t detectionValue)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerTriggerSource::Configure", "Configure",
                             {{"enabled", enabled}, {"detection", detectionValue}},
                             [&] { ConfigureRoute("configure", DetectionRecord(detectionValue), enabled); });
}

int32_t ImpDigitizerTriggerSource::ConfigureAnalog(bool enabled, int32_t detectionValue, double levelValue,
                                                   double hysteresisValue)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerTriggerSource::ConfigureAnalog", "ConfigureAnalog",
                             {{"enabled", enabled},
                              {"detection", detectionValue},
                              {"level", levelValue},
                              {"hysteresis", hysteresisValue}},
                             [&] {
                                 // Starts from the plain record, so "configure_analog" carries
                                 // detection, level and hysteresis; the record is moved because
                                 // nothing reads it after the call.
                                 zure::Object record = DetectionRecord(detectionValue);
                                 record["level"] = zure::Object(levelValue);
                                 record["hysteresis"] = zure::Object(hysteresisValue);
                                 ConfigureRoute("configure_analog", std::move(record), enabled);
                             });
}

int32_t ImpDigitizerTriggerSource::get_Enabled(bool& value)
{
    return ReadEnabled("ImpDigitizerTriggerSource::get_Enabled", "enabled", value);
}

int32_t ImpDigitizerTriggerSource::put_Enabled(bool value)
{
    return WriteEnabled("ImpDigitizerTriggerSource::put_Enabled", "enabled", value);
}

// Generates the accessors of the GROUP rows, such as Level and Filter, on the source's own
// addressGroup. The BODY rows are the functions written out above.
HALQ_MODEL_ACCESSORS_AT(HALQ_TRIGGER_SOURCE_MEMBERS, DIGITIZER, ImpDigitizerTriggerSource, addressGroup)

bool ImpDigitizerTriggerSource::IsAnalogSource() const { return name.find("!CH") != std::string::npos; }

// Runs through BeforeEnabling and writes false as well as true: enabling "PXI0" after "101!CH1"
// must take the flag back to false.
void ImpDigitizerTriggerSource::WriteEnableAnalog()
{
    root->clientManager->putGroup(GetTriggerGroup(), "enable_analog", zure::Object(IsAnalogSource()));
}

ImpDsaTriggerSource::ImpDsaTriggerSource(std::string listed, ImpHalqInherent* session, int32_t number,
                                         int32_t collectionGroup, bool cardSource)
    : ImpDigitizerTriggerSource(std::move(listed), session, number, collectionGroup, cardSource)
{
    HALQ_MODEL_BIND(HALQ_TRIGGER_SOURCE_MEMBERS, LibDsaTriggerSource)
}

HALQ_MODEL_FORWARDERS(HALQ_TRIGGER_SOURCE_MEMBERS, ImpDsaTriggerSource, ImpDigitizerTriggerSource)

std::string ImpDsaTriggerSource::GetSoftwareCommandCard() { return MasterCardOf(root); }

bool ImpDsaTriggerSource::IsLanCoordination() { return DsaRootOf(root).sync->UsesLanCoordination(); }

// Looked up on each call and not copied in the constructor, because the root sets the trigger's
// group at initialization.
int32_t ImpDsaTriggerSource::GetTriggerGroup() { return DsaRootOf(root).trigger->group; }
