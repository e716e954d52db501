/*
 * Gathers the descriptive attributes of a recording and writes them into the open streaming file.
 * The per-channel collectors read device paths through an AttributeChannel and turn each answer
 * into a named value, with one shared rule for failed reads. The session-level collector calls the
 * root object and its channel collections and fills a StreamingFileAttributeSet without touching
 * the file. The writer then creates the slot groups before the channel groups, because a stream
 * finds its slot only through the card entries already handled. The hook at the end joins both
 * halves and takes the file lock only between them.
 */
#include "dsa/session/StreamingFileAttributes.h"

#include <utility>
#include <vector>

#include "common/HDFDiskManager.h"
#include "common/StreamManager.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/session/ImpDsaIdentity.h"
#include "libHDFStreaming/ImpHDFStreaming.h"
#include "libvrt/StreamId.h"
#include "transport/ErrorStore.h"
#include "transport/HalqDiskStreamException.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

namespace {

using NamedPath = std::pair<const char*, const char*>;

// Runs one read under the lists' failure rules; true when it succeeded.
template <class Read>
bool Guarded(const AttributeChannel& channel, Read read)
{
    // CheckTransfer has to be caught ahead of BadTransfer, since it is the special case of it that
    // also drains the error queues; in the other order the general handler would take it and the
    // errors would stay queued. Exceptions of other types, such as a failed conversion, leave this
    // function.
    try {
        read();
        return true;
    } catch (const zure::CheckTransfer&) {
        channel.clearInstrumentErrors();
    } catch (const zure::BadTransfer&) {
    } catch (const InternalException&) {
        // Without DDS control an InternalException goes up to the collector's caller, so the list
        // being built is lost, not just this one value.
        if (!channel.root->options.ddsControl) throw;
        channel.clearInstrumentErrors();
    }
    return false;
}

// Several paths in one exchange; the answers come path by path, so after a failure every name
// still enters the list with what arrived (undefined for the rest).
void GroupRead(const AttributeChannel& channel, StreamingAttributeList& list, const std::vector<NamedPath>& entries)
{
    // The paths keep the order of `entries`, because the answers are matched to the names by index
    // alone.
    TextList paths;
    for (const NamedPath& entry : entries) paths.emplace_back(entry.second);
    // Sized before the exchange so that slots without an answer remain undefined objects when the
    // read breaks off partway.
    ValueList values(entries.size());
    // The result is ignored on purpose: the loop below must run after a failure too. With three
    // entries and a failure after the first answer, the list gets one value and two undefined
    // ones.
    Guarded(channel, [&] { channel.root->clientManager->getGroupPaths(channel.groupIndex, paths, values); });
    for (size_t i = 0; i < entries.size(); ++i)
        list.emplace(entries[i].first, i < values.size() ? values[i] : zure::Object());
}

// One exchange per path: a failed read leaves its name out of the list. With `replace` an answer
// takes the place of a value the list already holds under that name.
void SingleReads(const AttributeChannel& channel, StreamingAttributeList& list, const std::vector<NamedPath>& entries,
                 bool replace = false)
{
    for (const NamedPath& entry : entries) {
        // A fresh object for each path keeps one path's answer from showing up under the next
        // name.
        zure::Object value;
        if (!Guarded(channel, [&] { channel.root->ReadGroupObject(channel.groupIndex, entry.second, value); }))
            continue;
        // Assignment overwrites an earlier value, whereas emplace would silently keep it.
        if (replace)
            list[entry.first] = std::move(value);
        else
            list.emplace(entry.first, std::move(value));
    }
}

// Integers that name an enumeration member are written as its display text.
void WriteChannelAttribute(ImpHDFStreamingChannel& channel, const std::string& name, const zure::Object& value,
                           const DisplayTextLookup& displayText)
{
    // The display-text lookup takes an int32_t, so only integers may reach it. Other kinds,
    // including the undefined values a failed group read leaves, go on unchanged.
    if (value.kind() != zure::Object::integer) {
        channel.setAttribute(name, value);
        return;
    }
    const std::string text = displayText(name, value.toInt());
    // An empty text means that the table does not know this name and value, so the number itself
    // is stored. The same attribute can therefore be a string in one file and an integer in
    // another, depending on its value.
    if (text.empty())
        channel.setIntAttribute(name, value.toInt());
    else
        channel.setStringAttribute(name, text);
}

} // namespace

StreamingAttributeList CollectOverloadAttributes(const AttributeChannel& channel)
{
    StreamingAttributeList list;
    // One handler for the three reads: a failure ends the list with what it has.
    Guarded(channel, [&] {
        // Starts as false so that the limits are read only after the device has confirmed that
        // they are enabled.
        bool enabled = false;
        channel.root->ReadGroupBoolean(channel.groupIndex, "overload/user_limit_enabled", enabled);
        // Leaves only the lambda; the function then returns an empty list, with no limit names in
        // it.
        if (!enabled) return;
        zure::Object value;
        channel.root->ReadGroupObject(channel.groupIndex, "overload/user_upper_limit", value);
        // Inserted before the next read, so a failure on the lower limit still leaves the upper
        // one in the list. The list takes a copy, which lets `value` be reused for the second
        // read.
        list.emplace("Overload User Upper Limit", value);
        channel.root->ReadGroupObject(channel.groupIndex, "overload/user_lower_limit", value);
        list.emplace("Overload User Lower Limit", value);
    });
    return list;
}

StreamingAttributeList CollectChannelSamplingAttributes(const AttributeChannel& channel)
{
    StreamingAttributeList list;
    GroupRead(channel, list,
              {{"Clock Frequency", "sampling/clock_frequency"},
               {"Multipass", "sampling/multipass"},
               {"Oversample", "sampling/oversample"},
               {"Prescaler", "sampling/prescaler"},
               {"Record Size", "sampling/record_size"},
               {"Sample Rate", "sampling/sample_rate"},
               {"Span", "sampling/span"}});
    // Read one by one, so a device that refuses one of these paths spoils neither the other nor
    // the group above. The refused name is then absent, not present with an undefined value.
    SingleReads(channel, list,
                {{"Downsampling Factor", "sampling/downsampling_factor"}, {"Sampling Filter Type", "sampling/filter_type"}});
    return list;
}

StreamingAttributeList CollectTransducerAttributes(const AttributeChannel& channel)
{
    StreamingAttributeList list;
    SingleReads(channel, list,
                {{"Transducer Conversion", "transducer/conversion"},
                 {"Transducer Upper Limit", "transducer/upper_limit"},
                 {"Transducer Lower Limit", "transducer/lower_limit"}});
    return list;
}

StreamingAttributeList CollectStrainAttributes(const AttributeChannel& channel)
{
    StreamingAttributeList list;
    GroupRead(channel, list,
              {{"Bridge Type", "strain/bridge_type"},
               {"Completion Resistance", "strain/completion_resistance"},
               {"Completion Resistor", "strain/completion_resistor"},
               {"Dynamic Excitation Enabled", "strain/dynamic_excitation_enabled"},
               {"Excitation Level", "strain/excitation_level"},
               {"Excitation Type", "strain/excitation_type"},
               {"Gauge Factor", "strain/gauge_factor"},
               {"Half Bridge LeadWire Desensitization", "strain/half_bridge_lead_wire_desensitization"},
               {"Lead Wire Resistance", "strain/lead_wire_resistance"},
               {"Ohm Gauge Resistance", "strain/ohm_gauge_resistance"},
               {"Poisson Ratio", "strain/poisson_ratio"},
               {"Remote Excitation Sense Enabled", "strain/remote_excitation_sense_enabled"},
               {"Shunt Enabled", "strain/shunt_enabled"},
               {"Shunt Resistance", "strain/shunt_resistance"},
               {"Shunt Source", "strain/shunt_source"},
               {"Unstrained Voltage", "strain/unstrained_voltage"}});
    // These are kept out of the group exchange, so a failure on one of them cannot cut short the
    // sixteen answers above.
    SingleReads(channel, list,
                {{"Excitation Pin", "strain/excitation_pin"},
                 {"Excitation Slew Rate", "strain/excitation_slew_rate"},
                 {"Remote Shunt Enabled", "strain/remote_shunt_enabled"},
                 {"Short Circuit Test Enabled", "strain/short_circuit_test_enabled"},
                 {"Thermal EMF Offset", "strain/thermal_emf_offset"},
                 {"Thermal EMF Offset Measurement Period", "strain/thermal_emf_offset_measurement_period"}},
                true);
    return list;
}

StreamingAttributeList CollectTemperatureAttributes(const AttributeChannel& channel)
{
    StreamingAttributeList list;
    // The type must be read first, because it decides which further paths are asked for.
    GroupRead(channel, list,
              {{"Temperature Transducer Type", "temperature/transducer_type"}, {"Temperature Units", "temperature/units"}});
    // An undefined type (its read failed) is a zure::BadConversion for the caller.
    const int type = list.at("Temperature Transducer Type").toInt();
    // Only the paths that belong to the reported type are read. A type without a case here keeps
    // just the two attributes already in the list.
    switch (type) {
    case 0:
        GroupRead(channel, list,
                  {{"Fixed Reference Junction", "temperature/thermocouple/fixed_ref_junction"},
                   {"Reference Junction Type", "temperature/thermocouple/ref_junction_type"},
                   {"Thermocouple Type", "temperature/thermocouple/type"}});
        // `at` finds the name even if the group read failed, but converting an undefined value
        // throws, and then the caller gets no temperature list at all. The custom conversion path
        // is asked for only when the type is 1000.
        if (list.at("Thermocouple Type").toInt() == 1000)
            SingleReads(channel, list, {{"CustomCJCConversion", "temperature/thermocouple/custom_cjc_conversion"}});
        break;
    case 1: GroupRead(channel, list, {{"Thermistor Resistance", "temperature/thermistor/resistance"}}); break;
    // These three types share the same two RTD paths.
    case 2:
    case 3:
    case 1000:
        GroupRead(channel, list, {{"RTD Alpha", "temperature/rtd/alpha"}, {"RTD Resistance", "temperature/rtd/resistance"}});
        break;
    default: break;
    }
    return list;
}

ChannelAttributeMap CollectAnalogChannelAttributes(ImpDsa& root) { return root.channels->GetChannelAttributes(); }
ChannelAttributeMap CollectDioSamplingAttributes(ImpDsa& root) { return root.dio->channels->GetSamplingAttributes(); }
ChannelAttributeMap CollectTachChannelAttributes(ImpDsa& root) { return root.tach->channels->GetChannelAttributes(); }
std::map<std::string, std::string> CollectCustomAttributes(ImpDsa& root)
{
    // A session without a streaming-data object simply has no custom attributes; that is not an
    // error.
    return root.streamingData != nullptr ? root.streamingData->customAttributes : std::map<std::string, std::string>();
}

StreamingFileAttributeSet CollectStreamingFileAttributes(ImpDsa& root)
{
    StreamingFileAttributeSet set;
    set.instruments = root.GetInstrumentAttributes();
    set.analogChannels = CollectAnalogChannelAttributes(root);
    set.dioChannels = CollectDioSamplingAttributes(root);
    set.tachChannels = CollectTachChannelAttributes(root);
    set.resourceString = root.options.resourceName;
    // Without an identity object, driver and revision stay empty strings, and the writer still
    // stores both attributes.
    if (root.identity != nullptr) {
        root.identity->get_Identifier(set.driver);
        root.identity->get_Revision(set.revision);
    }
    set.customAttributes = CollectCustomAttributes(root);
    return set;
}

void WriteStreamingFileAttributes(ImpHDFStreaming& file, const StreamingFileAttributeSet& set, ClientManager& clients,
                                  const DisplayTextLookup& displayText, const ErrorStore& errors)
{
    try {
        file.setStringAttribute("Resource String", set.resourceString);
        file.setStringAttribute("Driver", set.driver);
        file.setStringAttribute("Revision", set.revision);
        for (const auto& [name, text] : set.customAttributes) file.setStringAttribute(name, text);

        // slot key (chassis << 16 | slot << 8) -> slot group of a card with attributes.
        std::map<uint32_t, ImpHDFStreamingInstrument*> slots;
        for (const auto& [cardPath, attributes] : set.instruments) {
            // The lookup goes from card path to address to slot entry. A card whose address is not
            // in the map gets no slot group, and so its streams are left out further down as well.
            const auto entry = clients.cardEntries.find(clients.getCardAddress(cardPath));
            if (entry == clients.cardEntries.end()) continue;
            // The slot map numbers a card by chassis ("slot") and slot within it ("inst").
            const uint32_t slotKey = ((static_cast<uint32_t>(entry->second.slot) & 0xFF) << 16) |
                                     ((static_cast<uint32_t>(entry->second.inst) & 0xFF) << 8);
            ImpHDFStreamingInstrument* slot = file.getInstrument(slotKey);
            // Recorded even if the card's attribute list is empty, since this entry is what admits
            // the card's streams.
            slots[slotKey] = slot;
            for (const auto& [name, value] : attributes) slot->setAttribute(name, value);
        }

        const auto writeStreams = [&](const ChannelAttributeMap& streams, bool multifunction) {
            for (const auto& card : streams) {
                for (const auto& [streamId, attributes] : card.second) {
                    const auto id = static_cast<uint32_t>(streamId);
                    // The mask drops the top byte and the low byte and leaves chassis and slot in
                    // the layout of slotKey. For example, id 0x00010203 gives 0x00010200, which is
                    // the key of chassis 1, slot 2.
                    const auto slot = slots.find(id & 0xFFFF00u);
                    if (slot == slots.end()) continue;
                    const std::string name = multifunction ? StreamIdToMultifunctionName(id, false)
                                                           : StreamIdToChannelName(id, false);
                    ImpHDFStreamingChannel* channel = slot->second->getChannel(id, name);
                    for (const auto& [attribute, value] : attributes)
                        WriteChannelAttribute(*channel, attribute, value, displayText);
                }
            }
        };
        // All three calls rely on `slots` being complete. Only the tach streams take their group
        // names from the multifunction naming.
        writeStreams(set.analogChannels, false);
        writeStreams(set.dioChannels, false);
        writeStreams(set.tachChannels, true);
    } catch (const HalqDiskStreamException& e) {
        throw InternalException(E_HALQDSA_FILE_WRITE, errors.formatMessage(E_HALQDSA_FILE_WRITE, e.message));
    } catch (const H5::Exception& e) {
        throw InternalException(E_HALQDSA_FILE_WRITE, errors.formatMessage(E_HALQDSA_FILE_WRITE, H5ErrorText(e)));
    }
}

void WriteStreamingFileAttributes(ImpDsa& root)
{
    if (!root.streamManager) return;
    HDFDiskManager& disk = root.streamManager->diskManager();
    // An early look without the lock, which spares all the collecting when no file is open.
    if (disk.m_file.load() == nullptr) return;
    // Collected before the lock is taken, because the collectors may exchange data with the
    // instruments and would otherwise hold up the intake and the writer for that long.
    const StreamingFileAttributeSet set = CollectStreamingFileAttributes(root);
    // Held while writing: the intake and the writer use the same file.
    std::unique_lock<std::mutex> lock = disk.lockFile();
    // Loaded again because the file may have been closed or replaced during the collecting; the
    // pointer is used only while the lock is held.
    ImpHDFStreaming* file = disk.m_file.load();
    if (file == nullptr || !root.clientManager) return;
    // HDF5 prints its error stack by default, while failures here are reported through exceptions.
    DisableHdf5ErrorPrinting();
    WriteStreamingFileAttributes(
        *file, set, *root.clientManager,
        [&root](const std::string& name, int32_t value) { return root.GetEnumDisplayText(name, value); },
        root.errorStore);
    // The groups and attributes of the measurement start reach the disk before its first records,
    // so that a recorder killed in its first second leaves a file that opens.
    try {
        // Still under the lock. The writer has its own translation of errors, so the flush needs
        // this separate one to report the same error code.
        file->flush();
    } catch (const HalqDiskStreamException& e) {
        throw InternalException(E_HALQDSA_FILE_WRITE, root.errorStore.formatMessage(E_HALQDSA_FILE_WRITE, e.message));
    }
}
