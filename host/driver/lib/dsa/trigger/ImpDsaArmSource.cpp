#include "dsa/trigger/ImpDsaArmSource.h"

#include <utility>

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ModelOperation.h"

namespace {

using Digitizer = ImpDigitizerArmSource;

// The RPM reports name the path; the others the key.
constexpr GroupProperty<double> minimum{"ImpDsaArmSourceRpm::get_Minimum", "ImpDsaArmSourceRpm::put_Minimum",
                                        "rpm/minimum", "rpm/minimum"};
constexpr GroupProperty<double> maximum{"ImpDsaArmSourceRpm::get_Maximum", "ImpDsaArmSourceRpm::put_Maximum",
                                        "rpm/maximum", "rpm/maximum"};
constexpr GroupProperty<double> interval{"ImpDsaArmSourceRpm::get_Interval", "ImpDsaArmSourceRpm::put_Interval",
                                         "rpm/interval", "rpm/interval"};
constexpr GroupProperty<int32_t> detection{"ImpDigitizerArmSource::get_Detection",
                                           "ImpDigitizerArmSource::put_Detection", "detection", "detection"};
constexpr GroupProperty<std::string> filter{"ImpDigitizerArmSource::get_Filter", "ImpDigitizerArmSource::put_Filter",
                                            "filter", "filter"};
constexpr GroupProperty<std::string> eventId{"ImpDigitizerArmSource::get_EventId",
                                             "ImpDigitizerArmSource::put_EventId", "event_id", "event_id"};
constexpr GroupProperty<int32_t> pattern{"ImpDsaArmSource::get_Pattern", "ImpDsaArmSource::put_Pattern", "pattern",
                                         "pattern"};

} // namespace

ImpDsaArmSourceRpm::ImpDsaArmSourceRpm(ImpHalqInherent* session, int32_t groupIndex) : group(groupIndex), root(session)
{
    using Lib = LibDsaArmSourceRpm;
    Minimum = {this, &Lib::get_Minimum, &Lib::put_Minimum};
    Maximum = {this, &Lib::get_Maximum, &Lib::put_Maximum};
    Interval = {this, &Lib::get_Interval, &Lib::put_Interval};
}

int32_t ImpDsaArmSourceRpm::get_Minimum(double& value) { return ReadGroupProperty(*root, group, minimum, value); }
int32_t ImpDsaArmSourceRpm::put_Minimum(double value) { return WriteGroupProperty(*root, group, minimum, value); }
int32_t ImpDsaArmSourceRpm::get_Maximum(double& value) { return ReadGroupProperty(*root, group, maximum, value); }
int32_t ImpDsaArmSourceRpm::put_Maximum(double value) { return WriteGroupProperty(*root, group, maximum, value); }
int32_t ImpDsaArmSourceRpm::get_Interval(double& value) { return ReadGroupProperty(*root, group, interval, value); }
int32_t ImpDsaArmSourceRpm::put_Interval(double value) { return WriteGroupProperty(*root, group, interval, value); }

Digitizer::ImpDigitizerArmSource(std::string listed, ImpHalqInherent* session, int32_t number,
                                 int32_t collectionGroup, bool cardSource)
    : ImpDsaSourceBase(std::move(listed), session, number, collectionGroup, cardSource, "arm/sources/")
{
}

int32_t Digitizer::Configure(bool enabled, int32_t detectionValue)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerArmSource::Configure", "Configure",
                             {{"enabled", enabled}, {"detection", detectionValue}}, [&] {
                                 zure::Object record;
                                 record["detection"] = zure::Object(static_cast<int64_t>(detectionValue));
                                 ConfigureRoute("configure", std::move(record), enabled);
                             });
}

// Unlike the trigger source, the Enabled reports name the property.
int32_t Digitizer::get_Enabled(bool& value)
{
    return ReadEnabled("ImpDigitizerArmSource::get_Enabled", "Enabled", value);
}

int32_t Digitizer::put_Enabled(bool value)
{
    return WriteEnabled("ImpDigitizerArmSource::put_Enabled", "Enabled", value);
}

int32_t Digitizer::get_Detection(int32_t& value) { return ReadGroupProperty(*root, addressGroup, detection, value); }
int32_t Digitizer::put_Detection(int32_t value) { return WriteGroupProperty(*root, addressGroup, detection, value); }
int32_t Digitizer::get_Filter(std::string& value) { return ReadGroupProperty(*root, addressGroup, filter, value); }
int32_t Digitizer::put_Filter(std::string value) { return WriteGroupProperty(*root, addressGroup, filter, value); }
int32_t Digitizer::get_EventId(std::string& value) { return ReadGroupProperty(*root, addressGroup, eventId, value); }
int32_t Digitizer::put_EventId(std::string value) { return WriteGroupProperty(*root, addressGroup, eventId, value); }

ImpDsaArmSource::ImpDsaArmSource(std::string listed, ImpHalqInherent* session, int32_t number,
                                 int32_t collectionGroup, bool cardSource)
    : ImpDigitizerArmSource(std::move(listed), session, number, collectionGroup, cardSource),
      rpm(std::make_unique<ImpDsaArmSourceRpm>(session, addressGroup))
{
    Rpm = rpm.get();
    using Lib = LibDsaArmSource;
    Lib::Enabled = {this, &Lib::get_Enabled, &Lib::put_Enabled};
    Lib::Detection = {this, &Lib::get_Detection, &Lib::put_Detection};
    Lib::Filter = {this, &Lib::get_Filter, &Lib::put_Filter};
    Lib::EventId = {this, &Lib::get_EventId, &Lib::put_EventId};
    Lib::Pattern = {this, &Lib::get_Pattern, &Lib::put_Pattern};
}

ImpDsaArmSource::~ImpDsaArmSource() { Rpm = nullptr; }

int32_t ImpDsaArmSource::Configure(bool enabled, HalqDsaArmSourceDetectionEnum detectionValue)
{
    return Digitizer::Configure(enabled, static_cast<int32_t>(detectionValue));
}

int32_t ImpDsaArmSource::get_Enabled(bool& value) { return Digitizer::get_Enabled(value); }
int32_t ImpDsaArmSource::put_Enabled(bool value) { return Digitizer::put_Enabled(value); }

int32_t ImpDsaArmSource::get_Detection(HalqDsaArmSourceDetectionEnum& value)
{
    return ReadConverted<int32_t>(value, [this](auto& number) { return Digitizer::get_Detection(number); });
}

int32_t ImpDsaArmSource::put_Detection(HalqDsaArmSourceDetectionEnum value)
{
    return Digitizer::put_Detection(static_cast<int32_t>(value));
}

int32_t ImpDsaArmSource::get_Filter(std::string& value) { return Digitizer::get_Filter(value); }
int32_t ImpDsaArmSource::put_Filter(std::string value) { return Digitizer::put_Filter(std::move(value)); }
int32_t ImpDsaArmSource::get_EventId(std::string& value) { return Digitizer::get_EventId(value); }
int32_t ImpDsaArmSource::put_EventId(std::string value) { return Digitizer::put_EventId(std::move(value)); }
int32_t ImpDsaArmSource::get_Pattern(int32_t& value) { return ReadGroupProperty(*root, addressGroup, pattern, value); }
int32_t ImpDsaArmSource::put_Pattern(int32_t value) { return WriteGroupProperty(*root, addressGroup, pattern, value); }

std::string ImpDsaArmSource::GetSoftwareCommandCard() { return MasterCardOf(root); }
