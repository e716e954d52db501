#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <tbb/concurrent_queue.h>
#include <tbb/spin_rw_mutex.h>

#include "libvrt/PacketDecoder.h"
#include "libvrt/VrtPacket.h"

class BaseClient;
class HDFDiskManager;

using StreamIdSet = std::set<uint32_t, StreamIdLess>;

// One client's subscription: a packet queue per active stream, turned into records of one packet
// per stream in stream-id order. Records are formed in arrival order: the k-th packet of every
// stream that is not secondary goes into the same record, unless some stream lost the packet of an
// instant on the way. A context-only packet that reports a FIFO overflow or a dropped trigger is
// not counted among them: it joins the record of its stream's next packet, just before it.
//
// Instants. The cards of a session need not share a time base, so each stream's IF data packets
// are timed from its own packet in the last record made. Packets of one instant have come as far
// from there as one another; a stream whose head has come half a record period further than the
// others' lost the instant at their heads, which it will never deliver (a stream's packets arrive
// in order): those heads go, the client notes the instant lost, and the stream's next packet joins
// the others' of its own instant. A stream's record period is the shortest step met between two
// of its packets since the queues were last emptied. Records join in arrival order while a
// stream's head carries no real-time timestamp (it is then not judged), while a stream has no
// record or no period yet since the queues were emptied, while the streams' periods differ
// (records of different lengths), or when a stream's time went back. Packet counts tell nothing
// here: they restart with every connection and skip over packets dropped for a fault of their own.
//
// Lock: the reader side queues packets (many card threads at once); the writer side forms a record
// or replaces the sets and queues. BaseClient::push runs under the writer side, so one client's
// record queue receives one push at a time.
class PacketAssembler {
public:
    PacketAssembler(const boost::intrusive_ptr<BaseClient>& client, const StreamIdSet& enabled);
    ~PacketAssembler();
    PacketAssembler(const PacketAssembler&) = delete;
    PacketAssembler& operator=(const PacketAssembler&) = delete;

    // Queues the packet when its stream is active and tries to assemble; true when a record was
    // pushed.
    bool addPacket(const boost::intrusive_ptr<VRTDataPacket>& packet);
    // Queues the packets of one receive (each as often as its copies say) under one hold of the
    // reader side, leaving out those whose streams are in `withheld` (may be null), then pushes
    // every record they complete under one hold of the writer side; true when a record was pushed.
    bool addPackets(const BuiltPacket* packets, std::size_t count, const StreamIdSet* withheld);
    // Pushes at most one record.
    bool assemble();
    // Recomputes the active set and recreates the queues, dropping every waiting packet.
    void rebuild();
    // Each replaces its set and rebuilds.
    void setEnabledStreams(const StreamIdSet& ids);
    void setSecondaryStreams(const StreamIdSet& ids);
    void setClientIds(const StreamIdSet& ids);
    // Empties the queues; the sets stay.
    void clearQueues();
    // Stream id -> packets waiting for a record.
    std::map<uint32_t, std::size_t> getQueueInfo() const;
    // The ids the client asked for.
    StreamIdSet getStreamIds() const;
    bool isActive(uint32_t streamId) const;
    // Drops the waiting packets and the reference on the client, which holds this assembler in
    // turn; after it the assembler takes no more packets.
    void detachClient();

private:
    using PacketQueue = tbb::concurrent_queue<boost::intrusive_ptr<VRTDataPacket>>;
    // A stream's waiting packets and, for a stream a record waits for (not secondary), how many
    // of them can give a record its packet (not events).
    struct StreamQueue {
        PacketQueue packets;
        bool recordStream = false;
        std::atomic<std::size_t> recordPackets{0};
        // Writer lock only. The time of the stream's packet in the last record made (`anchored`)
        // and of its last packet taken or dropped (`stepped`), and the shortest step between two.
        bool anchored = false;
        bool stepped = false;
        double anchorTime = 0;
        double lastTime = 0;
        double period = 0;
    };

    void rebuildLocked();
    // The body of addPacket and addPackets: queues under the reader side, then pushes at most
    // `records` records under the writer side.
    bool queueAndAssemble(const BuiltPacket* packets, std::size_t count, const StreamIdSet* withheld,
                          std::size_t records);
    // Reader side held: queues one packet of an active stream; true when the stream has come to
    // hold a record packet, which the caller adds to `ready`.
    bool queuePacket(StreamQueue& queue, const boost::intrusive_ptr<VRTDataPacket>& packet);
    // Writer side held: the streams timed afresh after the queues were emptied, then at most
    // `records` records pushed; the number pushed.
    std::size_t assembleLocked(std::size_t records);
    // Writer lock held, every record stream holding a record packet: drops the heads of the
    // earliest instant when some stream lacks it; false when the heads are of one instant.
    bool dropLostInstant();
    // Writer lock held: takes the stream's head record packet with the events in front of it,
    // into the record (null: dropped).
    void takeRecordPacket(StreamQueue& stream, std::vector<boost::intrusive_ptr<VRTDataPacket>>* into);
    // The count of a record packet of `queue` leaving; `ready` follows it.
    void recordPacketLeft(StreamQueue& queue);
    // The queue of an active stream, null for another id; reader or writer lock held.
    StreamQueue* findQueue(uint32_t streamId) const;

    mutable tbb::spin_rw_mutex lock;
    boost::intrusive_ptr<BaseClient> client;
    StreamIdSet activeSet;
    StreamIdSet enabledSet;
    StreamIdSet clientIdSet;
    StreamIdSet secondarySet;
    // The queues of the active set, made and destroyed under the writer lock only (a deque keeps
    // their addresses). Every packet looks its stream up in `queueIndex`, its ids in ascending
    // order in one array: a hash map's chain of nodes cost a cache miss or more per packet.
    std::deque<StreamQueue> queues;
    std::vector<std::pair<uint32_t, StreamQueue*>> queueIndex;
    // The queues of the active set in stream-id order, found once per rebuild: a record walks
    // every stream, and looking each up again would cost a set and a map search per packet.
    std::vector<StreamQueue*> recordOrder;
    // The streams a record waits for, and how many of them hold a record packet: a packet that
    // leaves one of them without leaves no record to make, and its card thread goes on without
    // the writer lock (which every card's packets would otherwise take in turn, each walking every
    // stream's queue). Every card thread's packets count into it, so a receive adds its streams to
    // it at once: one change of the shared count per receive rather than one per stream.
    std::size_t recordStreams = 0;
    std::atomic<std::size_t> ready{0};
    // The queues were emptied (reader side): the next assembly times every stream afresh.
    std::atomic<bool> retime{false};
};

// The stream manager's fan-out of data packets to every registered client's assembler and to the
// disk-streaming intake. A client that nobody but its assembler holds any more (its reader, queue
// or callback thread is gone) is abandoned: deliveries pass it by, and the next registration or
// set change drops it, so sessions that come and go leave no clients behind.
//
// Lock: `lock` guards the registrations, both sets and the hold; deliveries (card threads) take
// it as reader, registration, set changes and the hold (callers' threads) as writer. It is taken
// before any assembler's lock.
class PacketDistributor {
public:
    explicit PacketDistributor(HDFDiskManager* diskManager = nullptr);
    // Detaches every assembler from its client, so that a client and its assembler are freed
    // with the client's last outside reference.
    ~PacketDistributor();
    PacketDistributor(const PacketDistributor&) = delete;
    PacketDistributor& operator=(const PacketDistributor&) = delete;

    void setDiskManager(HDFDiskManager* manager);

    // A client already registered is left as it is.
    void addClient(const boost::intrusive_ptr<BaseClient>& client);
    void deliver(const boost::intrusive_ptr<VRTDataPacket>& packet);
    // The packets of one receive, in their order, each as often as its copies say: the same as a
    // deliver of each, under one hold of the reader side.
    void deliver(const PacketBatch& packets);
    // The same for the `count` packets from `packets`; the one-packet form is one of these.
    void deliver(const BuiltPacket* packets, std::size_t count);
    void setEnabledStreams(const StreamIdSet& ids);
    void setSecondaryStreams(const StreamIdSet& ids);
    // While held, a packet of a stream enabled when the hold began or since goes to no client that
    // follows the enabled streams, nor to the disk intake: the packets a measurement's streams
    // still deliver after a new one was asked for are dropped until its streams are switched on.
    // A client of streams that flow on their own (a tach FIFO's) takes them as always.
    void holdEnabledStreams();
    void releaseEnabledStreams();
    // For every client: its record queue and its assembler's queues are emptied.
    void clearSubscriptions();
    // The same for every client whose active set holds the id.
    void removeStream(uint32_t streamId);

    // Registrations held, abandoned ones not yet dropped included.
    std::size_t clientCount() const;

private:
    using Registrations = std::vector<boost::shared_ptr<PacketAssembler>>;

    // Only the assembler's own reference is left: nobody can reach the client again.
    static bool isAbandoned(const BaseClient& client);
    // Writer lock held: unregisters the abandoned clients and hands their assemblers over, to be
    // detached once the lock is released (a client freed there frees its records' packets).
    Registrations takeAbandonedLocked();
    static void release(Registrations& abandoned);
    void changeStreams(StreamIdSet PacketDistributor::*set, void (PacketAssembler::*apply)(const StreamIdSet&),
                       const StreamIdSet& ids);

    mutable tbb::spin_rw_mutex lock;
    std::map<BaseClient*, boost::shared_ptr<PacketAssembler>> registrations;
    StreamIdSet enabledSet;
    StreamIdSet secondarySet;
    bool held = false;
    StreamIdSet heldSet;
    HDFDiskManager* diskManager;
};
