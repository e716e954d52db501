/*
 * Answers configuration requests and handshake messages for a set of simulated hosts from one DDS
 * participant. A single worker thread takes samples from two readers, turns each configuration
 * request into calls of the serve callback and writes the reply, which an injected fault may
 * alter, delay or suppress on its way out. Requests for a frozen host and replies whose asker has
 * no matched reader yet wait in queues that the worker looks through again each round. The queues
 * belong to the worker alone, while the fault list and the log are shared with callers under one
 * mutex. The worker starts after the DDS entities exist and is joined before they are deleted.
 */
#include "sim/DdsNode.h"

#include <jansson.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include <fastdds/dds/core/condition/GuardCondition.hpp>
#include <fastdds/dds/core/condition/WaitSet.hpp>
#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/publisher/DataWriter.hpp>
#include <fastdds/dds/publisher/DataWriterListener.hpp>
#include <fastdds/dds/publisher/Publisher.hpp>
#include <fastdds/dds/subscriber/DataReader.hpp>
#include <fastdds/dds/subscriber/ReadCondition.hpp>
#include <fastdds/dds/subscriber/SampleInfo.hpp>
#include <fastdds/dds/subscriber/Subscriber.hpp>
#include <fastdds/rtps/common/InstanceHandle.h>

#include "HalqDds.h"
#include "sim/CardModel.h"
#include "transport/dds/DDSParticipant.h"
#include "transport/dds/DDSTypeSupport.h"
#include "transport/dds/DDSValueConversion.h"

using namespace eprosima::fastdds::dds;
using eprosima::fastrtps::rtps::GuidPrefix_t;

namespace halqsim {

namespace {

using Clock = std::chrono::steady_clock;

// Splits a span into whole seconds and the nanoseconds left over, so 1020 ms becomes (1,
// 20000000). The span must not be negative, because the remainder is cast to unsigned; run()
// clamps its wait at zero for this.
eprosima::fastrtps::Duration_t toDuration(Clock::duration span) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(span);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(ns);
    return eprosima::fastrtps::Duration_t(static_cast<int32_t>(seconds.count()), static_cast<uint32_t>((ns - seconds).count()));
}

// Shifts the low byte out first, so the result does not depend on the machine's byte order. The
// value 0xFD2FB528 with 4 bytes is appended as 28 B5 2F FD.
void putLe(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

struct JsonDeleter {
    void operator()(json_t* json) const { json_decref(json); }
};

// Returns a new reference that the caller must release. The "_new" calls below hand each child's
// reference to its container, so releasing the root releases the whole tree.
json_t* toJson(const zure::Object& value) {
    switch (value.kind()) {
    case zure::Object::integer: return json_integer(value.toInt64());
    case zure::Object::boolean: return json_boolean(value.toBool());
    case zure::Object::real: return json_real(value.toDouble());
    case zure::Object::string: return json_stringn(value.stringRef().data(), value.stringRef().size());
    case zure::Object::array: {
        json_t* array = json_array();
        for (const zure::Object& element : value.elements()) json_array_append_new(array, toJson(element));
        return array;
    }
    case zure::Object::object: {
        json_t* object = json_object();
        for (const auto& [name, member] : value.members()) json_object_set_new(object, name.c_str(), toJson(member));
        return object;
    }
    default: return json_null();
    }
}

// Text longer than kZstdThreshold travels as a zstd frame and text of exactly that length still
// goes plain. The frame carries the original kind, since the receiver could not otherwise tell a
// string from a sequence or JSON.
ConfigurationValue textValue(ConfigurationType kind, const std::string& text) {
    ConfigurationValue out;
    if (text.size() > kZstdThreshold) {
        CompressedData compressed;
        compressed.uncompressedType(kind);
        const std::string frame = zstdRawFrame(text);
        compressed.data().assign(frame.begin(), frame.end());
        out.compressedValue(compressed);
        return out;
    }
    switch (kind) {
    case ConfigurationTypeSequence: out.sequenceValue(text); break;
    case ConfigurationTypeJson: out.jsonValue(text); break;
    default: out.stringValue(text); break;
    }
    return out;
}

ConfigurationValue toConfigurationValue(const zure::Object& value) {
    ConfigurationValue out;
    switch (value.kind()) {
    case zure::Object::integer: out.intValue(value.toInt64()); return out;
    case zure::Object::boolean: out.boolValue(value.toBool()); return out;
    case zure::Object::real: out.floatValue(value.toDouble()); return out;
    case zure::Object::string: return textValue(ConfigurationTypeString, value.stringRef());
    case zure::Object::array: {
        const auto& elements = value.elements();
        // Only a non-empty array of strings without commas can travel as a comma-joined sequence:
        // ["a","b"] becomes "a,b". An element such as "a,b" would be split in two by the receiver,
        // so that array goes out as JSON, as do [1,2] and [].
        const bool texts = !elements.empty() && std::all_of(elements.begin(), elements.end(), [](const zure::Object& e) {
            return e.kind() == zure::Object::string && e.stringRef().find(',') == std::string::npos;
        });
        if (texts) {
            std::string joined;
            for (std::size_t i = 0; i < elements.size(); ++i) joined += (i ? "," : "") + elements[i].stringRef();
            return textValue(ConfigurationTypeSequence, joined);
        }
        [[fallthrough]];
    }
    case zure::Object::object: {
        std::unique_ptr<json_t, JsonDeleter> json(toJson(value));
        // json_dumps returns a malloc'ed buffer, hence std::free as its deleter, or null when it
        // cannot encode the value; the text "null" is sent then.
        std::unique_ptr<char, decltype(&std::free)> text(json_dumps(json.get(), JSON_COMPACT), &std::free);
        return textValue(ConfigurationTypeJson, text ? text.get() : "null");
    }
    default: return textValue(ConfigurationTypeString, "");
    }
}

// What a driver writes: its arrays and objects travel as zure text, which reads as JSON.
zure::Object fromWritten(const ConfigurationValue& value) {
    // A sequence is parsed as JSON only when it starts with '['; a plain "a,b" list goes to the
    // general conversion below. Parsing can throw, so both callers wrap this function in a try
    // block.
    if (value._d() == ConfigurationTypeSequence) {
        const std::string& text = value.sequenceValue();
        if (!text.empty() && text.front() == '[') return zureFromJsonText(text);
    }
    if (value._d() == ConfigurationTypeJson) return zureFromJsonText(value.jsonValue());
    return configurationValueToZure(value);
}

ConfigurationValue errorValue(long long code, const std::string& text) {
    Error error;
    error.errorCode(static_cast<int32_t>(code));
    error.errorMessage(text);
    ConfigurationValue out;
    out.errorValue(error);
    return out;
}

std::string guidText(const eprosima::fastrtps::rtps::GUID_t& guid) {
    std::ostringstream text;
    text << guid;
    return text.str();
}

// The node is what stands before the first slash: "a:1/b/c" gives "a:1".
std::string nodeOf(const std::string& address) { return address.substr(0, address.find('/')); }

// Tracks the readers a writer has met, so that a reply waits until the asker's reader is among
// them (a reply written earlier would not reach it).
class MatchTracker : public DataWriterListener {
public:
    // Called by the library on a thread of its own while the worker may be asking waitFor, so the
    // set is touched only under the mutex.
    void on_publication_matched(DataWriter*, const PublicationMatchedStatus& status) override {
        const auto guid = eprosima::fastrtps::rtps::iHandle2GUID(status.last_subscription_handle);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (status.current_count_change > 0) matched_.insert(guid);
            else if (status.current_count_change < 0) matched_.erase(guid);
        }
        changed_.notify_all();
    }
    // Compares only the GUID prefix, which all entities of one participant share. The asker is
    // known by the GUID of the writer that sent the request, and the prefix links that writer to
    // the same participant's reader. A limit of zero makes this a check that does not wait for a
    // match.
    bool waitFor(const GuidPrefix_t& prefix, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            return std::any_of(matched_.begin(), matched_.end(), [&](const auto& g) { return g.guidPrefix == prefix; });
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<eprosima::fastrtps::rtps::GUID_t> matched_;
};

}  // namespace

// Wraps the text in a valid zstd frame without compressing it: a header followed by raw blocks
// that hold the bytes as they are. The frame therefore comes out slightly larger than the text.
std::string zstdRawFrame(const std::string& text, bool withSize) {
    std::string frame;
    putLe(frame, 0xFD2FB528u, 4);
    if (withSize) {
        frame.push_back(static_cast<char>(0xE0));  // 8-byte content size, single segment
        putLe(frame, text.size(), 8);
    } else {
        frame.push_back(0);                        // no content size
        frame.push_back(static_cast<char>(0x38));  // 128 KiB window
    }
    // The zstd format allows no block above 128 KiB, so a text of 200000 bytes is cut into blocks
    // of 131072 and 68928 bytes.
    constexpr std::size_t kBlock = 128 * 1024;
    std::size_t pos = 0;
    // The body runs once even for an empty text, because a frame needs a block marked as last;
    // that block then has size zero.
    do {
        const std::size_t n = std::min(kBlock, text.size() - pos);
        const bool last = pos + n == text.size();
        // A block header is three bytes: bit 0 marks the last block, bits 1 and 2 hold the type (0
        // is raw) and the size starts at bit 3. A last block of 13 bytes gives 13 * 8 + 1 = 105,
        // written as 69 00 00.
        putLe(frame, (static_cast<std::uint64_t>(n) << 3) | (last ? 1 : 0), 3);
        frame.append(text, pos, n);
        pos += n;
    } while (pos < text.size());
    return frame;
}

struct DdsNode::Impl {
    std::vector<std::string> names;
    DdsServe serve;
    std::unique_ptr<DDSParticipant> participant;
    // The topics, publisher, subscriber, readers and writers are plain pointers into the
    // participant, which owns them; they are dead once it is reset.
    Topic* configTopic = nullptr;
    Topic* messageTopic = nullptr;
    Publisher* publisher = nullptr;
    Subscriber* subscriber = nullptr;
    DataReader* configReader = nullptr;
    DataReader* messageReader = nullptr;
    DataWriter* configWriter = nullptr;
    DataWriter* messageWriter = nullptr;
    // Listeners of the two writers. They must outlive those writers, which call them from library
    // threads.
    MatchTracker configMatches;
    MatchTracker messageMatches;
    // Attached to the worker's wait set, so setting it ends a wait at once rather than after the
    // full timeout.
    GuardCondition stopping;
    std::thread worker;

    mutable std::mutex lock;  // faults and log
    // Searched from the front, so the order of adding decides which fault applies. A fault that is
    // used up stays here with count 0 and is passed over.
    std::vector<DdsFault> faults;
    std::vector<DdsLogEntry> log;

    // A reply put off by a Delay fault. Its fault has been taken already, so it is written
    // unchanged when due.
    struct Pending {
        Clock::time_point due;
        PYXConfiguration reply;
    };
    std::vector<Pending> pending;  // worker thread only
    // May be empty, in which case no host counts as frozen.
    std::function<bool(int host)> frozen;
    // Keeps the asker next to the request, because the SampleInfo that named it is gone by the
    // time the host thaws.
    struct Held {
        int host;
        PYXConfiguration request;
        GuidPrefix_t asker;
    };
    std::vector<Held> held;  // worker thread only
    // Replies whose asker's reader this node's writer has not met yet. They wait here, not in the
    // worker: an asker that left (the session that queued requests on a frozen host, a handshake
    // whose entities are gone) would otherwise stall every other asker, a new session's handshake
    // among them, for the whole wait of each of its replies.
    struct Unmatched {
        Clock::time_point until;
        // Points to the tracker of the writer the reply will leave through; not owned.
        MatchTracker* matches;
        GuidPrefix_t asker;
        std::function<void()> send;
    };
    std::vector<Unmatched> unmatched;  // worker thread only
    static constexpr std::chrono::seconds kMatchWait{5};

    // The whole name must match, port included. A result of -1 means the name is not one of this
    // node's hosts, and callers drop such samples.
    int hostIndex(const std::string& name) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return static_cast<int>(i);
        return -1;
    }

    // Finds the first fault that fits, uses up one of its servings and copies it to `out`. An
    // empty node fits every host, and a path fits when any of the addresses contains it.
    // Handshakes pass no addresses, so a fault with a path never fits one.
    bool takeFault(const std::string& node, const std::vector<std::string>& addresses, bool handshake, DdsFault& out) {
        std::lock_guard<std::mutex> guard(lock);
        for (DdsFault& fault : faults) {
            // Both kinds of fault share one list; without this split a handshake could use up a
            // fault meant for a configuration reply, or the other way round.
            const bool isHandshake = fault.kind == DdsFaultKind::HandshakeFailure ||
                                     fault.kind == DdsFaultKind::HandshakeOtherBody || fault.kind == DdsFaultKind::HandshakeSilent;
            if (fault.count == 0 || isHandshake != handshake) continue;
            if (!fault.node.empty() && fault.node != node) continue;
            if (!fault.path.empty() && std::none_of(addresses.begin(), addresses.end(), [&](const std::string& a) {
                    return a.find(fault.path) != std::string::npos;
                }))
                continue;
            // A count of 2 serves twice and then stays at 0, where the check above skips it. A
            // negative count is never lowered and so serves without end.
            if (fault.count > 0) --fault.count;
            out = fault;
            return true;
        }
        return false;
    }

    void run() {
        ReadCondition* configReady = configReader->create_readcondition(NOT_READ_SAMPLE_STATE, ANY_VIEW_STATE, ANY_INSTANCE_STATE);
        ReadCondition* messageReady = messageReader->create_readcondition(NOT_READ_SAMPLE_STATE, ANY_VIEW_STATE, ANY_INSTANCE_STATE);
        WaitSet waitSet;
        waitSet.attach_condition(*configReady);
        waitSet.attach_condition(*messageReady);
        waitSet.attach_condition(stopping);
        while (!stopping.get_trigger_value()) {
            sendMatched();
            // Held requests are looked at before new ones are taken, so that a thawed host answers
            // in the order it was asked.
            serveHeld();
            serveConfiguration();
            serveMessages();
            sendDue();
            // Nothing wakes the worker at a thaw: while it holds requests it looks again soon.
            Clock::duration wait = std::chrono::seconds(1);
            // A newly matched reader does not trigger the wait set either, so waiting replies need
            // the short interval as well.
            if (!held.empty() || !unmatched.empty()) wait = std::chrono::milliseconds(20);
            // Shortens the wait to the nearest delayed reply: one due in 5 ms gives a 5 ms wait.
            // One already overdue gives zero, as a negative span must not reach toDuration.
            for (const Pending& p : pending) wait = std::min<Clock::duration>(wait, std::max<Clock::duration>(p.due - Clock::now(), Clock::duration::zero()));
            ConditionSeq triggered;
            // What was triggered is not examined, since each round goes through all the queues and
            // both readers anyway.
            waitSet.wait(triggered, toDuration(wait));
        }
        // The conditions have to leave the wait set before their readers delete them below.
        waitSet.detach_condition(*configReady);
        waitSet.detach_condition(*messageReady);
        waitSet.detach_condition(stopping);
        configReader->delete_readcondition(configReady);
        messageReader->delete_readcondition(messageReady);
    }

    // Delayed replies do not hold back others: a reply made later without a fault may be written
    // before them.
    void sendDue() {
        const auto now = Clock::now();
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->due <= now) {
                configWriter->write(&it->reply);
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
    }

    void serveMessages() {
        Message message;
        SampleInfo info;
        while (messageReader->take_next_sample(&message, &info) == ReturnCode_t::RETCODE_OK) {
            // A sample without valid data only reports a change of its instance's state, so the
            // message holds nothing to answer.
            if (!info.valid_data) continue;
            const std::string target = message.targetLogicalNodeID().to_string();
            if (hostIndex(target) < 0) continue;
            {
                // The block ends the lock before takeFault below, which locks the same
                // non-recursive mutex and would otherwise deadlock.
                std::lock_guard<std::mutex> guard(lock);
                DdsLogEntry entry;
                entry.topic = "Message";
                entry.hosts = target;
                entry.source = message.sourceLogicalNodeID().to_string();
                entry.body = message.messageBody().to_string();
                entry.writer = guidText(info.sample_identity.writer_guid());
                log.push_back(std::move(entry));
            }
            // A frozen host answers no handshake; the driver sends it again until its time is up.
            if (message.messageBody().to_string() != "COMMAND_PYX_RESET" || hostFrozen(hostIndex(target))) continue;
            std::string body = "REPLY_SUCCESS";
            DdsFault fault;
            // With no handshake fault left the body stays "REPLY_SUCCESS". HandshakeSilent leaves
            // the message logged but unanswered.
            if (takeFault(target, {}, true, fault)) {
                if (fault.kind == DdsFaultKind::HandshakeSilent) continue;
                body = fault.kind == DdsFaultKind::HandshakeFailure ? "REPLY_FAILURE" : "REPLY_LATER";
            }
            Message reply;
            reply.targetLogicalNodeID(message.sourceLogicalNodeID());
            reply.sourceLogicalNodeID(target);
            reply.messageBody(body);
            reply.myReferenceNumber(0);
            // Hands the asker's own reference number back, so that it can pair the reply with its
            // message.
            reply.yourReferenceNumber(message.myReferenceNumber());
            reply.time(message.time());
            // The reply is captured by value because it may wait in the unmatched queue long after
            // this loop has moved on.
            sendOnceMatched(messageMatches, info.sample_identity.writer_guid().guidPrefix,
                            [this, reply]() mutable { messageWriter->write(&reply); });
        }
    }

    bool hostFrozen(int host) const { return frozen && frozen(host); }

    void serveConfiguration() {
        PYXConfiguration request;
        SampleInfo info;
        while (configReader->take_next_sample(&request, &info) == ReturnCode_t::RETCODE_OK) {
            // Responses travel on the same topic, this node's own included, so the type check
            // keeps a reply from being served as a request.
            if (!info.valid_data || request.type() != PYXConfigurationRequest) continue;
            // Another session on the domain (another test process) reaches this reader too: what
            // it sends to hosts of its own is neither answered nor logged.
            const int host = hostIndex(request.hosts().to_string());
            if (host < 0) continue;
            // Logged before the frozen check, so a request shows in the log on arrival even if it
            // is answered much later.
            logRequest(request, info);
            const GuidPrefix_t asker = info.sample_identity.writer_guid().guidPrefix;
            // Behind a request still held for the host, so that it is answered after it.
            if (hostFrozen(host) || holdsFor(host))
                held.push_back({host, request, asker});
            else
                answerRequest(host, request, asker);
        }
    }

    // A host can thaw after serveHeld has run in the same round. A new request must still queue
    // then, or it would overtake the older ones.
    bool holdsFor(int host) const {
        return std::any_of(held.begin(), held.end(), [host](const Held& h) { return h.host == host; });
    }

    // Requests held while their host was frozen are answered once it thaws, in arrival order.
    void serveHeld() {
        for (auto it = held.begin(); it != held.end();) {
            if (hostFrozen(it->host)) {
                ++it;
                continue;
            }
            // Moved out first, since erasing destroys the element and the answer still needs its
            // contents.
            const Held thawed = std::move(*it);
            it = held.erase(it);
            answerRequest(thawed.host, thawed.request, thawed.asker);
        }
    }

    // Picks the request's addresses that belong to this host, serves them one by one in request
    // order and gathers the results into one reply. An address of another node is left out without
    // an error.
    void answerRequest(int host, const PYXConfiguration& request, const GuidPrefix_t& asker) {
        const std::string node = request.hosts().to_string();
        std::vector<std::string> mine;
        std::vector<std::size_t> positions;
        // The driver names a host without its port where it addresses the module itself
        // ("<address>/dds_initiate_cards"); the simulated hosts differ in their addresses.
        const std::string bare = node.substr(0, node.rfind(':'));
        for (std::size_t k = 0; k < request.path().size(); ++k) {
            const std::string address = request.path()[k].to_string();
            if (nodeOf(address) == node || nodeOf(address) == bare) {
                mine.push_back(address);
                // The index in the full path list is kept because written values are matched to
                // addresses by that index, not by the place in `mine`.
                positions.push_back(k);
            }
        }
        PYXConfiguration reply;
        reply.hosts(request.hosts());
        // The sequence number goes back unchanged so that the asker can tell which request this
        // answers; the StaleSequence fault breaks exactly this.
        reply.sequenceNum(request.sequenceNum());
        reply.type(PYXConfigurationResponse);
        const auto& values = request.values();
        // A request is a read when it has no values or a single Get marker. Past this point the
        // values are therefore never empty, which the modulo below relies on.
        const bool isGet = values.empty() || (values.size() == 1 && values[0]._d() == ConfigurationTypeGet);
        for (std::size_t i = 0; i < mine.size(); ++i) {
            const std::string rest = mine[i].substr(mine[i].find('/'));
            if (isGet) {
                // A null third argument asks for a read. Each address adds exactly one value, an
                // error included, so the reply lines up with the addresses asked.
                const DdsAnswer answer = serve(host, rest, nullptr);
                reply.values().push_back(answer.ok ? toConfigurationValue(answer.value) : errorValue(answer.code, answer.text));
                continue;
            }
            zure::Object written;
            try {
                // One value is written to every address. Otherwise the address's place in the
                // request decides: for paths A/x, B/y, A/z with values 1, 2, 3, host A writes 1
                // and 3. With fewer values than paths they repeat, so four paths and two values
                // use 0, 1, 0, 1.
                written = fromWritten(values.size() == 1 ? values[0] : values[positions[i] % values.size()]);
            } catch (const std::exception& e) {
                // A value that cannot be decoded is reported as error 400 and never reaches the
                // serve callback; the remaining addresses are still written.
                reply.values().push_back(errorValue(400, e.what()));
                continue;
            }
            const DdsAnswer answer = serve(host, rest, &written);
            // Only failures add a value for a write, so a fully successful one is answered with an
            // empty value list.
            if (!answer.ok) reply.values().push_back(errorValue(answer.code, answer.text));
        }
        // Faults are looked up in respond(), when the reply is really sent, so a reply dropped for
        // want of a reader uses up none.
        sendOnceMatched(configMatches, asker, [this, node, mine, reply = std::move(reply)] { respond(node, mine, reply); });
    }

    void logRequest(const PYXConfiguration& request, const SampleInfo& info) {
        DdsLogEntry entry;
        entry.topic = "PYXConfiguration";
        entry.writer = guidText(info.sample_identity.writer_guid());
        entry.hosts = request.hosts().to_string();
        entry.sequenceNum = request.sequenceNum();
        for (const auto& path : request.path()) entry.paths.push_back(path.to_string());
        for (const auto& value : request.values()) {
            entry.valueKinds.push_back(static_cast<int>(value._d()));
            zure::Object decoded;
            // A Get marker or a value that cannot be decoded is logged as a default object, which
            // keeps `values` and `valueKinds` the same length. The failure is reported to the
            // asker by answerRequest, not here.
            try {
                if (value._d() != ConfigurationTypeGet) decoded = fromWritten(value);
            } catch (...) {
            }
            entry.values.push_back(std::move(decoded));
        }
        // Taken only for the append, so callers reading the log do not wait for the decoding.
        std::lock_guard<std::mutex> guard(lock);
        log.push_back(std::move(entry));
    }

    // Sends at once when the asker's reader is met, else once it is (a reply written earlier would
    // not reach it), behind the asker's earlier replies; dropped when it is not met in time.
    void sendOnceMatched(MatchTracker& matches, const GuidPrefix_t& asker, std::function<void()> send) {
        // A reply for the same asker on the same writer may not pass one that is still queued,
        // even if the reader has been met in the meantime.
        const bool behind = std::any_of(unmatched.begin(), unmatched.end(),
                                        [&](const Unmatched& u) { return u.matches == &matches && u.asker == asker; });
        if (!behind && matches.waitFor(asker, std::chrono::milliseconds(0))) {
            send();
            return;
        }
        unmatched.push_back({Clock::now() + kMatchWait, &matches, asker, std::move(send)});
        // Looks again at once: when this reply queued only behind earlier ones and the reader is
        // met by now, they all leave here in order instead of a round later.
        sendMatched();
    }

    void sendMatched() {
        const auto now = Clock::now();
        for (auto it = unmatched.begin(); it != unmatched.end();) {
            // The match is tested before the deadline, so a reply whose reader turned up just in
            // time is sent even if its time has run out since.
            if (it->matches->waitFor(it->asker, std::chrono::milliseconds(0))) {
                // Moved out and erased before the call, so the queue is already consistent when
                // the send runs, even if it throws.
                const std::function<void()> send = std::move(it->send);
                it = unmatched.erase(it);
                send();
            } else if (it->until <= now) {
                it = unmatched.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Writes the reply, applying at most one fault to it. The reply is taken by value because
    // several faults rewrite it. Cases that break go on to the write at the end, while those that
    // return skip it.
    void respond(const std::string& node, const std::vector<std::string>& addresses, PYXConfiguration reply) {
        DdsFault fault;
        if (!takeFault(node, addresses, false, fault)) {
            configWriter->write(&reply);
            return;
        }
        switch (fault.kind) {
        case DdsFaultKind::NoReply: return;
        case DdsFaultKind::Delay: pending.push_back({Clock::now() + fault.delay, std::move(reply)}); return;
        // Sends a reply numbered one lower first and the true reply right after it, so the asker
        // sees 6 and then 7 for request 7.
        case DdsFaultKind::StaleSequence: {
            PYXConfiguration stale = reply;
            stale.sequenceNum(reply.sequenceNum() - 1);
            // At least one value, because the reply to a successful write has none and the false
            // text would otherwise not appear. The cases below use the same minimum.
            stale.values().assign(std::max<std::size_t>(reply.values().size(), 1), textValue(ConfigurationTypeString, "stale"));
            configWriter->write(&stale);
            break;
        }
        // The true reply goes first; the second keeps its sequence number but carries other
        // values.
        case DdsFaultKind::DoubleReply: {
            configWriter->write(&reply);
            reply.values().assign(std::max<std::size_t>(reply.values().size(), 1), textValue(ConfigurationTypeString, "double"));
            break;
        }
        case DdsFaultKind::ExtraValue: reply.values().push_back(textValue(ConfigurationTypeString, "extra")); break;
        // Replaces all values by a single error whose code is 0, however many addresses were
        // asked.
        case DdsFaultKind::ErrorZero: reply.values().assign(1, errorValue(0, "zero")); break;
        case DdsFaultKind::BadZstd: {
            std::string frame = zstdRawFrame("damaged value");
            // The text has 13 bytes and its block header says so, but only 9 are left after the
            // cut.
            frame.resize(frame.size() - 4);  // the block ends before its announced size
            CompressedData compressed;
            compressed.uncompressedType(ConfigurationTypeString);
            compressed.data().assign(frame.begin(), frame.end());
            ConfigurationValue value;
            value.compressedValue(compressed);
            reply.values().assign(std::max<std::size_t>(reply.values().size(), 1), value);
            break;
        }
        case DdsFaultKind::TooManyTargets: reply.targets().assign(65, "target"); break;
        // Handshake faults do not come here, as takeFault was asked for the other kinds only.
        default: break;
        }
        configWriter->write(&reply);
    }
};

// Builds the entities in the order they depend on each other: participant, types, topics,
// publisher and subscriber, then readers and writers. Throws std::runtime_error when the
// participant, a topic or an endpoint cannot be made, in which case no worker has been started.
DdsNode::DdsNode(int domain, std::vector<std::string> names, DdsServe serve, std::function<bool(int host)> frozen,
                 bool reachedDirectly)
    : names_(std::move(names)), impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.names = names_;
    d.serve = std::move(serve);
    d.frozen = std::move(frozen);
    d.participant = std::make_unique<DDSParticipant>(
        domain, "127.0.0.1", reachedDirectly ? ParticipantReach::Direct : ParticipantReach::Network);
    DomainParticipant* p = d.participant->participant;
    if (p == nullptr) throw std::runtime_error("the simulator's DDS participant cannot be created");
    TypeSupport configType(new CheckedPYXConfigurationType());
    TypeSupport messageType(new CheckedMessageType());
    // The topics below name these types, so the types must be registered with the participant
    // first.
    configType.register_type(p);
    messageType.register_type(p);
    TopicQos topicQos = p->get_default_topic_qos();
    topicQos.reliability().kind = RELIABLE_RELIABILITY_QOS;
    topicQos.durability().kind = VOLATILE_DURABILITY_QOS;
    d.configTopic = p->create_topic("PYXConfiguration", "PYXConfiguration", TOPIC_QOS_DEFAULT);
    d.messageTopic = p->create_topic("Message", "Message", topicQos);
    d.publisher = p->create_publisher(PUBLISHER_QOS_DEFAULT);
    d.subscriber = p->create_subscriber(SUBSCRIBER_QOS_DEFAULT);
    if (!d.configTopic || !d.messageTopic || !d.publisher || !d.subscriber) throw std::runtime_error("the simulator's DDS topics cannot be created");
    DataReaderQos readerQos = d.subscriber->get_default_datareader_qos();
    readerQos.reliability().kind = RELIABLE_RELIABILITY_QOS;
    // Requests that arrive in a burst while the worker is busy must all stay until taken; keeping
    // only the last ones would let newer requests replace older ones.
    readerQos.history().kind = KEEP_ALL_HISTORY_QOS;
    // Data sharing would pass samples through shared memory, past the transport chosen for the
    // participant.
    readerQos.data_sharing().off();
    DataWriterQos writerQos = d.publisher->get_default_datawriter_qos();
    writerQos.reliability().kind = RELIABLE_RELIABILITY_QOS;
    // Bounded: replies a driver never acknowledges must not pile up.
    writerQos.history().kind = KEEP_LAST_HISTORY_QOS;
    // The depth counts per instance, so each host keeps its own last 16 replies and a busy host
    // does not push out another's.
    writerQos.history().depth = 16;
    writerQos.data_sharing().off();
    // One node answers for every host: an instance per host on both keyed topics.
    AnyNumberOfInstances(readerQos);
    AnyNumberOfInstances(writerQos);
    RepairPromptly(readerQos);
    // A lost reply holds up the driver's exchange until this writer's heartbeat, as a lost request
    // does until the driver's: both repair at the exchanges' pace.
    RepairExchangesPromptly(writerQos);
    // Requests are picked out in code: the library's content filter loses samples of a burst.
    d.configReader = d.subscriber->create_datareader(d.configTopic, readerQos);
    d.messageReader = d.subscriber->create_datareader(d.messageTopic, readerQos);
    // The tracker is given at creation; attached later, it could miss a reader matched in between,
    // and replies to that asker would wait and then be dropped.
    d.configWriter = d.publisher->create_datawriter(d.configTopic, writerQos, &d.configMatches);
    d.messageWriter = d.publisher->create_datawriter(d.messageTopic, writerQos, &d.messageMatches);
    if (!d.configReader || !d.messageReader || !d.configWriter || !d.messageWriter)
        throw std::runtime_error("the simulator's DDS readers and writers cannot be created");
    // Started last, because the worker uses the readers, writers and trackers right away. The
    // reference stays valid as Impl lives on the heap until the destructor has joined the thread.
    d.worker = std::thread([&d] { d.run(); });
}

DdsNode::~DdsNode() {
    if (impl_->worker.joinable()) {
        impl_->stopping.set_trigger_value(true);
        // Joined before anything is deleted, since the worker may be reading or writing until
        // then. Requests and replies still queued are discarded.
        impl_->worker.join();
    }
    // The writers first, their histories emptied (DeleteWriter); the participant deletes every
    // other entity it contains.
    for (DataWriter** writer : {&impl_->configWriter, &impl_->messageWriter})
        if (impl_->publisher != nullptr && *writer != nullptr) {
            DeleteWriter(*impl_->publisher, *writer);
            *writer = nullptr;
        }
    // Done here rather than left to Impl's destructor, whose reverse member order would destroy
    // the trackers before the participant.
    impl_->participant.reset();
}

// Appended behind earlier faults that fit the same replies. It also applies to a reply already
// waiting for its reader, as faults are looked up at sending.
void DdsNode::addFault(DdsFault fault) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->faults.push_back(std::move(fault));
}

// A reply already put off by a Delay fault is not affected and still goes out when due.
void DdsNode::clearFaults() {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->faults.clear();
}

// Returns a copy made under the lock, so the caller can go through it while the worker keeps
// adding entries.
std::vector<DdsLogEntry> DdsNode::requests() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->log;
}

void DdsNode::clearRequests() {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->log.clear();
}

// Counts the configuration requests logged since the last clearRequests, including those still
// held for a frozen host or never answered. Handshake messages share the log but are not counted.
std::size_t DdsNode::configurationRequests() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return static_cast<std::size_t>(std::count_if(impl_->log.begin(), impl_->log.end(),
                                                  [](const DdsLogEntry& e) { return e.topic == "PYXConfiguration"; }));
}

}  // namespace halqsim
