/*
 * Manages the memory that received packets live in and parses the front of each packet. A region
 * owns the words, and a buffer record divides a stretch of them among counted handles. SubPackets
 * mark pieces of those buffers, and a descriptor joins the pieces into one packet that can be read
 * by word index or run by run. Ownership follows the same chain: a descriptor's pieces hold
 * handles, and the handles hold the region and give their counts back to the buffer record. A
 * handle carries two counts, one for its lifetime and one for the pieces still using its words.
 * Blocks are freed with the byte count they were allocated with, so the size formulas on both
 * sides must stay equal.
 */
#include "libvrt/PacketDescriptor.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

#include <tbb/cache_aligned_allocator.h>
#include <tbb/tbb_allocator.h>

#include "transport/HalqStreamException.h"

namespace {

// The codes have the top bit set and do not fit a positive int32_t, so they are written unsigned
// and cast.
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x80047056U);
constexpr int32_t kIndexOutOfRange = static_cast<int32_t>(0x80044000U);
constexpr int32_t kInvalidVrtData = static_cast<int32_t>(0x8004400EU);

[[noreturn]] void ThrowOutOfMemory() {
    throw HalqStreamException(kOutOfMemory, "Could not allocate necessary memory.");
}

[[noreturn]] void ThrowIndexOutOfRange() {
    throw HalqStreamException(kIndexOutOfRange, "Packet Index out of Range");
}

// Relaxed order is enough, as whoever adds a reference already has access to the object. A count
// of 0 is accepted, so the first pointer to a new object can take it to 1.
void AddRef(std::atomic<int32_t>& count) {
    [[maybe_unused]] const int32_t before = count.fetch_add(1, std::memory_order_relaxed);
    assert(before >= 0);
}

// True when this release took the count to 0.
bool Release(std::atomic<int32_t>& count) {
    // The release half publishes this thread's writes to the object; the acquire half lets the
    // thread that takes the count to 0 see everyone's writes before it destroys the object.
    const int32_t before = count.fetch_sub(1, std::memory_order_acq_rel);
    assert(before > 0);
    return before == 1;
}

// The handle array sits right after the PacketBuffer record in the same allocation.
constexpr std::size_t HandleArrayOffset() {
    // Rounds the record's size up to the handle's alignment: a size of 20 with alignment 8 gives
    // (20 + 7) / 8 * 8 = 24.
    constexpr std::size_t align = alignof(PacketBufferHandle);
    return (sizeof(PacketBuffer) + align - 1) / align * align;
}

// The words of a region, cache-line aligned, so every buffer of 4 x k words starts 16-byte
// aligned. Throws std::bad_alloc.
constexpr std::size_t kCacheLine = 64;
// Subtracting 64 words leaves 256 bytes of headroom, so turning a count into bytes and rounding it
// up to a cache line cannot overflow.
constexpr std::size_t kMaxRegionWords = std::numeric_limits<std::size_t>::max() / sizeof(uint32_t) - kCacheLine;

#ifdef HALQ_PACKET_MALLOC
// The thread-sanitizer build: malloc and free, which the sanitizer follows, so memory handed from
// one thread to the next through a free is not taken for a race.
uint32_t* AllocateWords(std::size_t count) {
    // aligned_alloc wants a size that is a multiple of the alignment: 10 words are 40 bytes and
    // become 64.
    const std::size_t bytes = (count * sizeof(uint32_t) + kCacheLine - 1) / kCacheLine * kCacheLine;
    void* words = std::aligned_alloc(kCacheLine, bytes);
    if (words == nullptr)
        throw std::bad_alloc();
    return static_cast<uint32_t*>(words);
}

void FreeWords(uint32_t* words, std::size_t) { std::free(words); }
#else
uint32_t* AllocateWords(std::size_t count) { return tbb::cache_aligned_allocator<uint32_t>().allocate(count); }

void FreeWords(uint32_t* words, std::size_t count) { tbb::cache_aligned_allocator<uint32_t>().deallocate(words, count); }
#endif

// The room of a descriptor made by create starts after it, aligned for any object.
constexpr std::size_t RoomOffset() {
    constexpr std::size_t align = alignof(std::max_align_t);
    return (sizeof(PacketDescriptor) + align - 1) / align * align;
}

// Backs the words with memory before the region is handed out. A card's receive copies into fresh
// pages otherwise, and the first passes through a pool would fault once per page on the card's I/O
// thread, in the middle of the stream. One madvise where the system has it; a write per page else.
void PopulateWords(uint32_t* words, std::size_t count) {
    // The page size is asked for once, at the first call, and kept.
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    auto first = reinterpret_cast<std::uintptr_t>(words);
    const std::uintptr_t end = first + count * sizeof(uint32_t);
#ifdef MADV_POPULATE_WRITE
    // madvise needs a page-aligned start, so the range is rounded inwards to whole pages. With
    // 4096-byte pages, bytes 4160 to 12352 become 8192 to 12288; the partial pages at both ends
    // are left to their first write.
    const std::uintptr_t alignedFirst = (first + page - 1) / page * page;
    const std::uintptr_t alignedEnd = end / page * page;
    // A range without a whole page, or a kernel that refuses the advice, falls through to the loop
    // below.
    if (alignedFirst < alignedEnd &&
        madvise(reinterpret_cast<void*>(alignedFirst), alignedEnd - alignedFirst, MADV_POPULATE_WRITE) == 0)
        return;
#endif
    // Writes at the start of the range, then at each following page boundary: 4160, 8192, 12288 in
    // the example above. The volatile access keeps the compiler from dropping the writes. They
    // overwrite words with 0, so this may run only while the region's contents do not matter.
    for (; first < end; first = (first / page + 1) * page)
        *reinterpret_cast<volatile uint32_t*>(first) = 0;
}

}  // namespace

#ifdef HALQ_PACKET_MALLOC
void* ScalableAllocate(std::size_t bytes) {
    // malloc(0) may return null, which would be mistaken for a failure, so at least one byte is
    // requested.
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void ScalableFree(void* p, std::size_t) { std::free(p); }
#else
void* ScalableAllocate(std::size_t bytes) { return tbb::tbb_allocator<char>().allocate(bytes); }

// The allocator takes the size back on release, so `bytes` must be the number passed to
// ScalableAllocate.
void ScalableFree(void* p, std::size_t bytes) { tbb::tbb_allocator<char>().deallocate(static_cast<char*>(p), bytes); }
#endif

// --- PacketRegion ---

PacketRegion* PacketRegion::create(std::size_t wordCount, bool backed) {
    // A count of 0 is refused with the same exception as one too large to allocate.
    if (wordCount == 0 || wordCount > kMaxRegionWords)
        ThrowOutOfMemory();
    // Declared outside the try block so that the handler can tell which allocation failed: a
    // non-null `base` means the words were obtained but the record was not, and they must be
    // freed.
    uint32_t* base = nullptr;
    void* record = nullptr;
    try {
        base = AllocateWords(wordCount);
        record = ScalableAllocate(sizeof(PacketRegion));
    } catch (const std::bad_alloc&) {
        if (base)
            FreeWords(base, wordCount);
        ThrowOutOfMemory();
    }
    if (backed)
        PopulateWords(base, wordCount);
    return new (record) PacketRegion(base, wordCount);
}

// May write zeros into the words, so call it before packets are stored in the region, not after.
void PacketRegion::back() const { PopulateWords(base, count); }

void intrusive_ptr_add_ref(PacketRegion* region) { AddRef(region->refCount); }

void intrusive_ptr_release(PacketRegion* region) {
    if (!Release(region->refCount))
        return;
    // The words go first, because their address and count are read from the record that is
    // destroyed next.
    FreeWords(region->base, region->count);
    region->~PacketRegion();
    ScalableFree(region, sizeof(PacketRegion));
}

// --- PacketBufferHandle and PacketBuffer ---

PacketBufferHandle::PacketBufferHandle(PacketBuffer* ownerBuffer, WordRange words)
    : range(std::move(words)), owner(ownerBuffer) {
    // A handle covers at least one word and must lie entirely inside its region; its range also
    // keeps a reference that holds the region alive.
    assert(range.region && range.wordBase && range.wordLength > 0);
    assert(range.wordBase >= range.region->wordBase());
    assert(range.wordBase + range.wordLength <= range.region->wordBase() + range.region->wordCount());
}

void intrusive_ptr_add_ref(PacketBufferHandle* handle) { AddRef(handle->refCount); }

// A count of 0 does not destroy the handle, which sits in its buffer's array. It only returns the
// one count the handle holds on the buffer; the array is destroyed when the last handle has done
// so.
void intrusive_ptr_release(PacketBufferHandle* handle) {
    if (!Release(handle->refCount))
        return;
    assert(handle->activeCount.load() == 0);
    PacketBuffer* owner = handle->owner;
    // Cleared before the release below, since that call may destroy this very handle.
    handle->owner = nullptr;
    if (owner)
        ReleasePacketBuffer(owner);
}

PacketBufferHandle* PacketBuffer::handles() {
    return reinterpret_cast<PacketBufferHandle*>(reinterpret_cast<char*>(this) + HandleArrayOffset());
}

PacketBuffer* PacketBuffer::create(const boost::intrusive_ptr<PacketRegion>& region, std::size_t handleCount,
                                   uint32_t wordsPerBuffer) {
    // The caller must ensure that all the buffers together fit in the region; these are debug
    // checks only.
    assert(region && handleCount > 0 && wordsPerBuffer > 0);
    assert(handleCount * wordsPerBuffer <= region->wordCount());
    void* memory = nullptr;
    try {
        memory = ScalableAllocate(HandleArrayOffset() + handleCount * sizeof(PacketBufferHandle));
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
    auto* buffer = new (memory) PacketBuffer(handleCount);
    // One count per handle: each handle gives its count back when its own count reaches 0.
    buffer->refCount.store(static_cast<int32_t>(handleCount), std::memory_order_relaxed);
    PacketBufferHandle* array = buffer->handles();
    // Buffers lie back to back: with 2048 words each, handle 3 covers words 6144 to 8191. Each
    // handle copies the region pointer, so the region lives until the whole array is destroyed,
    // even if just one handle is still in use.
    for (std::size_t i = 0; i < handleCount; ++i)
        new (&array[i]) PacketBufferHandle(buffer, WordRange{region->wordBase() + i * wordsPerBuffer, wordsPerBuffer, region});
    return buffer;
}

void ReleasePacketBuffer(PacketBuffer* buffer) {
    if (!Release(buffer->refCount))
        return;
    PacketBufferHandle* array = buffer->handles();
    for (std::size_t i = 0; i < buffer->handleCount; ++i)
        array[i].~PacketBufferHandle();
    // Computed before the destructor runs, because handleCount is part of the record.
    const std::size_t bytes = HandleArrayOffset() + buffer->handleCount * sizeof(PacketBufferHandle);
    buffer->~PacketBuffer();
    ScalableFree(buffer, bytes);
}

// --- SubPacket ---

SubPacket::SubPacket(PacketBufferHandlePtr handle, const uint32_t* wordBase, uint32_t wordLength)
    : bufferHandle(std::move(handle)), base(wordBase), length(wordLength) {
    // The piece must lie within its handle's buffer. Holding the handle keeps the memory alive,
    // while the active count marks the words as in use.
    assert(bufferHandle);
    assert(base >= bufferHandle->wordBase());
    assert(base + length <= bufferHandle->wordBase() + bufferHandle->wordLength());
    bufferHandle->activeCount.fetch_add(1, std::memory_order_relaxed);
}

SubPacket::~SubPacket() { releaseHandle(); }

// The active count is left alone, as the number of pieces in use does not change. The source ends
// with a null handle, so its destructor releases nothing.
SubPacket::SubPacket(SubPacket&& other) noexcept
    : bufferHandle(std::move(other.bufferHandle)), base(other.base), length(other.length) {
    other.base = nullptr;
    other.length = 0;
}

SubPacket& SubPacket::operator=(SubPacket&& other) noexcept {
    // Without this check a self-move would release the piece's own handle and then clear its
    // words.
    if (this != &other) {
        releaseHandle();
        bufferHandle = std::move(other.bufferHandle);
        base = other.base;
        length = other.length;
        other.base = nullptr;
        other.length = 0;
    }
    return *this;
}

void SubPacket::releaseHandle() {
    if (!bufferHandle)
        return;
    // Release order: the reader is done with the words before the card thread may refill them.
    [[maybe_unused]] const int32_t before = bufferHandle->activeCount.fetch_sub(1, std::memory_order_release);
    assert(before > 0);
    // Dropped after the active count, because this may be the reference that keeps the handle, and
    // the count in it, alive.
    bufferHandle.reset();
}

SubPacketListPtr MakeSubPacketList() {
#ifdef HALQ_PACKET_MALLOC
    return std::make_shared<SubPacketList>();
#else
    // Puts the list and its reference counts into one block of the TBB allocator.
    return std::allocate_shared<SubPacketList>(tbb::tbb_allocator<SubPacketList>());
#endif
}

// --- DescriptorMemory ---

DescriptorMemory::~DescriptorMemory() {
    if (spare != nullptr)
        ScalableFree(spare, RoomOffset() + roomBytes);
}

// Hands over the spare block if there is one, otherwise allocates, which may throw std::bad_alloc.
// The block then belongs to the caller until giveBack or the release of the descriptor built in
// it.
void* DescriptorMemory::take() {
    if (spare == nullptr)
        return ScalableAllocate(RoomOffset() + roomBytes);
    return std::exchange(spare, nullptr);
}

// At most one block is kept; when a spare is already there, the returned one is freed.
void DescriptorMemory::giveBack(void* block) {
    if (spare == nullptr)
        spare = block;
    else
        ScalableFree(block, RoomOffset() + roomBytes);
}

// Gets the next block ahead of need. A failed allocation is ignored here: the spare stays null and
// the next take allocates for itself, reporting any failure.
void DescriptorMemory::refill() noexcept {
    if (spare != nullptr)
        return;
    try {
        spare = ScalableAllocate(RoomOffset() + roomBytes);
    } catch (const std::bad_alloc&) {
        return;
    }
    // Prefetches for writing, one touch per 64 bytes. A block of 100 bytes that starts 32 bytes
    // into a line spans three lines, but offsets 0 and 64 reach only the first two, hence the
    // extra touch of the last byte.
    const auto* bytes = static_cast<const char*>(spare);
    for (std::size_t offset = 0; offset < RoomOffset() + roomBytes; offset += kCacheLine)
        __builtin_prefetch(bytes + offset, 1, 3);
    // The last line, when the allocation does not start on one.
    __builtin_prefetch(bytes + RoomOffset() + roomBytes - 1, 1, 3);
}

// --- PacketDescriptor ---

PacketDescriptor::PacketDescriptor(SubPacketList&& list) : parts(std::move(list)) {
    // A moved-from list has no specified contents, so it is emptied for the caller to use again.
    list.clear();
    assert(!parts.empty());
    std::size_t total = 0;
    for (const SubPacket& part : parts)
        total += part.wordLength();
    // Counts all the words given, which may be more than the packet has; parsePrefix cuts it to
    // the packet size.
    held = total;
    parsePrefix();
}

PacketDescriptor::PacketDescriptor(const SubPacketListPtr& list) {
    assert(list && !list->empty());
    std::size_t total = 0;
    // Builds new pieces over the same words, each raising its handle's active count, so the shared
    // list stays usable and no payload is copied.
    for (const SubPacket& part : *list) {
        parts.emplace_back(part.handle(), part.wordBase(), part.wordLength());
        total += part.wordLength();
    }
    held = total;
    parsePrefix();
}

// The words are read in place, so they must stay valid as long as the descriptor. A null pointer
// counts as 0 words and makes parsePrefix throw.
PacketDescriptor::PacketDescriptor(const uint32_t* words, std::size_t wordCount) : wordBuffer(words) {
    held = words ? wordCount : 0;
    parsePrefix();
}

PacketDescriptorPtr PacketDescriptor::create(SubPacketList&& list, std::size_t room) {
    // Without room the descriptor comes from plain new; intrusive_ptr_release tells the two kinds
    // apart by roomBytes being 0.
    if (room == 0)
        return PacketDescriptorPtr(new PacketDescriptor(std::move(list)));
    void* memory = ScalableAllocate(RoomOffset() + room);
    PacketDescriptor* descriptor = nullptr;
    // The constructor throws for a malformed packet, and placement new does not free the block
    // itself.
    try {
        descriptor = ::new (memory) PacketDescriptor(std::move(list));
    } catch (...) {
        ScalableFree(memory, RoomOffset() + room);
        throw;
    }
    // Set after construction, and needed for the release to compute the block's size.
    descriptor->roomBytes = room;
    return PacketDescriptorPtr(descriptor);
}

// Relies on memory.room() being nonzero, because a descriptor with no room is released with delete
// rather than ScalableFree. A packet that fails to parse returns its block for the next one.
PacketDescriptorPtr PacketDescriptor::create(SubPacketList&& list, DescriptorMemory& memory) {
    void* block = memory.take();
    PacketDescriptor* descriptor = nullptr;
    try {
        descriptor = ::new (block) PacketDescriptor(std::move(list));
    } catch (...) {
        memory.giveBack(block);
        throw;
    }
    descriptor->roomBytes = memory.room();
    // Runs only once the descriptor is complete, so the spare for the next packet is fetched after
    // this one is built.
    memory.refill();
    return PacketDescriptorPtr(descriptor);
}

const void* PacketDescriptor::roomAddress() const { return reinterpret_cast<const char*>(this) + RoomOffset(); }

// The room is handed out whole, once per descriptor. A request that is too large returns null
// without using it up; after one success, later requests return null.
void* PacketDescriptor::takeRoom(std::size_t bytes) {
    if (roomTaken || bytes > roomBytes)
        return nullptr;
    roomTaken = true;
    return const_cast<void*>(roomAddress());
}

void PacketDescriptor::parsePrefix() {
    // The size is not known before the header is read; read it against the words held.
    if (held == 0)
        throw HalqStreamException(kInvalidVrtData, "Not enough bytes given");
    if (isContiguous()) {
        firstWords = wordBuffer;
        firstRun = held;
    } else {
        firstWords = parts.front().wordBase();
        firstRun = std::min<std::size_t>(parts.front().wordLength(), held);
    }
    header = wordAt(0);
    const uint32_t size = packetSize();
    // Words past the packet's own size are ignored: with 100 words held and a size of 60, `held`
    // becomes 60. A first piece of 80 words is then cut to a run of 60, one of 40 stays as it is.
    if (held > size)
        held = size;
    firstRun = std::min(firstRun, held);
    // The header and the stream id are the least a packet can have.
    if (size < 2)
        throw HalqStreamException(kInvalidVrtData, "Not enough bytes given");
    // A size beyond the words held is a corrupt header, refused here so that no reader ever walks a
    // packet whose payload the buffer does not hold.
    if (size > held)
        throw HalqStreamException(kInvalidVrtData, "Packet size is corrupted or invalid");
    // From here `held` equals `size`, so checking the size before each optional field also proves
    // that its words are present.
    streamId = wordAt(1);
    // Index of the next unread word. With a class id, integer seconds and fractional seconds it
    // goes 2, 4, 5, 7.
    uint32_t next = 2;
    if (hasClassId()) {
        if (size < 4)
            throw HalqStreamException(kInvalidVrtData, "Packet size is corrupted or invalid");
        classId1 = wordAt(2);
        classId2 = wordAt(3);
        next = 4;
    }
    if (tsi() != 0) {
        if (size < next + 1)
            throw HalqStreamException(kInvalidVrtData, "Packet size is corrupted or invalid");
        integerSeconds = wordAt(next);
        next += 1;
    }
    if (tsf() != 0) {
        if (size < next + 2)
            throw HalqStreamException(kInvalidVrtData, "Packet size is corrupted or invalid");
        fractionalHigh = wordAt(next);
        fractionalLow = wordAt(next + 1);
        next += 2;
    }
    // Index of the first word after the prefix; it equals the packet size when nothing follows.
    prefixWords = next;
}

uint32_t PacketDescriptor::wordAtBeyondFirst(std::size_t index) const {
    // `held` never exceeds the packet size.
    if (index >= held)
        ThrowIndexOutOfRange();
    if (isContiguous())
        return WordFromBigEndian(wordBuffer[index]);
    // Takes the length of each passed piece off the index: with pieces of 10 and 20 words, index
    // 13 becomes 3 in the second piece.
    for (const SubPacket& part : parts) {
        if (index < part.wordLength())
            return WordFromBigEndian(part.wordBase()[index]);
        index -= part.wordLength();
    }
    ThrowIndexOutOfRange();
}

PacketDescriptor::WordIterator PacketDescriptor::seek(std::size_t index) const {
    WordIterator it;
    // A position at or past the end gives an iterator whose part is the piece count, so
    // nextSegment finds nothing more.
    if (index >= held) {
        it.part = isContiguous() ? 1 : parts.size();
        return it;
    }
    if (isContiguous()) {
        it.current = wordBuffer + index;
        it.end = wordBuffer + held;
        return it;
    }
    std::size_t before = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const SubPacket& part = parts[i];
        // `before` is the number of words in earlier pieces. With pieces of 10 and 20 words and 25
        // held, index 13 lands on word 3 of the second piece, and the run ends after min(20, 25 -
        // 10) = 15 words.
        if (index < before + part.wordLength()) {
            it.part = i;
            it.current = part.wordBase() + (index - before);
            it.end = part.wordBase() + std::min<std::size_t>(part.wordLength(), held - before);
            return it;
        }
        before += part.wordLength();
    }
    it.part = parts.size();
    return it;
}

// Sets the iterator to the whole run of its current part. The run stays empty when the part does
// not exist or starts at or beyond the packet's end.
void PacketDescriptor::segment(WordIterator& it) const {
    it.current = it.end = nullptr;
    if (isContiguous()) {
        if (it.part == 0 && held > 0) {
            it.current = wordBuffer;
            it.end = wordBuffer + held;
        }
        return;
    }
    if (it.part >= parts.size())
        return;
    // Runs end at the packet size even if a piece held more words.
    std::size_t before = 0;
    for (std::size_t i = 0; i < it.part; ++i)
        before += parts[i].wordLength();
    if (before >= held)
        return;
    const SubPacket& part = parts[it.part];
    const std::size_t length = std::min<std::size_t>(part.wordLength(), held - before);
    it.current = part.wordBase();
    it.end = part.wordBase() + length;
}

bool PacketDescriptor::nextSegment(WordIterator& it) const {
    const std::size_t count = isContiguous() ? 1 : parts.size();
    // Skips empty runs. At the end the part stays at the count, so further calls keep returning
    // false.
    while (it.part < count) {
        ++it.part;
        segment(it);
        if (!it.atEnd())
            return true;
    }
    return false;
}

void intrusive_ptr_add_ref(PacketDescriptor* descriptor) { AddRef(descriptor->refCount); }

void intrusive_ptr_release(PacketDescriptor* descriptor) {
    if (!Release(descriptor->refCount))
        return;
    if (descriptor->roomBytes == 0) {
        delete descriptor;
        return;
    }
    // Read before the destructor, as roomBytes lives in the object. Destroying the descriptor also
    // destroys its pieces, which releases their buffers for reuse.
    const std::size_t bytes = RoomOffset() + descriptor->roomBytes;
    descriptor->~PacketDescriptor();
    ScalableFree(descriptor, bytes);
}
