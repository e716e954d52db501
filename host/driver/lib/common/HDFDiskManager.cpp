#include "common/HDFDiskManager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include <boost/chrono.hpp>
#include <boost/thread/thread.hpp>

#include "libHDFStreaming/ImpHDFStreaming.h"
#include "libvrt/StreamId.h"
#include "libvrt/VrtPacket.h"
#include "transport/ErrorStore.h"

namespace {

constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x80047056U);

using ReadLock = tbb::spin_rw_mutex::scoped_lock;
using Hdf5Lock = std::lock_guard<std::mutex>;

uint32_t KeyStreamId(int64_t key) { return static_cast<uint32_t>(static_cast<uint64_t>(key) & 0xFFFFFFFFu); }
uint32_t KeyClassCode(int64_t key) { return static_cast<uint32_t>(static_cast<uint64_t>(key) >> 32) & 0xFFFFu; }

// The channel group's name: multifunction streams (class 12) are named by their stream number.
std::string ChannelGroupName(uint32_t streamId, uint32_t classCode)
{
    return classCode == HDF_CLASS_MULTIFUNCTION_INFO ? StreamIdToMultifunctionName(streamId, false)
                                                     : StreamIdToChannelName(streamId, false);
}

ImpHDFStreamingChannel* ChannelOf(ImpHDFStreaming& file, int64_t key)
{
    const uint32_t id = KeyStreamId(key);
    return file.getInstrument(id)->getChannel(id, ChannelGroupName(id, KeyClassCode(key)));
}

// H5ErrorText reads the calling thread's HDF5 error stack, an HDF5 call like any other.
std::string LockedH5ErrorText(const H5::Exception& error)
{
    Hdf5Lock hdf5(Hdf5Mutex());
    return H5ErrorText(error);
}

} // namespace

HDFDiskManager::HDFDiskManager(ErrorStore& errors)
    : m_error_store(&errors), m_buffer(new uint32_t[bufferBytes / sizeof(uint32_t)])
{
}

HDFDiskManager::~HDFDiskManager()
{
    try {
        closeFile();
    } catch (...) {
    }
}

int64_t HDFDiskManager::streamKey(const PacketDescriptor& descriptor)
{
    const auto classCode = static_cast<int64_t>(static_cast<int16_t>(descriptor.packetClassCode() & 0xFFFF));
    return static_cast<int64_t>((static_cast<uint64_t>(classCode) << 32) | descriptor.streamId);
}

uint32_t HDFDiskManager::recordBytes(const PacketDescriptor& descriptor, const ImpHDFStreamingChannel* channel)
{
    const uint32_t classCode = descriptor.packetClassCode();
    const uint32_t size = descriptor.packetSize();
    return 4 * (channel != nullptr ? channel->recordWordsFor(classCode, size) : PacketRecordWords(classCode, size));
}

void HDFDiskManager::setFilename(std::string pattern)
{
    Hdf5Lock hdf5(Hdf5Mutex());
    m_filename = std::move(pattern);
}

std::string HDFDiskManager::getFilename() const
{
    Hdf5Lock hdf5(Hdf5Mutex());
    return m_filename;
}

std::string HDFDiskManager::makeFilename() const
{
    std::string name = m_filename;
    const size_t at = name.find("%#");
    if (at != std::string::npos) name.replace(at, 2, std::to_string(m_file_index.load()));
    return name;
}

int64_t HDFDiskManager::streamedRecords() const
{
    const size_t streams = m_stream_ids.size();
    return streams == 0 ? 0 : m_streamed.load() / static_cast<int64_t>(streams);
}

bool HDFDiskManager::waitUntilWritten(std::chrono::milliseconds stall, std::chrono::milliseconds limit) const
{
    const auto started = std::chrono::steady_clock::now();
    auto moved = started;
    int64_t written = m_written.load();
    int32_t fewest = m_pending.load();
    for (;;) {
        const int32_t pending = m_pending.load();
        if (pending <= 0)
            return true;
        const auto now = std::chrono::steady_clock::now();
        // The writer takes a batch off the queues before it appends it, so either shows it moving.
        if (m_written.load() != written || pending < fewest) {
            written = m_written.load();
            fewest = std::min(fewest, pending);
            moved = now;
        }
        if (!m_running.load() || m_file.load() == nullptr || now - moved >= stall || now - started >= limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void HDFDiskManager::reportUnwritten()
{
    const int32_t lost = m_pending.load();
    if (lost <= 0)
        return;
    m_error_store->queueThreadError(E_HALQDSA_FILE_WRITE,
                                    std::to_string(lost) + " queued packets not written when streaming stopped");
}

void HDFDiskManager::clearQueuesLocked()
{
    m_channel_ptr.clear();
    m_queues.clear();
}

void HDFDiskManager::clearQueues()
{
    ReadLock maps(mapsLock, true);
    clearQueuesLocked();
}

void HDFDiskManager::discardFileLocked()
{
    delete m_file.exchange(nullptr);
}

void HDFDiskManager::closeFile()
{
    ReadLock maps(mapsLock, true);
    Hdf5Lock hdf5(Hdf5Mutex());
    discardFileLocked();
    m_running = false;
    clearQueuesLocked();
}

void HDFDiskManager::failFile(int32_t code, const std::string& text)
{
    closeFile();
    m_error_store->queueThreadError(code, text);
}

void HDFDiskManager::openFileLocked()
{
    m_current_filename = makeFilename();
    delete m_file.exchange(new ImpHDFStreaming(m_current_filename));
    // The file replaced was flushed as it closed.
    m_flushed = m_written.load();
    m_flush_schedule.restart(std::chrono::steady_clock::now());
}

void HDFDiskManager::flushIfDue()
{
    // Initiate's restart resets the schedule and the counts and opens the next file under this
    // lock: the schedule read, the flush and the count recorded must all be of one file, or a
    // count of the previous recording would stand as flushed in the new one.
    Hdf5Lock hdf5(Hdf5Mutex());
    if (!m_flush_schedule.due(std::chrono::steady_clock::now())) return;
    ImpHDFStreaming* open = m_file.load();
    if (open == nullptr) return;
    open->flush();
    m_flushed = m_written.load();
    m_flush_schedule.flushed(std::chrono::steady_clock::now());
}

bool HDFDiskManager::waitForRecording(uint64_t begun, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_restarts.load() <= begun) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void HDFDiskManager::restart()
{
    boost::this_thread::interruption_point();
    struct CountRestart {
        std::atomic<uint64_t>& restarts;
        ~CountRestart() { ++restarts; }
    } counted{m_restarts};
    int32_t failedCode = 0;
    std::string failedText;
    {
        ReadLock maps(mapsLock, true);
        Hdf5Lock hdf5(Hdf5Mutex());
        discardFileLocked();
        clearQueuesLocked();
        m_stream_ids.clear();
        m_pending.exchange(0);
        m_refused.exchange(0);
        m_unsupported.exchange(0);
        m_unsupported_reported = false;
        m_streamed.exchange(0);
        m_written.exchange(0);
        m_flushed.exchange(0);
        m_passes.exchange(0);
        m_file_index.exchange(0);
        if (m_filename.empty()) {
            m_running = false;
            return;
        }
        try {
            openFileLocked();
        } catch (const HalqDiskStreamException& e) {
            failedCode = e.code;
            failedText = e.message;
        } catch (const H5::Exception& e) {
            failedCode = E_HALQDSA_FILE_WRITE;
            failedText = H5ErrorText(e);
        } catch (...) {
            failedCode = E_HALQDSA_FILE_WRITE;
            failedText = "Unknown exception.";
        }
    }
    if (failedCode != 0) failFile(failedCode, failedText);
}

void HDFDiskManager::queuePacket(const boost::intrusive_ptr<VRTDataPacket>& packet)
{
    if (!m_running.load(std::memory_order_relaxed) || !packet) return;
    {
        ReadLock maps(mapsLock, false);
        const PacketDescriptorPtr& own = packet->getDescriptorPtr();
        // An event's context-only packet lists its own context among its contexts: queued once,
        // it is one row of its table and one streamed packet, as a data packet is.
        for (const VRTContextPacketPtr& context : packet->contexts)
            if (context && context->getDescriptorPtr() != own) queueDescriptorLocked(context->getDescriptorPtr());
        queueDescriptorLocked(own);
    }
    if (m_waiting.load()) m_data_ready.notify_one();
}

void HDFDiskManager::queueDescriptor(const PacketDescriptorPtr& descriptor)
{
    ReadLock maps(mapsLock, false);
    queueDescriptorLocked(descriptor);
}

void HDFDiskManager::queueDescriptorLocked(const PacketDescriptorPtr& descriptor)
{
    if (!descriptor) return;
    // A class without a packet table cannot be stored; queueing it would fail every pass and use
    // up the writer's failure budget. It is counted here and reported by the writer.
    if (PacketTableName(descriptor->packetClassCode()) == nullptr) {
        ++m_unsupported;
        return;
    }
    const int64_t key = streamKey(*descriptor);
    auto queue = m_queues.find(key);
    if (queue == m_queues.end()) {
        // The writer makes the key's groups before its first append; without a file there is
        // none to make them in.
        if (m_file.load() == nullptr && !rotating.load()) return;
        auto [made, inserted] = m_queues.emplace(key, std::make_unique<KeyQueue>());
        queue = made;
        if (inserted) m_stream_ids.insert(descriptor->streamId);
    }
    queue->second->fifo.push(descriptor);
    const uint32_t type = descriptor->packetType();
    if (type == 1 || type == 3 || descriptor->packetClassCode() == HDF_CLASS_MULTIFUNCTION_INFO) ++m_streamed;
    ++m_pending;
}

ImpHDFStreamingChannel* HDFDiskManager::channelFor(int64_t key)
{
    const auto found = m_channel_ptr.find(key);
    if (found != m_channel_ptr.end()) return found->second;
    ImpHDFStreamingChannel* channel = nullptr;
    {
        Hdf5Lock hdf5(Hdf5Mutex());
        ImpHDFStreaming* open = m_file.load();
        if (open == nullptr) return nullptr;
        try {
            channel = ChannelOf(*open, key);
        } catch (const HalqDiskStreamException& e) {
            // The key's packets are then dropped; the failure is reported once.
            m_error_store->queueThreadError(e.code, e.message);
        } catch (const H5::Exception& e) {
            m_error_store->queueThreadError(E_HALQDSA_FILE_WRITE, H5ErrorText(e));
        }
        if (channel != nullptr) {
            // The new groups reach the disk before the key's first records do, so that a
            // recorder killed now leaves a file that opens.
            try {
                open->flush();
                m_flushed = m_written.load();
                m_flush_schedule.flushed(std::chrono::steady_clock::now());
            } catch (const HalqDiskStreamException& e) {
                m_error_store->queueThreadError(e.code, e.message);
            }
        }
    }
    m_channel_ptr.emplace(key, channel);
    return channel;
}

void HDFDiskManager::writeBatch(int64_t key, KeyQueue& queue, PacketDescriptorPtr& last)
{
    if (!queue.carried && queue.fifo.empty()) return;
    auto* bytes = reinterpret_cast<unsigned char*>(m_buffer.get());
    ImpHDFStreamingChannel* channel = channelFor(key);
    size_t used = 0;
    size_t count = 0;
    uint32_t batchRecord = 0;
    size_t batchBytes = bufferBytes;  // whole chunks of the batch's table, set by its first record
    int64_t refused = 0;
    for (;;) {
        PacketDescriptorPtr descriptor;
        if (queue.carried) {
            descriptor.swap(queue.carried);
        } else if (!queue.fifo.try_pop(descriptor)) {
            break;
        }
        boost::this_thread::interruption_point();
        const uint32_t record = recordBytes(*descriptor, channel);
        if (record == 0) {
            // Longer than the records of its table: cutting it would store a corrupt packet.
            ++refused;
            --m_pending;
            continue;
        }
        // Records of one table have one size: a packet of another record size starts the next
        // batch, as does one that no longer fits. It waits in front of the queue, keeping order.
        if (count == 0)
            batchBytes = size_t{record} * PacketTableBatchRecords(descriptor->packetClassCode(), record / 4, bufferBytes);
        if (record > batchBytes - used || (count > 0 && record != batchRecord)) {
            queue.carried.swap(descriptor);
            break;
        }
        const size_t words = std::min<size_t>(descriptor->packetSize(), descriptor->wordsHeld());
        size_t copied = 0;
        PacketDescriptor::WordIterator it = descriptor->seek(0);
        while (copied < words && !it.atEnd()) {
            boost::this_thread::interruption_point();
            const size_t run = std::min(it.available(), words - copied);
            std::memcpy(bytes + used + 4 * copied, it.current, 4 * run);
            copied += run;
            if (!descriptor->nextSegment(it)) break;
        }
        // The padding words of a record are zero.
        std::memset(bytes + used + 4 * copied, 0, record - 4 * copied);
        used += record;
        ++count;
        --m_pending;
        batchRecord = record;
        last = std::move(descriptor);
        if (batchBytes - used < record) break;
    }
    if (refused > 0) {
        m_refused += refused;
        m_error_store->queueThreadError(E_HALQDSA_FILE_WRITE, "Packet longer than its table's records refused");
    }
    if (used == 0 || channel == nullptr) return;
    Hdf5Lock hdf5(Hdf5Mutex());
    int status = -1;
    try {
        errno = 0;
        status = channel->appendPackets(bytes, last->packetSize(), last->packetClassCode(), count);
    } catch (const H5::Exception& e) {
        // Turned into the driver's exception while the lock still guards the error stack.
        throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE, H5ErrorText(e));
    }
    if (status < 0) {
        // The packet table's own calls clear HDF5's error stack on their way out, so a write the
        // system refused is told by the system's reason.
        const int reason = errno;
        const hid_t minor = GetH5MinorError();
        char text[256] = {};
        H5E_type_t type;
        if (minor != 0 && H5Eget_msg(minor, &type, text, sizeof text) > 0)
            throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE, std::string("Failed to append data - ") + text + ".");
        if (reason != 0)
            throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE,
                                          "Failed to append data - " + std::system_category().message(reason) + ".");
        throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE, "Failed to append data.");
    }
    m_flush_schedule.appended(used);
    m_written += static_cast<int64_t>(count);
}

void HDFDiskManager::reportUnsupported()
{
    // One error a recording, not one per packet: a card that keeps sending such packets (say
    // decimation contexts) would otherwise fill the error queue.
    if (m_unsupported.load() == 0 || m_unsupported_reported.exchange(true)) return;
    m_error_store->queueThreadError(E_HALQDSA_FILE_WRITE, "Unsupported packet type");
}

void HDFDiskManager::writeQueues()
{
    while (m_running.load()) {
        boost::this_thread::interruption_point();
        reportUnsupported();
        // After every pass and every idle wake-up, so that the last records reach the file on
        // disk within the interval even when nothing follows them.
        flushIfDue();
        if (m_pending.load() == 0) {
            m_waiting = true;
            boost::unique_lock<boost::mutex> lock(m_mutex);
            // The intake signals without the mutex, so a wake-up can slip in between the test
            // above and the wait; testing once more under the mutex narrows that gap, and the
            // time-out bounds it.
            if (m_pending.load() == 0) {
                const auto deadline = boost::chrono::steady_clock::now() + boost::chrono::nanoseconds(waitNanoseconds);
                if (m_data_ready.wait_until(lock, deadline) == boost::cv_status::timeout) continue;
            }
        }
        boost::this_thread::interruption_point();
        m_waiting = false;

        PacketDescriptorPtr last;
        {
            ReadLock maps(mapsLock, false);
            for (auto& [key, queue] : m_queues) writeBatch(key, *queue, last);
        }
        ++m_passes;
        if (m_file_max_passes > 0 && m_passes.load() >= m_file_max_passes) {
            // The index counts from 0, so a recording of m_file_count files ends at index
            // m_file_count - 1.
            if (m_file_count == 0 || (m_file_count > 0 && m_file_index.load() + 1 < m_file_count))
                nextFile();
            else
                throw HalqDiskStreamException(kOutOfMemory, "Could not allocate necessary memory.");
        }
    }
}

void HDFDiskManager::nextFile()
{
    boost::this_thread::interruption_point();
    int32_t failedCode = 0;
    std::string failedText;
    {
        ReadLock maps(mapsLock, false);
        Hdf5Lock hdf5(Hdf5Mutex());
        rotating = true;
        discardFileLocked();
        for (auto& entry : m_channel_ptr) entry.second = nullptr;
        m_passes = 0;
        ++m_file_index;
        try {
            openFileLocked();
            ImpHDFStreaming* open = m_file.load();
            for (auto& entry : m_channel_ptr) entry.second = ChannelOf(*open, entry.first);
        } catch (const HalqDiskStreamException& e) {
            failedCode = e.code;
            failedText = e.message;
        } catch (const H5::Exception& e) {
            failedCode = E_HALQDSA_FILE_WRITE;
            failedText = H5ErrorText(e);
        } catch (...) {
            failedCode = E_HALQDSA_FILE_WRITE;
            failedText = "Unknown exception.";
        }
        rotating = false;
    }
    if (failedCode != 0) failFile(failedCode, failedText);
}

void HDFDiskManager::shutDown()
{
    closeFile();
}

void HDFDiskManager::run()
{
    if (!m_running.load()) return;
    {
        // HDF5 keeps its error printing per thread.
        Hdf5Lock hdf5(Hdf5Mutex());
        DisableHdf5ErrorPrinting();
    }
    try {
        restart();
        {
            Hdf5Lock hdf5(Hdf5Mutex());
            m_running = !m_filename.empty();
        }
        int budget = failureBudget;
        for (;;) {
            boost::this_thread::interruption_point();
            if (m_file.load() == nullptr) {
                // A failed file: nothing to write until the thread is stopped. Sleeping keeps the
                // wait from spinning a core.
                boost::this_thread::sleep_for(boost::chrono::nanoseconds(waitNanoseconds));
                continue;
            }
            int32_t code = 0;
            std::string text;
            try {
                writeQueues();
                if (budget < failureBudget) ++budget;
                if (!m_running.load()) boost::this_thread::sleep_for(boost::chrono::nanoseconds(waitNanoseconds));
                continue;
            } catch (const HalqDiskStreamException& e) {
                code = e.code;
                text = e.message;
            } catch (const H5::Exception& e) {
                code = E_HALQDSA_FILE_WRITE;
                text = LockedH5ErrorText(e);
            }
            m_error_store->queueThreadError(code, text);
            if (--budget == 0) {
                shutDown();
                return;
            }
        }
    } catch (const boost::thread_interrupted&) {
        shutDown();
    } catch (const H5::Exception& e) {
        const std::string text = LockedH5ErrorText(e);
        shutDown();
        m_error_store->queueThreadError(E_HALQDSA_FILE_WRITE, text);
    } catch (...) {
        shutDown();
        m_error_store->queueThreadError(E_HALQDSA_FILE_WRITE, "Unknown exception.");
    }
}
