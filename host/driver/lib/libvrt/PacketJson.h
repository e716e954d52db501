#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The diagnostics that travel with fetched records: the context fields of a packet's associated
// context packets, its trailer indicators and warnings about lost packets or missing contexts, as
// JSON text appended to a caller's string, so that a reader reusing its string allocates nothing
// per record. The text is what clients have always received: keys in insertion order, ", " and
// ": " as separators, reals as "%.17g" with ".0" added to an integral-looking result and the
// exponent's "+" and leading zeros dropped, and a member whose key or value is not valid UTF-8
// (or a real that is not finite) left out rather than thrown.

class VRTContextPacket;
class VRTDataPacket;

// A member's name. One written in the code is checked when it is compiled to be its own JSON
// string body (printable ASCII without a quote or a backslash, at most kMaxFixedLength long), so
// that writing it is a copy; one made at run time is validated, and escaped or refused, as it is
// written.
class JsonKey {
public:
    static constexpr std::size_t kMaxFixedLength = 64;

    template <std::size_t N>
    consteval JsonKey(const char (&literal)[N]) : name(literal, N - 1), fixed(true) {
        static_assert(N - 1 <= kMaxFixedLength, "a JSON key written in the code is at most kMaxFixedLength long");
        for (const char c : name)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E || c == '"' || c == '\\')
                JsonKeyWrittenInTheCodeNeedsEscaping();
    }
    JsonKey(std::string_view made) : name(made), fixed(false) {}
    JsonKey(const std::string& made) : name(made), fixed(false) {}

    std::string_view name;
    // Known plain when compiled.
    bool fixed;

private:
    // Not constexpr: a call in the constructor's evaluation fails the compilation.
    static void JsonKeyWrittenInTheCodeNeedsEscaping() {}
};

// The members of one JSON object, written into `out` from '{' (on construction) to '}' (close).
// A member of a key written in the code costs one append.
class JsonObjectText {
public:
    explicit JsonObjectText(std::string& out);
    JsonObjectText(const JsonObjectText&) = delete;
    JsonObjectText& operator=(const JsonObjectText&) = delete;

    void boolean(JsonKey key, bool value);
    void integer(JsonKey key, long long value);
    void real(JsonKey key, double value);
    void text(JsonKey key, std::string_view value);
    void null(JsonKey key);
    // Writes the key of a member whose value the caller writes next; false, and nothing written,
    // for a key that is not valid UTF-8.
    bool key(JsonKey key);
    void close();
    bool empty() const { return members == 0; }

    std::string& out;

private:
    // The member of `key` whose value `write` puts at a char pointer (at most kValueRoom chars),
    // returning its end.
    template <class Write>
    void member(const JsonKey& key, Write&& write);

    std::size_t members = 0;
};

bool IsValidUtf8(std::string_view text);
// A finite value.
void AppendJsonReal(std::string& out, double value);
// Valid UTF-8, quoted and escaped.
void AppendJsonString(std::string& out, std::string_view text);

// The trailer's enabled indicators and, when the trailer announces an associated-context count
// (bit 7) that differs from `receivedContexts`, a "WARNING" member; written even when empty.
void AppendTrailerDescription(std::string& out, uint32_t trailer, uint32_t receivedContexts);

// The texts of the last few context packets described, each kept with its packet's words. The
// channels of a card repeat the same contexts at every instant, and the text of a context that
// reports no dropped trigger, no FIFO overflow and no lost packet shows neither its stream id nor
// its packet count: a context whose other words match a kept one's gets the kept text, so that a
// record of many channels writes each distinct context once. One thread at a time.
class ContextTextCache {
public:
    // What VRTContextPacket::append_description appends and returns, decode problem included.
    bool append(VRTContextPacket& context, std::string& out);

private:
    static constexpr std::size_t kEntries = 4;
    // Longer contexts (a multifunction context of many tach streams) are written every time.
    static constexpr std::size_t kMaxWords = 48;
    struct Entry {
        // Wire order; the stream id and packet count zeroed.
        std::array<uint32_t, kMaxWords> words{};
        std::size_t wordCount = 0;
        std::string text;
        bool members = false;
        bool decodeProblem = false;
    };
    std::vector<Entry> entries;
    std::size_t next = 0;
};

// The elements of the merged context array: packet description arrays joined with ", ", empty
// descriptions left out. The elements start at `start` of `out` (by default where `out` ends), so
// that a list kept from call to call goes on with DescriptionElements(list, 0).
class DescriptionElements {
public:
    explicit DescriptionElements(std::string& out) : out(out), start(out.size()) {}
    DescriptionElements(std::string& out, std::size_t start) : out(out), start(start) {}

    // The packet's description; an empty one leaves `out` as it was. With a cache, its contexts'
    // texts come from it.
    void add(VRTDataPacket& packet, ContextTextCache* contexts = nullptr);
    // Elements already joined (another DescriptionElements' text); "" adds nothing.
    void addText(std::string_view elements);
    bool empty() const { return out.size() == start; }

private:
    std::string& out;
    const std::size_t start;
};

// "[" + data elements + ", " + context-only elements + "]", either part possibly ""; "" when
// both are.
void AppendMergedDescriptions(std::string& out, std::string_view dataElements, std::string_view contextOnlyElements);
