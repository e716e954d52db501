#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <boost/container/small_vector.hpp>
#include <boost/intrusive_ptr.hpp>

// Pool memory and the packet object every pipeline stage holds.
//
// A card's words are read straight into pooled buffers and never copied; a VITA-49 packet is the
// list of word ranges it occupies in those buffers. Reference counts keep the memory alive while
// any packet uses it: a SubPacket holds its buffer handle (and keeps it "active", so the pool does
// not refill it), a handle holds the PacketBuffer of its growth step, and the PacketBuffer's
// handles hold the PacketRegion with the words. Every count is atomic: packets are released on
// reader threads, the disk thread and the card thread in any order.

// Big-endian wire word to host order.
inline uint32_t WordFromBigEndian(uint32_t word) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return __builtin_bswap32(word);
#else
    return word;
#endif
}

// Memory of pool records and packets: TBB's allocator, which uses the scalable allocator when it
// is present; malloc in a build with HALQ_PACKET_MALLOC (the thread-sanitizer build). Allocation
// failure throws std::bad_alloc.
void* ScalableAllocate(std::size_t bytes);
void ScalableFree(void* p, std::size_t bytes);

// One aligned allocation of a pool growth step.
class PacketRegion {
public:
    // Throws HalqStreamException 0x80047056 "Could not allocate necessary memory." when the
    // allocation fails or is empty. `backed`: the words are given memory before create returns;
    // otherwise whoever hands them out first calls back().
    static PacketRegion* create(std::size_t wordCount, bool backed = true);
    // Gives every word memory now (pages already backed cost a look each), so that no receive
    // into the region meets a fresh page.
    void back() const;

    uint32_t* wordBase() const { return base; }
    std::size_t wordCount() const { return count; }

    std::atomic<int32_t> refCount{0};

private:
    PacketRegion(uint32_t* words, std::size_t n) : base(words), count(n) {}
    friend void intrusive_ptr_release(PacketRegion* region);

    uint32_t* base;
    std::size_t count;
};
void intrusive_ptr_add_ref(PacketRegion* region);
void intrusive_ptr_release(PacketRegion* region);

// Words of a buffer or of a piece of a packet, with the region that holds them.
struct WordRange {
    uint32_t* wordBase = nullptr;
    uint32_t wordLength = 0;
    boost::intrusive_ptr<PacketRegion> region;
};

class PacketBuffer;

// One pool buffer. `activeCount` is the number of live SubPackets in it; the pool hands the buffer
// out again only while it is 0.
class PacketBufferHandle {
public:
    PacketBufferHandle(PacketBuffer* owner, WordRange range);
    PacketBufferHandle(const PacketBufferHandle&) = delete;
    PacketBufferHandle& operator=(const PacketBufferHandle&) = delete;

    uint32_t* wordBase() const { return range.wordBase; }
    uint32_t wordLength() const { return range.wordLength; }
    const WordRange& words() const { return range; }
    bool isActive() const { return activeCount.load(std::memory_order_acquire) > 0; }

    std::atomic<int32_t> refCount{0};
    std::atomic<int32_t> activeCount{0};

private:
    friend void intrusive_ptr_release(PacketBufferHandle* handle);

    WordRange range;
    PacketBuffer* owner;
};
void intrusive_ptr_add_ref(PacketBufferHandle* handle);
void intrusive_ptr_release(PacketBufferHandle* handle);
using PacketBufferHandlePtr = boost::intrusive_ptr<PacketBufferHandle>;

// The handles of one growth step, made in one allocation. Its count is one per handle that is
// still referenced; at 0 every handle is destroyed (releasing the region) and the array is freed.
class PacketBuffer {
public:
    // Handle i covers the region's words from i x wordsPerBuffer, wordsPerBuffer long.
    static PacketBuffer* create(const boost::intrusive_ptr<PacketRegion>& region, std::size_t handleCount,
                                uint32_t wordsPerBuffer);

    std::size_t size() const { return handleCount; }
    PacketBufferHandle& handle(std::size_t i) { return handles()[i]; }

    std::atomic<int32_t> refCount{0};

private:
    explicit PacketBuffer(std::size_t n) : handleCount(n) {}
    PacketBufferHandle* handles();
    friend void ReleasePacketBuffer(PacketBuffer* buffer);

    std::size_t handleCount;
};
void ReleasePacketBuffer(PacketBuffer* buffer);

// One piece of one packet: a word range inside one buffer. While it lives, the buffer is active.
// A value type; the packet's parts list owns its pieces.
class SubPacket {
public:
    // The range must lie inside the handle's words (checked by assertion: the splitter makes it).
    SubPacket(PacketBufferHandlePtr handle, const uint32_t* wordBase, uint32_t wordLength);
    ~SubPacket();
    SubPacket(SubPacket&& other) noexcept;
    SubPacket& operator=(SubPacket&& other) noexcept;
    SubPacket(const SubPacket&) = delete;
    SubPacket& operator=(const SubPacket&) = delete;

    const uint32_t* wordBase() const { return base; }
    uint32_t wordLength() const { return length; }
    const PacketBufferHandlePtr& handle() const { return bufferHandle; }

private:
    void releaseHandle();

    PacketBufferHandlePtr bufferHandle;
    const uint32_t* base = nullptr;
    uint32_t length = 0;
};

// Memory of a parts list longer than its inline pieces: the scalable allocator's, as the
// descriptor's own, since the list is made on a card thread and freed on a reader's.
template <class T>
struct ScalableAllocator {
    using value_type = T;
    ScalableAllocator() noexcept = default;
    template <class U>
    ScalableAllocator(const ScalableAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(ScalableAllocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { ScalableFree(p, n * sizeof(T)); }
    friend bool operator==(const ScalableAllocator&, const ScalableAllocator&) { return true; }
    friend bool operator!=(const ScalableAllocator&, const ScalableAllocator&) { return false; }
};

// A packet's pieces in word order, held without a second allocation up to four: a record packet of
// 1,024 samples (a little over 1,024 words) spans three or four of a socket card's 512-word
// buffers, and a context packet one. A longer packet (4,096 samples span nine or ten) has its
// list reserved at its start (Packetizer::split), so that it costs one allocation rather than a
// growth per few pieces.
using SubPacketList = boost::container::small_vector<SubPacket, 4, ScalableAllocator<SubPacket>>;
using SubPacketListPtr = std::shared_ptr<SubPacketList>;
// A new empty parts list from the scalable allocator.
SubPacketListPtr MakeSubPacketList();

class PacketDescriptor;

// The allocations of one producer's descriptors with one room size, each taken one packet ahead of
// its use: the next one is allocated, and its lines fetched for writing, while the packets before
// it are cut. A descriptor's memory comes back through the free of a reader or the disk thread,
// from another core's cache; written at once, each of its lines would hold the card thread up in
// turn. One thread at a time uses it (the card's, under its packetizer's lock).
class DescriptorMemory {
public:
    explicit DescriptorMemory(std::size_t room) : roomBytes(room) {}
    ~DescriptorMemory();
    DescriptorMemory(const DescriptorMemory&) = delete;
    DescriptorMemory& operator=(const DescriptorMemory&) = delete;

    std::size_t room() const { return roomBytes; }

private:
    friend class PacketDescriptor;
    // The spare allocation, the caller's from now on (one is allocated when there is none).
    void* take();
    void giveBack(void* block);
    // A new spare, fetched for writing; none when the allocation fails (take allocates then).
    void refill() noexcept;

    std::size_t roomBytes;
    void* spare = nullptr;
};

void intrusive_ptr_add_ref(PacketDescriptor* descriptor);
void intrusive_ptr_release(PacketDescriptor* descriptor);
using PacketDescriptorPtr = boost::intrusive_ptr<PacketDescriptor>;

// One packet: its words (a chain of SubPackets, or one contiguous big-endian buffer that the
// creator keeps alive) and the parsed packet prefix. Fields do not change after construction.
class PacketDescriptor {
public:
    // Reading position of the word iterator: the run [current, end) of one piece.
    struct WordIterator {
        std::size_t part = 0;
        const uint32_t* current = nullptr;
        const uint32_t* end = nullptr;

        bool atEnd() const { return current == end; }
        std::size_t available() const { return static_cast<std::size_t>(end - current); }
    };

    // List form: takes the parts over (at least one SubPacket) and parses the prefix. Throws
    // HalqStreamException 0x8004400e "Not enough bytes given" / "Packet size is corrupted or
    // invalid"; the second also when the header's size is larger than the words the parts hold.
    // Words held beyond the size are not part of the packet.
    explicit PacketDescriptor(SubPacketList&& parts);
    // The same over pieces of the same words as those of a shared list (which stays as it is).
    explicit PacketDescriptor(const SubPacketListPtr& parts);
    // Contiguous form over `wordCount` big-endian words, not copied and not owned. Same checks as
    // above: a header size larger than `wordCount` is refused.
    PacketDescriptor(const uint32_t* words, std::size_t wordCount);
    PacketDescriptor(const PacketDescriptor&) = delete;
    PacketDescriptor& operator=(const PacketDescriptor&) = delete;

    static void* operator new(std::size_t size) { return ScalableAllocate(size); }
    static void operator delete(void* p, std::size_t size) { ScalableFree(p, size); }

    // The list form with `room` bytes after the descriptor in its own allocation, for the packet
    // object made over it (takeRoom): a card's packet and its descriptor then cost one allocation
    // and one free. The room goes with the descriptor's last reference. Throws as the constructor.
    static PacketDescriptorPtr create(SubPacketList&& parts, std::size_t room);
    // The same with the room of `memory`, in its allocation made ahead.
    static PacketDescriptorPtr create(SubPacketList&& parts, DescriptorMemory& memory);
    // The room for an object of `bytes`, once: null when there is none this large or it was taken.
    // Only the thread that builds the packets over the descriptor calls it.
    void* takeRoom(std::size_t bytes);
    // `object` lies in the room (it was made there and is destroyed without a free of its own).
    bool holdsInRoom(const void* object) const { return roomBytes != 0 && object == roomAddress(); }

    // Word `index` in host order. Throws HalqStreamException 0x80044000 "Packet Index out of
    // Range" when the index is not below the packet size or beyond the words held.
    uint32_t wordAt(std::size_t index) const {
        // The prefix and a context's fields nearly always lie in the first piece: no walk for them.
        if (index < firstRun)
            return WordFromBigEndian(firstWords[index]);
        return wordAtBeyondFirst(index);
    }
    // Iterator at word `index`; the end iterator when the index is not below the packet size or
    // beyond the words held. Read a run with WordFromBigEndian(*it.current...) up to it.end, then
    // nextSegment.
    WordIterator seek(std::size_t index) const;
    // Loads the run of the piece at `it.part` (no words past the last piece).
    void segment(WordIterator& it) const;
    // Moves to the next piece and loads its run; false at the end.
    bool nextSegment(WordIterator& it) const;

    bool isContiguous() const { return parts.empty(); }
    // The pieces; null in the contiguous form.
    const SubPacketList* subPackets() const { return parts.empty() ? nullptr : &parts; }
    const uint32_t* contiguousWords() const { return wordBuffer; }
    // Words that the parts (or the buffer) hold within the packet size: the packet size.
    std::size_t wordsHeld() const { return held; }

    // Header fields (VITA-49).
    uint32_t packetType() const { return header >> 28; }
    bool hasClassId() const { return (header >> 27) & 1; }
    bool hasTrailer() const { return (header >> 26) & 1; }
    bool tsm() const { return (header >> 24) & 1; }
    uint32_t tsi() const { return (header >> 22) & 3; }
    uint32_t tsf() const { return (header >> 20) & 3; }
    uint32_t packetCount() const { return (header >> 16) & 0xF; }
    uint32_t packetSize() const { return header & 0xFFFF; }
    // Information and packet class codes (0 without class identifier).
    uint32_t informationClassCode() const { return classId2 >> 16; }
    uint32_t packetClassCode() const { return classId2 & 0xFFFF; }
    // 2, plus 2 with class identifier, plus 1 with TSI, plus 2 with TSF.
    uint32_t prefixLength() const { return prefixWords; }

    // Held in the descriptor, so that a packet costs no allocation of its own for its pieces.
    SubPacketList parts;
    const uint32_t* wordBuffer = nullptr;
    uint32_t header = 0;
    uint32_t streamId = 0;
    uint32_t classId1 = 0;
    uint32_t classId2 = 0;
    uint32_t integerSeconds = 0;
    uint32_t fractionalHigh = 0;
    uint32_t fractionalLow = 0;
    std::atomic<int32_t> refCount{0};

private:
    friend void intrusive_ptr_release(PacketDescriptor* descriptor);

    void parsePrefix();
    uint32_t wordAtBeyondFirst(std::size_t index) const;
    const void* roomAddress() const;

    // The words of the first piece (or the buffer) within the packet size.
    const uint32_t* firstWords = nullptr;
    std::size_t firstRun = 0;
    std::size_t held = 0;
    uint32_t prefixWords = 2;
    // Bytes of room after the descriptor (create), 0 for a descriptor allocated on its own.
    std::size_t roomBytes = 0;
    bool roomTaken = false;
};
