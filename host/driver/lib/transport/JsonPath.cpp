#include "transport/JsonPath.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/OleAuto.h"

// Member names are compared and set with their lengths (json_object_iter_key_len,
// json_object_setn_new), so a name is never cut short at a NUL byte.
#if JANSSON_VERSION_HEX < 0x020e00
#error "jansson 2.14 or later is required"
#endif

namespace {

constexpr char kSeparator = '/';

// Value of `c` as a digit of `base`, or `base` when it is none.
unsigned DigitValue(char c, unsigned base) {
    unsigned value = base;
    if (c >= '0' && c <= '9')
        value = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'z')
        value = static_cast<unsigned>(c - 'a') + 10;
    else if (c >= 'A' && c <= 'Z')
        value = static_cast<unsigned>(c - 'A') + 10;
    return value < base ? value : base;
}

// Reads the index or position of a "[" or "{" segment the way strtol with base 0 reads the text
// after the bracket: leading white space, an optional sign, then decimal, "0x" hexadecimal or
// "0" octal digits, stopping at the first other character; no digits read as 0. A negative value
// or one above the 32-bit signed range gives no index: truncating a large number would silently
// address element 0 or 1.
std::optional<uint32_t> ReadPathIndex(std::string_view segment) {
    std::string_view text = segment.substr(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && DigitValue(text[2], 16) < 16) {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && text[0] == '0') {
        base = 8;
    }
    uint64_t value = 0;
    for (char c : text) {
        const unsigned digit = DigitValue(c, base);
        if (digit == base)
            break;
        value = value * base + digit;
        if (value > static_cast<uint64_t>(INT32_MAX))
            return std::nullopt;
    }
    if (negative && value != 0)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

json_t* StepInto(json_t* node, std::string_view segment) {
    if (!segment.empty() && segment.front() == '[') {
        const auto index = ReadPathIndex(segment);
        if (!index || !json_is_array(node) || *index >= json_array_size(node))
            return nullptr;
        return json_array_get(node, *index);
    }
    if (!segment.empty() && segment.front() == '{') {
        const auto position = ReadPathIndex(segment);
        if (!position || !json_is_object(node) || *position >= json_object_size(node))
            return nullptr;
        void* it = json_object_iter(node);
        for (uint32_t i = 0; i < *position && it; ++i)
            it = json_object_iter_next(node, it);
        return it ? json_object_iter_value(it) : nullptr;
    }
    return FindJsonMember(segment, node);
}

// The node a set acts on. A path that names no node may still be the name of a member created by
// an earlier set (the whole path text, e.g. "a/b" or "[0]"); acting on that member keeps a second
// set from silently replacing a member of another kind.
json_t* FindSetTarget(json_t* root, std::string_view path) {
    if (json_t* node = FindJsonPath(path, root))
        return node;
    return FindJsonMember(path, root);
}

// ParseJson refuses "\u0000" (jansson without JSON_ALLOW_NUL), so a NUL byte stored in a name or a
// string would give a dump that no longer parses; such texts are refused like invalid UTF-8.
bool HoldsNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// Hands a new node to the root under the whole path text. jansson checks the name is valid UTF-8
// and releases the node when it refuses it.
json_t* AddMember(json_t* root, std::string_view path, JsonHolder node) {
    if (!node || !json_is_object(root) || HoldsNul(path))
        return nullptr;
    json_t* added = node.get();
    if (json_object_setn_new(root, path.data(), path.size(), node.release()) != 0)
        return nullptr;
    return added;
}

// The platform's UTF-8 rule (one U+FFFD per malformed sequence), with NUL bytes replaced as well,
// since a dumped "\u0000" would not parse back.
std::string ValidUtf8WithoutNul(std::string_view text) {
    const std::string valid = platform::Utf8FromUtf16(platform::Utf16FromUtf8(text));
    std::string out;
    out.reserve(valid.size());
    for (const char c : valid) {
        if (c == '\0')
            out += "\xEF\xBF\xBD";
        else
            out += c;
    }
    return out;
}

struct DumpedText {
    void operator()(char* text) const noexcept { std::free(text); }
};

} // namespace

json_t* ParseJson(std::string_view text, json_error_t* error) {
    // json_loadb rather than json_loads: the length is the caller's, so a NUL byte cannot cut the
    // text short and hide whatever follows it.
    json_t* tree = json_loadb(text.data(), text.size(), 0, error);
    if (error) {
        static constexpr char kSource[] = "<string>";
        static_assert(sizeof kSource <= sizeof error->source);
        std::memcpy(error->source, kSource, sizeof kSource);
    }
    return tree;
}

void DumpJson(const json_t* tree, std::string& text) {
    text.clear();
    if (!tree)
        return;
    // jansson allocates the text with the system allocator it keeps, hence free.
    const std::unique_ptr<char, DumpedText> dumped(json_dumps(tree, JSON_PRESERVE_ORDER));
    if (dumped)
        text.assign(dumped.get());
}

json_t* FindJsonPath(std::string_view path, json_t* root) {
    json_t* node = root;
    while (node) {
        const size_t end = path.find(kSeparator);
        node = StepInto(node, path.substr(0, end));
        if (end == std::string_view::npos)
            break;
        path.remove_prefix(end + 1);
    }
    return node;
}

json_t* FindJsonMember(std::string_view name, json_t* node) {
    if (!json_is_object(node))
        return nullptr;
    for (void* it = json_object_iter(node); it; it = json_object_iter_next(node, it)) {
        if (std::string_view(json_object_iter_key(it), json_object_iter_key_len(it)) == name)
            return json_object_iter_value(it);
    }
    return nullptr;
}

std::string GetJsonString(const json_t* node) {
    if (!json_is_string(node))
        return {};
    return std::string(json_string_value(node), json_string_length(node));
}

std::string GetJsonPathString(std::string_view path, json_t* root) {
    return GetJsonString(FindJsonPath(path, root));
}

json_t* SetJsonPathReal(json_t* root, std::string_view path, double value) {
    json_t* node = FindSetTarget(root, path);
    if (!node)
        return AddMember(root, path, JsonHolder(json_real(value)));
    if (json_is_real(node) && std::isfinite(value))
        json_real_set(node, value);
    return node;
}

json_t* ReplaceJsonPathString(json_t* root, std::string_view path, std::string_view text) {
    json_t* node = FindSetTarget(root, path);
    // json_string_setn refuses text that is not valid UTF-8 and then leaves the node unchanged.
    if (json_is_string(node) && !HoldsNul(text))
        json_string_setn(node, text.data(), text.size());
    return node;
}

json_t* SetJsonPathString(json_t* root, std::string_view path, std::string_view text) {
    if (json_t* node = ReplaceJsonPathString(root, path, text))
        return node;
    // json_stringn gives no node for text that is not valid UTF-8.
    if (HoldsNul(text))
        return nullptr;
    return AddMember(root, path, JsonHolder(json_stringn(text.data(), text.size())));
}

json_t* SetJsonMember(json_t* object, std::string_view name, JsonHolder value) {
    return AddMember(object, name, std::move(value));
}

json_t* SetJsonMemberString(json_t* object, std::string_view name, std::string_view text) {
    if (!json_is_object(object))
        return nullptr;
    const std::string value = ValidUtf8WithoutNul(text);
    return SetJsonMember(object, ValidUtf8WithoutNul(name), JsonHolder(json_stringn(value.data(), value.size())));
}

JsonMembers CollectJsonMembers(json_t* node) {
    JsonMembers members;
    CollectJsonMembersInto(node, members);
    return members;
}

void CollectJsonMembersInto(json_t* node, JsonMembers& members) {
    if (!json_is_object(node))
        return;
    for (void* it = json_object_iter(node); it; it = json_object_iter_next(node, it)) {
        json_t* value = json_object_iter_value(it);
        members.insert_or_assign(std::string(json_object_iter_key(it), json_object_iter_key_len(it)),
                                 value);
        CollectJsonMembersInto(value, members);
    }
}
