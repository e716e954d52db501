#include "common/OutputPacket.h"

#include <algorithm>
#include <cmath>

#include <arpa/inet.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HALQ_OUTPUT_AVX2 1
// How far ahead of the conversion the samples are fetched. A waveform is far larger than the
// caches, so the conversion waits on memory; the hardware prefetcher stops at every 4 KiB page
// and starts over, and prefetches ahead keep the loads coming across the page boundaries. The
// samples are read once: fetched as non-temporal, they do not push the packet being built and
// the socket's buffers out of the caches.
constexpr std::size_t kPrefetchBytes = 512;

// Four samples per step in one register, and one byte shuffle for the swap where SSE2 needs five
// operations. The same steps as the SSE2 loop below; only called when the processor has AVX2.
__attribute__((target("avx2"))) inline void ConvertFourAvx2(const double* samples, uint32_t* out)
{
    const __m256d scale = _mm256_set1_pd(8388608.0);
    const __m256d lowest = _mm256_set1_pd(-8388608.0);
    const __m256d highest = _mm256_set1_pd(8388607.0);
    const __m128i swap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    __m256d a = _mm256_mul_pd(_mm256_loadu_pd(samples), scale);
    a = _mm256_and_pd(a, _mm256_cmp_pd(a, a, _CMP_ORD_Q));
    a = _mm256_min_pd(_mm256_max_pd(a, lowest), highest);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(_mm256_cvttpd_epi32(a), swap));
}

// The two halves of the packet side by side, as two streams through memory: they keep more loads
// in flight than one (the conversion of 6.5 M samples took 15 ms with one stream and no
// prefetch, 11.5 ms with one prefetched stream and 9.5 ms with two, on a virtual machine of
// 2 GHz Zen cores). One prefetch per 64-byte line of each.
__attribute__((target("avx2"))) std::size_t ConvertOutputAvx2(const double* samples, std::size_t count,
                                                                uint32_t* out)
{
    const std::size_t half = (count / 2) & ~std::size_t{7};
    const double* const second = samples + half;
    uint32_t* const secondOut = out + half;
    for (std::size_t i = 0; i < half; i += 8) {
        _mm_prefetch(reinterpret_cast<const char*>(samples + i) + kPrefetchBytes, _MM_HINT_NTA);
        _mm_prefetch(reinterpret_cast<const char*>(second + i) + kPrefetchBytes, _MM_HINT_NTA);
        ConvertFourAvx2(samples + i, out + i);
        ConvertFourAvx2(samples + i + 4, out + i + 4);
        ConvertFourAvx2(second + i, secondOut + i);
        ConvertFourAvx2(second + i + 4, secondOut + i + 4);
    }
    std::size_t i = 2 * half;
    for (; i + 4 <= count; i += 4)
        ConvertFourAvx2(samples + i, out + i);
    return i;
}

bool HasAvx2()
{
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
}
#endif

} // namespace

uint32_t OutputSampleWord(double value)
{
    if (value >= 1.0)
        return 0x007FFFFFU;
    if (value <= -1.0)
        return 0xFF800000U;
    // NaN fails both comparisons above and has no integer value.
    if (std::isnan(value))
        return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(value * 8388608.0));
}

void BuildOutputPacket(uint32_t streamId, uint32_t packetCount, const double* samples, std::size_t count,
                       std::vector<uint32_t>& words)
{
    count = std::min(count, kMaxOutputSamples);
    words.resize(count + kOutputPacketPrefixWords);
    const uint32_t size = static_cast<uint32_t>(count) + kOutputPacketPrefixWords;
    words[0] = htonl((1U << 28) | (1U << 27) | ((packetCount & 0xFU) << 16) | size);
    words[1] = htonl(streamId);
    words[2] = htonl(kOutputPacketOui & 0x00FFFFFFU);
    words[3] = htonl(0x00010001U);
    uint32_t* out = words.data() + kOutputPacketPrefixWords;
    std::size_t i = 0;
#if defined(HALQ_OUTPUT_AVX2)
    if (HasAvx2())
        i = ConvertOutputAvx2(samples, count, out);
#endif
#if defined(__SSE2__)
    // Four samples a turn (the compiler does not vectorize the double-to-int32 conversion with
    // the byte swap on its own). NaN is zeroed first, because the clamps below keep a NaN and
    // the conversion would give 0x80000000 for it; the clamped values convert exactly as the
    // cast does, truncating toward zero.
    const __m128d scale = _mm_set1_pd(8388608.0);
    const __m128d lowest = _mm_set1_pd(-8388608.0);
    const __m128d highest = _mm_set1_pd(8388607.0);
    for (; i + 4 <= count; i += 4) {
        __m128d a = _mm_mul_pd(_mm_loadu_pd(samples + i), scale);
        __m128d b = _mm_mul_pd(_mm_loadu_pd(samples + i + 2), scale);
        a = _mm_and_pd(a, _mm_cmpord_pd(a, a));
        b = _mm_and_pd(b, _mm_cmpord_pd(b, b));
        a = _mm_min_pd(_mm_max_pd(a, lowest), highest);
        b = _mm_min_pd(_mm_max_pd(b, lowest), highest);
        __m128i lanes = _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
        // Big-endian words: swap the 16-bit halves of each word, then the bytes of each half.
        lanes = _mm_shufflehi_epi16(_mm_shufflelo_epi16(lanes, 0xB1), 0xB1);
        lanes = _mm_or_si128(_mm_slli_epi16(lanes, 8), _mm_srli_epi16(lanes, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), lanes);
    }
#endif
    for (; i < count; ++i)
        out[i] = htonl(OutputSampleWord(samples[i]));
}

std::vector<uint32_t> BuildOutputPacket(uint32_t streamId, uint32_t packetCount, const std::vector<double>& samples)
{
    std::vector<uint32_t> words;
    BuildOutputPacket(streamId, packetCount, samples.data(), samples.size(), words);
    return words;
}
