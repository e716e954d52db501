#include "dsa/trigger/ImpDsaTriggerSource.h"

#include <utility>

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/trigger/ImpDsaTrigger.h"

namespace {

using Digitizer = ImpDigitizerTriggerSource;

// The not-supported reports name the key.
constexpr GroupProperty<int32_t> detection{"ImpDigitizerTriggerSource::get_Detection",
                                           "ImpDigitizerTriggerSource::put_Detection", "detection", "detection"};
constexpr GroupProperty<std::string> filter{"ImpDigitizerTriggerSource::get_Filter",
                                            "ImpDigitizerTriggerSource::put_Filter", "filter", "filter"};
constexpr GroupProperty<std::string> eventId{"ImpDigitizerTriggerSource::get_EventId",
                                             "ImpDigitizerTriggerSource::put_EventId", "event_id", "event_id"};
constexpr GroupProperty<double> hysteresis{"ImpDigitizerTriggerSource::get_Hysteresis",
                                           "ImpDigitizerTriggerSource::put_Hysteresis", "hysteresis", "hysteresis"};
constexpr GroupProperty<double> level{"ImpDigitizerTriggerSource::get_Level", "ImpDigitizerTriggerSource::put_Level",
                                      "level", "level"};

zure::Object DetectionRecord(int32_t detectionValue)
{
    zure::Object record;
    record["detection"] = zure::Object(static_cast<int64_t>(detectionValue));
    return record;
}

} // namespace

Digitizer::ImpDigitizerTriggerSource(std::string listed, ImpHalqInherent* session, int32_t number,
                                     int32_t collectionGroup, bool cardSource)
    : ImpDsaSourceBase(std::move(listed), session, number, collectionGroup, cardSource, "trigger/sources/")
{
}

int32_t Digitizer::Configure(bool enabled, int32_t detectionValue)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerTriggerSource::Configure", "Configure",
                             {{"enabled", enabled}, {"detection", detectionValue}},
                             [&] { ConfigureRoute("configure", DetectionRecord(detectionValue), enabled); });
}

int32_t Digitizer::ConfigureAnalog(bool enabled, int32_t detectionValue, double levelValue, double hysteresisValue)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerTriggerSource::ConfigureAnalog", "ConfigureAnalog",
                             {{"enabled", enabled},
                              {"detection", detectionValue},
                              {"level", levelValue},
                              {"hysteresis", hysteresisValue}},
                             [&] {
                                 zure::Object record = DetectionRecord(detectionValue);
                                 record["level"] = zure::Object(levelValue);
                                 record["hysteresis"] = zure::Object(hysteresisValue);
                                 ConfigureRoute("configure_analog", std::move(record), enabled);
                             });
}

int32_t Digitizer::get_Enabled(bool& value)
{
    return ReadEnabled("ImpDigitizerTriggerSource::get_Enabled", "enabled", value);
}

int32_t Digitizer::put_Enabled(bool value)
{
    return WriteEnabled("ImpDigitizerTriggerSource::put_Enabled", "enabled", value);
}

int32_t Digitizer::get_Detection(int32_t& value) { return ReadGroupProperty(*root, addressGroup, detection, value); }
int32_t Digitizer::put_Detection(int32_t value) { return WriteGroupProperty(*root, addressGroup, detection, value); }
int32_t Digitizer::get_Filter(std::string& value) { return ReadGroupProperty(*root, addressGroup, filter, value); }
int32_t Digitizer::put_Filter(std::string value) { return WriteGroupProperty(*root, addressGroup, filter, value); }
int32_t Digitizer::get_EventId(std::string& value) { return ReadGroupProperty(*root, addressGroup, eventId, value); }
int32_t Digitizer::put_EventId(std::string value) { return WriteGroupProperty(*root, addressGroup, eventId, value); }
int32_t Digitizer::get_Hysteresis(double& value) { return ReadGroupProperty(*root, addressGroup, hysteresis, value); }
int32_t Digitizer::put_Hysteresis(double value) { return WriteGroupProperty(*root, addressGroup, hysteresis, value); }
int32_t Digitizer::get_Level(double& value) { return ReadGroupProperty(*root, addressGroup, level, value); }
int32_t Digitizer::put_Level(double value) { return WriteGroupProperty(*root, addressGroup, level, value); }

bool Digitizer::IsAnalogSource() const { return name.find("!CH") != std::string::npos; }

void Digitizer::WriteEnableAnalog()
{
    root->clientManager->putGroup(GetTriggerGroup(), "enable_analog", zure::Object(IsAnalogSource()));
}

ImpDsaTriggerSource::ImpDsaTriggerSource(std::string listed, ImpHalqInherent* session, int32_t number,
                                         int32_t collectionGroup, bool cardSource)
    : ImpDigitizerTriggerSource(std::move(listed), session, number, collectionGroup, cardSource)
{
    using Lib = LibDsaTriggerSource;
    Lib::Enabled = {this, &Lib::get_Enabled, &Lib::put_Enabled};
    Lib::Detection = {this, &Lib::get_Detection, &Lib::put_Detection};
    Lib::Filter = {this, &Lib::get_Filter, &Lib::put_Filter};
    Lib::EventId = {this, &Lib::get_EventId, &Lib::put_EventId};
    Lib::Hysteresis = {this, &Lib::get_Hysteresis, &Lib::put_Hysteresis};
    Lib::Level = {this, &Lib::get_Level, &Lib::put_Level};
}

int32_t ImpDsaTriggerSource::Configure(bool enabled, HalqDsaTriggerSourceDetectionEnum detectionValue)
{
    return Digitizer::Configure(enabled, static_cast<int32_t>(detectionValue));
}

int32_t ImpDsaTriggerSource::ConfigureAnalog(bool enabled, HalqDsaTriggerSourceDetectionEnum detectionValue,
                                             double levelValue, double hysteresisValue)
{
    return Digitizer::ConfigureAnalog(enabled, static_cast<int32_t>(detectionValue), levelValue, hysteresisValue);
}

int32_t ImpDsaTriggerSource::get_Enabled(bool& value) { return Digitizer::get_Enabled(value); }
int32_t ImpDsaTriggerSource::put_Enabled(bool value) { return Digitizer::put_Enabled(value); }

int32_t ImpDsaTriggerSource::get_Detection(HalqDsaTriggerSourceDetectionEnum& value)
{
    return ReadConverted<int32_t>(value, [this](auto& number) { return Digitizer::get_Detection(number); });
}

int32_t ImpDsaTriggerSource::put_Detection(HalqDsaTriggerSourceDetectionEnum value)
{
    return Digitizer::put_Detection(static_cast<int32_t>(value));
}

int32_t ImpDsaTriggerSource::get_Filter(std::string& value) { return Digitizer::get_Filter(value); }
int32_t ImpDsaTriggerSource::put_Filter(std::string value) { return Digitizer::put_Filter(std::move(value)); }
int32_t ImpDsaTriggerSource::get_EventId(std::string& value) { return Digitizer::get_EventId(value); }
int32_t ImpDsaTriggerSource::put_EventId(std::string value) { return Digitizer::put_EventId(std::move(value)); }
int32_t ImpDsaTriggerSource::get_Hysteresis(double& value) { return Digitizer::get_Hysteresis(value); }
int32_t ImpDsaTriggerSource::put_Hysteresis(double value) { return Digitizer::put_Hysteresis(value); }
int32_t ImpDsaTriggerSource::get_Level(double& value) { return Digitizer::get_Level(value); }
int32_t ImpDsaTriggerSource::put_Level(double value) { return Digitizer::put_Level(value); }

std::string ImpDsaTriggerSource::GetSoftwareCommandCard() { return MasterCardOf(root); }

bool ImpDsaTriggerSource::IsLanCoordination() { return DsaRootOf(root).sync->UsesLanCoordination(); }

int32_t ImpDsaTriggerSource::GetTriggerGroup() { return DsaRootOf(root).trigger->group; }
