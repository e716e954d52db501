#include "dsa/calibration/ImpDsaCalibrationInternalReferences.h"

#include "dsa/calibration/CardKeyedReply.h"
#include "dsa/session/CardNames.h"
#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/session/NamedItems.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

namespace {

using Digitizer = ImpDigitizerCalibrationInternalReference;

constexpr int32_t E_IVI_UNKNOWN_NAME_IN_SELECTOR = static_cast<int32_t>(0x80047065U);

constexpr GroupProperty<bool> enabled{"ImpDigitizerCalibrationInternalReference::get_Enabled",
                                      "ImpDigitizerCalibrationInternalReference::put_Enabled", "Enabled", "enabled"};
constexpr GroupProperty<bool> outputEnabled{"ImpDigitizerCalibrationInternalReference::get_OutputEnabled",
                                            "ImpDigitizerCalibrationInternalReference::put_OutputEnabled",
                                            "OutputEnabled", "output_enabled"};
constexpr GroupProperty<double> amplitude{"ImpDigitizerCalibrationInternalReference::get_Amplitude",
                                          "ImpDigitizerCalibrationInternalReference::put_Amplitude", "Amplitude",
                                          "amplitude"};
constexpr GroupProperty<double> frequency{"ImpDigitizerCalibrationInternalReference::get_Frequency",
                                          "ImpDigitizerCalibrationInternalReference::put_Frequency", "Frequency",
                                          "frequency"};

} // namespace

Digitizer::ImpDigitizerCalibrationInternalReference(ImpHalqInherent* session, std::string referenceName,
                                                    const std::string& path)
    : root(session), name(std::move(referenceName)), group(session->clientManager->addAddressGroup(TextList{path}))
{
}

int32_t Digitizer::get_Enabled(bool& value) { return ReadGroupProperty(*root, group, enabled, value); }
int32_t Digitizer::put_Enabled(bool value) { return WriteGroupProperty(*root, group, enabled, value); }
int32_t Digitizer::get_OutputEnabled(bool& value) { return ReadGroupProperty(*root, group, outputEnabled, value); }
int32_t Digitizer::put_OutputEnabled(bool value) { return WriteGroupProperty(*root, group, outputEnabled, value); }
int32_t Digitizer::get_Amplitude(double& value) { return ReadGroupProperty(*root, group, amplitude, value); }
int32_t Digitizer::put_Amplitude(double value) { return WriteGroupProperty(*root, group, amplitude, value); }
int32_t Digitizer::get_Frequency(double& value) { return ReadGroupProperty(*root, group, frequency, value); }
int32_t Digitizer::put_Frequency(double value) { return WriteGroupProperty(*root, group, frequency, value); }

ImpDsaCalibrationInternalReference::ImpDsaCalibrationInternalReference(ImpHalqInherent* session,
                                                                       std::string referenceName,
                                                                       const std::string& path)
    : ImpDigitizerCalibrationInternalReference(session, std::move(referenceName), path)
{
    using Lib = LibDsaCalibrationInternalReference;
    Enabled = {this, &Lib::get_Enabled, &Lib::put_Enabled};
    OutputEnabled = {this, &Lib::get_OutputEnabled, &Lib::put_OutputEnabled};
    Amplitude = {this, &Lib::get_Amplitude, &Lib::put_Amplitude};
    Frequency = {this, &Lib::get_Frequency, &Lib::put_Frequency};
}

int32_t ImpDsaCalibrationInternalReference::get_Enabled(bool& value) { return Digitizer::get_Enabled(value); }
int32_t ImpDsaCalibrationInternalReference::put_Enabled(bool value) { return Digitizer::put_Enabled(value); }
int32_t ImpDsaCalibrationInternalReference::get_OutputEnabled(bool& value)
{
    return Digitizer::get_OutputEnabled(value);
}
int32_t ImpDsaCalibrationInternalReference::put_OutputEnabled(bool value)
{
    return Digitizer::put_OutputEnabled(value);
}
int32_t ImpDsaCalibrationInternalReference::get_Amplitude(double& value) { return Digitizer::get_Amplitude(value); }
int32_t ImpDsaCalibrationInternalReference::put_Amplitude(double value) { return Digitizer::put_Amplitude(value); }
int32_t ImpDsaCalibrationInternalReference::get_Frequency(double& value) { return Digitizer::get_Frequency(value); }
int32_t ImpDsaCalibrationInternalReference::put_Frequency(double value) { return Digitizer::put_Frequency(value); }

ImpDsaCalibrationInternalReferences::ImpDsaCalibrationInternalReferences(ImpHalqInherent* session)
    : ImpDsaCollection(session)
{
    using Lib = LibDsaCalibrationInternalReferences;
    Count = {this, &Lib::get_Count, nullptr};
    Item = {this, &Lib::get_Item};
    Name = {this, &Lib::get_Name};
}

ImpDsaCalibrationInternalReferences::~ImpDsaCalibrationInternalReferences() { Clear(); }

void ImpDsaCalibrationInternalReferences::Clear()
{
    std::vector<ImpDsaCalibrationInternalReference*> doomed;
    doomed.swap(references);
    for (ImpDsaCalibrationInternalReference* reference : doomed)
        delete reference;
}

void ImpDsaCalibrationInternalReferences::Populate()
{
    Clear();
    ForEachListedEntry(*root->clientManager, group, ListedEntries::Qualifying,
                       [&](const std::string& address, int32_t cardNumber, const std::string& entry) {
                           references.push_back(new ImpDsaCalibrationInternalReference(
                               root, FormatCardQualifier(cardNumber) + entry, address + entry + "/"));
                       });
}

LibDsaCalibrationInternalReference* ImpDsaCalibrationInternalReferences::get_Item(std::string name)
{
    return RunItemOperation<LibDsaCalibrationInternalReference>(
            *root, "ImpDsaCalibrationInternalReferences::get_Item", references, name, E_IVI_UNKNOWN_NAME_IN_SELECTOR);
}

std::string ImpDsaCalibrationInternalReferences::get_Name(int32_t index)
{
    return RunNameOperation(*root, "ImpDsaCalibrationInternalReferences::get_Name", references, index);
}

int32_t ImpDsaCalibrationInternalReferences::get_Count(int32_t& count)
{
    return RunCountOperation(*root, "ImpDsaCalibrationInternalReferences::get_Count", references, count);
}
