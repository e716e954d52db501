/*
 * Implements the streaming side of a digitizer session: switching streaming on and off, reading
 * records from memory, counting them, and keeping the memory, file and attribute settings. The
 * public operations pass through Run, which wraps RunModelOperation, applies the checks listed in
 * the operation's table entry and turns the body's outcome into a status code. Records come either
 * from a DDS receiver or from a local pipeline in which a memory client, a disk writer and
 * callback threads can take the streams side by side. EnableStreaming builds that pipeline before
 * the cards start to send, and DisableStreaming takes it down again. The two readers are replaced
 * together under readerLock, so a read works on the copies handed out by TakeReaders, while atomic
 * flags tell which consumers are active.
 */
#include "streaming/ImpDigitizerStreamingData.h"

#include <cstring>
#include <iostream>
#include <type_traits>

#include "common/HDFDiskManager.h"
#include "common/PacketAssembler.h"
#include "common/StreamManager.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "libvrt/StreamId.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"
#include "transport/JsonPath.h"

namespace {

// Written as unsigned and then cast because the top bit is set: the value does not fit a positive
// int32_t and becomes the negative status -2147192816.
constexpr int32_t E_IVI_INVALID_VALUE = static_cast<int32_t>(0x80047010U);

// The checks of the operations that exchange nothing with the modules, made in this order after
// the connection check.
enum Check : unsigned {
    RefuseWhileStreaming = 1U, // 0x80044010
    RefuseOverDds = 2U,        // 0x80047012 (property) or 0x80047011 (method) with the key
    RequireDataReader = 4U,    // 0x8004401b with the key
    AlwaysUnsupported = 8U,    // then 0x80047012 with the key
    TakesRecords = 16U,        // thread errors checked before the body (OperationFrame::takesRecords)
};

// One operation of the object: its trace name, the key of its not-supported and refusal messages,
// and its checks.
struct StreamingOperation {
    Ladder ladder;
    std::string_view traceName;
    std::string_view key;
    unsigned checks;
};

// The member argument must be a string literal: it is joined to the class prefix by literal
// concatenation, so "MemoryRead" gives "ImpDigitizerStreamingData::MemoryRead".
#define STREAMING_OPERATION(name, ladder, member, key, checks)                                                      \
    constexpr StreamingOperation name{ladder, "ImpDigitizerStreamingData::" member, key, checks}

// No table checks here, because StartStreaming makes its own in another order: self-test and
// calibration are reported before a disabled data reader or streaming that is already on.
STREAMING_OPERATION(kEnableStreaming, Ladder::M, "EnableStreaming", "EnableStreaming", 0U);
STREAMING_OPERATION(kDisableStreaming, Ladder::M, "DisableStreaming", "DisableStreaming", RequireDataReader);
STREAMING_OPERATION(kUpdateDataReader, Ladder::M, "UpdateDataReader", "UpdateDataReader", RequireDataReader);
STREAMING_OPERATION(kMemoryRead, Ladder::M, "MemoryRead", "MemoryRead", TakesRecords);
// The two count properties have no checks, so they also answer during streaming and over DDS. With
// the data reader disabled their bodies return 0 instead of an error.
STREAMING_OPERATION(kNumStreamedRecords, Ladder::P, "get_NumStreamedRecords", "NumStreamedRecords", 0U);
STREAMING_OPERATION(kNumMemoryRecords, Ladder::P, "get_NumMemoryRecords", "NumMemoryRecords", 0U);
STREAMING_OPERATION(kGetMemoryChannelList, Ladder::P, "get_MemoryChannelList", "MemoryChannelList",
                    RefuseOverDds | RequireDataReader);
STREAMING_OPERATION(kPutMemoryChannelList, Ladder::P, "put_MemoryChannelList", "MemoryChannelList",
                    RefuseWhileStreaming | RefuseOverDds | RequireDataReader);
STREAMING_OPERATION(kGetMemoryLimit, Ladder::P, "get_MemoryLimit", "MemoryLimit", RefuseOverDds | RequireDataReader);
STREAMING_OPERATION(kPutMemoryLimit, Ladder::P, "put_MemoryLimit", "MemoryLimit",
                    RefuseWhileStreaming | RefuseOverDds | RequireDataReader);
STREAMING_OPERATION(kGetMemoryLimitEx, Ladder::P, "get_MemoryLimitEx", "MemoryLimitEx",
                    RefuseOverDds | RequireDataReader);
STREAMING_OPERATION(kPutMemoryLimitEx, Ladder::P, "put_MemoryLimitEx", "MemoryLimitEx",
                    RefuseWhileStreaming | RefuseOverDds | RequireDataReader);
STREAMING_OPERATION(kGetFilename, Ladder::P, "get_Filename", "Filename", RefuseOverDds | RequireDataReader);
STREAMING_OPERATION(kPutFilename, Ladder::P, "put_Filename", "Filename",
                    RefuseWhileStreaming | RefuseOverDds | RequireDataReader);
STREAMING_OPERATION(kGetFileCount, Ladder::P, "get_FileCount", "FileCount", AlwaysUnsupported);
// While streaming is on, the setters of this unsupported group report 0x80044010, because that
// check runs first; otherwise they give the same not-supported error as the getters.
STREAMING_OPERATION(kPutFileCount, Ladder::P, "put_FileCount", "FileCount", RefuseWhileStreaming | AlwaysUnsupported);
STREAMING_OPERATION(kGetFileMaxSize, Ladder::P, "get_FileMaxSize", "FileMaxSize", AlwaysUnsupported);
STREAMING_OPERATION(kPutFileMaxSize, Ladder::P, "put_FileMaxSize", "FileMaxSize",
                    RefuseWhileStreaming | AlwaysUnsupported);
STREAMING_OPERATION(kGetFileMaxRecords, Ladder::P, "get_FileMaxRecords", "FileMaxRecords", AlwaysUnsupported);
STREAMING_OPERATION(kPutFileMaxRecords, Ladder::P, "put_FileMaxRecords", "FileMaxRecords",
                    RefuseWhileStreaming | AlwaysUnsupported);
STREAMING_OPERATION(kGetFileRotate, Ladder::P, "get_FileRotate", "FileRotate", AlwaysUnsupported);
STREAMING_OPERATION(kPutFileRotate, Ladder::P, "put_FileRotate", "FileRotate",
                    RefuseWhileStreaming | AlwaysUnsupported);
STREAMING_OPERATION(kSetCustomAttribute, Ladder::M, "SetCustomAttribute", "SetCustomAttribute",
                    RefuseWhileStreaming | RefuseOverDds | RequireDataReader);
STREAMING_OPERATION(kGetCustomAttributes, Ladder::M, "GetCustomAttributes", "GetCustomAttributes",
                    RefuseOverDds | RequireDataReader);
STREAMING_OPERATION(kRemoveCustomAttribute, Ladder::M, "RemoveCustomAttribute", "RemoveCustomAttribute",
                    RefuseWhileStreaming | RefuseOverDds | RequireDataReader);
STREAMING_OPERATION(kRemoveAllCustomAttributes, Ladder::M, "RemoveAllCustomAttributes", "RemoveAllCustomAttributes",
                    RefuseWhileStreaming | RefuseOverDds | RequireDataReader);

#undef STREAMING_OPERATION

// Formats the message through the session's error store and throws. Bodies use it to leave from
// any depth, and the frame around them ends the operation, so code after a Raise can rely on the
// condition having been met.
[[noreturn]] void Raise(ImpHalqInherent& session, int32_t code, std::string_view a1 = {}, std::string_view a2 = {},
                        std::string_view a3 = {})
{
    throw InternalException(code, session.errorStore.formatMessage(code, a1, a2, a3));
}

// The first check that fails decides the error, so the order is part of the behaviour. For
// example, put_MemoryLimit on a session with a DDS receiver and the data reader disabled reports
// 0x80047012, and the disabled reader is not mentioned. With streaming on as well, 0x80044010
// comes before both.
void RunChecks(ImpHalqInherent& session, const StreamingOperation& op, bool streaming)
{
    if ((op.checks & RefuseWhileStreaming) && streaming)
        Raise(session, E_HALQDSA_ALREADY_STREAMING);
    if ((op.checks & RefuseOverDds) && session.ddsDataReceiver != nullptr)
        Raise(session, op.ladder == Ladder::P ? E_IVI_ATTRIBUTE_NOT_SUPPORTED : E_IVI_METHOD_NOT_SUPPORTED, op.key);
    if ((op.checks & RequireDataReader) && !session.options.dataReaderEnabled)
        Raise(session, E_HALQDSA_DATA_READER_DISABLED, op.key);
    if (op.checks & AlwaysUnsupported)
        Raise(session, E_IVI_ATTRIBUTE_NOT_SUPPORTED, op.key);
}

// The operation frame with the object's own checks before the body.
template <class Body>
int32_t Run(ImpDigitizerStreamingData& object, const StreamingOperation& op,
            std::initializer_list<TraceArgument> arguments, Body&& body)
{
    ImpHalqInherent& session = *object.root;
    // Without an open log the trace line would be built only to be dropped; skipping it keeps a
    // memory read that finds nothing free of allocations.
    const bool traced = session.functionLogger.isOpen();
    // Without a log the trace name is left empty, but the key is still passed on, since messages
    // need it whether or not tracing is on.
    OperationFrame frame{op.ladder, traced ? op.traceName : std::string_view(), op.key};
    frame.takesRecords = (op.checks & TakesRecords) != 0;
    return RunModelOperation(session, frame, traced ? arguments : std::initializer_list<TraceArgument>(), [&] {
        // The flag is loaded inside the operation, not before it, so the checks see the streaming
        // state as it is when the body is about to run.
        RunChecks(session, op, object.streamingEnabled.load());
        body();
    });
}

template <class Body>
int32_t Run(ImpDigitizerStreamingData& object, const StreamingOperation& op, Body&& body)
{
    return Run(object, op, {}, std::forward<Body>(body));
}

// The body is empty because the AlwaysUnsupported check throws before it would run. It must
// therefore be used with operations carrying that flag; without it the call would report success
// and do nothing. Getters leave their output parameter untouched.
int32_t RunUnsupported(ImpDigitizerStreamingData& object, const StreamingOperation& op,
                       std::initializer_list<TraceArgument> arguments = {})
{
    return Run(object, op, arguments, [] {});
}

// Runs every step; the first failure is kept and thrown once all have run.
template <class... Steps>
void RunAllSteps(Steps&&... steps)
{
    std::exception_ptr first;
    const auto run = [&first](auto& step) {
        try {
            step();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    };
    (run(steps), ...);
    if (first)
        std::rethrow_exception(first);
}

// A memory read's record count: -1 takes the records queued now.
int RecordsToTake(int32_t numRecords, std::size_t queued)
{
    return numRecords == -1 ? static_cast<int>(std::min<std::size_t>(queued, INT32_MAX)) : numRecords;
}

// A null buffer or a size of 0 is accepted and skipped, so callers may leave out an output they do
// not want cleared.
void ZeroBuffer(char* buffer, uint64_t size)
{
    if (buffer != nullptr && size > 0)
        std::memset(buffer, 0, size);
}

// MemoryReadToArrays passes the addresses of its uint64_t sizes straight to the readers. Pointers
// to different integer types do not convert, so the two types have to be the same one, not merely
// equally wide.
static_assert(std::is_same_v<uint64_t, std::size_t>, "the caller-buffer sizes are handed on as size_t");

} // namespace

ImpDigitizerStreamingData::ImpDigitizerStreamingData(ImpHalqInherent* session) : root(session) {}

ImpDigitizerStreamingData::~ImpDigitizerStreamingData() = default;

// ---- Callback threads ----

void ImpDigitizerStreamingData::StopCallbackThreads()
{
    std::vector<CallbackThreadEntry> running;
    // The list is emptied before any waiting, so a nested call made during a join finds nothing
    // left to stop and no thread is joined twice.
    running.swap(callbackThreads);
    std::exception_ptr failure;
    for (CallbackThreadEntry& entry : running) {
        boost::thread& thread = *entry.thread;
        thread.interrupt();
        if (thread.get_id() == boost::this_thread::get_id()) {
            // Its interruption stays pending until Invoke returns; it holds its own references.
            thread.detach();
        } else if (thread.joinable()) {
            try {
                // When joinCallbackThread is set it takes the place of the plain join, and an
                // exception from it is handled just like an interrupted join.
                if (joinCallbackThread)
                    joinCallbackThread(thread);
                else
                    thread.join();
            } catch (...) {
                // An interrupted join: the thread still ends on its own; it is let go.
                thread.detach();
                if (!failure)
                    failure = std::current_exception();
            }
        }
        // Reached for every entry, whether its thread was joined, detached or had already ended,
        // so no registration stays active after its thread was given up.
        entry.registration->Retire();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// A boost::thread is needed because StopCallbackThreads relies on interrupt(). The interruption
// takes effect at an interruption point, so a body that never reaches one makes the join wait
// until it returns by itself.
std::shared_ptr<boost::thread> ImpDigitizerStreamingData::LaunchCallbackThread(std::function<void()> body)
{
    return std::make_shared<boost::thread>(std::move(body));
}

// ---- Streaming on and off ----

int32_t ImpDigitizerStreamingData::EnableStreaming()
{
    return Run(*this, kEnableStreaming, [&] { StartStreaming(); });
}

int32_t ImpDigitizerStreamingData::DisableStreaming()
{
    return Run(*this, kDisableStreaming, [&] { StopStreaming(); });
}

// Brings the readers in line with the present measurement settings without restarting streaming:
// first the set of enabled streams, then the raw or scaled data format.
int32_t ImpDigitizerStreamingData::UpdateDataReader()
{
    return Run(*this, kUpdateDataReader, [&] {
        root->streamManager->setEnabledStreams(GetEnabledStreamIds());
        const bool raw = IsRawDataFormat();
        root->streamManager->unscaled.exchange(raw);
        if (root->ddsDataReceiver != nullptr) {
            // The format is kept in two places, as a bool in the stream manager and as 1 or 0 in
            // the DDS receiver, so both must be changed together. The Readers temporary lives
            // until the end of this statement, which keeps the receiver alive while it is used.
            RequireReceiver(TakeReaders()).raw.exchange(raw ? 1 : 0);
        }
    });
}

// Runs in a fixed order: refuse, work out the streams, connect, prepare the consumers, and let the
// cards send last. Starting the cards earlier would let records arrive before anything is set up
// to take them.
void ImpDigitizerStreamingData::StartStreaming()
{
    ImpHalqInherent& session = *root;
    if (IsSelfTestInProgress())
        Raise(session, E_HALQDSA_INTERNAL, "Self-test is currently in progress.");
    if (IsCalibrationInProgress())
        Raise(session, E_HALQDSA_OPERATION_INVALID_WHILE_CALIBRATION_RUNNING);
    if (!session.options.dataReaderEnabled)
        Raise(session, E_HALQDSA_DATA_READER_DISABLED, "EnableStreaming");
    if (streamingEnabled.load())
        Raise(session, E_HALQDSA_ALREADY_STREAMING);

    UpdateCardNumbers();
    streamIds = GetMeasurementStreamIds();
    StreamManager& streams = *session.streamManager;
    // An initialized stream manager keeps its setup and is merely reconnected if the connection
    // has gone. Otherwise the source is chosen by the ddsData option.
    if (streams.isInitialized()) {
        if (!streams.isConnected())
            streams.connect();
    } else if (session.options.ddsData) {
        SubscribeDdsData();
    } else {
        ConnectDataStreams();
    }

    // A DDS session has no local pipeline. Emptying the receiver's queues is enough to keep
    // records of an earlier run out of the new one.
    if (session.options.ddsData) {
        RequireReceiver(TakeReaders()).clearQueues();
    } else {
        try {
            StartPipeline();
        } catch (...) {
            try {
                // Undoes what StartPipeline may have done so far: disk writer, callback threads,
                // memory limit and suspended streams. False means the disk queues are not waited
                // for, as streaming never came to be on.
                StopPipeline(false);
                RestoreMeasurementStreams();
            } catch (...) {
                // The original failure is the one to report.
            }
            throw;
        }
    }

    // Set after the pipeline stands, so a failure above leaves streaming off and EnableStreaming
    // can be tried again.
    streamingEnabled = true;
    EnableCardStreams();
    UpdateFlushRecords();
}

// Sets up the local consumers: disk writer first, then callback threads, then the routing to
// memory, which depends on whether either of the other two is active.
void ImpDigitizerStreamingData::StartPipeline()
{
    StreamManager& streams = *root->streamManager;
    DigitizerClient& memory = RequireMemoryClient();
    // The stream manager gets an eighth of the property's value, so 8000 becomes 1000.
    // StopPipeline sets it back to 0.
    streams.setMemoryLimit(memoryLimit / 8);
    SuspendMeasurementStreams();
    HDFDiskManager& disk = streams.diskManager();
    // Read before the writer is started. Read afterwards, it could already include the new
    // recording, and the wait below would then look for one more that never comes.
    const uint64_t begun = disk.recordingsBegun();
    streams.startDiskStreaming();
    // The writer begins its recording on its own thread; a measurement start right after this
    // would otherwise write its file header into a file the writer then re-creates.
    if (disk.m_running.load())
        disk.waitForRecording(begun, diskWaitTimeout);
    StartCallbackThreads();
    memory.clear();
    const bool diskStreaming = streams.diskManager().m_running.load();
    // With no disk writer and no callbacks, memory is the sole consumer, so an empty channel list
    // means all measurement streams. If another consumer is active, memory gets just the listed
    // channels: an empty list turns memory reads off, so that records nobody reads do not pile up.
    if (!diskStreaming && !callbacksActive) {
        memoryReadEnabled = true;
        memory.setStreamIds(memoryChannelStreamIds.empty() ? streamIds : memoryChannelStreamIds);
    } else {
        memoryReadEnabled = !memoryChannelStreamIds.empty();
        memory.setStreamIds(memoryChannelStreamIds);
    }
}

void ImpDigitizerStreamingData::StopStreaming()
{
    // The exchange tells exactly one caller that it was the one to end streaming. A repeated call
    // still updates the flush records and disables the card streams, but skips the pipeline.
    const bool wasStreaming = streamingEnabled.exchange(false);
    // Streaming counts as off from here, so a module write that fails must not leave the disk
    // writer and the memory routing running: nothing could stop them afterwards.
    RunAllSteps([&] { UpdateFlushRecords(); }, [&] { DisableCardStreams(); },
                [&] {
                    // With a DDS receiver StartStreaming built no pipeline and suspended no
                    // streams, so there is nothing to take down or restore.
                    if (!wasStreaming || ddsReceiver)
                        return;
                    StopPipeline(true);
                    RestoreMeasurementStreams();
                });
}

// Takes down the consumers in the order callbacks, disk, memory. It copes with a pipeline that was
// only partly built, since StartStreaming also calls it after a failed start. With drainDisk the
// disk writer first gets time to write what is queued.
void ImpDigitizerStreamingData::StopPipeline(bool drainDisk)
{
    memoryReadEnabled = false;
    callbacksActive = false;
    StreamManager* streams = root->streamManager.get();
    // Every step runs even when one fails: a half-done stop would leave the disk writer or a card
    // limit behind with streaming already counted as off.
    RunAllSteps([&] { StopCallbackThreads(); },
                [&] {
                    if (!streams)
                        return;
                    // Records the memory reads returned are queued for the file too: the writer
                    // takes them before its stop empties the queues, and what it cannot take in
                    // time is reported, as the file then holds fewer than were streamed.
                    HDFDiskManager& disk = streams->diskManager();
                    // Waiting makes sense only if the writer is running and has a file open;
                    // without a file nothing would shorten the queues, and the wait would just use
                    // up its time.
                    const bool drain = drainDisk && disk.m_running.load() && disk.m_file.load() != nullptr;
                    // Without a drain this counts as written, so a stop that was not asked to wait
                    // reports nothing as lost.
                    const bool written = !drain || disk.waitUntilWritten(diskWaitTimeout, diskDrainLimit);
                    streams->stopDiskStreaming();
                    // Reported after the writer has been stopped, so that an exception from the
                    // report cannot leave it running.
                    if (!written)
                        disk.reportUnwritten();
                },
                [&] {
                    const Readers readers = TakeReaders();
                    std::vector<int32_t> subscribed;
                    if (readers.memory) {
                        // The ids are collected before the client's set is emptied below, because
                        // afterwards the assembler could no longer tell which streams to remove
                        // from the stream manager.
                        if (const auto& assembler = readers.memory->getAssembler())
                            for (const uint32_t id : assembler->getStreamIds())
                                subscribed.push_back(static_cast<int32_t>(id));
                        readers.memory->setStreamIds({});
                    }
                    if (streams) {
                        streams->removeStreams(std::move(subscribed));
                        streams->releaseBuffers();
                        streams->setMemoryLimit(0);
                    }
                });
}

// Chooses the reader for the session: the DDS receiver with the ddsData option, a new memory
// client without it, and neither if the data reader is disabled. At most one of the two members is
// set afterwards, and the reads and counts use that to tell the sources apart.
void ImpDigitizerStreamingData::CreateDataReader()
{
    streamIds = GetMeasurementStreamIds();
    // Each Initialize's readers replace the earlier ones: a receiver kept from a DDS session would
    // make the stop of a session without DDS skip its pipeline and its counts read the old queues.
    const bool reading = root->options.dataReaderEnabled;
    boost::intrusive_ptr<DDSDataReceiver> receiver = reading && root->options.ddsData ? root->ddsDataReceiver : nullptr;
    boost::intrusive_ptr<DigitizerClient> created =
        reading && !root->options.ddsData ? root->streamManager->createDigitizerClient() : nullptr;
    {
        // Both members change under one lock, so TakeReaders never sees the new client beside the
        // old receiver. The swap moves the previous readers into the locals, and they are released
        // after the lock has been given up.
        std::lock_guard<std::mutex> guard(readerLock);
        memoryClient.swap(created);
        ddsReceiver.swap(receiver);
    }
    // The stream manager keeps the previous client registered: with no streams it fills no more.
    if (created)
        created->setStreamIds({});
}

// Returns the stream ids, the memory channel list and the memory limit to empty or 0. Custom
// attributes are not touched here; ResetStreamingState clears them separately.
void ImpDigitizerStreamingData::ResetSettings()
{
    streamIds.clear();
    memoryChannelList.clear();
    memoryChannelStreamIds.clear();
    memoryLimit = 0;
}

void ImpDigitizerStreamingData::ResetFlags()
{
    streamingEnabled = false;
    memoryReadEnabled = false;
    callbacksActive = false;
}

// A full reset to the idle state. Both the stream manager and the DDS receiver may be absent, so
// this can also run on a session that has not created them.
void ImpDigitizerStreamingData::ResetStreamingState()
{
    ResetSettings();
    customAttributes.clear();
    if (root->streamManager)
        root->streamManager->stopDiskStreaming();
    if (root->ddsDataReceiver)
        root->ddsDataReceiver->clearQueues();
    ResetFlags();
}

// Gives the number of queued packets for each channel name. It throws if the memory client has not
// been created, which is the case in a DDS session.
std::map<std::string, uint64_t> ImpDigitizerStreamingData::GetPacketQueueInfo()
{
    std::map<std::string, uint64_t> info;
    for (const auto& [id, packets] : RequireMemoryClient().getQueueInfo())
        info[StreamIdToChannelName(id, true)] = packets;
    return info;
}

void ImpDigitizerStreamingData::LogPacketQueueInfo()
{
    std::string text = "Packet Queue Info: \n";
    for (const auto& [id, packets] : RequireMemoryClient().getQueueInfo())
        text += StreamIdToChannelName(id, true) + ":   " + std::to_string(packets) + "\n";
    std::cerr << text << '\n' << std::flush;
    // The logger escapes line breaks inside a line, so the lines go one by one; the same text.
    size_t start = 0;
    // The text ends with a line break, so the call after the loop writes an empty last line. With
    // one channel A holding 3 packets the log gets "Packet Queue Info: ", "A:   3" and "".
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
        root->functionLogger.writeLine(text.substr(start, end - start));
    root->functionLogger.writeLine(text.substr(start));
}

// Never returns false: it gives true or throws, so callers can ignore the result.
bool ImpDigitizerStreamingData::RequireStreaming()
{
    if (!streamingEnabled.load())
        Raise(*root, E_HALQDSA_NOT_STREAMING);
    return true;
}

int64_t ImpDigitizerStreamingData::GetNumQueuedMemoryRecords()
{
    return static_cast<int64_t>(RequireMemoryClient().size());
}

// Hands out counted references to both readers under the lock. Whoever holds the result keeps its
// reader alive even if CreateDataReader replaces the members meanwhile. The lock is not held
// during the fetch itself, so a long read does not block a replacement.
ImpDigitizerStreamingData::Readers ImpDigitizerStreamingData::TakeReaders()
{
    std::lock_guard<std::mutex> guard(readerLock);
    return {memoryClient, ddsReceiver};
}

// The copied reference ends with this call, so the result is valid only as long as the
// memoryClient member keeps the same client. Code that may run beside CreateDataReader should hold
// the result of TakeReaders and use the overload below.
DigitizerClient& ImpDigitizerStreamingData::RequireMemoryClient() { return RequireMemoryClient({memoryClient, {}}); }

DigitizerClient& ImpDigitizerStreamingData::RequireMemoryClient(const Readers& readers)
{
    if (!readers.memory)
        Raise(*root, E_HALQDSA_INTERNAL, "The memory client has not been created");
    return *readers.memory;
}

DDSDataReceiver& ImpDigitizerStreamingData::RequireReceiver(const Readers& readers)
{
    if (!readers.dds)
        Raise(*root, E_HALQDSA_INTERNAL, "The DDS data receiver has not been created");
    return *readers.dds;
}

// ---- Memory reads ----

void ImpDigitizerStreamingData::CheckRecordCount(int32_t numRecords)
{
    if (numRecords < -1)
        Raise(*root, E_IVI_INVALID_VALUE, std::to_string(numRecords), "MemoryRead", "num_records");
}

int32_t ImpDigitizerStreamingData::MemoryRead(int32_t numRecords, int32_t& actualRecords, std::string& channel,
                                              std::vector<double>& data, std::vector<double>& timeSeconds,
                                              std::vector<double>& timeFraction, std::string& additionalData)
{
    return Run(*this, kMemoryRead, {{"num_records", numRecords}}, [&] {
        RequireStreaming();
        // Cleared after the streaming check but before the count is checked: a call made while not
        // streaming leaves these outputs alone, whereas one with a bad count returns them empty.
        actualRecords = 0;
        channel.clear();
        additionalData.clear();
        CheckRecordCount(numRecords);
        const Readers readers = TakeReaders();
        if (root->ddsDataReceiver != nullptr) {
            DDSDataReceiver& dds = RequireReceiver(readers);
            // The queue length is taken just before the fetch, so with -1 a record arriving in
            // between is left for the next read.
            actualRecords = dds.fetchRecords(RecordsToTake(numRecords, dds.availableRecords()), channel, data,
                                             timeSeconds, timeFraction, additionalData);
            return;
        }
        DigitizerClient& memory = RequireMemoryClient(readers);
        actualRecords = static_cast<int32_t>(memory.fetchRecords(RecordsToTake(numRecords, memory.size()), channel,
                                                                 data, timeSeconds, timeFraction, additionalData));
    });
}

// The same read as MemoryRead, but with COM strings and arrays filled in by the reader. The
// outputs are not reset here first, so a call refused by the checks leaves them as the caller
// passed them.
int32_t ImpDigitizerStreamingData::MemoryReadToSafeArrays(int32_t numRecords, int32_t& actualRecords, BSTR* channel,
                                                          SAFEARRAY** data, SAFEARRAY** timeSeconds,
                                                          SAFEARRAY** timeFraction, BSTR* additionalData)
{
    return Run(*this, kMemoryRead, {{"NumRecords", numRecords}}, [&] {
        RequireStreaming();
        CheckRecordCount(numRecords);
        const Readers readers = TakeReaders();
        if (root->ddsDataReceiver != nullptr) {
            DDSDataReceiver& dds = RequireReceiver(readers);
            actualRecords = dds.fetchRecordsToSafeArrays(RecordsToTake(numRecords, dds.availableRecords()), channel,
                                                         data, timeSeconds, timeFraction, additionalData);
            return;
        }
        DigitizerClient& memory = RequireMemoryClient(readers);
        actualRecords = memory.fetchRecordsToSafeArrays(RecordsToTake(numRecords, memory.size()), channel, data,
                                                        timeSeconds, timeFraction, additionalData);
    });
}

// Reads into buffers owned by the caller. The sizes go in as capacities and are handed to the
// reader by address, so it can change them. -1 is refused here, although the other two reads
// accept it: the caller has to name a count that suits its buffers.
int32_t ImpDigitizerStreamingData::MemoryReadToArrays(int32_t numRecords, int32_t& actualRecords, char* channel,
                                                      uint64_t& channelSize, double* data, uint64_t& dataSize,
                                                      double* timeSeconds, uint64_t& timeSecondsSize,
                                                      double* timeFraction, uint64_t& timeFractionSize,
                                                      char* additionalData, uint64_t& additionalDataSize)
{
    bool doesNotFit = false;
    const int32_t status = Run(*this, kMemoryRead, {{"num_records", numRecords}}, [&] {
        RequireStreaming();
        actualRecords = 0;
        ZeroBuffer(channel, channelSize);
        ZeroBuffer(additionalData, additionalDataSize);
        if (numRecords == -1)
            Raise(*root, E_IVI_INVALID_VALUE, "-1", "MemoryRead", "num_records");
        CheckRecordCount(numRecords);
        // No COM lock here: an Initialize on another thread may be replacing the root's receiver,
        // so the source is the reader taken, never the root's member.
        const Readers readers = TakeReaders();
        // The checks above leave numRecords at 0 or more. A negative value would turn into a huge
        // count in this cast.
        const auto count = static_cast<std::size_t>(numRecords);
        if (readers.dds) {
            actualRecords = static_cast<int32_t>(readers.dds->fetchRecordsToArrays(
                count, channel, &channelSize, data, &dataSize, timeSeconds, &timeSecondsSize, timeFraction,
                &timeFractionSize, additionalData, &additionalDataSize, &doesNotFit));
            return;
        }
        actualRecords = static_cast<int32_t>(RequireMemoryClient(readers).fetchRecordsToArrays(
            count, channel, &channelSize, data, &dataSize, timeSeconds, &timeSecondsSize, timeFraction,
            &timeFractionSize, additionalData, &additionalDataSize, &doesNotFit));
    });
    // Records that do not fit are not raised as an exception: the reader sets the flag, the body
    // ends normally, and the status is replaced here. An error from the operation itself takes
    // precedence.
    return status == 0 && doesNotFit ? E_HALQDSA_MAX_SIZE_EXCEEDED : status;
}

// ---- Record counts ----

int32_t ImpDigitizerStreamingData::get_NumStreamedRecords(int64_t& value)
{
    return Run(*this, kNumStreamedRecords, [&] {
        if (!root->options.dataReaderEnabled) {
            value = 0;
            return;
        }
        constexpr int64_t most = 2147483647;
        const Readers readers = TakeReaders();
        if (readers.dds) {
            value = static_cast<int64_t>(std::min<uint64_t>(readers.dds->receivedRecords(), most));
            return;
        }
        const HDFDiskManager& disk = root->streamManager->diskManager();
        const bool diskStreaming = disk.m_running.load();
        int64_t count = most;
        if (memoryReadEnabled && readers.memory)
            count = std::min<int64_t>(count, readers.memory->recordCount());
        if (diskStreaming)
            count = std::min(count, disk.streamedRecords());
        if (callbacksActive)
            count = std::min(count, GetMinCallbackRecordCount());
        // With no consumer active the count would still hold its starting value of 2147483647, so
        // 0 is returned instead.
        value = memoryReadEnabled || diskStreaming || callbacksActive ? count : 0;
    });
}

int32_t ImpDigitizerStreamingData::get_NumMemoryRecords(int64_t& value)
{
    return Run(*this, kNumMemoryRecords, [&] {
        if (!root->options.dataReaderEnabled) {
            value = 0;
            return;
        }
        const Readers readers = TakeReaders();
        // Tells how many records are waiting to be read, not how many have been received: reading
        // lowers this value. Without either reader it throws.
        value = static_cast<int64_t>(readers.dds ? readers.dds->availableRecords()
                                                 : RequireMemoryClient(readers).size());
    });
}

// ---- Memory channel list and limits ----

int32_t ImpDigitizerStreamingData::get_MemoryChannelList(std::string& value)
{
    return Run(*this, kGetMemoryChannelList, [&] { value = memoryChannelList; });
}

int32_t ImpDigitizerStreamingData::put_MemoryChannelList(std::string value)
{
    return Run(*this, kPutMemoryChannelList, {{"list", value}}, [&] {
        // Computed before anything is stored: a failing lookup leaves both as they were.
        StreamIdList ids = GetChannelListStreamIds(value);
        memoryChannelList = value;
        memoryChannelStreamIds = std::move(ids);
    });
}

int32_t ImpDigitizerStreamingData::get_MemoryLimit(int32_t& value)
{
    return Run(*this, kGetMemoryLimit, [&] {
        // A limit set through MemoryLimitEx may exceed 32 bits. It is refused here rather than cut
        // off, since a cut value would look like a valid limit.
        if (memoryLimit > 2147483647)
            Raise(*root, E_HALQDSA_INTERNAL,
                  "The current memory limit is too large to represent as a 32-bit integer - use the MemoryLimitEx "
                  "property to query the value");
        value = static_cast<int32_t>(memoryLimit);
    });
}

// Forwards to the 64-bit setter, so range check and rounding exist in one place. Both operations
// run in their own frame with their own checks.
int32_t ImpDigitizerStreamingData::put_MemoryLimit(int32_t value)
{
    return Run(*this, kPutMemoryLimit, {{"limit", value}}, [&] { put_MemoryLimitEx(static_cast<int64_t>(value)); });
}

int32_t ImpDigitizerStreamingData::get_MemoryLimitEx(int64_t& value)
{
    return Run(*this, kGetMemoryLimitEx, [&] { value = memoryLimit; });
}

int32_t ImpDigitizerStreamingData::put_MemoryLimitEx(int64_t value)
{
    return Run(*this, kPutMemoryLimitEx, {{"limit", value}}, [&] {
        // Past the largest one the rounding up would not fit into 64 bits.
        if (value < 0 || value > largestMemoryLimit)
            Raise(*root, E_IVI_INVALID_VALUE, std::to_string(value), "MemoryLimit", "limit");
        // Rounds up to a whole multiple of memoryLimitQuantum: 0 stays 0, 1 becomes one quantum,
        // an exact multiple is unchanged, and one more than a multiple moves to the next. The
        // getter therefore may return more than was set.
        memoryLimit = (value + (memoryLimitQuantum - 1)) / memoryLimitQuantum * memoryLimitQuantum;
    });
}

// ---- Streaming-file settings ----

int32_t ImpDigitizerStreamingData::get_Filename(std::string& value)
{
    return Run(*this, kGetFilename, [&] { value = root->streamManager->diskManager().getFilename(); });
}

int32_t ImpDigitizerStreamingData::put_Filename(std::string value)
{
    return Run(*this, kPutFilename, {{"filename", value}},
               [&] { root->streamManager->diskManager().setFilename(value); });
}

int32_t ImpDigitizerStreamingData::get_FileCount(int32_t&) { return RunUnsupported(*this, kGetFileCount); }

int32_t ImpDigitizerStreamingData::put_FileCount(int32_t value)
{
    return RunUnsupported(*this, kPutFileCount, {{"filecount", value}});
}

int32_t ImpDigitizerStreamingData::get_FileMaxSize(int32_t&) { return RunUnsupported(*this, kGetFileMaxSize); }

int32_t ImpDigitizerStreamingData::put_FileMaxSize(int32_t value)
{
    return RunUnsupported(*this, kPutFileMaxSize, {{"maxsize", value}});
}

int32_t ImpDigitizerStreamingData::get_FileMaxRecords(int32_t&) { return RunUnsupported(*this, kGetFileMaxRecords); }

int32_t ImpDigitizerStreamingData::put_FileMaxRecords(int32_t value)
{
    return RunUnsupported(*this, kPutFileMaxRecords, {{"val", value}});
}

int32_t ImpDigitizerStreamingData::get_FileRotate(bool&) { return RunUnsupported(*this, kGetFileRotate); }

int32_t ImpDigitizerStreamingData::put_FileRotate(bool value)
{
    return RunUnsupported(*this, kPutFileRotate, {{"rotate", value}});
}

// ---- Custom file attributes ----

int32_t ImpDigitizerStreamingData::SetCustomAttribute(std::string name, std::string value)
{
    return Run(*this, kSetCustomAttribute, [&] { customAttributes[name] = value; });
}

int32_t ImpDigitizerStreamingData::GetCustomAttributes(std::string& attributes)
{
    return Run(*this, kGetCustomAttributes, [&] {
        // The holder owns the JSON object, so it is released even if adding a member or dumping
        // the text throws.
        const JsonHolder object(json_object());
        if (!object)
            Raise(*root, static_cast<int32_t>(0x80047056U));
        // By exact name: an entry named like a path is its own member and never overwrites another.
        for (const auto& [name, text] : customAttributes)
            SetJsonMemberString(object.get(), name, text);
        DumpJson(object.get(), attributes);
    });
}

int32_t ImpDigitizerStreamingData::RemoveCustomAttribute(std::string name)
{
    return Run(*this, kRemoveCustomAttribute, [&] {
        // A name that is not present is an error, so removing the same attribute twice fails the
        // second time. RemoveAllCustomAttributes, by contrast, succeeds on an empty set.
        if (customAttributes.erase(name) == 0)
            Raise(*root, E_IVI_INVALID_VALUE, name, "RemoveCustomAttribute", "name");
    });
}

int32_t ImpDigitizerStreamingData::RemoveAllCustomAttributes()
{
    return Run(*this, kRemoveAllCustomAttributes, [&] { customAttributes.clear(); });
}
