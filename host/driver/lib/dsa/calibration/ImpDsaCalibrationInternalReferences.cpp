/*
 * Turns the cards' listings of internal references into owned objects and answers lookups by name,
 * index and count over that one vector. Populate fills it; the destructor and each new Populate
 * empty it through Clear. A reference registers its own address group when built, so its
 * properties are read and written without going through the collection.
 */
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

// The value exceeds INT32_MAX, so it is written unsigned and cast, giving a negative status code.
constexpr int32_t E_IVI_UNKNOWN_NAME_IN_SELECTOR = static_cast<int32_t>(0x80047065U);

} // namespace

// Registering the group dereferences the session, so its client manager must exist before a
// reference is built.
ImpDigitizerCalibrationInternalReference::ImpDigitizerCalibrationInternalReference(ImpHalqInherent* session,
                                                                                   std::string referenceName,
                                                                                   const std::string& path)
    : root(session), name(std::move(referenceName)), group(session->clientManager->addAddressGroup(TextList{path}))
{
}

HALQ_MODEL_ACCESSORS(HALQ_CALIBRATION_INTERNAL_REFERENCE_MEMBERS, DIGITIZER, ImpDigitizerCalibrationInternalReference)

ImpDsaCalibrationInternalReference::ImpDsaCalibrationInternalReference(ImpHalqInherent* session,
                                                                       std::string referenceName,
                                                                       const std::string& path)
    : ImpDigitizerCalibrationInternalReference(session, std::move(referenceName), path)
{
    HALQ_MODEL_BIND(HALQ_CALIBRATION_INTERNAL_REFERENCE_MEMBERS, LibDsaCalibrationInternalReference)
}

HALQ_MODEL_FORWARDERS(HALQ_CALIBRATION_INTERNAL_REFERENCE_MEMBERS, ImpDsaCalibrationInternalReference,
                      ImpDigitizerCalibrationInternalReference)

ImpDsaCalibrationInternalReferences::ImpDsaCalibrationInternalReferences(ImpHalqInherent* session)
    : ImpDsaCollection(session)
{
    using Lib = LibDsaCalibrationInternalReferences;
    // The table holds only Count; Item and Name take an argument and are bound by hand.
    HALQ_MODEL_BIND(HALQ_CALIBRATION_INTERNAL_REFERENCES_MEMBERS, Lib)
    Item = {this, &Lib::get_Item};
    Name = {this, &Lib::get_Name};
}

ImpDsaCalibrationInternalReferences::~ImpDsaCalibrationInternalReferences() { Clear(); }

void ImpDsaCalibrationInternalReferences::Clear()
{
    std::vector<ImpDsaCalibrationInternalReference*> doomed;
    // Empties the member before the first delete, so the collection never exposes a pointer to a
    // deleted reference.
    doomed.swap(references);
    for (ImpDsaCalibrationInternalReference* reference : doomed)
        delete reference;
}

void ImpDsaCalibrationInternalReferences::Populate()
{
    // Pointers handed out by get_Item become dangling here, even when the new listing yields
    // nothing.
    Clear();
    ForEachListedEntry(*root->clientManager, group, ListedEntries::Qualifying,
                       [&](const std::string& address, int32_t cardNumber, const std::string& entry) {
                           // Entry "REF1" on card 101 is named "101!REF1", and its path is the
                           // listing address followed by "REF1/".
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
    // With two references, index 1 gives the first, 2 the last, and 0 or 3 is refused.
    return RunNameOperation(*root, "ImpDsaCalibrationInternalReferences::get_Name", references, index);
}

int32_t ImpDsaCalibrationInternalReferences::get_Count(int32_t& count)
{
    return RunCountOperation(*root, "ImpDsaCalibrationInternalReferences::get_Count", references, count);
}
