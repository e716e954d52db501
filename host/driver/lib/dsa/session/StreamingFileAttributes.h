#pragma once

// The attributes that describe a recording in its streaming file: strings on the file's root
// group, per-card attributes on each slot group and per-stream attributes on each channel group.
// They are written once per file, by the measurement start right after the disk manager opened
// the new file; a file opened later by a rotation gets none.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "transport/ZureObject.h"

class ClientManager;
class ErrorStore;
class ImpDsa;
class ImpHalqInherent;
class ImpHDFStreaming;

// attribute name -> value. Collectors insert with emplace: a name already present keeps its first
// value.
using StreamingAttributeList = std::map<std::string, zure::Object>;
// card path -> attributes of the card.
using InstrumentAttributeMap = std::map<std::string, StreamingAttributeList>;
// card path -> stream id -> attributes of the stream.
using ChannelAttributeMap = std::map<std::string, std::map<int32_t, StreamingAttributeList>>;

// Everything one file records, gathered before anything is written.
struct StreamingFileAttributeSet {
    std::string resourceString;
    std::string driver;
    std::string revision;
    // The streaming-data interface's custom attributes, written after the three above.
    std::map<std::string, std::string> customAttributes;
    InstrumentAttributeMap instruments;
    ChannelAttributeMap analogChannels;
    ChannelAttributeMap dioChannels;
    ChannelAttributeMap tachChannels;
};

// (attribute name, value) -> display text, "" when the table has none.
using DisplayTextLookup = std::function<std::string(const std::string&, int32_t)>;

// The measurement's attribute hook: with a streaming file open, collects the set and writes it.
// No file: nothing happens. A collector's exception passes on and nothing is written; an HDF5
// failure is InternalException 0x8004401a "Error writing file: %s" (attributes written before
// stay in the file).
void WriteStreamingFileAttributes(ImpDsa& root);

// The collectors in the hook's order: the card attributes, then the analog, DIO and tach
// channel attributes, then the session's own texts.
StreamingFileAttributeSet CollectStreamingFileAttributes(ImpDsa& root);

// Writes `set` into `file`. A card's slot group comes from the chassis and slot the client
// manager's slot map holds for the card's address; a stream goes to the slot group of its stream
// id's chassis and slot and is skipped when no card attribute entry made that group. Integer
// channel attributes with a display text are written as that text.
void WriteStreamingFileAttributes(ImpHDFStreaming& file, const StreamingFileAttributeSet& set, ClientManager& clients,
                                  const DisplayTextLookup& displayText, const ErrorStore& errors);

// The sources the hook reads. The analog, DIO and tach channels come from their collections and
// the custom attributes from the streaming-data object.
ChannelAttributeMap CollectAnalogChannelAttributes(ImpDsa& root);
ChannelAttributeMap CollectDioSamplingAttributes(ImpDsa& root);
ChannelAttributeMap CollectTachChannelAttributes(ImpDsa& root);
std::map<std::string, std::string> CollectCustomAttributes(ImpDsa& root);

// What the per-channel lists use of an analog channel of one module: the session (client
// manager, group reads, the "ddscontrol" option), the channel's address group and its
// error-clearing operation (which drains the modules' error queues).
struct AttributeChannel {
    ImpHalqInherent* root = nullptr;
    int32_t groupIndex = -1;
    std::function<void()> clearInstrumentErrors;
};

// The per-channel lists that the analog channel collection merges, in this order, after the
// basic attributes: overload, sampling, transducer, then strain or temperature by "Function".
//
// Reads that fail: zure::CheckTransfer drains the error queues and the list goes on; another
// zure::BadTransfer is skipped; InternalException passes on unless the session uses DDS control
// (then as CheckTransfer); zure::BadConversion passes on. After a failed group read each of its
// names is in the list with the value received or undefined; a failed single read adds nothing.
StreamingAttributeList CollectOverloadAttributes(const AttributeChannel& channel);
StreamingAttributeList CollectChannelSamplingAttributes(const AttributeChannel& channel);
StreamingAttributeList CollectStrainAttributes(const AttributeChannel& channel);
StreamingAttributeList CollectTemperatureAttributes(const AttributeChannel& channel);
StreamingAttributeList CollectTransducerAttributes(const AttributeChannel& channel);
