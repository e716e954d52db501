// Feeds arbitrary bytes to the zure decoder in one piece and in pieces of sizes drawn from the
// input itself; both must agree. A body that decodes completely is encoded again (in small
// buffers) and decoded again, and must give the same value.

#include "transport/ZureCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Result {
    zure::Object value;
    int64_t consumed = 0;
    bool failed = false;
    bool finished = false;
};

// sizes cycles through piece lengths 1..16; an empty list means one piece.
void decode(const uint8_t* data, size_t size, const std::vector<int32_t>& sizes, Result& result)
{
    zure::Decoder decoder;
    decoder.begin(result.value);
    size_t pos = 0;
    for (size_t call = 0; pos < size; ++call) {
        const size_t want = sizes.empty() ? size - pos : static_cast<size_t>(sizes[call % sizes.size()]);
        const int32_t piece = static_cast<int32_t>(want < size - pos ? want : size - pos);
        // A piece of its own, so that a read past it shows under the address sanitizer.
        std::vector<uint8_t> copy(data + pos, data + pos + piece);
        const int32_t n = decoder.decode(copy.data(), piece);
        if (n < 0) {
            result.failed = true;
            break;
        }
        if (n > piece)
            std::abort();
        pos += static_cast<size_t>(n);
        if (n < piece)
            break;
    }
    result.consumed = static_cast<int64_t>(pos);
    result.finished = decoder.finished();
    if (result.finished && result.failed)
        std::abort();
}

std::vector<uint8_t> encode(const zure::Object& value, int32_t bufferSize)
{
    zure::Encoder encoder;
    encoder.begin(value);
    std::vector<uint8_t> body;
    std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
    for (;;) {
        const int32_t n = encoder.encode(buffer.data(), bufferSize);
        if (n < 0)
            std::abort();
        if (n == 0)
            break;
        body.insert(body.end(), buffer.begin(), buffer.begin() + n);
    }
    return body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Result whole;
    decode(data, size, {}, whole);

    // Piece sizes from the first bytes, so the fuzzer steers the cuts too.
    std::vector<int32_t> sizes;
    for (size_t i = 0; i < size && i < 4; ++i)
        sizes.push_back(1 + (data[i] & 15));
    if (sizes.empty())
        sizes.push_back(1);
    Result pieces;
    decode(data, size, sizes, pieces);
    // On failure the count differs by design: a piece that fails returns -1, not what it took.
    if (pieces.failed != whole.failed || pieces.finished != whole.finished ||
        (!whole.failed && pieces.consumed != whole.consumed) || !(pieces.value == whole.value))
        std::abort();

    if (!whole.finished)
        return 0;
    const std::vector<uint8_t> body = encode(whole.value, 1 << 16);
    if (encode(whole.value, sizes[0]) != body)
        std::abort();
    Result again;
    decode(body.data(), body.size(), {}, again);
    if (!again.finished || again.consumed != static_cast<int64_t>(body.size()) || !(again.value == whole.value))
        std::abort();
    return 0;
}
