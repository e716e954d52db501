#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The diagnostics that travel with fetched records: the context fields of a packet's associated
// context packets, its trailer indicators and warnings about lost packets or missing contexts, as
// JSON text appended to a caller's string, so that a reader reusing its string allocates nothing
// per record. The text is what clients have always received: keys in insertion order, ", " and
// ": " as separators, reals as "%.17g" with ".0" added to an integral-looking result and the
// exponent's "+" and leading zeros dropped, and a member whose key or value is not valid UTF-8
// (or a real that is not finite) left out rather than thrown.

class VRTDataPacket;

// The members of one JSON object, written into `out` from '{' (on construction) to '}' (close).
class JsonObjectText {
public:
    explicit JsonObjectText(std::string& out);
    JsonObjectText(const JsonObjectText&) = delete;
    JsonObjectText& operator=(const JsonObjectText&) = delete;

    void boolean(std::string_view key, bool value);
    void integer(std::string_view key, long long value);
    void real(std::string_view key, double value);
    void text(std::string_view key, std::string_view value);
    void null(std::string_view key);
    // Writes the key of a member whose value the caller writes next; false, and nothing written,
    // for a key that is not valid UTF-8.
    bool key(std::string_view key);
    void close();
    bool empty() const { return members == 0; }

    std::string& out;

private:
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

// The elements of the merged context array: packet description arrays joined with ", ", empty
// descriptions left out. The elements start at `start` of `out` (by default where `out` ends), so
// that a list kept from call to call goes on with DescriptionElements(list, 0).
class DescriptionElements {
public:
    explicit DescriptionElements(std::string& out) : out(out), start(out.size()) {}
    DescriptionElements(std::string& out, std::size_t start) : out(out), start(start) {}

    // The packet's description; an empty one leaves `out` as it was.
    void add(VRTDataPacket& packet);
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
