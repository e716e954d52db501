// Linked against libHalqDsa.so alone: ZSTD_decompress and ZSTD_getFrameContentSize resolve to the
// driver library's exports and decompress a frame made by the zstd tool. Exits 0 on success.

#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

extern "C" {
// Declared by hand instead of through zstd's header, so these signatures must keep matching the
// library's.
size_t ZSTD_decompress(void* dst, size_t dstCapacity, const void* src, size_t compressedSize);
unsigned long long ZSTD_getFrameContentSize(const void* src, size_t srcSize);
}

int main()
{
    static const unsigned char frame[] = {0x28, 0xb5, 0x2f, 0xfd, 0x20, 0x1f, 0xf9, 0x00, 0x00, 0x48, 0x61, 0x6c,
                                          0x71, 0x44, 0x73, 0x61, 0x20, 0x64, 0x65, 0x63, 0x6f, 0x6d, 0x70, 0x72,
                                          0x65, 0x73, 0x73, 0x65, 0x73, 0x20, 0x74, 0x68, 0x69, 0x73, 0x20, 0x74,
                                          0x65, 0x78, 0x74, 0x2e};
    const char expected[] = "HalqDsa decompresses this text.";
    // sizeof counts the terminating zero, so the 32-byte array stands for 31 characters of text.
    if (ZSTD_getFrameContentSize(frame, sizeof frame) != sizeof expected - 1) {
        std::puts("wrong content size");
        return 1;
    }
    // The zero fill supplies the terminator strcmp needs, since the frame holds only the 31
    // characters.
    char text[64] = {};
    // On failure zstd returns an error code as a very large size_t, which this comparison also
    // rejects.
    if (ZSTD_decompress(text, sizeof text, frame, sizeof frame) != sizeof expected - 1 ||
        std::strcmp(text, expected) != 0) {
        std::puts("wrong text");
        return 1;
    }
    Dl_info info{};
    // A correct result alone could come from another zstd in the process, so the symbol's address
    // must lie in libHalqDsa.so.
    if (dladdr(reinterpret_cast<void*>(&ZSTD_decompress), &info) == 0 || info.dli_fname == nullptr ||
        std::strstr(info.dli_fname, "libHalqDsa.so") == nullptr) {
        std::printf("ZSTD_decompress resolved to %s\n", info.dli_fname != nullptr ? info.dli_fname : "(none)");
        return 1;
    }
    return 0;
}
