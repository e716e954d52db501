#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <boost/intrusive_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <oneapi/tbb/concurrent_queue.h>
#include <oneapi/tbb/concurrent_unordered_map.h>
#include <oneapi/tbb/concurrent_unordered_set.h>
#include <oneapi/tbb/spin_rw_mutex.h>

#include "libHDFStreaming/FlushSchedule.h"
#include "libHDFStreaming/ImpHDFStreaming.h"
#include "libvrt/PacketDescriptor.h"
#include "transport/HalqDiskStreamException.h"

class ErrorStore;
class ImpHDFStreaming;
class ImpHDFStreamingChannel;
class VRTDataPacket;

// Records the session's packet streams into HDF5 streaming files.
//
// Intake (card I/O threads, concurrently): queuePacket puts every packet descriptor into the FIFO
// of its stream key. It makes no HDF5 call.
// Writer (the disk-streaming thread, run): makes a key's slot and channel groups before the key's
// first append, copies each key's queued packets into one 1 MiB buffer as fixed-size records and
// appends them to the key's packet table with one call.
//
// A stream key is the packet class code (sign-extended from 16 bits) in the upper 32 bits and the
// stream id in the lower 32 bits, so data and context packets of one stream queue apart.
//
// Lock order: mapsLock, then Hdf5Mutex(); ErrorStore's lock is a leaf below both.
// - mapsLock (reader-writer spin lock): the intake and the writer's pass hold it shared while they
//   use m_queues and m_channel_ptr; emptying the maps and replacing the file take it exclusive, so
//   neither ever meets a half-emptied map or a channel of a deleted file.
// - Hdf5Mutex() (one for the process, shared with every session): every HDF5 call (group creation,
//   appends and rotation by the writer, attribute writing through lockFile, opening and closing),
//   and m_filename.
// m_channel_ptr is filled and used by the writer alone (and emptied under mapsLock exclusive).
class HDFDiskManager {
public:
    // Bytes of the write buffer: the largest batch of one key per pass.
    static constexpr size_t bufferBytes = 1048576;
    // Longest wait of the writer for new packets before it checks its running flag again.
    static constexpr int64_t waitNanoseconds = 20000000;
    // Failures of the writer loop tolerated in a row before disk streaming ends.
    static constexpr int failureBudget = 10;

    explicit HDFDiskManager(ErrorStore& errors);
    ~HDFDiskManager();
    HDFDiskManager(const HDFDiskManager&) = delete;
    HDFDiskManager& operator=(const HDFDiskManager&) = delete;

    // Stores the file-name pattern; the next restart uses it. "%#" stands for the file index.
    void setFilename(std::string pattern);
    // A copy of the pattern, taken under the same lock as setFilename.
    std::string getFilename() const;
    // Empties m_channel_ptr and m_queues, releasing every queued descriptor. Counters, the stream
    // ids and the file are untouched.
    void clearQueues();
    // Begins a new recording: closes the open file, empties the queues and counters and opens the
    // file of index 0 when a pattern is set (else clears m_running). Failures are queued as thread
    // errors; never throws.
    void restart();
    // Intake of one data packet with its associated context packets (contexts first; a
    // context-only packet's own context only once). Does nothing while m_running is false.
    void queuePacket(const boost::intrusive_ptr<VRTDataPacket>& packet);
    // Queues one descriptor under its stream key.
    void queueDescriptor(const PacketDescriptorPtr& descriptor);
    // m_filename with its first "%#" replaced by m_file_index in decimal.
    std::string makeFilename() const;
    // Starts the next file of a rotation; failures are queued as thread errors.
    void nextFile();
    // The writer loop, while m_running is true; requires an open file. Throws
    // HalqDiskStreamException for a failed append or a refused rotation.
    void writeQueues();
    // Queues 0x8004401a "Unsupported packet type" once a recording, when the first packet without
    // a table has arrived.
    void reportUnsupported();
    // The disk-streaming thread's body: restart, then the writer loop with a failure budget of
    // 10, until the thread is interrupted.
    void run();

    // Takes the open file out and deletes it (closing it; the file stays on disk), clears
    // m_running and empties the queues. For StreamManager::connect and the streaming-data
    // interface's reset, which also empty the pattern.
    void closeFile();
    // Holds the file for a writer outside the disk thread (the streaming-file attributes): while
    // the lock is held, m_file is neither replaced nor used by the intake or the writer.
    std::unique_lock<std::mutex> lockFile() { return std::unique_lock<std::mutex>(Hdf5Mutex()); }
    // Packets refused since the last restart because they are longer than their table's records
    // (their record would be cut); each batch with refusals queues one 0x8004401a thread error.
    int64_t refusedPackets() const { return m_refused.load(); }
    // Packets of a class without a packet table taken in since the last restart. They are not
    // stored; the writer reports the first of a recording as 0x8004401a "Unsupported packet
    // type", and every other stream goes on.
    int64_t unsupportedPackets() const { return m_unsupported.load(); }
    // Packets taken in per recorded stream: m_streamed / number of stream ids (0 without any).
    int64_t streamedRecords() const;
    // Lets the writer take what is queued: returns once nothing is pending, the writer has no file,
    // it has appended nothing for `stall`, or `limit` has passed (true only in the first case).
    // A writer on a loaded disk may take seconds for what a stop leaves queued, so the wait lasts
    // as long as it keeps appending. Called before the writer is stopped, whose stop empties the
    // queues.
    bool waitUntilWritten(std::chrono::milliseconds stall, std::chrono::milliseconds limit) const;
    // After a stop that waitUntilWritten could not wait out: queues one 0x8004401a thread error
    // naming the packets the stop discarded, so that a file shorter than the streamed count is
    // never silent. Nothing when none were left.
    void reportUnwritten();
    // Packets of the recording that were in the file at its last flush (see FlushSchedule): a
    // process killed after that leaves at least these in a file that opens.
    int64_t flushedPackets() const { return m_flushed.load(); }
    // Recordings begun so far (restart calls that ended, whatever their outcome).
    uint64_t recordingsBegun() const { return m_restarts.load(); }
    // Waits until more than `begun` recordings have begun, at most `timeout`; true when they have.
    // A caller that starts the writer thread waits for its first restart, which would otherwise
    // re-create the file after the caller wrote to it.
    bool waitForRecording(uint64_t begun, std::chrono::milliseconds timeout) const;

    // The writer's record size of a packet in bytes: the packet size for the sample-data classes
    // 1 and 13, else at least 136 words; once the key's table exists, its record size for every
    // packet that fits into it, and 0 for a longer packet (it has no record there).
    static uint32_t recordBytes(const PacketDescriptor& descriptor, const ImpHDFStreamingChannel* channel = nullptr);
    static int64_t streamKey(const PacketDescriptor& descriptor);

    struct KeyQueue {
        tbb::concurrent_queue<PacketDescriptorPtr> fifo;
        // A packet that did not fit into the last batch; the writer alone touches it, and takes it
        // before the FIFO's head so that the key's packets keep their order.
        PacketDescriptorPtr carried;
    };

    ErrorStore* m_error_store;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_waiting{false};
    tbb::concurrent_unordered_map<int64_t, std::unique_ptr<KeyQueue>> m_queues;
    std::unique_ptr<uint32_t[]> m_buffer;
    tbb::concurrent_unordered_map<int64_t, ImpHDFStreamingChannel*> m_channel_ptr;
    tbb::concurrent_unordered_set<uint32_t> m_stream_ids;
    std::atomic<ImpHDFStreaming*> m_file{nullptr};
    std::string m_filename;
    std::atomic<int64_t> m_streamed{0};
    int32_t m_file_max_passes = 0;
    int32_t m_file_count = 0;
    std::atomic<int32_t> m_passes{0};
    std::atomic<int32_t> m_file_index{0};
    std::string m_current_filename;
    std::atomic<int32_t> m_pending{0};
    std::atomic<int64_t> m_refused{0};
    std::atomic<int64_t> m_unsupported{0};
    std::atomic<bool> m_unsupported_reported{false};
    std::atomic<uint64_t> m_restarts{0};
    // Packets appended in the recording, and of them those flushed. The schedule and m_written
    // change only under Hdf5Mutex(): the writer appends and flushes, a restart resets them.
    std::atomic<int64_t> m_written{0};
    std::atomic<int64_t> m_flushed{0};
    FlushSchedule m_flush_schedule;
    boost::mutex m_mutex;
    boost::condition_variable m_data_ready;

private:
    // Both need mapsLock held exclusively.
    void clearQueuesLocked();
    void discardFileLocked();
    // Opens the file of the current index and exchanges it into m_file (Hdf5Mutex() held).
    void openFileLocked();
    // The thread-error report of a failed restart or nextFile; also closes the file.
    void failFile(int32_t code, const std::string& text);
    // Queues under a shared mapsLock the caller holds.
    void queueDescriptorLocked(const PacketDescriptorPtr& descriptor);
    // The key's channel group, made in the open file on the key's first batch; nullptr (kept, so
    // the failure is reported once) when it cannot be made.
    ImpHDFStreamingChannel* channelFor(int64_t key);
    // Copies one key's batch into m_buffer and appends it to the key's table; `last` becomes the
    // last descriptor taken.
    void writeBatch(int64_t key, KeyQueue& queue, PacketDescriptorPtr& last);
    void shutDown();
    // Flushes the open file when the schedule says so; takes Hdf5Mutex() (not to be held).
    void flushIfDue();

    tbb::spin_rw_mutex mapsLock;
    // Set while nextFile replaces the file: the intake keeps taking new keys meanwhile.
    std::atomic<bool> rotating{false};
};
