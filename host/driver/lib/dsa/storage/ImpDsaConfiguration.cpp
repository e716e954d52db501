/*
 * Saves, loads, clears and digests module configurations, either in the modules' own store or on a
 * named storage device. Commands and digest reads go through the client manager to the whole group
 * or, when a device name picks a card, to that card alone. A load runs in a fixed order: refuse
 * while streaming, read the digests of the source, refuse if one is empty, send the load, then
 * refresh the driver state that depends on the settings. The facade class supplies the streaming
 * check and that refresh from the ImpDsa root.
 */
#include "dsa/storage/ImpDsaConfiguration.h"

#include <cctype>
#include <limits>

#include "dsa/calibration/CardKeyedReply.h"
#include "dsa/session/CardNames.h"
#include "dsa/session/DriverOptions.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"

namespace {

using Digitizer = ImpDigitizerConfiguration;

// The cast keeps the bit pattern, so both codes are negative as int32_t, the type in which the
// methods here return their result.
constexpr int32_t E_IVI_UNKNOWN_PHYSICAL_SELECTOR = static_cast<int32_t>(0x80047067U);
constexpr int32_t E_IVI_FILE_NOT_FOUND = static_cast<int32_t>(0x8004705BU);

constexpr CardKeyedOperation saveCurrent{"ImpDigitizerConfiguration::SaveConfiguration", "SaveConfiguration",
                                         "store_current"};
constexpr CardKeyedOperation clearStored{"ImpDigitizerConfiguration::ClearSavedConfiguration",
                                         "ClearSavedConfiguration", "clear_stored"};

// A method that names a storage device: its trace, not-supported name and key.
struct DeviceOperation {
    std::string_view trace;
    std::string_view notSupportedName;
    std::string_view key;
};
constexpr DeviceOperation saveToDevice{"ImpDigitizerConfiguration::SaveConfigurationToStorageDevice",
                                       "SaveConfigurationToStorageDevice", "store_to_storage_device"};
constexpr DeviceOperation loadFromDevice{"ImpDigitizerConfiguration::LoadConfigurationFromStorageDevice",
                                         "LoadConfigurationFromStorageDevice", "load_from_storage_device"};
constexpr DeviceOperation clearFromDevice{"ImpDigitizerConfiguration::ClearConfigurationFromStorageDevice",
                                          "ClearConfigurationFromStorageDevice", "clear_from_storage_device"};
constexpr DeviceOperation digestFromDevice{"ImpDigitizerConfiguration::GetConfigurationDigestFromStorageDevice",
                                           "GetConfigurationDigestFromStorageDevice",
                                           "get_digest_from_storage_device"};

// Being noreturn lets callers end a path with this call, as ResolveStorageDeviceCard does after
// its search loop without returning a target.
[[noreturn]] void Refuse(ImpHalqInherent& root, int32_t code)
{
    throw InternalException(code, root.errorStore.formatMessage(code));
}

// Called at the start of a load, before a digest is read or a command is sent, so a refused load
// leaves the modules as they were.
void RefuseWhileStreaming(Digitizer& configuration)
{
    if (configuration.IsStreamingEnabled())
        Refuse(*configuration.root, E_HALQDSA_ALREADY_STREAMING);
}

// The digest text of `values`, value i being the answer of address i; a value per address or
// 0x80044050, so no digest is credited to another card.
std::string DigestText(ImpHalqInherent& root, const TextList& addresses, const ValueList& values)
{
    // Values are paired with addresses by index alone: two addresses with one value cannot tell
    // which card answered, so the reply is refused whole.
    if (values.size() != addresses.size())
        Refuse(root, E_HALQDSA_VIRTUAL_INSTRUMENT_NOT_CONSISTENT);
    return CardKeyedReply(root, addresses, values, CardKeyedKind::Text);
}

// The values and the addresses must come from the same group, since DigestText pairs them by
// position.
std::string ReadDigest(ImpHalqInherent& root, int32_t group, const std::string& key)
{
    ValueList values;
    root.clientManager->getGroup(group, key, values);
    return DigestText(root, root.clientManager->getAddressGroup(group), values);
}

// A module told to load from where nothing is saved keeps its settings and reports success, so a
// program that restores its settings that way would measure with the wrong ones: the load is
// refused, before any module loads, when a card's digest of the source is empty. `where` follows
// the card number ("!usb0" for a device, empty for the saved configuration).
void RefuseWhereNothingIsSaved(ImpHalqInherent& root, const TextList& addresses, const ValueList& digests,
                               const std::string& where)
{
    // Called for its check only, the text is dropped: it throws unless there is one digest per
    // address, which keeps digests[i] below in range.
    DigestText(root, addresses, digests);
    for (size_t i = 0; i < addresses.size(); ++i) {
        if (!digests[i].stringRef().empty())
            continue;
        // With `where` "!usb0" and an empty digest from card 2, the message ends in "2!usb0 holds
        // no saved configuration." The first empty digest ends the loop, so one card is named even
        // if several are empty.
        const std::string card = std::to_string(CardNumberOfAddress(*root.clientManager, addresses[i])) + where;
        throw InternalException(E_IVI_FILE_NOT_FOUND, root.errorStore.formatMessage(E_IVI_FILE_NOT_FOUND) + " " +
                                                          card + " holds no saved configuration.");
    }
}

// The card number before the first "!": optional white space and sign, then decimal digits that
// fit 32 bits; anything else names no card.
bool ParseCardNumber(const std::string& name, int64_t& number)
{
    size_t at = 0;
    while (at < name.size() && std::isspace(static_cast<unsigned char>(name[at])))
        ++at;
    bool negative = false;
    if (at < name.size() && (name[at] == '+' || name[at] == '-'))
        negative = name[at++] == '-';
    // Remembers where the digits begin, so that a name such as "-!usb0", with a sign but no digit,
    // can be told from a number.
    const size_t digits = at;
    int64_t value = 0;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9') {
        value = value * 10 + (name[at++] - '0');
        // Stopping here keeps a long run of digits from overflowing int64_t. The limit is one
        // above the int32_t maximum because 2147483648 is still valid after a minus sign; without
        // one, the range check at the end rejects it.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1)
            return false;
    }
    // When the digits run to the end of the text, name[at] is the terminating null character,
    // which is not "!", so the name is refused without reading out of bounds.
    if (at == digits || name[at] != '!')
        return false;
    number = negative ? -value : value;
    return number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max();
}

// Where a storage-device name sends its device text: to every module (an empty name), or to the
// one whose card base address is `filter`.
struct DeviceTarget {
    std::string deviceText;
    bool everyModule = false;
    std::string filter;
    int32_t cardNumber = 0;
};

// Turns a device name into a target, or throws when no card of this group matches. `name` is taken
// by value, so lowering its case leaves the caller's text alone.
DeviceTarget ResolveStorageDeviceCard(Digitizer& configuration, std::string name, bool load)
{
    ImpHalqInherent& root = *configuration.root;
    ClientManager& clients = *root.clientManager;
    const TextList addresses = clients.getAddressGroup(configuration.group);
    ToLowerInPlace(name);
    DeviceTarget target;
    target.deviceText = StripCardQualifier(name);
    // Checked before the name is resolved, so a load while streaming is refused as such even if
    // its card number is also wrong.
    if (load)
        RefuseWhileStreaming(configuration);
    if (name.empty()) {
        target.everyModule = true;
        return target;
    }
    int64_t wanted = 0;
    // A name without "!" means the first card in the client manager's list: "usb0" takes the
    // number stored for that card, or 0 if it has no entry, while "2!usb0" asks for card 2.
    if (name.find('!') == std::string::npos) {
        if (clients.cards.empty())
            Refuse(root, E_IVI_UNKNOWN_PHYSICAL_SELECTOR);
        const auto entry = clients.cardEntries.find(clients.cards.front());
        wanted = entry == clients.cardEntries.end() ? 0 : entry->second.key;
    } else if (!ParseCardNumber(name, wanted)) {
        Refuse(root, E_IVI_UNKNOWN_PHYSICAL_SELECTOR);
    }
    // The number must belong to an address of this group; a card known to the client manager but
    // outside the group is refused below.
    for (const std::string& address : addresses) {
        if (CardNumberOfAddress(clients, address) == wanted) {
            // The filter is the card address derived from the matching group address, and the
            // first match wins if several addresses share the card number.
            target.filter = clients.getCardAddress(address);
            target.cardNumber = static_cast<int32_t>(wanted);
            return target;
        }
    }
    Refuse(root, E_IVI_UNKNOWN_PHYSICAL_SELECTOR);
}

// The digests of the configuration the target's device holds, with the addresses they belong to:
// every module's, or the one card's.
void ReadDeviceDigests(Digitizer& configuration, const DeviceTarget& target, TextList& addresses, ValueList& digests)
{
    ClientManager& clients = *configuration.root->clientManager;
    const std::string key(digestFromDevice.key);
    const zure::Object text(target.deviceText);
    if (target.everyModule) {
        // The device text is written under the digest key before that key is read, because the
        // write tells the modules which device the answer is about. The two steps must stay
        // together and in this order.
        clients.putGroup(configuration.group, key, text);
        clients.getGroup(configuration.group, key, digests);
        addresses = clients.getAddressGroup(configuration.group);
        return;
    }
    clients.putGroupFiltered(configuration.group, target.filter, key, text);
    // The list is given one empty element first, since front() on an empty list would be
    // undefined.
    digests.assign(1, zure::Object());
    clients.getGroupFiltered(configuration.group, target.filter, key, digests.front());
    // One address for the one digest, so the size check in DigestText holds for a single card as
    // well.
    addresses = TextList{target.filter};
}

// Shared by save, load and clear, which differ in their key and in `load`. Only with `load` set
// are streaming, missing saves and the refresh of driver state looked at.
int32_t RunDeviceCommand(Digitizer& configuration, const DeviceOperation& operation, const std::string& device,
                         bool load)
{
    ImpHalqInherent& root = *configuration.root;
    return RunModelOperation(root, Ladder::M, operation.trace, operation.notSupportedName, {{"device", device}}, [&] {
        const DeviceTarget target = ResolveStorageDeviceCard(configuration, device, load);
        if (load) {
            TextList addresses;
            ValueList digests;
            ReadDeviceDigests(configuration, target, addresses, digests);
            // An empty device text adds no "!" to the message, so the card number then stands
            // alone.
            RefuseWhereNothingIsSaved(root, addresses, digests,
                                      target.deviceText.empty() ? "" : "!" + target.deviceText);
        }
        const zure::Object text(target.deviceText);
        if (target.everyModule)
            root.clientManager->putGroup(configuration.group, std::string(operation.key), text);
        else
            root.clientManager->putGroupFiltered(configuration.group, target.filter, std::string(operation.key), text);
        // Reached only when the command above has returned; a refusal or a failure that throws
        // skips it, and the driver keeps its state.
        if (load)
            configuration.OnConfigurationLoaded();
    });
}

} // namespace

int32_t Digitizer::SaveConfiguration() { return RunCardKeyedCommand(*root, group, saveCurrent); }

int32_t Digitizer::LoadSavedConfiguration()
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerConfiguration::LoadSavedConfiguration",
                             "LoadSavedConfiguration", [&] {
                                 // The same order as a load from a device: both refusals come
                                 // before "load_stored" is sent, and the refresh comes last.
                                 RefuseWhileStreaming(*this);
                                 ValueList digests;
                                 root->clientManager->getGroup(group, "stored_digest", digests);
                                 RefuseWhereNothingIsSaved(*root, root->clientManager->getAddressGroup(group),
                                                           digests, "");
                                 root->clientManager->putGroup(group, "load_stored", zure::Object());
                                 OnConfigurationLoaded();
                             });
}

int32_t Digitizer::ClearSavedConfiguration() { return RunCardKeyedCommand(*root, group, clearStored); }

int32_t Digitizer::get_CurrentConfigurationDigest(std::string& digest)
{
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerConfiguration::get_CurrentConfigurationDigest",
                             "CurrentConfigurationDigest", [&] { digest = ReadDigest(*root, group, "current_digest"); });
}

int32_t Digitizer::get_SavedConfigurationDigest(std::string& digest)
{
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerConfiguration::get_SavedConfigurationDigest",
                             "SavedConfigurationDigest", [&] { digest = ReadDigest(*root, group, "stored_digest"); });
}

int32_t Digitizer::SaveConfigurationToStorageDevice(std::string device)
{
    return RunDeviceCommand(*this, saveToDevice, device, false);
}

int32_t Digitizer::LoadConfigurationFromStorageDevice(std::string device)
{
    return RunDeviceCommand(*this, loadFromDevice, device, true);
}

int32_t Digitizer::ClearConfigurationFromStorageDevice(std::string device)
{
    return RunDeviceCommand(*this, clearFromDevice, device, false);
}

int32_t Digitizer::GetConfigurationDigestFromStorageDevice(std::string device, std::string& digest)
{
    const DeviceOperation& operation = digestFromDevice;
    return RunModelOperation(*root, Ladder::M, operation.trace, operation.notSupportedName, {{"device", device}}, [&] {
        // Passing false lets a digest be read while streaming. An empty digest is not refused here
        // either, so a caller can ask about a device that holds nothing.
        const DeviceTarget target = ResolveStorageDeviceCard(*this, device, false);
        TextList addresses;
        ValueList digests;
        ReadDeviceDigests(*this, target, addresses, digests);
        digest = DigestText(*root, addresses, digests);
    });
}

ImpDsaConfiguration::ImpDsaConfiguration(ImpHalqInherent* session) : ImpDigitizerConfiguration(session)
{
    HALQ_MODEL_BIND(HALQ_CONFIGURATION_MEMBERS, LibDsaConfiguration)
}

HALQ_MODEL_FORWARDERS(HALQ_CONFIGURATION_MEMBERS, ImpDsaConfiguration, ImpDigitizerConfiguration)

bool ImpDsaConfiguration::IsStreamingEnabled()
{
    // The cast is unchecked, so `root` must point to an ImpDsa. The flag is read at the moment of
    // the call; a stream started later is not noticed by a load already past its check.
    return static_cast<ImpDsa*>(root)->streamingData->streamingEnabled.load();
}

void ImpDsaConfiguration::OnConfigurationLoaded()
{
    // Brings the driver in line with settings that the modules changed by themselves during the
    // load, not through the driver's own setters.
    ImpDsa& dsa = *static_cast<ImpDsa*>(root);
    dsa.UpdateFlushRecords();
    dsa.MarkActiveCardsStale();
    dsa.AssignStreamIds();
    // Repeated after each load, but only when the user's options ask for it.
    if (dsa.options.allowInvalidCal)
        dsa.calibration->AllowInvalid();
}
