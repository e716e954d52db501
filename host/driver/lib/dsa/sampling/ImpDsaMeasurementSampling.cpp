/*
 * Sorts the measurement's channel addresses into one client-manager group per sampling entry, then
 * serves each method and property call by reading or writing that entry's group.
 * BuildAddressGroups has to run before the operations, since the group indices it stores are the
 * only link between the two and start at -1. The operations run inside the shared model helpers,
 * while the set-up throws its failures straight to its caller. The facade at the end reuses the
 * digitizer bodies and has a body of its own for the clock frequency write.
 */
#include "dsa/sampling/ImpDsaMeasurementSampling.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"
#include "transport/ZureObject.h"

namespace {

using Digitizer = ImpDigitizerMeasurementSampling;

// The two names differ in class because the getter's body is in the digitizer part and the
// setter's in the facade. The path is the same for both; the group is passed at each call.
constexpr GroupProperty<double> clockFrequency{"ImpDigitizerMeasurementSampling::get_ClockFrequency",
                                               "ImpDsaMeasurementSampling::put_ClockFrequency", "ClockFrequency",
                                               "sampling/clock_frequency"};

const std::string filterCoefficientsPath = "sampling/filter_coefficients";

// The sampling entries a "sampling/" listing may name, with the group each one's addresses form,
// in the order the groups are registered (the clock frequency write group comes last).
struct EntryRow {
    std::string_view name;
    // A pointer to member lets one loop reset or fill the right index field on whichever object is
    // being set up.
    int32_t Digitizer::*group;
};
constexpr std::array<EntryRow, 12> entryRows{{
    {"configure", &Digitizer::configureGroup},
    {"clock_frequency", &Digitizer::clockFrequencyGroup},
    {"record_size", &Digitizer::recordSizeGroup},
    {"sample_rate", &Digitizer::sampleRateGroup},
    {"span", &Digitizer::spanGroup},
    {"oversample", &Digitizer::oversampleGroup},
    {"prescaler", &Digitizer::prescalerGroup},
    {"multipass", &Digitizer::multipassGroup},
    {"downsampling_factor", &Digitizer::downsamplingFactorGroup},
    {"filter_coefficients", &Digitizer::filterCoefficientsGroup},
    {"filter_type", &Digitizer::filterTypeGroup},
    {"group_delay", &Digitizer::groupDelayGroup},
}};
// Counted from 0 in entryRows. It must follow the "clock_frequency" row if the table is reordered,
// or the write group would be filled from another entry's addresses.
constexpr size_t clockFrequencyRow = 1;

// Compares whole strings, so an address counts as present only when both lists spell it
// identically.
bool Contains(const TextList& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

} // namespace

// ---- ImpDigitizerMeasurementSampling ----

void Digitizer::BuildAddressGroups()
{
    // The root is known here only as ImpHalqInherent; whether it also supplies the channel lists
    // shows at run time, as a null pointer if it does not.
    auto* source = dynamic_cast<SamplingChannelSource*>(root);
    if (!source)
        throw InternalException(E_HALQDSA_INTERNAL,
                                root->errorStore.formatMessage(E_HALQDSA_INTERNAL,
                                                               "the model root lists no channel addresses"));
    BuildAddressGroups(source->GetSamplingChannelPaths());
}

void Digitizer::BuildAddressGroups(const SamplingChannelPaths& paths)
{
    // Done before the listing transfer, so that an index from an earlier build cannot outlive a
    // rebuild that fails there.
    listingGroup = -1;
    for (const EntryRow& row : entryRows)
        this->*row.group = -1;
    clockFrequencyWriteGroup = -1;

    // firstDacChannels is not added: its addresses are already in dacChannels, and a second copy
    // would enter every group twice.
    TextList listing = paths.analogChannels;
    listing.insert(listing.end(), paths.dioChannels.begin(), paths.dioChannels.end());
    listing.insert(listing.end(), paths.dacChannels.begin(), paths.dacChannels.end());
    // Without addresses all indices stay -1, and no transfer is made.
    if (listing.empty())
        return;

    ClientManager& clients = *root->clientManager;
    listingGroup = clients.addAddressGroup(listing);
    ValueList listings;
    clients.getGroup(listingGroup, "sampling/", listings);
    // One reply per address is the client manager's contract; a short reply would silently drop
    // the last addresses from every group.
    if (listings.size() != listing.size())
        throw InternalException(E_HALQDSA_INTERNAL,
                                root->errorStore.formatMessage(E_HALQDSA_INTERNAL,
                                                               "the sampling listings do not match their addresses"));

    // members[r] belongs to entryRows[r]. An address whose listing names "configure" and "span"
    // lands in members[0] and members[4], and each list keeps the analog, DIO, DAC order.
    std::array<TextList, entryRows.size()> members;
    TextList clockFrequencyWrites;
    for (size_t a = 0; a < listing.size(); ++a) {
        const std::string& address = listing[a];
        for (const zure::Object& entry : listings[a].elements()) {
            const std::string& name = entry.stringRef();
            // A name that matches no row is passed over, so a channel may list entries this table
            // does not know.
            for (size_t r = 0; r < entryRows.size(); ++r) {
                if (name != entryRows[r].name)
                    continue;
                members[r].push_back(address);
                // With dacChannels {DAC1, DAC2} and firstDacChannels {DAC1}, an analog address
                // passes the first test, DAC1 passes the second and DAC2 fails both.
                if (r == clockFrequencyRow &&
                    (!Contains(paths.dacChannels, address) || Contains(paths.firstDacChannels, address)))
                    clockFrequencyWrites.push_back(address);
                break;
            }
        }
    }

    // An entry without addresses keeps -1 instead of getting an empty group, because -1 is what
    // the operations test for.
    for (size_t r = 0; r < entryRows.size(); ++r)
        if (!members[r].empty())
            this->*entryRows[r].group = clients.addAddressGroup(members[r]);
    if (!clockFrequencyWrites.empty())
        clockFrequencyWriteGroup = clients.addAddressGroup(clockFrequencyWrites);
}

int32_t Digitizer::Configure(int64_t recordSizeValue, double sampleRateValue, bool oversampleValue)
{
    // With both groups unset this sends nothing and raises no refusal of its own, unlike the
    // filter coefficient methods, which require their group.
    return RunModelOperation(
        *root, Ladder::M, "ImpDigitizerMeasurementSampling::Configure", "Configure",
        {{"record_size", recordSizeValue}, {"sample_rate", sampleRateValue}, {"oversample", oversampleValue}}, [&] {
            if (configureGroup >= 0) {
                // Oversample is never part of the record: the oversample group may hold other
                // addresses than the configure group.
                zure::Object record;
                // int64_t is a different built-in type on different platforms; the cast gives the
                // constructor the same one everywhere.
                record["record_size"] = zure::Object(static_cast<long long>(recordSizeValue));
                record["sample_rate"] = zure::Object(sampleRateValue);
                root->clientManager->putGroup(configureGroup, "sampling/configure", record);
            }
            // Reached only if the record was written or skipped: an exception from putGroup leaves
            // oversample unsent.
            if (oversampleGroup >= 0)
                root->WriteGroupBoolean(oversampleGroup, "sampling/oversample", oversampleValue);
        });
}

int32_t Digitizer::GetFilterCoefficients(std::vector<double>& coefficients)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerMeasurementSampling::GetFilterCoefficients",
                             "GetFilterCoefficients", [&] {
                                 // Checked before the list is cleared, so a refusal for an unset
                                 // group leaves the caller's coefficients alone; a read that fails
                                 // later leaves the list empty.
                                 grouptable::RequireGroup(*root, Ladder::M, filterCoefficientsGroup,
                                                          "GetFilterCoefficients");
                                 coefficients.clear();
                                 zure::Object value;
                                 root->ReadGroupObject(filterCoefficientsGroup, filterCoefficientsPath, value);
                                 for (const zure::Object& element : value.elements())
                                     coefficients.push_back(element.toDouble());
                             });
}

int32_t Digitizer::SetFilterCoefficients(std::vector<double> coefficients)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerMeasurementSampling::SetFilterCoefficients",
                             "SetFilterCoefficients", [&] {
                                 grouptable::RequireGroup(*root, Ladder::M, filterCoefficientsGroup,
                                                          "SetFilterCoefficients");
                                 // No coefficient leaves the value undefined, and that is written.
                                 zure::Object value;
                                 // The test is needed because resize(0) would make the value an
                                 // empty array, which is not the same as undefined.
                                 if (!coefficients.empty()) {
                                     value.resize(coefficients.size());
                                     for (size_t i = 0; i < coefficients.size(); ++i)
                                         value[i] = zure::Object(coefficients[i]);
                                 }
                                 root->WriteGroupObject(filterCoefficientsGroup, filterCoefficientsPath, value);
                             });
}

// put_ClockFrequency is the facade's own: it writes another group than the getter reads.

int32_t Digitizer::get_ClockFrequency(double& value)
{
    return ReadGroupProperty(*root, clockFrequencyGroup, clockFrequency, value, GroupCheck::Yes);
}

// Generates the nine settings properties from the header's table. ClockFrequency is not in that
// table, hence the handwritten getter above.
HALQ_MODEL_ACCESSORS(HALQ_MEASUREMENT_SAMPLING_SETTINGS, DIGITIZER, ImpDigitizerMeasurementSampling)

// ---- ImpDsaMeasurementSampling ----

ImpDsaMeasurementSampling::ImpDsaMeasurementSampling(ImpHalqInherent* session)
    : ImpDigitizerMeasurementSampling(session)
{
    HALQ_MODEL_BIND(HALQ_MEASUREMENT_SAMPLING_MEMBERS, LibDsaMeasurementSampling)
}

// The qualified call is required: an unqualified one would find this override again and recurse
// without end.
int32_t ImpDsaMeasurementSampling::get_ClockFrequency(double& value) { return Digitizer::get_ClockFrequency(value); }

int32_t ImpDsaMeasurementSampling::put_ClockFrequency(double value)
{
    // Can be refused while reads still work: if only DAC channels other than the first ones list
    // the entry, the read group exists and this one stays -1.
    return WriteGroupProperty(*root, clockFrequencyWriteGroup, clockFrequency, value, GroupCheck::Yes);
}

HALQ_MODEL_FORWARDERS(HALQ_MEASUREMENT_SAMPLING_MEMBERS, ImpDsaMeasurementSampling, ImpDigitizerMeasurementSampling)
