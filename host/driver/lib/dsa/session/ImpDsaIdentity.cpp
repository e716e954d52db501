/*
 * Answers the identity properties of the driver and of the instrument behind it. Driver properties
 * go through answer, which runs a value hook inside a model operation; the base class holds plain
 * defaults and ImpDsaIdentity the values of this driver. Firmware revision, manufacturer and model
 * go through getInstrumentText instead, which asks the card over the common group, or builds the
 * text from the same hooks when the session is simulated.
 */
#include "dsa/session/ImpDsaIdentity.h"

#include "dsa/session/CardNames.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"

namespace {

// The model a simulated session is: the one DriverSetup names, written as the supported list
// writes it (the option parser lower-cases values), else the first supported one.
std::string SimulatedModel(const std::string& asked, const std::string& supported)
{
    // With nothing asked for, the first pass returns at once, giving the first entry of the list.
    // Otherwise "kmr-7720" finds "KMR-7720" and comes back in that spelling. A name the list lacks
    // falls through and is returned as it was asked.
    for (const std::string& model : SplitText(supported, ','))
        if (asked.empty() || EqualsNoCase(model, asked))
            return model;
    return asked;
}

// The getters that only report a hook's value; the instrument queries pass the frame too.
OperationFrame identityFrame(std::string_view traceName, bool checkConnection)
{
    OperationFrame frame;
    frame.ladder = Ladder::I;
    frame.traceName = traceName;
    frame.checkConnection = checkConnection;
    return frame;
}

// The hook runs inside the frame, and value is assigned only after it has returned, so a hook that
// throws leaves the caller's value unchanged.
template <class Value, class Hook>
int32_t answer(ImpHalqInherent& session, std::string_view traceName, bool checkConnection, Value& value, Hook&& hook)
{
    return RunModelOperation(session, identityFrame(traceName, checkConnection), {}, [&] { value = hook(); });
}

} // namespace

int32_t ImpHalqInherentCapabilityIdentity::get_Description(std::string& value)
{
    return answer(*root, "ImpHalqInherentCapabilityIdentity::get_Description", false, value,
                  [this] { return DescriptionValue(); });
}

int32_t ImpHalqInherentCapabilityIdentity::get_Revision(std::string& value)
{
    return answer(*root, "ImpHalqInherentCapabilityIdentity::get_Revision", false, value,
                  [this] { return RevisionValue(); });
}

int32_t ImpHalqInherentCapabilityIdentity::get_Vendor(std::string& value)
{
    return answer(*root, "ImpHalqInherentCapabilityIdentity::get_Vendor", false, value,
                  [this] { return VendorValue(); });
}

int32_t ImpHalqInherentCapabilityIdentity::get_GroupCapabilities(std::string& value)
{
    // Of the getters that go through answer, this one alone asks for the connection check, even
    // though its hook does not use the connection.
    return answer(*root, "ImpHalqInherentCapabilityIdentity::get_GroupCapabilities", true, value,
                  [this] { return GroupCapabilitiesValue(); });
}

int32_t ImpHalqInherentCapabilityIdentity::get_Identifier(std::string& value)
{
    return answer(*root, "ImpHalqInherentCapabilityIdentity::get_Identifier", false, value,
                  [this] { return IdentifierValue(); });
}

int32_t ImpHalqInherentCapabilityIdentity::get_InstrumentFirmwareRevision(std::string& value)
{
    return getInstrumentText("ImpHalqInherentCapabilityIdentity::get_InstrumentFirmwareRevision", "version", value);
}

int32_t ImpHalqInherentCapabilityIdentity::get_InstrumentManufacturer(std::string& value)
{
    return getInstrumentText("ImpHalqInherentCapabilityIdentity::get_InstrumentManufacturer", "vendor", value);
}

int32_t ImpHalqInherentCapabilityIdentity::get_InstrumentModel(std::string& value)
{
    return getInstrumentText("ImpHalqInherentCapabilityIdentity::get_InstrumentModel", "model", value);
}

int32_t ImpHalqInherentCapabilityIdentity::get_SpecificationMajorVersion(int32_t& value)
{
    return answer(*root, "ImpHalqInherentCapabilityIdentity::get_SpecificationMajorVersion", false, value,
                  [this] { return SpecificationMajorVersionValue(); });
}

int32_t ImpHalqInherentCapabilityIdentity::get_SpecificationMinorVersion(int32_t& value)
{
    return answer(*root, "ImpHalqInherentCapabilityIdentity::get_SpecificationMinorVersion", false, value,
                  [this] { return SpecificationMinorVersionValue(); });
}

int32_t ImpHalqInherentCapabilityIdentity::get_SupportedInstrumentModels(std::string& value)
{
    return answer(*root, "ImpHalqInherentCapabilityIdentity::get_SupportedInstrumentModels", false, value,
                  [this] { return SupportedModelsValue(); });
}

int32_t ImpHalqInherentCapabilityIdentity::getInstrumentText(std::string_view traceName, const char* key,
                                                             std::string& value)
{
    // The frame checks the connection because the body dereferences the client manager straight
    // away.
    return RunModelOperation(*root, identityFrame(traceName, true), {}, [&] {
        ClientManager& clients = *root->clientManager;
        // A simulated session is the model it was opened as (the first supported one unless
        // DriverSetup names another), from this driver, at the driver's own revision.
        if (clients.simulate) {
            value = SimulatedInstrumentText(key);
            return;
        }
        // The identity properties describe one instrument; several cards have no single answer.
        if (clients.cards.size() != 1) {
            // Zero cards end here too. This is an ordinary answer, not an error, so callers cannot
            // tell it from a real text by the status.
            value = "Cannot query from instrument";
            return;
        }
        ValueList texts;
        clients.getGroup(clients.commonGroup, key, texts);
        // Built aside so that a value of the wrong kind leaves the caller's text untouched.
        std::string joined;
        // Empty for the first text and ", " from then on, so "A" and "B" give "A, B", a single
        // text stays bare and no texts give "".
        const char* separator = "";
        for (const zure::Object& text : texts) {
            joined += separator;
            joined += text.stringRef();
            separator = ", ";
        }
        value = std::move(joined);
    });
}

std::string ImpHalqInherentCapabilityIdentity::SimulatedInstrumentText(std::string_view key) const
{
    if (key == "model")
        return SimulatedModel(root->options.model, SupportedModelsValue());
    return key == "vendor" ? VendorValue() : "Sim" + RevisionValue();
}

std::string ImpHalqInherentCapabilityIdentity::RevisionValue() const { return {}; }
std::string ImpHalqInherentCapabilityIdentity::VendorValue() const { return "PYX Instruments Corporation"; }
std::string ImpHalqInherentCapabilityIdentity::GroupCapabilitiesValue() const { return {}; }
int32_t ImpHalqInherentCapabilityIdentity::SpecificationMajorVersionValue() const { return 0; }
int32_t ImpHalqInherentCapabilityIdentity::SpecificationMinorVersionValue() const { return 0; }

std::string ImpDsaIdentity::DescriptionValue() const { return "IVI Driver for HalqDsa"; }

std::string ImpDsaIdentity::SupportedModelsValue() const
{
    // The order and spelling matter: a simulated session without a chosen model reports the first
    // entry, and a chosen one is reported as written here. SimulatedModel splits the text at the
    // commas.
    return "KMR-7710,KMR-7720,KMR-7730,KMR-7740,KMR-7741,PD5512,PD5522,PD5512R,PD5522R,PD5512R-1,PD5512R-2,"
           "PD5512R-3,PD5512R-4,PD5522R-1,PD5522R-2,PD5581M1,PD6612,PD6636,PD5542,LN2201,LN2203";
}

std::string ImpDsaIdentity::IdentifierValue() const { return "HalqDsa"; }
// Also ends up in the firmware revision of a simulated session, behind the "Sim" prefix.
std::string ImpDsaIdentity::RevisionValue() const { return "1.13.22.0"; }
