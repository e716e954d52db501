/*
 * Turns an Object into its byte encoding and back, one buffer at a time. Both directions are state
 * machines over a stack of frames, one per open array or object or for the body value itself:
 * begin() pushes the first frame, and repeated encode() or decode() calls carry on at the byte
 * where the last one stopped, until the stack is empty. The encoder counts the bytes written since
 * begin(), because number payloads are aligned relative to the start of the body, not of the
 * buffer. The decoder builds the result in place and charges what arrives against a memory budget;
 * a refused byte fails it until the next begin() or reset().
 */
#include "transport/ZureCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace zure {

namespace {

// Marker bytes of the encoding.
constexpr uint8_t kUndefined = 0x7E;
constexpr uint8_t kTrue = 0x3F;
constexpr uint8_t kFalse = 0x21;
constexpr uint8_t kInteger = 0x2D;
constexpr uint8_t kReal = 0x2B;
constexpr uint8_t kIntegerRun = 0x3D;
constexpr uint8_t kRealRun = 0x2A;
// Fills the gap before a number's marker so that the payload lands on its alignment. The decoder
// drops pads where a value may start.
constexpr uint8_t kPad = 0x3A;
// A length byte holds the length minus one and so cannot say zero; empty strings and empty names
// therefore have markers of their own, with no length byte after them.
constexpr uint8_t kEmptyString = 0x60;
constexpr uint8_t kStringLast = 0x27;
// Announces a chunk with another one to follow. A string of 300 bytes travels as this marker,
// length byte 255 and 256 bytes, then kStringLast, length byte 43 and 44 bytes. Names are split
// the same way.
constexpr uint8_t kStringMore = 0x22;
constexpr uint8_t kArrayOpen = 0x5B;
constexpr uint8_t kArrayClose = 0x5D;
constexpr uint8_t kObjectOpen = 0x7B;
constexpr uint8_t kObjectClose = 0x7D;
constexpr uint8_t kEmptyName = 0x5E;
constexpr uint8_t kNameLast = 0x40;
constexpr uint8_t kNameMore = 0x23;

// What the decoder charges against Decoder::maxDecodedBytes: a value, a value holding a block of
// its own (a string, array or object: the block and its allocation header), a member's node of
// the members map beside its name and value.
constexpr int64_t kValueBytes = sizeof(Object);
constexpr int64_t kHeldValueBytes = kValueBytes + 48;
constexpr int64_t kMemberNodeBytes = 64;

// Strings and names travel in chunks of at most 256 bytes; runs hold at most 256 numbers.
constexpr int64_t kChunk = 256;
// The count byte holds the count minus one, so 255 stands for 256 numbers and a longer stretch of
// one kind is split: 300 integers become runs of 256 and 44.
constexpr uint64_t kRun = 256;
// Most pads (7), a run marker and its count byte, and 256 payloads.
constexpr int64_t kWholeRunRoom = 7 + 2 + 8 * static_cast<int64_t>(kRun);

// Copies the bytes rather than reading through a cast pointer, since p may have any address:
// payloads are aligned within the body, but a buffer can begin at any byte of it.
inline uint64_t loadBigEndian(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return v;
}

inline void storeBigEndian(uint8_t* p, uint64_t v)
{
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

inline uint64_t realBits(double d)
{
    return std::bit_cast<uint64_t>(d);
}

// Byte i of the big-endian payload, 0 being the most significant: i = 0 shifts by 56, i = 7 by 0.
// Serves payloads that are split over two buffers.
inline uint8_t payloadByte(uint64_t bits, int64_t i)
{
    return static_cast<uint8_t>(bits >> (56 - 8 * i));
}

// Reads consecutive big-endian payloads as Objects, so that a whole run is appended with one
// range insert: the vector then constructs the elements in place, with no capacity check or end
// update per element.
template <bool Integers>
class PayloadReader {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Object;
    using difference_type = std::ptrdiff_t;
    using pointer = const Object*;
    using reference = Object;

    // The bytes from here to the end iterator must be whole payloads of 8, as equality of the
    // positions is what ends the walk.
    explicit PayloadReader(const uint8_t* at) : p(at) {}

    // Returns by value, since no Object exists in the buffer to refer to. The forward iterator
    // category lets the insert measure the range first and make room once.
    Object operator*() const
    {
        if constexpr (Integers)
            return Object(static_cast<long long>(loadBigEndian(p)));
        else
            return Object(std::bit_cast<double>(loadBigEndian(p)));
    }
    PayloadReader& operator++()
    {
        p += 8;
        return *this;
    }
    PayloadReader operator++(int)
    {
        PayloadReader before = *this;
        p += 8;
        return before;
    }
    bool operator==(const PayloadReader& other) const { return p == other.p; }
    bool operator!=(const PayloadReader& other) const { return p != other.p; }

private:
    const uint8_t* p;
};

// All 8 * count bytes from p must be present. A count of 0 gives two equal iterators and appends
// nothing.
template <bool Integers>
void appendPayloads(Object::Elements& elements, const uint8_t* p, uint64_t count)
{
    elements.insert(elements.end(), PayloadReader<Integers>(p), PayloadReader<Integers>(p + 8 * count));
}

// What is due next in the output. Together with progress and end it lets a step resume in the
// middle of a name, string or number when the buffer runs out. The integer and real states come in
// pairs that share their cases in step().
enum EncoderState : int32_t {
    eStart,
    ePushed,
    eValue,     // inside an array: the element at index (or the closing bracket) is due
    eAwaitKey,  // inside an object: the name at member (or the closing brace) is due
    eKeyMarker, // chunk marker of a name, first or later chunk
    eKeyLength,
    eKeyData,
    eMemberValue,
    eStringMarker,
    eStringLength,
    eStringData,
    eIntegerSingle, // pads, then the marker of a single integer outside an array
    eRealSingle,
    eIntegerBytes,
    eRealBytes,
    eIntegerRunPlanned,
    eRealRunPlanned,
    eIntegerRunCount,
    eRealRunCount,
    eIntegerRunBytes,
    eRealRunBytes,
};

// What the next input byte means. Whether a chunk is the last one is remembered by the state
// alone, hence the separate Last and More states for its length and its data.
enum DecoderState : int32_t {
    dStart,
    dInContainer,
    dValue,
    dAwaitKey,
    dKeyNext, // after a name chunk with more to come: only a name chunk marker may follow
    dKeyLastLength,
    dKeyMoreLength,
    dKeyLastData,
    dKeyMoreData,
    dStringLastLength,
    dStringMoreLength,
    dStringLastData,
    dStringMoreData,
    dStringNext, // after a string chunk with more to come
    dIntegerBytes,
    dRealBytes,
    dIntegerRunCount,
    dRealRunCount,
    dIntegerRunBytes,
    dRealRunBytes,
};

bool isContainer(int kind)
{
    return kind == Object::array || kind == Object::object;
}

} // namespace

// A run marker gives the kind of its numbers, so callers that cannot take a run must refuse it
// themselves. Pads, closing brackets and name markers give -1.
int32_t markerKind(uint8_t marker)
{
    switch (marker) {
    case kUndefined:
        return Object::undefined;
    case kInteger:
    case kIntegerRun:
        return Object::integer;
    case kFalse:
    case kTrue:
        return Object::boolean;
    case kRealRun:
    case kReal:
        return Object::real;
    case kStringMore:
    case kStringLast:
    case kEmptyString:
        return Object::string;
    case kArrayOpen:
        return Object::array;
    case kObjectOpen:
        return Object::object;
    default:
        return -1;
    }
}

// ---------------------------------------------------------------------------------------------
// Encoder

void Encoder::begin(const Object& value)
{
    // The frames point into value and hold iterators of its maps, so value must stay alive and
    // unchanged until the last encode() call.
    frames.clear();
    state = eStart;
    written = 0;
    progress = 0;
    end = 0;
    Frame root{&value, {}, 0};
    if (value.kind_ == Object::object)
        root.member = value.cell_.o->cbegin();
    frames.push_back(root);
}

void Encoder::finishScalar()
{
    // Moves the innermost frame past the scalar just written. A frame that is no container is the
    // body value itself, and popping it ends the encoding.
    Frame& top = frames.back();
    switch (top.value->kind_) {
    case Object::array:
        ++top.index;
        state = eValue;
        break;
    case Object::object:
        ++top.member;
        state = eAwaitKey;
        break;
    default:
        frames.pop_back();
        break;
    }
}

void Encoder::finishContainer()
{
    // The parent's index or member was already advanced when this container was pushed, so it is
    // enough to pick the state in which the parent goes on.
    frames.pop_back();
    if (!frames.empty())
        state = frames.back().value->kind_ == Object::array ? eValue : eAwaitKey;
}

// With room for a whole run, its length is found while its payloads are written: they go
// where the run form puts them, and a run of one is moved to its single-form place afterwards.
// The bytes are those the run states write one step at a time.
template <int Kind>
int64_t Encoder::writeWholeRun(uint8_t* out)
{
    // The caller has checked that the element at index is of this kind, so count ends at 1 or
    // more, and that out has kWholeRunRoom bytes.
    Frame& top = frames.back();
    const Object::Elements& elements = *top.value->cell_.a;
    const uint64_t limit = std::min<uint64_t>(elements.size(), top.index + kRun);
    // An integer run's marker belongs at offset 2 modulo 4 and a real run's at 6 modulo 8, which
    // puts the payload, two bytes on, at a multiple of 4 or 8. With 1 byte written, integers need
    // 1 pad and reals 5.
    const int64_t runPads = Kind == Object::integer ? (2 - written) & 3 : (6 - written) & 7;
    uint8_t* payloads = out + runPads + 2;
    const Object* element = elements.data() + top.index;
    uint64_t count = 0;
    for (; top.index + count < limit && element[count].kind_ == Kind; ++count) {
        if constexpr (Kind == Object::integer)
            storeBigEndian(payloads + 8 * count, static_cast<uint64_t>(element[count].cell_.i));
        else
            storeBigEndian(payloads + 8 * count, realBits(element[count].cell_.d));
    }
    int64_t total;
    if (count == 1) {
        // The single form has no count byte and aligns to 4 for both kinds. For the array [1.5]
        // with the bracket written, the run form put the payload at out + 7, while 2 pads and the
        // marker want it at out + 3; the two places overlap, hence memmove.
        const int64_t pads = (3 - written) & 3;
        std::memmove(out + pads + 1, payloads, 8);
        std::memset(out, kPad, static_cast<size_t>(pads));
        out[pads] = Kind == Object::integer ? kInteger : kReal;
        total = pads + 9;
    } else {
        std::memset(out, kPad, static_cast<size_t>(runPads));
        out[runPads] = Kind == Object::integer ? kIntegerRun : kRealRun;
        out[runPads + 1] = static_cast<uint8_t>(count - 1);
        total = runPads + 2 + static_cast<int64_t>(8 * count);
    }
    // The state stays eValue, so the next step looks at the element after the run, be it another
    // run, another kind or the closing bracket.
    top.index += count;
    written += total;
    return total;
}

int32_t Encoder::encode(void* buffer, int32_t length)
{
    // 0 means the value is written out; it is tested before the buffer, so a finished encoder
    // answers 0 to a null buffer too.
    if (frames.empty())
        return 0;
    if (length <= 0 || !buffer)
        return -1;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int64_t n = 0;
    // Fills the buffer completely unless the value ends first. Steps that return 0 have only
    // changed state, and the loop goes round again.
    while (n < length && !frames.empty()) {
        const int32_t count = step(out + n, length - n);
        if (count < 0)
            return -1;
        n += count;
    }
    return static_cast<int32_t>(n);
}

// Writes what the state calls for next, at least one byte unless the step only moves between
// states; returns the bytes written (at most room).
int32_t Encoder::step(uint8_t* out, int64_t room)
{
    // Needs a frame and at least one byte of room, both of which the loop in encode() ensures; the
    // one-byte writes below do not test room again.
    Frame& top = frames.back();
    const Object& held = *top.value;

    // The scalar being written: the body value itself, the element at index, or the member value.
    auto current = [&]() -> const Object& {
        if (held.kind_ == Object::array)
            return held.cell_.a->at(top.index);
        if (held.kind_ == Object::object)
            return top.member->second;
        return held;
    };
    // Each byte must be counted in written, as the padding of later numbers is worked out from it.
    auto put = [&](uint8_t byte) {
        *out = byte;
        ++written;
        return 1;
    };
    // Dispatches a scalar (or starts a container) at the current position; array numbers go
    // through the run states instead.
    auto startScalar = [&](const Object& value) -> int32_t {
        switch (value.kind_) {
        case Object::boolean:
            put(value.cell_.b ? kTrue : kFalse);
            finishScalar();
            return 1;
        case Object::integer:
            state = eIntegerSingle;
            return 0;
        case Object::real:
            state = eRealSingle;
            return 0;
        case Object::string:
            // An empty string is done with its marker; the chunk states would compute a length
            // byte of -1 for it.
            if (value.cell_.s->empty()) {
                put(kEmptyString);
                finishScalar();
                return 1;
            }
            progress = 0;
            state = eStringMarker;
            return 0;
        default:
            put(kUndefined);
            finishScalar();
            return 1;
        }
    };
    auto push = [&](const Object& value) {
        // The member iterator is set for objects alone, as the union cell holds a map only for
        // that kind.
        Frame frame{&value, {}, 0};
        if (value.kind_ == Object::object)
            frame.member = value.cell_.o->cbegin();
        frames.push_back(frame);
        state = ePushed;
    };

    switch (state) {
    case eStart:
        if (isContainer(held.kind_)) {
            state = ePushed;
            return 0;
        }
        return startScalar(held);

    case ePushed:
        if (held.kind_ == Object::array) {
            state = eValue;
            return put(kArrayOpen);
        }
        state = eAwaitKey;
        return put(kObjectOpen);

    case eValue: {
        const Object::Elements& elements = *held.cell_.a;
        if (top.index >= elements.size()) {
            put(kArrayClose);
            finishContainer();
            return 1;
        }
        const Object& element = elements[top.index];
        if (element.kind_ == Object::integer || element.kind_ == Object::real) {
            // With room for the longest run the whole of it is written in one step; near the end
            // of a buffer, or with a small one, the run is planned here and written by the run
            // states across calls.
            if (room >= kWholeRunRoom) {
                const int64_t count = element.kind_ == Object::integer ? writeWholeRun<Object::integer>(out)
                                                                       : writeWholeRun<Object::real>(out);
                return static_cast<int32_t>(count);
            }
            uint64_t last = top.index + 1;
            const uint64_t limit = std::min<uint64_t>(elements.size(), top.index + kRun);
            while (last < limit && elements[last].kind_ == element.kind_)
                ++last;
            // For runs, end is the index after the last number; for names and strings it is a byte
            // offset.
            end = static_cast<int64_t>(last);
            state = element.kind_ == Object::integer ? eIntegerRunPlanned : eRealRunPlanned;
            return 0;
        }
        if (isContainer(element.kind_)) {
            // Advanced before the push, because finishContainer() does not move the parent on;
            // otherwise the same element would be written again.
            ++top.index;
            push(element);
            return 0;
        }
        return startScalar(element);
    }

    case eAwaitKey: {
        if (top.member == held.cell_.o->cend()) {
            put(kObjectClose);
            finishContainer();
            return 1;
        }
        if (top.member->first.empty()) {
            state = eMemberValue;
            return put(kEmptyName);
        }
        progress = 0;
        state = eKeyMarker;
        return 0;
    }

    case eKeyMarker:
    case eStringMarker: {
        const bool name = state == eKeyMarker;
        const int64_t size =
            static_cast<int64_t>(name ? top.member->first.size() : current().cell_.s->size());
        // progress counts over the whole name or string, not within the chunk. At size 300 the
        // first pass gives end = 256 with more to come, the second remaining = 44 and end = 300.
        // Exactly 256 bytes are a single last chunk.
        const int64_t remaining = size - progress;
        end = progress + std::min(remaining, kChunk);
        state = name ? eKeyLength : eStringLength;
        if (name)
            return put(remaining <= kChunk ? kNameLast : kNameMore);
        return put(remaining <= kChunk ? kStringLast : kStringMore);
    }

    case eKeyLength:
    case eStringLength:
        state = state == eKeyLength ? eKeyData : eStringData;
        return put(static_cast<uint8_t>(end - progress - 1));

    case eKeyData:
    case eStringData: {
        const bool name = state == eKeyData;
        const std::string& bytes = name ? top.member->first : *current().cell_.s;
        // The chunk's length byte is already out, perhaps in an earlier call. If the text has
        // since become shorter than the announced chunk, this throws instead of reading past its
        // end.
        if (static_cast<int64_t>(bytes.size()) < end)
            throw BadAccess(static_cast<size_t>(end - 1), bytes.size());
        const int64_t count = std::min(room, end - progress);
        std::memcpy(out, bytes.data() + progress, static_cast<size_t>(count));
        progress += count;
        written += count;
        if (progress == end) {
            // More text is left, so the next chunk needs its own marker; progress is kept as the
            // offset where it starts.
            if (progress < static_cast<int64_t>(bytes.size())) {
                state = name ? eKeyMarker : eStringMarker;
            } else {
                progress = 0;
                end = 0;
                if (name)
                    state = eMemberValue;
                else
                    finishScalar();
            }
        }
        return static_cast<int32_t>(count);
    }

    case eMemberValue: {
        const Object& value = top.member->second;
        if (isContainer(value.kind_)) {
            // value was bound above and still names the member being pushed; the iterator moves on
            // now since finishContainer() will not do it.
            ++top.member;
            push(value);
            return 0;
        }
        return startScalar(value);
    }

    case eIntegerSingle:
    case eRealSingle:
        // The payload starts on a multiple of 4 from the start of the body.
        if (written % 4 != 3)
            return put(kPad);
        // A body that is one integer starts at offset 0: three pads, the marker at offset 3 and
        // the payload at 4 to 11, 12 bytes in total.
        state = state == eIntegerSingle ? eIntegerBytes : eRealBytes;
        progress = 0;
        return put(state == eIntegerBytes ? kInteger : kReal);

    case eIntegerBytes:
    case eRealBytes: {
        const Object& value = current();
        const uint64_t bits = state == eIntegerBytes ? static_cast<uint64_t>(value.toInt64()) : realBits(value.toDouble());
        int32_t count = 0;
        // Stops at the end of the buffer or of the payload. The bits are worked out afresh on the
        // next call and progress picks the byte to go on with.
        while (count < room && progress < 8)
            out[count++] = payloadByte(bits, progress++);
        written += count;
        if (progress == 8) {
            progress = 0;
            finishScalar();
        }
        return count;
    }

    case eIntegerRunPlanned:
    case eRealRunPlanned: {
        const bool integers = state == eIntegerRunPlanned;
        const int64_t count = end - static_cast<int64_t>(top.index);
        // A single number is aligned to 4; a run's payload to 4 (integers) or 8 (reals), with the
        // marker and count byte just before it.
        if (count == 1) {
            // One pad per step until the marker's place is reached. This must give the same bytes
            // as writeWholeRun(), so that the output does not depend on the size of the buffers.
            if (written % 4 != 3)
                return put(kPad);
            // A single number skips the count state but shares the run's payload state, with end
            // one past its index.
            state = integers ? eIntegerRunBytes : eRealRunBytes;
            progress = 0;
            return put(integers ? kInteger : kReal);
        }
        if (integers ? written % 4 != 2 : written % 8 != 6)
            return put(kPad);
        state = integers ? eIntegerRunCount : eRealRunCount;
        return put(integers ? kIntegerRun : kRealRun);
    }

    case eIntegerRunCount:
    case eRealRunCount:
        // Clears progress before the payloads, where it counts the bytes of the current number
        // already written.
        progress = 0;
        state = state == eIntegerRunCount ? eIntegerRunBytes : eRealRunBytes;
        return put(static_cast<uint8_t>(end - static_cast<int64_t>(top.index) - 1));

    case eIntegerRunBytes:
    case eRealRunBytes: {
        const bool integers = state == eIntegerRunBytes;
        const Object::Elements& elements = *held.cell_.a;
        if (elements.size() < static_cast<uint64_t>(end))
            throw BadAccess(static_cast<size_t>(end - 1), elements.size());
        int64_t count = 0;
        // A number begun in the previous buffer must be finished first, so whole payloads are
        // written only between numbers.
        if (progress == 0) {
            // Whole payloads straight from the elements.
            const uint64_t whole = std::min<uint64_t>(static_cast<uint64_t>(room / 8), static_cast<uint64_t>(end) - top.index);
            const Object* element = elements.data() + top.index;
            if (integers) {
                for (uint64_t i = 0; i < whole; ++i)
                    storeBigEndian(out + 8 * i, static_cast<uint64_t>(element[i].toInt64()));
            } else {
                for (uint64_t i = 0; i < whole; ++i)
                    storeBigEndian(out + 8 * i, realBits(element[i].toDouble()));
            }
            top.index += whole;
            count = static_cast<int64_t>(8 * whole);
        }
        // Either finishes the number begun earlier or starts one that does not fit. With 20 bytes
        // of room and 3 numbers left, two go out whole and 4 bytes of the third; the next call
        // starts with progress 4 and writes the other 4.
        if (count < room && top.index < static_cast<uint64_t>(end)) {
            const Object& element = elements[top.index];
            const uint64_t bits = integers ? static_cast<uint64_t>(element.toInt64()) : realBits(element.toDouble());
            while (count < room && progress < 8)
                out[count++] = payloadByte(bits, progress++);
            if (progress == 8) {
                progress = 0;
                ++top.index;
            }
        }
        written += count;
        if (top.index == static_cast<uint64_t>(end)) {
            end = 0;
            state = eValue;
        }
        return static_cast<int32_t>(count);
    }

    default:
        return -1;
    }
}

// ---------------------------------------------------------------------------------------------
// Decoder

void Decoder::reset()
{
    // Leaves no frame, so decode() takes nothing and returns 0 until begin() is called.
    frames.clear();
    text.clear();
    state = dStart;
    got = 0;
    end = 0;
    room = maxDecodedBytes;
    begun = false;
    failed = false;
}

void Decoder::begin(Object& result)
{
    // The first frame's kind is -1 until the body's marker is read. The result is filled as bytes
    // arrive, so it must outlive the decoding, and after a failure it may hold part of a value.
    reset();
    frames.push_back(Frame{-1, &result, {}, 0});
    begun = true;
}

// Writers send members in ascending name order, so the end of the map is the place to try
// first; a name out of order (or repeated) still finds its place. An existing member stays.
Object::Members::iterator Decoder::insertMember(Object& target, std::string&& name)
{
    // For a repeated name this returns the existing member, whose value is then overwritten by the
    // one that follows: the last value sent wins.
    Object::Members& members = target.makeObject();
    return members.try_emplace(members.end(), std::move(name));
}

// The scalar being read: the element at index, the member being filled, or the body value.
Object& Decoder::slot()
{
    // For an array the element must already exist at index; run() appends it when it reads the
    // marker.
    Frame& top = frames.back();
    if (top.kind == Object::array)
        return (*top.target->cell_.a)[top.index];
    if (top.kind == Object::object)
        return top.member->second;
    return *top.target;
}

void Decoder::finishScalar()
{
    // An object needs no advance, as the next name sets member anew. Popping a scalar body value
    // empties the stack and ends the decoding.
    Frame& top = frames.back();
    if (top.kind == Object::array) {
        ++top.index;
        state = dInContainer;
    } else if (top.kind == Object::object) {
        state = dInContainer;
    } else {
        frames.pop_back();
    }
}

void Decoder::storeNumber(uint64_t bits)
{
    // Takes the number's type from the state, so it has to run before finishScalar() changes it.
    Object& target = slot();
    if (state == dIntegerBytes)
        target = Object(static_cast<long long>(bits));
    else
        target = Object(std::bit_cast<double>(bits));
}

// The frame's target becomes an empty array, or undefined for an object: members insert
// themselves, so an object without members reads as an undefined value.
bool Decoder::openContainer(Frame& frame, int32_t kind)
{
    frame.kind = kind;
    frame.index = 0;
    if (kind == Object::array)
        frame.target->makeArray().clear();
    else
        frame.target->setKind(Object::undefined);
    state = dInContainer;
    return true;
}

// Starts the value a marker announces at the current slot (body value, element or member).
// Run markers and containers are handled by the callers. Returns false for a byte that starts
// no value.
bool Decoder::startValue(uint8_t marker)
{
    // Values without a payload are stored at once; for the others only the state changes, and the
    // slot is written when their last byte has arrived.
    switch (marker) {
    case kUndefined:
        slot() = Object();
        finishScalar();
        return true;
    case kTrue:
    case kFalse:
        slot() = Object(marker == kTrue);
        finishScalar();
        return true;
    case kEmptyString:
        slot() = Object(std::string());
        finishScalar();
        return true;
    case kStringLast:
        state = dStringLastLength;
        return true;
    case kStringMore:
        state = dStringMoreLength;
        return true;
    case kInteger:
        got = 0;
        state = dIntegerBytes;
        return true;
    case kReal:
        got = 0;
        state = dRealBytes;
        return true;
    default:
        return false;
    }
}

int32_t Decoder::decode(const void* data, int32_t length)
{
    // A failure is kept: later calls return -1 as well, whatever they are given.
    if (failed || length < 0 || (length > 0 && !data))
        return -1;
    if (frames.empty() || length == 0)
        return 0;
    // The count returned is below length when the body value ends inside the buffer; the bytes
    // after it are not looked at.
    const int64_t consumed = run(static_cast<const uint8_t*>(data), length);
    if (consumed < 0) {
        failed = true;
        return -1;
    }
    return static_cast<int32_t>(consumed);
}

int64_t Decoder::run(const uint8_t* data, int64_t length)
{
    int64_t pos = 0;
    while (pos < length && !frames.empty()) {
        const uint8_t byte = data[pos];
        Frame& top = frames.back();
        switch (state) {
        case dStart: {
            ++pos;
            if (byte == kPad)
                break;
            const int32_t kind = markerKind(byte);
            if (isContainer(kind)) {
                openContainer(top, kind);
                break;
            }
            // Marks the frame as a scalar, so that slot() gives the result itself and
            // finishScalar() ends the body. A run marker gets a kind here too, but startValue()
            // refuses it, since runs exist in arrays alone.
            top.kind = kind;
            if (!startValue(byte))
                return -1;
            break;
        }

        // Consumes the byte only if it closes the container. Otherwise just the state changes, and
        // the loop looks at the same byte again as the start of a value or name.
        case dInContainer:
            if (top.kind == Object::array) {
                if (byte == kArrayClose) {
                    ++pos;
                    frames.pop_back();
                    break;
                }
                state = dValue;
            } else {
                if (byte == kObjectClose) {
                    ++pos;
                    frames.pop_back();
                    break;
                }
                state = dAwaitKey;
            }
            break;

        case dValue: {
            ++pos;
            // Pads are dropped and cost nothing; the alignment of the number after them is not
            // checked.
            if (byte == kPad)
                break;
            const int32_t kind = markerKind(byte);
            // Every element or member value is one Object, and a string or container holds a block
            // of its own besides; a run's numbers are charged with its count.
            room -= kind == Object::string || isContainer(kind) ? kHeldValueBytes : kValueBytes;
            // A closing bracket after a pad also ends up here with kind -1 and is refused: pads
            // may only lead to a value, as the encoder writes them just before a number's marker.
            if (kind < 0 || room < 0)
                return -1;
            if (top.kind == Object::array) {
                Object::Elements& elements = *top.target->cell_.a;
                switch (byte) {
                case kInteger:
                case kReal:
                    // A single number element reads as a run of one.
                    got = 0;
                    end = static_cast<int64_t>(top.index) + 1;
                    state = byte == kInteger ? dIntegerRunBytes : dRealRunBytes;
                    break;
                case kIntegerRun:
                    state = dIntegerRunCount;
                    break;
                case kRealRun:
                    state = dRealRunCount;
                    break;
                default:
                    // The body's own frame counts towards the depth, and the test comes before the
                    // element is added or a frame pushed.
                    if (isContainer(kind) && frames.size() >= maxDepth)
                        return -1;
                    // Elements other than numbers get their place now, for slot() to refer to;
                    // numbers are appended once their payload is complete.
                    if (top.index >= elements.size())
                        elements.emplace_back();
                    if (isContainer(kind)) {
                        // The pointer holds while the child is open, because this array gets no
                        // further elements until the child's frame is popped. The index moves on
                        // here, as closing the child does not do it.
                        Object* element = &elements[top.index++];
                        frames.push_back(Frame{kind, element, {}, 0});
                        openContainer(frames.back(), kind);
                    } else if (!startValue(byte)) {
                        return -1;
                    }
                    break;
                }
            } else {
                if (byte == kIntegerRun || byte == kRealRun)
                    return -1;
                if (isContainer(kind)) {
                    if (frames.size() >= maxDepth)
                        return -1;
                    Object* member = &top.member->second;
                    frames.push_back(Frame{kind, member, {}, 0});
                    openContainer(frames.back(), kind);
                } else if (!startValue(byte)) {
                    return -1;
                }
            }
            break;
        }

        case dAwaitKey:
        case dKeyNext:
            ++pos;
            if (byte == kNameLast) {
                state = dKeyLastLength;
            } else if (byte == kNameMore) {
                state = dKeyMoreLength;
            } else if (byte == kEmptyName && state == dAwaitKey) {
                // The charge is not tested here; the marker of the member's value is charged in
                // dValue and tested there for both.
                room -= kMemberNodeBytes;
                top.member = insertMember(*top.target, std::string());
                state = dValue;
            } else {
                return -1;
            }
            break;

        case dKeyLastLength:
        case dKeyMoreLength:
        case dStringLastLength:
        case dStringMoreLength:
            ++pos;
            // got runs on across the chunks of one name or string and is 0 at the first, as each
            // finished payload clears it. For 300 bytes, length byte 255 gives end = 256, then 43
            // gives 256 + 43 + 1 = 300.
            end = got + byte + 1;
            state = state == dKeyLastLength     ? dKeyLastData
                    : state == dKeyMoreLength   ? dKeyMoreData
                    : state == dStringLastLength ? dStringLastData
                                                 : dStringMoreData;
            break;

        case dKeyLastData:
        case dKeyMoreData:
        case dStringLastData:
        case dStringMoreData: {
            const int64_t count = std::min(length - pos, end - got);
            // Text is charged as it arrives, before it is stored, so an announced length costs
            // nothing until its bytes come.
            room -= count;
            if (room < 0)
                return -1;
            text.append(reinterpret_cast<const char*>(data + pos), static_cast<size_t>(count));
            pos += count;
            got += count;
            // The input ended inside the chunk; state, got and text keep the place for the next
            // call.
            if (got < end)
                break;
            switch (state) {
            case dKeyLastData:
                // A member is a map node besides its name and value.
                room -= kMemberNodeBytes;
                top.member = insertMember(*top.target, std::move(text));
                // Needed also because a repeated name is not moved from: without the clear, its
                // text would be put in front of the next string or name.
                text.clear();
                got = 0;
                state = dValue;
                break;
            case dKeyMoreData:
                state = dKeyNext;
                break;
            case dStringLastData:
                slot() = Object(std::move(text));
                text.clear();
                got = 0;
                finishScalar();
                break;
            default:
                state = dStringNext;
                break;
            }
            break;
        }

        case dStringNext:
            ++pos;
            // Between the chunks of a string, pads pass inside an array or object but not when the
            // string is the body value.
            if (byte == kStringLast)
                state = dStringLastLength;
            else if (byte == kStringMore)
                state = dStringMoreLength;
            else if (byte != kPad || !isContainer(top.kind))
                return -1;
            break;

        case dIntegerBytes:
        case dRealBytes: {
            // Collects the 8 bytes in payload, since they may be spread over several calls.
            const int64_t count = std::min(length - pos, 8 - got);
            std::memcpy(payload + got, data + pos, static_cast<size_t>(count));
            pos += count;
            got += count;
            if (got == 8) {
                storeNumber(loadBigEndian(payload));
                got = 0;
                finishScalar();
            }
            break;
        }

        case dIntegerRunCount:
        case dRealRunCount: {
            ++pos;
            end = static_cast<int64_t>(top.index) + byte + 1;
            got = 0;
            // The whole run is charged before memory is reserved, so a count beyond the budget
            // fails without allocating.
            room -= static_cast<int64_t>(sizeof(Object)) * (byte + 1);
            if (room < 0)
                return -1;
            Object::Elements& elements = *top.target->cell_.a;
            const size_t needed = static_cast<size_t>(end);
            // Reserving just what is needed would reallocate for nearly every run of a long array;
            // at least doubling keeps the copying proportional to its length.
            if (elements.capacity() < needed)
                elements.reserve(std::max(needed, 2 * elements.capacity()));
            state = state == dIntegerRunCount ? dIntegerRunBytes : dRealRunBytes;
            break;
        }

        case dIntegerRunBytes:
        case dRealRunBytes: {
            // Numbers in an array are added when their payload is complete.
            const bool integers = state == dIntegerRunBytes;
            Object::Elements& elements = *top.target->cell_.a;
            auto store = [&](uint64_t bits) {
                if (top.index == elements.size()) {
                    if (integers)
                        elements.emplace_back(static_cast<long long>(bits));
                    else
                        elements.emplace_back(std::bit_cast<double>(bits));
                } else if (integers) {
                    elements[top.index] = Object(static_cast<long long>(bits));
                } else {
                    elements[top.index] = Object(std::bit_cast<double>(bits));
                }
                ++top.index;
            };
            // With no number half read, whole payloads are taken straight from the input. For 20
            // bytes and 3 numbers due, two are appended here and the last 4 bytes go to payload
            // below, to be completed by the next call.
            if (got == 0) {
                const uint64_t whole =
                    std::min<uint64_t>(static_cast<uint64_t>((length - pos) / 8), static_cast<uint64_t>(end) - top.index);
                const uint8_t* p = data + pos;
                if (top.index == elements.size()) {
                    if (integers)
                        appendPayloads<true>(elements, p, whole);
                    else
                        appendPayloads<false>(elements, p, whole);
                    top.index += whole;
                } else {
                    for (uint64_t i = 0; i < whole; ++i)
                        store(loadBigEndian(p + 8 * i));
                }
                pos += static_cast<int64_t>(8 * whole);
            }
            if (pos < length && top.index < static_cast<uint64_t>(end)) {
                const int64_t count = std::min(length - pos, 8 - got);
                std::memcpy(payload + got, data + pos, static_cast<size_t>(count));
                pos += count;
                got += count;
                if (got == 8) {
                    store(loadBigEndian(payload));
                    got = 0;
                }
            }
            // The run is complete; the next byte may close the array or start another element.
            if (top.index == static_cast<uint64_t>(end)) {
                end = 0;
                state = dInContainer;
            }
            break;
        }

        default:
            return -1;
        }
    }
    return pos;
}

} // namespace zure
