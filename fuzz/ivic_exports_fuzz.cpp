// The library's exports on one simulated session, with the sizes, counts, selectors and null
// pointers the input chooses. A caller's array has exactly the room its size claims (so a copy past
// it is an address-sanitizer report), every negative or zero size gets nothing written, a count
// copied never exceeds the room, every failure has its description and a message text, and no call
// crashes or hangs. The session simulates its module: nothing may leave the process, and a network
// call the program's own definitions see (refused off loopback) ends the run.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "HalqDsa.h"
#include "testsupport/NetworkCallCounter.h"

namespace {

// The most elements a caller's array has here; larger positive sizes are folded below it, since a
// size larger than its array is the caller's fault, not the driver's.
constexpr int64_t kMaxRoom = 4096;
// Room for a text whose size is negative, which the buffer rule copies whole.
constexpr size_t kWholeTextRoom = 1 << 16;
// Fill value for the arrays lent to the driver. Check() compares against it, so a driver write of
// this same byte value goes unseen. It is not zero, so a stray NUL or a zeroed element shows.
constexpr unsigned char kUntouched = 0xA5;

// Both signs around the 32-bit limits, where narrowing changes a size: -(1 << 32) + 100 cut to 32
// bits reads as 100, and INT32_MIN - 1 as INT32_MAX. Size64() folds the entries above kMaxRoom, so
// the large positive ones reach the driver as small sizes.
constexpr int64_t kSizeEdges[] = {
    -1, 0, 1, 7, 8, 255, 256, INT32_MIN, int64_t{INT32_MIN} - 1, -(int64_t{1} << 32) + 100, -(int64_t{1} << 32),
    INT64_MIN, INT32_MAX, int64_t{INT32_MAX} + 1, (int64_t{1} << 32) + 8, INT64_MAX,
};

// Ends the process so that the fuzzer keeps the current input as a crash. The text goes out first
// because abort() runs no exit handlers and says nothing of the cause.
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "ivic_exports_fuzz: %s\n", what);
    std::abort();
}

// A caller's array: null, 8 elements for a negative size (a size that does not describe its array),
// one for size 0, else exactly the size. Whatever the size does not admit must stay untouched.
template <class T>
class Room {
public:
    Room(int64_t size, bool null) : size_(size), null_(null)
    {
        // Sizes that admit nothing still get storage, so the driver receives a real pointer and
        // Check() has bytes to inspect. A positive size gets no spare element: size 3 of an 8-byte
        // type makes 24 bytes, and byte 25 is already out of bounds.
        const size_t elements = size < 0 ? 8 : size == 0 ? 1 : static_cast<size_t>(size);
        bytes_.assign(elements * sizeof(T), kUntouched);
    }
    // The storage exists even when null is chosen; it is just not handed out. The pointer is good
    // while this Room lives, so a Room must outlast the call that uses it.
    T* get() { return null_ ? nullptr : reinterpret_cast<T*>(bytes_.data()); }
    void Check() const
    {
        // With a positive size every byte is the driver's to write, and an overrun is left to the
        // address sanitizer. With null the driver had no pointer to the storage, so there is
        // nothing to compare.
        if (size_ > 0 || null_)
            return;
        for (unsigned char byte : bytes_)
            if (byte != kUntouched)
                Fail("a size that admits nothing had its array written");
    }

private:
    int64_t size_;
    bool null_;
    std::vector<unsigned char> bytes_; // vector<unsigned char> keeps any element type aligned enough
};

// The counterpart of Room for text, where a negative size means "copy whole" instead of "copy
// nothing". Such a buffer therefore gets kWholeTextRoom characters, and Check() makes no demand on
// what is in it.
class TextRoom {
public:
    TextRoom(int32_t size, bool null) : size_(size), null_(null)
    {
        // The fill is cast to char here and in Check() alike. Where char is signed, 0xA5 becomes
        // negative, and comparing a char with the plain unsigned constant would never match.
        bytes_.assign(size < 0 ? kWholeTextRoom : size == 0 ? 1 : static_cast<size_t>(size),
                      static_cast<char>(kUntouched));
    }
    ViChar* get() { return null_ ? nullptr : bytes_.data(); }
    void Check() const
    {
        if (null_)
            return;
        // Size 0 has no room even for the terminating NUL, so the one character allocated must
        // keep its fill.
        if (size_ == 0 && bytes_[0] != static_cast<char>(kUntouched))
            Fail("a text buffer of size 0 was written");
        // The first character stands for "something was written": while it holds the fill the
        // buffer counts as untouched and needs no NUL. Once it changed, a NUL must lie within the
        // size given, so at size 1 the only text that passes is the empty one. The search is
        // bounded by the buffer and cannot itself run past it.
        if (size_ > 0 && bytes_[0] != static_cast<char>(kUntouched) &&
            std::memchr(bytes_.data(), '\0', bytes_.size()) == nullptr)
            Fail("a text was written without its NUL inside the buffer");
    }

private:
    int32_t size_;
    bool null_;
    std::vector<char> bytes_;
};

// The one driver session that all inputs share, and the selector texts drawn for it.
// LLVMFuzzerInitialize fills both. Call::Selector() hands out pointers into the strings, so the
// list must not change once inputs run.
struct Session {
    ViSession vi = VI_NULL;
    std::vector<std::string> selectors;
};

// A function-local static is built on first use. LLVMFuzzerInitialize calls this before it
// registers the closing handler, and exit work runs in reverse order, so the handler still finds
// the session alive.
Session& TheSession()
{
    static Session session;
    return session;
}

// Turns the fuzzer's bytes into call arguments. Each draw uses up input, so the order of draws is
// part of what a saved input means: adding, dropping or moving one changes the calls that existing
// inputs make.
class Call {
public:
    Call(FuzzedDataProvider& in, Session& session) : in_(in), session_(session) {}

    ViSession vi() const { return session_.vi; }
    // One draw in eight gives null. A used-up input yields the lowest value of a range, here 0, so
    // the array pointers drawn after the data ends are null.
    bool Null() { return in_.ConsumeIntegralInRange<int>(0, 7) == 0; }
    int64_t Size64()
    {
        // Half the sizes come from the edge table and half from the whole 64-bit range. On a
        // used-up input the bool is false and the integral is the type's minimum, which makes the
        // size INT64_MIN.
        int64_t size = in_.ConsumeBool() ? in_.PickValueInArray(kSizeEdges) : in_.ConsumeIntegral<int64_t>();
        // The modulus is kMaxRoom + 1 so that kMaxRoom itself stays reachable: 4096 is kept, 4097
        // becomes 0, INT32_MAX becomes 127 and (1 << 32) + 8 becomes 264. Negative sizes pass
        // unchanged, since they claim no room.
        return size > kMaxRoom ? size % (kMaxRoom + 1) : size;
    }
    int32_t Size32()
    {
        // Built on Size64() so that both widths share the edges and the folding. Positive results
        // are at most kMaxRoom and fit 32 bits as they are.
        const int64_t size = Size64();
        if (size < INT32_MIN)
            return static_cast<int32_t>(size & 1 ? -1 : INT32_MIN);
        return static_cast<int32_t>(size);
    }
    // A count that does not size an array of the caller's: any value.
    int32_t Count32() { return in_.ConsumeBool() ? Size32() : in_.ConsumeIntegral<int32_t>(); }
    int64_t Count64() { return in_.ConsumeBool() ? Size64() : in_.ConsumeIntegral<int64_t>(); }
    // Short waits only: a read told to wait long for data that never comes waits as told.
    int32_t MaxTime() { return in_.ConsumeIntegralInRange<int32_t>(0, 2); }
    const char* Selector()
    {
        // One selector in sixteen is null, the rest come from the session's list.
        if (in_.ConsumeIntegralInRange<int>(0, 15) == 0)
            return nullptr;
        // Needs a non-empty list, because size() - 1 would wrap around at 0. LLVMFuzzerInitialize
        // ensures it by adding fixed texts whatever names the module gives.
        return session_.selectors[in_.ConsumeIntegralInRange<size_t>(0, session_.selectors.size() - 1)].c_str();
    }
    // Which of a call's scalar output pointers are null, one bit each: none in half the calls.
    uint16_t NullOutputs() { return in_.ConsumeBool() ? in_.ConsumeIntegral<uint16_t>() : 0; }

private:
    FuzzedDataProvider& in_;
    Session& session_;
};

// The output `bit` of a call's null mask: null or the local's address.
template <class T>
T* Out(T& value, uint16_t nulls, int bit)
{
    // A mask of 5 (binary 101) makes the outputs of bits 0 and 2 null. Each output of a call needs
    // a bit of its own below 16, the mask's width. A local whose pointer was withheld keeps its
    // initial 0, which later checks accept.
    return (nulls >> bit) & 1 ? nullptr : &value;
}

// A count copied into a room of `size` elements.
void CheckCount(ViStatus status, int64_t copied, int64_t size)
{
    // Only statuses from 0 up are judged, so a failed call may leave any count. A negative size
    // admits no elements and thus only a count of 0; with size 8, a count of 9 or -1 fails.
    if (status >= 0 && (copied < 0 || copied > (size < 0 ? 0 : size)))
        Fail("a count copied exceeds the caller's room");
}

// A failure leaves its own description under its status, and its status has a message text. Reading
// the description whole takes it off the record, so a later failure that records nothing is seen.
void CheckText(ViSession vi, ViStatus status, const char* op)
{
    // Negative statuses are failures. Zero and positive ones, the successes and warnings, need no
    // description.
    if (status >= 0)
        return;
    ViStatus recorded = 0;
    ViChar description[2048] = {};
    HalqDsa_GetError(vi, &recorded, sizeof description, description);
    ViChar message[256] = {};
    // This call takes no buffer size, so the 256 characters above are all that bounds the message.
    HalqDsa_error_message(vi, status, message);
    // Three things must hold together: the session recorded this very status and not an older one,
    // the description has text, and the status translates to a message.
    if (recorded != status || description[0] == '\0' || message[0] == '\0') {
        std::fprintf(stderr, "ivic_exports_fuzz: %s failed with 0x%08X; recorded 0x%08X \"%s\", message \"%s\"\n", op,
                     static_cast<unsigned>(status), static_cast<unsigned>(recorded), description, message);
        Fail("a failure without its description or message text");
    }
}

// Shared body of the single-record waveform calls. It draws the arguments, and the `fetch` lambda
// of the kOps entry adds the session, the wait time if there is one, and the export to call. The
// scalar outputs are locals whose values are not examined; what counts is that the driver copes
// with any of them being null.
template <class T, class Fetch>
ViStatus FetchWaveform(Call& c, Fetch fetch)
{
    const int64_t size = c.Size64();
    Room<T> waveform(size, c.Null());
    const char* selector = c.Selector();
    const uint16_t nulls = c.NullOutputs();
    ViInt64 points = 0, first = 0;
    ViReal64 offset = 0, seconds = 0, fraction = 0, increment = 0, factor = 0, scaleOffset = 0;
    const ViStatus status = fetch(selector, size, waveform.get(), Out(points, nulls, 0), Out(first, nulls, 1),
                                  Out(offset, nulls, 2), Out(seconds, nulls, 3), Out(fraction, nulls, 4),
                                  Out(increment, nulls, 5), Out(factor, nulls, 6), Out(scaleOffset, nulls, 7));
    waveform.Check();
    return status;
}

// Like FetchWaveform, for calls that return several records at once: one sample array sized by
// `size`, plus five per-record arrays that all share the single size `records`.
template <class T, class Fetch>
ViStatus FetchMultiRecord(Call& c, Fetch fetch)
{
    // `records` sizes arrays and must come from Size64(), which keeps it within kMaxRoom. The
    // other three describe none of the caller's memory, so they may take any 64-bit value. Drawing
    // `records` with Count64() would let a Room try to allocate a huge block.
    const int64_t firstRecord = c.Count64(), records = c.Size64(), offset = c.Count64(), perRecord = c.Count64();
    const int64_t size = c.Size64();
    Room<T> waveform(size, c.Null());
    // Each per-record array draws its own null, so the driver meets mixtures such as first points
    // wanted but offsets not.
    Room<ViInt64> points(records, c.Null()), firsts(records, c.Null());
    Room<ViReal64> offsets(records, c.Null()), seconds(records, c.Null()), fractions(records, c.Null());
    const char* selector = c.Selector();
    const uint16_t nulls = c.NullOutputs();
    ViInt64 actualSize = 0, actualRecords = 0;
    ViReal64 increment = 0, factor = 0, scaleOffset = 0;
    const ViStatus status = fetch(selector, firstRecord, records, offset, perRecord, size, waveform.get(),
                                  Out(actualSize, nulls, 0), Out(actualRecords, nulls, 1), points.get(), firsts.get(),
                                  offsets.get(), seconds.get(), fractions.get(), Out(increment, nulls, 2),
                                  Out(factor, nulls, 3), Out(scaleOffset, nulls, 4));
    // The actual size counts samples over all records together and is held against the one sample
    // array.
    CheckCount(status, actualSize, size);
    waveform.Check();
    points.Check();
    firsts.Check();
    offsets.Check();
    seconds.Check();
    fractions.Check();
    return status;
}

// The records of a measurement or memory read, with or without a wait.
template <class Read>
ViStatus ReadRecords(Call& c, Read read)
{
    // The record count sizes no array here, as each array below comes with its own size. It may
    // therefore be any value, including more records than the arrays can hold.
    const int32_t records = c.Count32();
    const int32_t channelSize = c.Size32(), dataSize = c.Size32(), secondsSize = c.Size32(),
                  fractionSize = c.Size32(), additionalSize = c.Size32();
    TextRoom channel(channelSize, c.Null()), additional(additionalSize, c.Null());
    Room<ViReal64> data(dataSize, c.Null()), seconds(secondsSize, c.Null()), fractions(fractionSize, c.Null());
    const uint16_t nulls = c.NullOutputs();
    ViInt32 actualRecords = 0, dataActual = 0, secondsActual = 0, fractionActual = 0;
    const ViStatus status = read(records, Out(actualRecords, nulls, 0), channelSize, channel.get(), dataSize,
                                 data.get(), Out(dataActual, nulls, 1), secondsSize, seconds.get(),
                                 Out(secondsActual, nulls, 2), fractionSize, fractions.get(),
                                 Out(fractionActual, nulls, 3), additionalSize, additional.get());
    // Each count is compared with its own array's size. The arrays differ in size within one call,
    // so a driver that clipped them all by one size would be caught here.
    CheckCount(status, dataActual, dataSize);
    CheckCount(status, secondsActual, secondsSize);
    CheckCount(status, fractionActual, fractionSize);
    channel.Check();
    additional.Check();
    data.Check();
    seconds.Check();
    fractions.Check();
    return status;
}

// An array getter: a 32-bit size, the array, the count copied.
template <class T, class Get>
ViStatus GetArray(Call& c, Get get)
{
    // The size, the array and the count pointer are drawn here, after anything the calling kOps
    // entry drew for itself, such as a selector.
    const int32_t size = c.Size32();
    Room<T> array(size, c.Null());
    ViInt32 actual = 0;
    const ViStatus status = get(size, array.get(), Out(actual, c.NullOutputs(), 0));
    CheckCount(status, actual, size);
    array.Check();
    return status;
}

// An array setter: the driver reads at most the size's elements.
template <class T, class Set>
ViStatus SetArray(Call& c, Set set)
{
    // The elements keep the fill pattern, so a setter sees varying sizes and pointers but the same
    // values each time: negative integers, or tiny negative doubles. The Room is not checked
    // afterwards because the array is input.
    const int32_t size = c.Size32();
    Room<T> array(size, c.Null());
    return set(size, array.get());
}

template <class Get>
ViStatus GetText(Call& c, Get get)
{
    // A negative size asks for the whole text, which is why this goes through TextRoom and not
    // Room<ViChar>.
    const int32_t size = c.Size32();
    TextRoom text(size, c.Null());
    const ViStatus status = get(size, text.get());
    text.Check();
    return status;
}

// Parameter list of the lambdas given to FetchWaveform, in the order it passes its arguments.
// Several neighbours share a type, so the compiler would accept two swapped names; change this
// list and the call in FetchWaveform together.
#define FETCH_ARGS(T)                                                                                          \
    const char *s, ViInt64 n, T *w, ViInt64 *p, ViInt64 *f, ViReal64 *o, ViReal64 *ts, ViReal64 *tf, ViReal64 *x, \
        ViReal64 *sf, ViReal64 *so
// The same for FetchMultiRecord. The five integers after the selector are first record, record
// count, offset, points per record and array size, all of one type, so only their position tells
// them apart.
#define MULTI_ARGS(T)                                                                                            \
    const char *s, ViInt64 fr, ViInt64 nr, ViInt64 off, ViInt64 pp, ViInt64 n, T *w, ViInt64 *as, ViInt64 *ar,     \
        ViInt64 *p, ViInt64 *f, ViReal64 *o, ViReal64 *ts, ViReal64 *tf, ViReal64 *x, ViReal64 *sf, ViReal64 *so
// The same for ReadRecords. It takes no element type because the data array is ViReal64 in each
// call that uses it.
#define RECORD_ARGS                                                                                               \
    ViInt32 nr, ViInt32 *ar, ViInt32 cs, ViChar *ch, ViInt32 ds, ViReal64 *d, ViInt32 *da, ViInt32 ss, ViReal64 *ts, \
        ViInt32 *sa, ViInt32 fs, ViReal64 *tf, ViInt32 *fa, ViInt32 as, ViChar *ad

// One entry of the call table. `run` is a plain function pointer, so an entry's outer lambda can
// capture nothing and gets all it needs through Call. It returns the status for CheckText, and
// `name` labels the report. An input picks entries by index, so reordering the table changes what
// saved inputs do.
struct Op {
    const char* name;
    ViStatus (*run)(Call&);
};

// clang-format off
const Op kOps[] = {
    {"ReadWaveformInt8", [](Call& c) { const int32_t t = c.MaxTime(); return FetchWaveform<ViInt8>(c, [&](FETCH_ARGS(ViInt8)) { return HalqDsa_ReadWaveformInt8(c.vi(), s, t, n, w, p, f, o, ts, tf, x, sf, so); }); }},
    {"ReadWaveformInt16", [](Call& c) { const int32_t t = c.MaxTime(); return FetchWaveform<ViInt16>(c, [&](FETCH_ARGS(ViInt16)) { return HalqDsa_ReadWaveformInt16(c.vi(), s, t, n, w, p, f, o, ts, tf, x, sf, so); }); }},
    {"ReadWaveformInt32", [](Call& c) { const int32_t t = c.MaxTime(); return FetchWaveform<ViInt32>(c, [&](FETCH_ARGS(ViInt32)) { return HalqDsa_ReadWaveformInt32(c.vi(), s, t, n, w, p, f, o, ts, tf, x, sf, so); }); }},
    {"ReadWaveformReal64", [](Call& c) { const int32_t t = c.MaxTime(); return FetchWaveform<ViReal64>(c, [&](FETCH_ARGS(ViReal64)) { (void)sf, (void)so; return HalqDsa_ReadWaveformReal64(c.vi(), s, t, n, w, p, f, o, ts, tf, x); }); }},
    {"FetchWaveformInt8", [](Call& c) { return FetchWaveform<ViInt8>(c, [&](FETCH_ARGS(ViInt8)) { return HalqDsa_FetchWaveformInt8(c.vi(), s, n, w, p, f, o, ts, tf, x, sf, so); }); }},
    {"FetchWaveformInt16", [](Call& c) { return FetchWaveform<ViInt16>(c, [&](FETCH_ARGS(ViInt16)) { return HalqDsa_FetchWaveformInt16(c.vi(), s, n, w, p, f, o, ts, tf, x, sf, so); }); }},
    {"FetchWaveformInt32", [](Call& c) { return FetchWaveform<ViInt32>(c, [&](FETCH_ARGS(ViInt32)) { return HalqDsa_FetchWaveformInt32(c.vi(), s, n, w, p, f, o, ts, tf, x, sf, so); }); }},
    {"FetchWaveformReal64", [](Call& c) { return FetchWaveform<ViReal64>(c, [&](FETCH_ARGS(ViReal64)) { (void)sf, (void)so; return HalqDsa_FetchWaveformReal64(c.vi(), s, n, w, p, f, o, ts, tf, x); }); }},
    {"FetchMultiRecordWaveformInt8", [](Call& c) { return FetchMultiRecord<ViInt8>(c, [&](MULTI_ARGS(ViInt8)) { return HalqDsa_FetchMultiRecordWaveformInt8(c.vi(), s, fr, nr, off, pp, n, w, as, ar, p, f, o, ts, tf, x, sf, so); }); }},
    {"FetchMultiRecordWaveformInt16", [](Call& c) { return FetchMultiRecord<ViInt16>(c, [&](MULTI_ARGS(ViInt16)) { return HalqDsa_FetchMultiRecordWaveformInt16(c.vi(), s, fr, nr, off, pp, n, w, as, ar, p, f, o, ts, tf, x, sf, so); }); }},
    {"FetchMultiRecordWaveformInt32", [](Call& c) { return FetchMultiRecord<ViInt32>(c, [&](MULTI_ARGS(ViInt32)) { return HalqDsa_FetchMultiRecordWaveformInt32(c.vi(), s, fr, nr, off, pp, n, w, as, ar, p, f, o, ts, tf, x, sf, so); }); }},
    {"FetchMultiRecordWaveformReal64", [](Call& c) { return FetchMultiRecord<ViReal64>(c, [&](MULTI_ARGS(ViReal64)) { (void)sf, (void)so; return HalqDsa_FetchMultiRecordWaveformReal64(c.vi(), s, fr, nr, off, pp, n, w, as, ar, p, f, o, ts, tf, x); }); }},
    {"FetchWaveform", [](Call& c) {
        // The selector and the mask are drawn before GetArray takes its own size, array and count
        // pointer.
        const char* selector = c.Selector();
        const uint16_t nulls = c.NullOutputs();
        return GetArray<ViReal64>(c, [&](ViInt32 n, ViReal64* w, ViInt32* a) {
            ViInt64 p = 0, f = 0; ViReal64 r = 0;
            // Bit 0 of this mask is skipped: the count pointer comes from GetArray, which draws a
            // separate mask. The four real outputs can share one local, as nothing reads them.
            return HalqDsa_FetchWaveform(c.vi(), selector, n, w, a, Out(p, nulls, 1), Out(f, nulls, 2), Out(r, nulls, 3), Out(r, nulls, 4), Out(r, nulls, 5), Out(r, nulls, 6));
        }); }},
    {"ReadWaveform", [](Call& c) {
        const char* selector = c.Selector();
        const int32_t t = c.MaxTime();
        const uint16_t nulls = c.NullOutputs();
        return GetArray<ViReal64>(c, [&](ViInt32 n, ViReal64* w, ViInt32* a) {
            ViInt64 p = 0, f = 0; ViReal64 r = 0;
            return HalqDsa_ReadWaveform(c.vi(), selector, t, n, w, a, Out(p, nulls, 1), Out(f, nulls, 2), Out(r, nulls, 3), Out(r, nulls, 4), Out(r, nulls, 5), Out(r, nulls, 6));
        }); }},
    {"ReadMeasurement", [](Call& c) { const int32_t t = c.MaxTime(); return ReadRecords(c, [&](RECORD_ARGS) { return HalqDsa_ReadMeasurement(c.vi(), t, nr, ar, cs, ch, ds, d, da, ss, ts, sa, fs, tf, fa, as, ad); }); }},
    {"MemoryRead", [](Call& c) { return ReadRecords(c, [&](RECORD_ARGS) { return HalqDsa_MemoryRead(c.vi(), nr, ar, cs, ch, ds, d, da, ss, ts, sa, fs, tf, fa, as, ad); }); }},
    {"MemoryReadEx", [](Call& c) { return ReadRecords(c, [&](RECORD_ARGS) { return HalqDsa_MemoryReadEx(c.vi(), nr, ar, cs, ch, ds, d, da, ss, ts, sa, fs, tf, fa, as, ad); }); }},
    {"TachChannelReadFIFO", [](Call& c) {
        const char* selector = c.Selector();
        // The count is any value, while the two sizes describe the arrays made from them and so
        // come from Size32().
        const int32_t t = c.MaxTime(), counts = c.Count32(), secondsSize = c.Size32(), fractionSize = c.Size32();
        Room<ViReal64> seconds(secondsSize, c.Null()), fractions(fractionSize, c.Null());
        const uint16_t nulls = c.NullOutputs();
        ViInt32 actual = 0, secondsActual = 0, fractionActual = 0;
        const ViStatus status = HalqDsa_TachChannelReadFIFO(c.vi(), selector, t, counts, Out(actual, nulls, 0), secondsSize,
                                                            seconds.get(), Out(secondsActual, nulls, 1), fractionSize,
                                                            fractions.get(), Out(fractionActual, nulls, 2));
        CheckCount(status, secondsActual, secondsSize);
        CheckCount(status, fractionActual, fractionSize);
        seconds.Check();
        fractions.Check();
        return status; }},
    {"ReadURN", [](Call& c) { const char* s = c.Selector(); return GetArray<ViInt16>(c, [&](ViInt32 n, ViInt16* a, ViInt32* k) { return HalqDsa_ReadURN(c.vi(), s, n, a, k); }); }},
    {"ReadTEDS", [](Call& c) { const char* s = c.Selector(); return GetArray<ViInt16>(c, [&](ViInt32 n, ViInt16* a, ViInt32* k) { return HalqDsa_ReadTEDS(c.vi(), s, n, a, k); }); }},
    {"GetCustomCJCConversion", [](Call& c) { const char* s = c.Selector(); return GetArray<ViReal64>(c, [&](ViInt32 n, ViReal64* a, ViInt32* k) { return HalqDsa_GetCustomCJCConversion(c.vi(), s, n, a, k); }); }},
    {"GetConversion", [](Call& c) { const char* s = c.Selector(); return GetArray<ViReal64>(c, [&](ViInt32 n, ViReal64* a, ViInt32* k) { return HalqDsa_GetConversion(c.vi(), s, n, a, k); }); }},
    {"GetFilterCoefficients", [](Call& c) { const char* s = c.Selector(); return GetArray<ViReal64>(c, [&](ViInt32 n, ViReal64* a, ViInt32* k) { return HalqDsa_GetFilterCoefficients(c.vi(), s, n, a, k); }); }},
    {"GetMeasurementFilterCoefficients", [](Call& c) { return GetArray<ViReal64>(c, [&](ViInt32 n, ViReal64* a, ViInt32* k) { return HalqDsa_GetMeasurementFilterCoefficients(c.vi(), n, a, k); }); }},
    {"WriteTEDS", [](Call& c) { const char* s = c.Selector(); return SetArray<ViInt16>(c, [&](ViInt32 n, ViInt16* a) { return HalqDsa_WriteTEDS(c.vi(), s, n, a); }); }},
    {"SetCustomCJCConversion", [](Call& c) { const char* s = c.Selector(); return SetArray<ViReal64>(c, [&](ViInt32 n, ViReal64* a) { return HalqDsa_SetCustomCJCConversion(c.vi(), s, n, a); }); }},
    {"SetConversion", [](Call& c) { const char* s = c.Selector(); return SetArray<ViReal64>(c, [&](ViInt32 n, ViReal64* a) { return HalqDsa_SetConversion(c.vi(), s, n, a); }); }},
    {"SetFilterCoefficients", [](Call& c) { const char* s = c.Selector(); return SetArray<ViReal64>(c, [&](ViInt32 n, ViReal64* a) { return HalqDsa_SetFilterCoefficients(c.vi(), s, n, a); }); }},
    {"SetMeasurementFilterCoefficients", [](Call& c) { return SetArray<ViReal64>(c, [&](ViInt32 n, ViReal64* a) { return HalqDsa_SetMeasurementFilterCoefficients(c.vi(), n, a); }); }},
    {"DacArbitraryWaveformCreate", [](Call& c) {
        ViInt32 handle = 0;
        // The pointer is settled before the call because the clean-up below must know whether a
        // handle could come back at all.
        ViInt32* handleOut = Out(handle, c.NullOutputs(), 0);
        const ViStatus status = SetArray<ViReal64>(c, [&](ViInt32 n, ViReal64* a) { return HalqDsa_DacArbitraryWaveformCreate(c.vi(), n, a, handleOut); });
        // The session outlives this input, so a waveform left in place would pile up over the run.
        // The clearing call needs its own CheckText, since the entry returns only the status of
        // the creation.
        if (handleOut != nullptr && handle != 0)
            CheckText(c.vi(), HalqDsa_DacArbitraryWaveformClear(c.vi(), handle), "DacArbitraryWaveformClear");
        return status; }},
    {"DacArbitrarySequenceCreate", [](Call& c) {
        // The two arrays are sized independently, so the driver also meets handle and loop lists
        // of different lengths.
        const int32_t handlesSize = c.Size32(), loopsSize = c.Size32();
        Room<ViInt32> handles(handlesSize, c.Null()), loops(loopsSize, c.Null());
        ViInt32 handle = 0;
        ViInt32* handleOut = Out(handle, c.NullOutputs(), 0);
        const ViStatus status = HalqDsa_DacArbitrarySequenceCreate(c.vi(), handlesSize, handles.get(), loopsSize, loops.get(), handleOut);
        // Cleared for the same reason as a created waveform: later inputs use the same session.
        if (handleOut != nullptr && handle != 0)
            CheckText(c.vi(), HalqDsa_DacArbitrarySequenceClear(c.vi(), handle), "DacArbitrarySequenceClear");
        return status; }},
    {"DacChannelArbitraryWrite", [](Call& c) {
        const char* s = c.Selector();
        const int32_t t = c.MaxTime();
        ViInt32 samples = 0;
        ViInt32* samplesOut = Out(samples, c.NullOutputs(), 0);
        return SetArray<ViReal64>(c, [&](ViInt32 n, ViReal64* a) { return HalqDsa_DacChannelArbitraryWrite(c.vi(), s, t, n, a, samplesOut); }); }},
    {"ConfigureAcquisition", [](Call& c) { const int64_t records = c.Count64(), size = c.Count64(); return HalqDsa_ConfigureAcquisition(c.vi(), records, size, 25600.0); }},
    {"QueryMinWaveformMemory", [](Call& c) {
        // No argument here sizes memory of the caller, so all four may be any value, with products
        // that overflow 64 bits.
        const int32_t width = c.Count32();
        const int64_t records = c.Count64(), offset = c.Count64(), points = c.Count64();
        ViInt64 samples = 0;
        return HalqDsa_QueryMinWaveformMemory(c.vi(), width, records, offset, points, Out(samples, c.NullOutputs(), 0)); }},
    {"GetChannelName", [](Call& c) { const int32_t i = c.Count32(); return GetText(c, [&](ViInt32 n, ViChar* b) { return HalqDsa_GetChannelName(c.vi(), i, n, b); }); }},
    {"GetTachChannelName", [](Call& c) { const int32_t i = c.Count32(); return GetText(c, [&](ViInt32 n, ViChar* b) { return HalqDsa_GetTachChannelName(c.vi(), i, n, b); }); }},
    {"GetDacChannelName", [](Call& c) { const int32_t i = c.Count32(); return GetText(c, [&](ViInt32 n, ViChar* b) { return HalqDsa_GetDacChannelName(c.vi(), i, n, b); }); }},
    {"GetNextCoercionRecord", [](Call& c) { return GetText(c, [&](ViInt32 n, ViChar* b) { return HalqDsa_GetNextCoercionRecord(c.vi(), n, b); }); }},
    {"GetError", [](Call& c) { ViStatus code = 0; ViStatus* codeOut = Out(code, c.NullOutputs(), 0); return GetText(c, [&](ViInt32 n, ViChar* b) { return HalqDsa_GetError(c.vi(), codeOut, n, b); }); }},
    {"GetAttributeViString", [](Call& c) {
        const char* s = c.Selector();
        // Any 32-bit value serves as an attribute id. An id the driver refuses must still leave a
        // description, which CheckText demands of every entry.
        const ViAttr id = static_cast<ViAttr>(c.Count32());
        return GetText(c, [&](ViInt32 n, ViChar* b) { return HalqDsa_GetAttributeViString(c.vi(), s, id, n, b); }); }},
};
// clang-format on

// The first name an index getter gives, if any.
template <class Get>
void AddFirstName(std::vector<std::string>& selectors, Get get)
{
    // A getter that fails or gives an empty name adds nothing, so a module without such channels
    // just shortens the list.
    ViChar name[256] = {};
    if (get(1, sizeof name, name) == VI_SUCCESS && name[0] != '\0')
        selectors.push_back(name);
}

} // namespace

// Called once by libFuzzer before the first input. The order matters: open the session, confirm
// that opening stayed off the network, register the closing, then collect selectors, which needs
// the open session.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Session& session = TheSession();
    // An address no packet can reach, and the simulated module answering in its place.
    ViChar resource[] = "TCPIP::192.0.2.1::slot1_1::INSTR";
    const ViStatus status = HalqDsa_InitWithOptions(resource, VI_FALSE, VI_FALSE, "Simulate=true", &session.vi);
    // Anything but plain success stops the run, warnings included, because every later check rests
    // on this session.
    if (status != VI_SUCCESS) {
        ViChar text[1024] = {};
        ViStatus code = 0;
        // No session exists after a failed opening, so the error is asked for with VI_NULL in
        // place of a handle.
        HalqDsa_GetError(VI_NULL, &code, sizeof text, text);
        std::fprintf(stderr, "ivic_exports_fuzz: the simulated session did not open: 0x%08X %s\n",
                     static_cast<unsigned>(status), text);
        std::abort();
    }
    // Checked before any input runs, so that a call made by opening is not blamed on the first
    // input's operations.
    if (halqtest::CountedNetworkCalls().total() != 0)
        Fail("opening a simulated session made a network call");
    // Closed before the leak check at exit, which would count the open session's objects.
    std::atexit([] { HalqDsa_close(TheSession().vi); });
    std::vector<std::string>& selectors = session.selectors;
    const ViSession vi = session.vi;
    AddFirstName(selectors, [vi](ViInt32 i, ViInt32 n, ViChar* b) { return HalqDsa_GetChannelName(vi, i, n, b); });
    AddFirstName(selectors, [vi](ViInt32 i, ViInt32 n, ViChar* b) { return HalqDsa_GetTachChannelName(vi, i, n, b); });
    AddFirstName(selectors, [vi](ViInt32 i, ViInt32 n, ViChar* b) { return HalqDsa_GetDacChannelName(vi, i, n, b); });
    // A copy, not a reference, because the additions below may move the list's strings. "CH1"
    // stands in if the module gave no names.
    const std::string first = selectors.empty() ? "CH1" : selectors.front();
    // Selectors that are empty, blank, unknown or made of list and path punctuation, to reach the
    // parser's refusals.
    for (const char* other : {"", " ", "[]", "nonesuch", ":", "a:b"})
        selectors.push_back(other);
    // Lists built on a real name: with "CH1" these are "CH1,CH1", "CH1,nonesuch" and "[CH1]", that
    // is a duplicate, a list that is only half valid, and a bracketed name.
    selectors.push_back(first + "," + first);
    selectors.push_back(first + ",nonesuch");
    selectors.push_back("[" + first + "]");
    return 0;
}

// Runs up to four table entries on the shared session. Settings and errors also carry over from
// one input to the next, so a failure may depend on inputs before it and need not recur when its
// input is run alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    Call call(in, TheSession());
    // A few calls per input, so that what one leaves (an error, a queued record) meets the next.
    for (int n = 0; n < 4 && in.remaining_bytes() > 0; ++n) {
        const Op& op = kOps[in.ConsumeIntegralInRange<size_t>(0, std::size(kOps) - 1)];
        // Each status is checked before the next entry runs, as a later failure could replace the
        // recorded error.
        CheckText(call.vi(), op.run(call), op.name);
    }
    // The counter is not reset between inputs. It was 0 after opening, so any count now comes from
    // the entries run since.
    if (halqtest::CountedNetworkCalls().total() != 0)
        Fail("a simulated session made a network call");
    return 0;
}
