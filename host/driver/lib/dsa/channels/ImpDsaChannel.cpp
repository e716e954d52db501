#include "dsa/channels/ImpDsaChannel.h"

#include <utility>

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ZureObject.h"

namespace {

using Digitizer = ImpDigitizerChannel;

// The not-supported report names the key, except Coupling, which names the property.
constexpr GroupProperty<int32_t> coupling{"ImpDigitizerChannel::get_Coupling", "ImpDigitizerChannel::put_Coupling",
                                          "Coupling", "coupling"};
constexpr GroupProperty<bool> enabled{"ImpDigitizerChannel::get_Enabled", "ImpDigitizerChannel::put_Enabled",
                                      "enabled", "enabled"};
constexpr GroupProperty<double> impedance{"ImpDigitizerChannel::get_Impedance", "ImpDigitizerChannel::put_Impedance",
                                          "impedance", "impedance"};
constexpr GroupProperty<double> range{"ImpDigitizerChannel::get_Range", "ImpDigitizerChannel::put_Range", "range",
                                      "range"};
constexpr GroupProperty<int32_t> weighting{"ImpDigitizerChannel::get_Weighting", "ImpDigitizerChannel::put_Weighting",
                                           "weighting", "weighting"};
constexpr GroupProperty<int32_t> mode{"ImpDigitizerChannel::get_Mode", "ImpDigitizerChannel::put_Mode", "mode",
                                      "mode"};
constexpr GroupProperty<int32_t> function{"ImpDigitizerChannel::get_Function", "ImpDigitizerChannel::put_Function",
                                          "function", "function"};
constexpr GroupProperty<double> iepeCurrent{"ImpDigitizerChannel::get_IEPECurrent",
                                            "ImpDigitizerChannel::put_IEPECurrent", "iepe_current", "iepe_current"};
constexpr GroupProperty<double> offset{"ImpDigitizerChannel::get_Offset", "ImpDigitizerChannel::put_Offset", "offset",
                                       "offset"};
constexpr GroupProperty<int32_t> autoRangeMode{"ImpDigitizerChannel::get_AutoRangeMode",
                                               "ImpDigitizerChannel::put_AutoRangeMode", "auto_range_mode",
                                               "auto_range_mode"};
constexpr GroupProperty<int32_t> autoRangeDirection{"ImpDigitizerChannel::get_AutoRangeDirection",
                                                    "ImpDigitizerChannel::put_AutoRangeDirection",
                                                    "auto_range_direction", "auto_range_direction"};

// A method that writes an undefined value to one key: the modules take it as the command.
struct CommandRow {
    std::string_view trace;
    std::string_view notSupportedName;
    const char* path;
};

constexpr CommandRow autoRangeOnce{"ImpDigitizerChannel::AutoRangeOnce", "AutoRangeOnce", "auto_range_once"};
constexpr CommandRow autoCal{"ImpDigitizerChannel::AutoCal", "AutoCal", "auto_cal"};
constexpr CommandRow autoZero{"ImpDigitizerChannel::AutoZero", "AutoZero", "auto_zero"};

int32_t RunCommand(ImpHalqInherent& root, int32_t group, const CommandRow& row)
{
    return RunModelOperation(root, Ladder::M, row.trace, row.notSupportedName,
                             [&] { root.clientManager->putGroup(group, row.path, zure::Object()); });
}

std::vector<std::string> SplitMembers(const std::string& text)
{
    std::vector<std::string> names;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type comma = text.find(',', start);
        names.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos)
            return names;
        start = comma + 1;
    }
}

// Deletes each sub-object on its own, so that one failing deletion keeps none of the later ones
// from running, and leaves the pointer empty.
template <class T>
void DeleteQuietly(T*& pointer) noexcept
{
    T* const object = std::exchange(pointer, nullptr);
    try {
        delete object;
    } catch (...) {
    }
}

} // namespace

// ---- ImpDigitizerChannel ----

ImpDigitizerChannel::~ImpDigitizerChannel()
{
    DeleteQuietly(Temperature);
    DeleteQuietly(Overload);
    DeleteQuietly(Measurement);
    DeleteQuietly(Filter);
    DeleteQuietly(Strain);
    DeleteQuietly(TEDS);
    DeleteQuietly(Transducer);
    DeleteQuietly(Sampling);
}

int32_t Digitizer::Configure(bool enabledValue, DigitizerCoupling couplingValue, double rangeValue,
                             DigitizerChannelMode modeValue, DigitizerChannelFunction functionValue)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerChannel::Configure", "Configure",
                             {{"enabled", enabledValue},
                              {"coupling", couplingValue},
                              {"range", rangeValue},
                              {"mode", modeValue},
                              {"function", functionValue}},
                             [&] {
                                 zure::Object record;
                                 record["enabled"] = zure::Object(enabledValue);
                                 record["coupling"] = zure::Object(static_cast<int64_t>(couplingValue));
                                 record["range"] = zure::Object(rangeValue);
                                 record["mode"] = zure::Object(static_cast<int64_t>(modeValue));
                                 record["function"] = zure::Object(static_cast<int64_t>(functionValue));
                                 root->clientManager->putGroup(groupIndex, "configure", record);
                                 NotifyEnabledChanged();
                             });
}

int32_t Digitizer::AutoRangeOnce() { return RunCommand(*root, groupIndex, autoRangeOnce); }
int32_t Digitizer::AutoCal() { return RunCommand(*root, groupIndex, autoCal); }
int32_t Digitizer::AutoZero() { return RunCommand(*root, groupIndex, autoZero); }

int32_t Digitizer::get_Members(std::string& value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerChannel::get_Members", "Members",
                             [&] { value = members; });
}

int32_t Digitizer::get_Coupling(DigitizerCoupling& value)
{
    return ReadGroupProperty(*root, groupIndex, coupling, value);
}
int32_t Digitizer::put_Coupling(DigitizerCoupling value)
{
    return WriteGroupProperty(*root, groupIndex, coupling, value);
}
int32_t Digitizer::get_Enabled(bool& value) { return ReadGroupProperty(*root, groupIndex, enabled, value); }

int32_t Digitizer::put_Enabled(bool value)
{
    return RunModelOperation(*root, Ladder::P, enabled.putTrace, enabled.notSupportedName, {{"val", value}}, [&] {
        root->WriteGroupBoolean(groupIndex, std::string(enabled.path), value);
        NotifyEnabledChanged();
    });
}

int32_t Digitizer::get_Impedance(double& value) { return ReadGroupProperty(*root, groupIndex, impedance, value); }
int32_t Digitizer::put_Impedance(double value) { return WriteGroupProperty(*root, groupIndex, impedance, value); }
int32_t Digitizer::get_Range(double& value) { return ReadGroupProperty(*root, groupIndex, range, value); }
int32_t Digitizer::put_Range(double value) { return WriteGroupProperty(*root, groupIndex, range, value); }
int32_t Digitizer::get_Weighting(DigitizerWeighting& value)
{
    return ReadGroupProperty(*root, groupIndex, weighting, value);
}
int32_t Digitizer::put_Weighting(DigitizerWeighting value)
{
    return WriteGroupProperty(*root, groupIndex, weighting, value);
}
int32_t Digitizer::get_Mode(DigitizerChannelMode& value) { return ReadGroupProperty(*root, groupIndex, mode, value); }
int32_t Digitizer::put_Mode(DigitizerChannelMode value) { return WriteGroupProperty(*root, groupIndex, mode, value); }
int32_t Digitizer::get_Function(DigitizerChannelFunction& value)
{
    return ReadGroupProperty(*root, groupIndex, function, value);
}
int32_t Digitizer::put_Function(DigitizerChannelFunction value)
{
    return WriteGroupProperty(*root, groupIndex, function, value);
}
int32_t Digitizer::get_IEPECurrent(double& value) { return ReadGroupProperty(*root, groupIndex, iepeCurrent, value); }
int32_t Digitizer::put_IEPECurrent(double value) { return WriteGroupProperty(*root, groupIndex, iepeCurrent, value); }
int32_t Digitizer::get_Offset(double& value) { return ReadGroupProperty(*root, groupIndex, offset, value); }
int32_t Digitizer::put_Offset(double value) { return WriteGroupProperty(*root, groupIndex, offset, value); }
int32_t Digitizer::get_AutoRangeMode(DigitizerAutoRangeMode& value)
{
    return ReadGroupProperty(*root, groupIndex, autoRangeMode, value);
}
int32_t Digitizer::put_AutoRangeMode(DigitizerAutoRangeMode value)
{
    return WriteGroupProperty(*root, groupIndex, autoRangeMode, value);
}
int32_t Digitizer::get_AutoRangeDirection(DigitizerAutoRangeDirection& value)
{
    return ReadGroupProperty(*root, groupIndex, autoRangeDirection, value);
}
int32_t Digitizer::put_AutoRangeDirection(DigitizerAutoRangeDirection value)
{
    return WriteGroupProperty(*root, groupIndex, autoRangeDirection, value);
}

std::string Digitizer::GetName() { return name; }

int32_t Digitizer::GetStreamId()
{
    if (!singleChannel)
        return -1;
    int32_t id = -1;
    root->ReadGroupInt32(groupIndex, "stream_id", id);
    return id;
}

// A root without a channel collection cannot look members up: each counts as a group.
StreamIdList Digitizer::GetStreamIds()
{
    if (singleChannel)
        return {GetStreamId()};
    return StreamIdList(memberNames.size(), -1);
}

bool Digitizer::IsEnabled()
{
    bool value = false;
    root->ReadGroupBoolean(groupIndex, std::string(enabled.path), value);
    return value;
}

// Only the driver root's channels have queues and stale lists to act on (ImpDsaChannel).
void Digitizer::ClearInstrumentErrors() {}
void Digitizer::NotifyEnabledChanged() {}

// ---- ImpDsaChannel ----

ImpDsaChannel::ImpDsaChannel(ImpHalqInherent* session, const std::string& channelName, const std::string& memberText,
                             const TextList& baseAddresses, bool isUserGroup)
{
    root = session;
    name = channelName;
    members = memberText;
    userGroup = isUserGroup;
    memberNames = SplitMembers(members);
    singleChannel = baseAddresses.size() == 1 && members == name;
    groupIndex = root->clientManager->addAddressGroup(baseAddresses);

    try {
        LibDsaChannel::Temperature = new ImpDsaTemperature(groupIndex, root);
        LibDsaChannel::Overload = new ImpDsaOverload(groupIndex, root);
        LibDsaChannel::Measurement = new ImpDsaChannelMeasurement(groupIndex, root, singleChannel);
        LibDsaChannel::Filter = new ImpDsaFilter(groupIndex, root);
        LibDsaChannel::Strain = new ImpDsaStrain(groupIndex, root);
        LibDsaChannel::TEDS = new ImpDsaTEDS(groupIndex, root);
        LibDsaChannel::Transducer = new ImpDsaTransducer(groupIndex, root);
        LibDsaChannel::Sampling = new ImpDsaSampling(groupIndex, root);
    } catch (...) {
        DeleteSubObjects();
        throw;
    }

    using Lib = LibDsaChannel;
    Lib::Members = {this, &Lib::get_Members, nullptr};
    Lib::Coupling = {this, &Lib::get_Coupling, &Lib::put_Coupling};
    Lib::Enabled = {this, &Lib::get_Enabled, &Lib::put_Enabled};
    Lib::Impedance = {this, &Lib::get_Impedance, &Lib::put_Impedance};
    Lib::Range = {this, &Lib::get_Range, &Lib::put_Range};
    Lib::Weighting = {this, &Lib::get_Weighting, &Lib::put_Weighting};
    Lib::Mode = {this, &Lib::get_Mode, &Lib::put_Mode};
    Lib::Function = {this, &Lib::get_Function, &Lib::put_Function};
    Lib::IEPECurrent = {this, &Lib::get_IEPECurrent, &Lib::put_IEPECurrent};
    Lib::Offset = {this, &Lib::get_Offset, &Lib::put_Offset};
    Lib::AutoRangeMode = {this, &Lib::get_AutoRangeMode, &Lib::put_AutoRangeMode};
    Lib::AutoRangeDirection = {this, &Lib::get_AutoRangeDirection, &Lib::put_AutoRangeDirection};
}

ImpDsaChannel::~ImpDsaChannel() { DeleteSubObjects(); }

void ImpDsaChannel::DeleteSubObjects() noexcept
{
    DeleteQuietly(LibDsaChannel::Temperature);
    DeleteQuietly(LibDsaChannel::Overload);
    DeleteQuietly(LibDsaChannel::Measurement);
    DeleteQuietly(LibDsaChannel::Filter);
    DeleteQuietly(LibDsaChannel::Strain);
    DeleteQuietly(LibDsaChannel::TEDS);
    DeleteQuietly(LibDsaChannel::Transducer);
    DeleteQuietly(LibDsaChannel::Sampling);
}

int32_t ImpDsaChannel::Configure(bool enabledValue, HalqDsaCouplingEnum couplingValue, double rangeValue,
                                 HalqDsaChannelModeEnum modeValue, HalqDsaChannelFunctionEnum functionValue)
{
    return Digitizer::Configure(enabledValue, couplingValue, rangeValue, modeValue, functionValue);
}
int32_t ImpDsaChannel::AutoRangeOnce() { return Digitizer::AutoRangeOnce(); }
int32_t ImpDsaChannel::AutoCal() { return Digitizer::AutoCal(); }
int32_t ImpDsaChannel::AutoZero() { return Digitizer::AutoZero(); }
int32_t ImpDsaChannel::get_Members(std::string& value) { return Digitizer::get_Members(value); }
int32_t ImpDsaChannel::get_Enabled(bool& value) { return Digitizer::get_Enabled(value); }
int32_t ImpDsaChannel::put_Enabled(bool value) { return Digitizer::put_Enabled(value); }
int32_t ImpDsaChannel::get_Impedance(double& value) { return Digitizer::get_Impedance(value); }
int32_t ImpDsaChannel::put_Impedance(double value) { return Digitizer::put_Impedance(value); }
int32_t ImpDsaChannel::get_Range(double& value) { return Digitizer::get_Range(value); }
int32_t ImpDsaChannel::put_Range(double value) { return Digitizer::put_Range(value); }
int32_t ImpDsaChannel::get_IEPECurrent(double& value) { return Digitizer::get_IEPECurrent(value); }
int32_t ImpDsaChannel::put_IEPECurrent(double value) { return Digitizer::put_IEPECurrent(value); }
int32_t ImpDsaChannel::get_Offset(double& value) { return Digitizer::get_Offset(value); }
int32_t ImpDsaChannel::put_Offset(double value) { return Digitizer::put_Offset(value); }

int32_t ImpDsaChannel::get_Coupling(HalqDsaCouplingEnum& value)
{
    return ReadConverted<int32_t>(value, [this](int32_t& number) { return Digitizer::get_Coupling(number); });
}
int32_t ImpDsaChannel::put_Coupling(HalqDsaCouplingEnum value) { return Digitizer::put_Coupling(value); }
int32_t ImpDsaChannel::get_Weighting(HalqDsaWeightingEnum& value)
{
    return ReadConverted<int32_t>(value, [this](int32_t& number) { return Digitizer::get_Weighting(number); });
}
int32_t ImpDsaChannel::put_Weighting(HalqDsaWeightingEnum value) { return Digitizer::put_Weighting(value); }
int32_t ImpDsaChannel::get_Mode(HalqDsaChannelModeEnum& value)
{
    return ReadConverted<int32_t>(value, [this](int32_t& number) { return Digitizer::get_Mode(number); });
}
int32_t ImpDsaChannel::put_Mode(HalqDsaChannelModeEnum value) { return Digitizer::put_Mode(value); }
int32_t ImpDsaChannel::get_Function(HalqDsaChannelFunctionEnum& value)
{
    return ReadConverted<int32_t>(value, [this](int32_t& number) { return Digitizer::get_Function(number); });
}
int32_t ImpDsaChannel::put_Function(HalqDsaChannelFunctionEnum value) { return Digitizer::put_Function(value); }
int32_t ImpDsaChannel::get_AutoRangeMode(HalqDsaAutoRangeModeEnum& value)
{
    return ReadConverted<int32_t>(value, [this](int32_t& number) { return Digitizer::get_AutoRangeMode(number); });
}
int32_t ImpDsaChannel::put_AutoRangeMode(HalqDsaAutoRangeModeEnum value) { return Digitizer::put_AutoRangeMode(value); }
int32_t ImpDsaChannel::get_AutoRangeDirection(HalqDsaAutoRangeDirectionEnum& value)
{
    return ReadConverted<int32_t>(value, [this](int32_t& number) { return Digitizer::get_AutoRangeDirection(number); });
}
int32_t ImpDsaChannel::put_AutoRangeDirection(HalqDsaAutoRangeDirectionEnum value)
{
    return Digitizer::put_AutoRangeDirection(value);
}

StreamIdList ImpDsaChannel::GetStreamIds()
{
    if (singleChannel)
        return {GetStreamId()};
    auto* dsa = dynamic_cast<ImpDsa*>(root);
    if (dsa == nullptr || dsa->channels == nullptr)
        return Digitizer::GetStreamIds();
    StreamIdList ids;
    ids.reserve(memberNames.size());
    for (const std::string& member : memberNames)
        ids.push_back(static_cast<ImpDsaChannel*>(dsa->channels->get_Item(member))->GetStreamId());
    return ids;
}

void ImpDsaChannel::ClearInstrumentErrors()
{
    if (auto* dsa = dynamic_cast<ImpDsa*>(root))
        dsa->ClearInstrumentErrors();
}

void ImpDsaChannel::NotifyEnabledChanged()
{
    auto* dsa = dynamic_cast<ImpDsa*>(root);
    if (dsa == nullptr)
        return;
    dsa->activeCardsDirty = true;
    if (dsa->measurement != nullptr)
        dsa->measurement->SetCardsChanged();
    if (dsa->sync != nullptr)
        dsa->sync->MarkGroupsStale();
}
