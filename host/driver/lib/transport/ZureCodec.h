#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "transport/ZureObject.h"

namespace zure {

// The kind (Object::Kind) a marker byte starts, or -1 for a byte that starts no value.
int32_t markerKind(uint8_t marker);

// Writes one value in the "application/zure" encoding into buffers of any size, one after
// another; the place is kept between calls, so a body may be cut after any byte.
class Encoder {
public:
    Encoder() = default;

    // Starts a new body for value; value must stay alive and unchanged until encode returns 0.
    void begin(const Object& value);

    // Writes the next bytes, at most length; returns how many, 0 once the whole value has been
    // written, -1 when it cannot go on. Typed-access exceptions of a changed value pass through.
    int32_t encode(void* buffer, int32_t length);

private:
    struct Frame {
        const Object* value;
        Object::Members::const_iterator member;
        uint64_t index;
    };

    int32_t step(uint8_t* out, int64_t room);
    template <int Kind>
    int64_t writeWholeRun(uint8_t* out);
    void finishScalar();
    void finishContainer();

    std::vector<Frame> frames;
    int32_t state = 0;
    int64_t written = 0;
    int64_t progress = 0;
    int64_t end = 0;
};

// Reads one value in the "application/zure" encoding from buffers of any size into a target
// Object, building it in place as bytes arrive.
class Decoder {
public:
    // Deepest nesting of arrays and objects accepted (the body value counts as one level); a
    // peer cannot make the frame stack, or the recursion of later copies, grow past it.
    static constexpr size_t maxDepth = 512;
    // Most memory one body may decode to, counted as the values, strings and member names it
    // makes: four times the most a reply body may carry (Client::kMaxZureBody), so that no body of
    // numbers (8 bytes each on the wire, an Object in memory) comes near it, while a body of empty
    // strings or booleans, one byte each on the wire, cannot make hundreds of bytes of each.
    static constexpr int64_t maxDecodedBytes = 67108864;

    Decoder() = default;

    // Starts a new body filled into result; result must stay alive until decoding ends.
    void begin(Object& result);
    void reset();

    // Consumes bytes of the body and returns how many; fewer than length means bytes followed the
    // complete value (0 once it is complete). -1 on malformed input; every later call then
    // returns -1 too, until the next begin.
    int32_t decode(const void* data, int32_t length);

    // True once the one value of the body is complete. A body that ended in the middle of its
    // value, or that failed, leaves this false.
    bool finished() const noexcept { return begun && !failed && frames.empty(); }
    // The body failed because its value grew past maxDecodedBytes.
    bool overgrown() const noexcept { return failed && room < 0; }

private:
    struct Frame {
        int32_t kind;
        Object* target;
        Object::Members::iterator member;
        uint64_t index;
    };

    int64_t run(const uint8_t* data, int64_t length);
    bool startValue(uint8_t marker);
    bool openContainer(Frame& frame, int32_t kind);
    Object& slot();
    void finishScalar();
    void storeNumber(uint64_t bits);
    static Object::Members::iterator insertMember(Object& target, std::string&& name);

    std::vector<Frame> frames;
    std::string text;
    int32_t state = 0;
    int64_t got = 0;
    int64_t end = 0;
    // What is left of maxDecodedBytes for this body.
    int64_t room = maxDecodedBytes;
    uint8_t payload[8] = {};
    bool begun = false;
    bool failed = false;
};

} // namespace zure
