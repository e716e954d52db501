/*
 * Turns received packets into JSON text, appended to a string that the caller owns. A data packet
 * becomes an array: an object per context with something to say, one for the trailer and one for a
 * gap in the packet count. The objects are written through JsonObjectText, nested ones into the
 * same string, so an inner object has to be closed before its parent goes on. Text is written
 * first and judged afterwards: a function that returns false has still appended an empty "{}" or
 * "[]", and its caller cuts the string back to the length it noted before. A ContextTextCache can
 * supply a context's text from an earlier context with the same words.
 */
#include "libvrt/PacketJson.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "libvrt/StreamId.h"
#include "libvrt/VrtPacket.h"
#include "transport/HalqStreamException.h"

// ---------------------------------------------------------------------------------------------
// JSON text

bool IsValidUtf8(std::string_view text) {
    // The bytes are compared as unsigned values; with a signed char the lead bytes from 0x80 up
    // would be negative and pass as ASCII.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p != end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        std::size_t length;
        uint32_t value;
        // 0xC0 and 0xC1 could only start overlong forms, so the two-byte case needs no range check
        // after decoding. In the three-byte case E2 82 AC the lead gives 2, then 2 x 64 + 2 = 130,
        // then 130 x 64 + 44 = 8364, which is U+20AC.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
        } else {
            return false;
        }
        // Must come before the continuation bytes are read: a sequence cut off by the end of the
        // text is refused without reading past it.
        if (static_cast<std::size_t>(end - p) < length)
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are refused.
        if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) || value > 0x10FFFF ||
            (value >= 0xD800 && value <= 0xDFFF))
            return false;
        p += length;
    }
    return true;
}

// Does not validate: bytes from 0x80 up are copied as they are, so the callers here check
// IsValidUtf8 first. Text between two escapes is appended as one run, and `plain` is where the
// pending run starts.
void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        // Flushes the run before the character to be escaped and starts the next one after it. For
        // a"b the run "a" goes out at i = 1, then the escaped quote, and the append after the loop
        // adds "b".
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            static constexpr char kHex[] = "0123456789ABCDEF";
            const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(escape, sizeof escape);
            break;
        }
        }
    }
    out.append(text.data() + plain, text.size() - plain);
    out += '"';
}

namespace {

// With 17 significant digits the longest text is 24 characters, as in -1.2345678901234567e-308, so
// the conversion cannot run out of room.
constexpr std::size_t kRealTextRoom = 40;

// "%.17g" in the C locale; then, so that a reader parses a real back, ".0" when the digits have
// neither a point nor an exponent, and an exponent without "+" or leading zeros. Returns the length.
std::size_t FormatGeneralReal(char (&text)[kRealTextRoom], double value) {
    char buffer[kRealTextRoom];
    char* const end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17).ptr;
    const std::size_t length = static_cast<std::size_t>(end - buffer);
    char* const exponent = static_cast<char*>(std::memchr(buffer, 'e', length));
    std::size_t written = 0;
    const auto put = [&](const char* from, std::size_t n) {
        std::memcpy(text + written, from, n);
        written += n;
    };
    if (!exponent) {
        put(buffer, length);
        if (!std::memchr(buffer, '.', length))
            put(".0", 2);
        return written;
    }
    // Copies up to and including the "e", then the cleaned exponent: "1e+20" becomes "1e20", and
    // an ending "e-05" becomes "e-5".
    put(buffer, static_cast<std::size_t>(exponent + 1 - buffer));
    const char* digits = exponent + 1;
    if (*digits == '-')
        put(digits++, 1);
    else if (*digits == '+')
        ++digits;
    // Stops before the last digit, so that at least one digit of the exponent remains.
    while (*digits == '0' && digits + 1 != end)
        ++digits;
    put(digits, static_cast<std::size_t>(end - digits));
    return written;
}

// The last reals this thread formatted the general way. A description repeats its timestamps in
// each of a packet's contexts, and the channels of a card share them, so most are met again soon.
struct RecentReals {
    // Few enough to be searched one by one on each call. `next` counts on without a reset; its
    // remainder by kSlots picks the slot to overwrite, so the slots are replaced in turn.
    static constexpr unsigned kSlots = 4;
    uint64_t bits[kSlots] = {};
    uint8_t length[kSlots] = {}; // 0: an empty slot
    char text[kSlots][kRealTextRoom];
    unsigned next = 0;
};

// The room a member's value may take on the one-append path: a real, an integer, a literal or a
// short quoted text.
constexpr std::size_t kValueRoom = kRealTextRoom;

// A finite value's text at `p` (at most kRealTextRoom chars); returns its end.
char* WriteJsonReal(char* p, double value) {
    // A whole number below 1e15 has those digits, at most 15 of them: the integer's own text. The
    // descriptions hold many (rates, bandwidths, levels). Zero keeps its sign through the general
    // form.
    if (value != 0 && std::fabs(value) < 1e15 && value == std::trunc(value)) {
        // The magnitude limit keeps the cast to long long exact, and two characters are held back
        // for the ".0": 2500000 becomes "2500000.0".
        p = std::to_chars(p, p + kRealTextRoom - 2, static_cast<long long>(value)).ptr;
        p[0] = '.';
        p[1] = '0';
        return p + 2;
    }
    // The same bits give the same text.
    thread_local RecentReals recent;
    // Compares bit patterns rather than values, because 0.0 and -0.0 are equal as numbers but have
    // different texts.
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    unsigned slot = 0;
    // The length has to be tested as well as the bits: an empty slot's bits are 0, which is also
    // the pattern of 0.0.
    while (slot < RecentReals::kSlots && (recent.length[slot] == 0 || recent.bits[slot] != bits))
        ++slot;
    if (slot == RecentReals::kSlots) {
        slot = recent.next++ % RecentReals::kSlots;
        recent.bits[slot] = bits;
        recent.length[slot] = static_cast<uint8_t>(FormatGeneralReal(recent.text[slot], value));
    }
    // The texts carry no terminating null; the stored length alone says where one ends.
    std::memcpy(p, recent.text[slot], recent.length[slot]);
    return p + recent.length[slot];
}

// A long long takes at most 20 characters with its sign, well within kValueRoom.
char* WriteInteger(char* p, long long value) { return std::to_chars(p, p + kValueRoom, value).ptr; }

// Copies without a bounds check; the caller's buffer must have room for the text.
char* WriteLiteral(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// A text that is its own JSON string body: printable ASCII without a quote or a backslash. The
// descriptions' keys and most of their values are, and skip the validation and the escaping.
bool IsPlainJsonText(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E || c == '"' || c == '\\')
            return false;
    return true;
}

// The separator before every member but the first, then a key known to be plain, at `p`.
char* WritePlainKey(char* p, bool first, std::string_view name) {
    // Adds at most six characters to the name: two for the separator, one opening quote, and three
    // for the closing quote, colon and space. The buffers in key and member are sized by this.
    if (!first)
        p = WriteLiteral(p, ", ");
    *p++ = '"';
    p = WriteLiteral(p, name);
    return WriteLiteral(p, "\": ");
}

void AppendInteger(std::string& out, long long value) {
    char buffer[kValueRoom];
    out.append(buffer, static_cast<std::size_t>(WriteInteger(buffer, value) - buffer));
}

} // namespace

// Expects a finite value, since JSON has no form for infinity or NaN; the callers here filter
// those out first.
void AppendJsonReal(std::string& out, double value) {
    char buffer[kRealTextRoom];
    out.append(buffer, static_cast<std::size_t>(WriteJsonReal(buffer, value) - buffer));
}

// Writes the opening brace at once, so even an object without members leaves "{}" after close().
JsonObjectText::JsonObjectText(std::string& text) : out(text) { out += '{'; }

// Writes the separator and the key, after which the caller must append exactly one value. On false
// nothing was written and the caller must not append a value.
bool JsonObjectText::key(JsonKey name) {
    if (name.fixed) {
        // Room for a fixed key of up to kMaxFixedLength characters plus the six that WritePlainKey
        // adds.
        char text[2 + JsonKey::kMaxFixedLength + 4];
        const char* end = WritePlainKey(text, members++ == 0, name.name);
        out.append(text, static_cast<std::size_t>(end - text));
        return true;
    }
    // The cheap ASCII test comes first; only a name that fails it pays for the UTF-8 check and the
    // escaping.
    const bool plain = IsPlainJsonText(name.name);
    if (!plain && !IsValidUtf8(name.name))
        return false;
    // Counted and separated only once the name is accepted, so a refused name leaves neither a
    // stray comma nor a wrong member count.
    if (members++ != 0)
        out += ", ";
    if (plain) {
        out += '"';
        out += name.name;
        out += "\": ";
        return true;
    }
    AppendJsonString(out, name.name);
    out += ": ";
    return true;
}

// Builds a member on the stack and adds it to the string in a single append. `write` gets the
// position for the value, may fill at most kValueRoom characters and returns the end of what it
// wrote.
template <class Write>
void JsonObjectText::member(const JsonKey& name, Write&& write) {
    char text[2 + JsonKey::kMaxFixedLength + 4 + kValueRoom];
    // A name that is not fixed may have any length, so key() puts it straight into the string and
    // the buffer holds the value alone.
    if (!name.fixed) {
        if (key(name))
            out.append(text, static_cast<std::size_t>(write(text) - text));
        return;
    }
    const char* end = write(WritePlainKey(text, members++ == 0, name.name));
    out.append(text, static_cast<std::size_t>(end - text));
}

void JsonObjectText::boolean(JsonKey name, bool value) {
    member(name, [value](char* p) { return WriteLiteral(p, value ? "true" : "false"); });
}

void JsonObjectText::integer(JsonKey name, long long value) {
    member(name, [value](char* p) { return WriteInteger(p, value); });
}

void JsonObjectText::real(JsonKey name, double value) {
    // A value that is infinite or NaN leaves the whole member out; a caller that wants it shown
    // has to use null(), as the reference junction does.
    if (std::isfinite(value))
        member(name, [value](char* p) { return WriteJsonReal(p, value); });
}

void JsonObjectText::text(JsonKey name, std::string_view value) {
    if (IsPlainJsonText(value)) {
        // Two characters go to the quotes, so values of up to 38 characters take the buffered
        // path; longer ones are appended directly after the key.
        if (value.size() + 2 <= kValueRoom) {
            member(name, [value](char* p) {
                *p++ = '"';
                p = WriteLiteral(p, value);
                *p++ = '"';
                return p;
            });
        } else if (key(name)) {
            out += '"';
            out += value;
            out += '"';
        }
        return;
    }
    // The value is checked before the key is written, because a key already in the string would be
    // left without a value. Invalid UTF-8 therefore drops the member.
    if (IsValidUtf8(value) && key(name))
        AppendJsonString(out, value);
}

void JsonObjectText::null(JsonKey name) {
    member(name, [](char* p) { return WriteLiteral(p, "null"); });
}

void JsonObjectText::close() { out += '}'; }

// ---------------------------------------------------------------------------------------------
// Packet descriptions

namespace {

bool Bit(uint32_t word, unsigned bit) { return (word >> bit) & 1U; }

// Reads only the value bit. The callers test the enable bit, 28, first; the layout is the same in
// a trailer and in a context's state word.
const char* GainText(uint32_t word) { return Bit(word, 16) ? "Automatic" : "Manual"; }

const char* WeightingText(uint32_t word) {
    // Only the low byte counts, and code 2 falls under "Unknown" like the other unlisted ones.
    switch (word & 0xFF) {
    case 0:
        return "None";
    case 1:
        return "A";
    case 3:
        return "C";
    default:
        return "Unknown";
    }
}

// The lost-packet warning's object; only for a packet whose count differs from the expected one.
void AppendCountWarning(std::string& out, const VRTPacket& packet) {
    // Writes only the object; the caller has already written the "WARNING" key it belongs to.
    JsonObjectText object(out);
    object.text("Channel", packet.stream_name());
    object.integer("Packet Type", packet.getPacketType());
    object.integer("Expected Packet Count", packet.expectedPacketCount);
    object.integer("Actual Packet Count", packet.getPacketCount());
    object.close();
}

bool HasCountGap(const VRTPacket& packet) { return packet.getPacketCount() != packet.expectedPacketCount; }

// Members keyed by multifunction name, in stream-id order. Two ids can share a name (the top byte
// and the two TACH numberings are not in it): such a name keeps the place of its first entry and
// the value of its last, as a replaced member does.
template <class Value, class Keep, class Write>
void AppendNamedMembers(JsonObjectText& parent, JsonKey key,
                        const std::map<uint32_t, Value, StreamIdLess>& entries, Keep keep, Write write) {
    if (!parent.key(key))
        return;
    // Shares the parent's string, so nothing may be added to the parent until this object is
    // closed. It appears as "{}" when `keep` refuses all entries.
    JsonObjectText object(parent.out);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!keep(it->second))
            continue;
        const std::string name = StreamIdToMultifunctionName(it->first, true);
        bool named = false;
        // Looks for an earlier kept entry with the same name, which would already have written the
        // member. Refused entries count in neither scan: they do not claim a name and do not
        // replace a value.
        for (auto before = entries.begin(); before != it && !named; ++before)
            named = keep(before->second) && StreamIdToMultifunctionName(before->first, true) == name;
        if (named)
            continue;
        // Finds the last kept entry of this name. With X = 1, Y = 2, X = 3 the result is X: 3, Y:
        // 2.
        auto last = it;
        for (auto after = std::next(it); after != entries.end(); ++after)
            if (keep(after->second) && StreamIdToMultifunctionName(after->first, true) == name)
                last = after;
        if (object.key(name))
            write(last->second);
    }
    object.close();
}

// One context packet's object. The timestamps can be asked for more than once (an event carries
// them too); they keep the place of the first.
class ContextText {
public:
    // The object is opened here and closed by write(), so an instance serves for one call of
    // write().
    ContextText(VRTContextPacket& packet, std::string& out) : p(packet), object(out) {}

    bool write() {
        // Comes before the other members, so the warning leads the object.
        if (HasCountGap(p) && object.key("WARNING"))
            AppendCountWarning(object.out, p);
        // With the TSM bit set the timestamps are skipped here and appear only if an event in
        // stateEvent asks for them.
        if (!p.descriptor->tsm())
            timestamps();
        // Without indicator bits there are no fields to describe, and an unknown packet class is
        // then not marked as a decode problem either.
        if (p.cif != 0) {
            if (p.getPacketType() == VRT_IF_CONTEXT) {
                ifContext();
            } else if (p.getPacketType() == VRT_EXT_CONTEXT) {
                switch (p.getPacketClass()) {
                case VRT_CLASS_EX_MEAS_INFO:
                    exMeasInfo();
                    break;
                // These two classes are accepted without adding members; in the default case they
                // would be marked as decode problems.
                case 6:
                case 9:
                    break;
                case VRT_CLASS_DECIMATION_INFO:
                    decimationInfo();
                    break;
                case VRT_CLASS_MULTIFUNCTION_INFO:
                    multifunctionInfo();
                    break;
                default:
                    p.setDecodeProblem();
                    break;
                }
            }
        }
        object.close();
        // False when no member was written. The "{}" is in the string by then, and removing it is
        // the caller's part.
        return !object.empty();
    }

private:
    void timestamps() {
        if (timestampsWritten)
            return;
        // Set even if neither member follows, as the header's TSI and TSF fields do not change
        // between calls.
        timestampsWritten = true;
        if (p.descriptor->tsi() != 0)
            object.integer("timestamp_sec", p.integerSeconds);
        if (p.descriptor->tsf() != 0)
            object.real("timestamp_frac", p.fractionalSeconds);
    }

    void ifContext() {
        const uint32_t cif = p.cif;
        if (Bit(cif, 29))
            object.real("Bandwidth", p.bandwidth);
        if (Bit(cif, 24))
            object.real("Reference Level", p.referenceLevel);
        if (Bit(cif, 22))
            object.integer("Over-Range Count", p.overRangeCount);
        if (Bit(cif, 21))
            object.real("Sample Rate", p.sampleRate);
        if (Bit(cif, 18))
            object.real("Temperature", p.temperature);
        // The dropped-trigger and overflow events are written by stateEvent too, so they show only
        // when this bit is set.
        if (Bit(cif, 16))
            stateEvent();
    }

    void stateEvent() {
        const uint32_t w = p.stateEvent;
        // An enable bit n from 31 down to 24 has its value at bit n - 12. A word of 0x80080000
        // gives "Calibrated Time" true, 0x80000000 gives false, and 0 leaves the member out.
        if (Bit(w, 31))
            object.boolean("Calibrated Time", Bit(w, 19));
        if (Bit(w, 30))
            object.boolean("Valid Data", Bit(w, 18));
        if (Bit(w, 29))
            object.boolean("Reference Lock", Bit(w, 17));
        if (Bit(w, 28))
            object.text("Gain", GainText(w));
        if (Bit(w, 27))
            object.boolean("Signal Detected", Bit(w, 15));
        if (Bit(w, 26))
            object.boolean("Spectrum Inverted", Bit(w, 14));
        // Unlike the trailer, these two are reported only when they hold.
        if (Bit(w, 25) && Bit(w, 13))
            object.boolean("Over-Range", true);
        if (Bit(w, 24) && Bit(w, 12))
            object.boolean("Sample Loss", true);
        // Bits 7 and 0 have no enable bit; like the two above, they are reported only when set.
        if (Bit(w, 7))
            object.boolean("Data Resampled", true);
        if (Bit(w, 0))
            object.boolean("Associated Data Stream Enabled", true);
        // An event carries its time even when the context's timestamp would otherwise be left out.
        if (p.triggerDropped) {
            timestamps();
            object.text("Trigger Dropped", StreamIdToChannelName(p.getStreamId(), true));
        }
        if (p.fifoOverflow) {
            timestamps();
            object.text("Fifo Overflow", p.stream_name());
        }
    }

    // The EU value words; the decoder checked them, a word that still cannot be read leaves the
    // member out.
    bool euWordsReadable(uint32_t n) const {
        // Reads the words only to see whether wordAt throws. Doing so before anything is written
        // keeps a failure from leaving half a member in the string.
        try {
            for (uint32_t i = 1; i <= n; ++i)
                p.descriptor->wordAt(p.euIndex + i);
            return true;
        } catch (const HalqStreamException&) {
            return false;
        }
    }

    void engineeringUnits() {
        const uint32_t kind = p.euKind();
        const uint32_t n = p.euCount();
        if (kind == 0 || kind == 2) {
            object.text("EU", "None");
        } else if (kind == 1 && n == 0) {
            object.text("EU", "Unit Scale");
        } else if (kind == 1 && n == 1) {
            if (!euWordsReadable(1))
                return;
            // The word is the negative exponent of two: 8 gives "2E-8". A 32-bit number has at
            // most ten digits, so the text needs no more than 13 of the 16 characters.
            char text[16] = "2E-";
            const char* end = std::to_chars(text + 3, text + sizeof text, p.descriptor->wordAt(p.euIndex + 1)).ptr;
            object.text("EU", std::string_view(text, static_cast<std::size_t>(end - text)));
        } else if (kind == 3) {
            // The words are tested before the key goes out, since the array below is appended
            // directly and could not be withdrawn.
            if (!euWordsReadable(n) || !object.key("EU"))
                return;
            std::string& out = object.out;
            out += '[';
            for (uint32_t i = 1; i <= n; ++i) {
                if (i != 1)
                    out += ", ";
                // The words are unsigned fixed-point numbers with 24 fraction bits, and the
                // divisor is 2 to the 24th: 0x01800000 gives 1.5.
                AppendJsonReal(out, p.descriptor->wordAt(p.euIndex + i) / 16777216.0);
            }
            out += ']';
        } else {
            // Also reached by kind 1 with more than one value word.
            object.text("EU", "Unknown");
        }
    }

    void exMeasInfo() {
        const uint32_t cif = p.cif;
        if (Bit(cif, 30)) {
            // Three fields share one word: 0x00140023 gives Filter 3, Prescaler 2 and Span 20.
            object.integer("Filter", p.measurementWord & 0xF);
            object.integer("Prescaler", (p.measurementWord >> 4) & 0xF);
            object.integer("Span", (p.measurementWord >> 16) & 0xFF);
        }
        if (Bit(cif, 28))
            object.text("Weighting", WeightingText(p.weightingWord));
        if (Bit(cif, 27))
            engineeringUnits();
        if (Bit(cif, 25)) {
            object.integer("Trigger Timestamp Seconds", p.triggerSeconds);
            object.real("Trigger Timestamp Fraction", p.triggerFraction);
        }
        if (Bit(cif, 24)) {
            // A junction that is not a number is still there, as null.
            if (std::isfinite(p.referenceJunction))
                object.real("Reference Junction", p.referenceJunction);
            else
                object.null("Reference Junction");
        }
    }

    void decimationInfo() {
        if (Bit(p.cif, 30))
            object.integer("Decimation", p.decimation);
        if (Bit(p.cif, 29))
            object.real("Holdoff", p.holdoff);
    }

    void multifunctionInfo() {
        const uint32_t cif = p.cif;
        // A trigger time flagged as zero leaves out both members, although the indicator bit is
        // set.
        if (Bit(cif, 30) && !p.triggerTimeZero) {
            object.integer("Trigger Timestamp Seconds", p.triggerSeconds);
            object.real("Trigger Timestamp Fraction", p.triggerFraction);
        }
        if (Bit(cif, 29))
            object.text("Trigger Source", StreamIdToTriggerSourceName(p.triggerSource));
        // AppendNamedMembers writes its keys into this same string, so the value appended by each
        // lambda lands directly behind its key.
        std::string& out = object.out;
        if (Bit(cif, 28))
            AppendNamedMembers(
                object, "RPM", p.rpm, [](double value) { return std::isfinite(value); },
                [&out](double value) { AppendJsonReal(out, value); });
        if (Bit(cif, 27))
            AppendNamedMembers(
                object, "DIO", p.dio, [](uint32_t) { return true; },
                [&out](uint32_t value) { AppendInteger(out, value); });
    }

    VRTContextPacket& p;
    JsonObjectText object;
    bool timestampsWritten = false;
};

} // namespace

void AppendTrailerDescription(std::string& out, uint32_t t, uint32_t receivedContexts) {
    // Adds an object even for a trailer with no enable bits set, which gives "{}". Enable and
    // value bits are paired as in stateEvent.
    JsonObjectText object(out);
    if (Bit(t, 31))
        object.boolean("Calibrated Time", Bit(t, 19));
    if (Bit(t, 30))
        object.boolean("Valid Data", Bit(t, 18));
    if (Bit(t, 29))
        object.boolean("Reference Lock", Bit(t, 17));
    if (Bit(t, 28))
        object.text("Gain", GainText(t));
    if (Bit(t, 27))
        object.boolean("Signal Detected", Bit(t, 15));
    if (Bit(t, 26))
        object.boolean("Spectrum Inverted", Bit(t, 14));
    if (Bit(t, 25))
        object.boolean("Over-Range", Bit(t, 13));
    if (Bit(t, 24))
        object.boolean("Sample Loss", Bit(t, 12));
    // The low seven bits hold the expected count, which is valid only with bit 7 set. A low byte
    // of 0x83 with two contexts received means 3 expected, so the warning is written.
    const uint32_t expected = t & 0x7F;
    if (Bit(t, 7) && expected != receivedContexts && object.key("WARNING")) {
        JsonObjectText warning(out);
        warning.text("WARNING", "Missing or unexpected associated context packets");
        warning.integer("Expected Associated Context Packet Count", expected);
        warning.integer("Received Associated Context Packet Count", receivedContexts);
        warning.close();
    }
    object.close();
}

bool VRTContextPacket::append_description(std::string& out) { return ContextText(*this, out).write(); }

// Gives the text that append_description would, but copies it from an earlier context whose words
// differ at most in packet count and stream id. The return value means the same: on false the
// caller removes the "{}".
bool ContextTextCache::append(VRTContextPacket& context, std::string& out) {
    const PacketDescriptor& descriptor = *context.descriptor;
    const std::size_t wordCount = descriptor.wordsHeld();
    // These texts name the stream or show the packet count.
    if (HasCountGap(context) || context.triggerDropped || context.fifoOverflow || wordCount < 2 ||
        wordCount > kMaxWords)
        return context.append_description(out);
    // Left uninitialised: only the first n words are filled, compared and stored.
    std::array<uint32_t, kMaxWords> words;
    std::size_t n = 0;
    // Gathers the words from the packet's pieces into one run for the comparison; the shorter of
    // the piece and the remaining count is copied, so the array cannot overflow.
    for (PacketDescriptor::WordIterator it = descriptor.seek(0); n < wordCount && !it.atEnd(); descriptor.nextSegment(it)) {
        const std::size_t run = std::min(wordCount - n, it.available());
        std::copy_n(it.current, run, words.begin() + n);
        n += run;
    }
    if (n != wordCount)
        return context.append_description(out);
    // Header bits 19-16: the packet count; word 1: the stream id. The words are compared as they
    // came, in wire order, so the mask is turned to it (a byte swap is its own inverse).
    words[0] &= ~WordFromBigEndian(0x000F0000U);
    // Lets contexts of different streams share one text; those whose text names the stream have
    // already been handled above.
    words[1] = 0;
    for (const Entry& entry : entries)
        if (entry.wordCount == wordCount && std::equal(words.begin(), words.begin() + n, entry.words.begin())) {
            out += entry.text;
            // Describing a context can also mark it as having a decode problem. A hit skips that
            // work, so the mark is applied from the entry.
            if (entry.decodeProblem)
                context.setDecodeProblem();
            return entry.members;
        }
    // The string may already hold other elements; only what follows this position belongs to the
    // new entry.
    const std::size_t at = out.size();
    const bool members = context.append_description(out);
    // The list grows to kEntries and is then reused in a circle, each new text replacing the entry
    // at `next`.
    if (entries.size() < kEntries)
        entries.emplace_back();
    Entry& entry = entries[next];
    next = (next + 1) % kEntries;
    std::copy(words.begin(), words.begin() + n, entry.words.begin());
    entry.wordCount = wordCount;
    entry.text.assign(out, at, std::string::npos);
    entry.members = members;
    // Read after the description has run, because describing an unknown packet class sets it.
    entry.decodeProblem = context.hasDecodeProblem();
    return members;
}

// Returns whether the array has an element; on false "[]" has still been appended. `cache` may be
// null, and each context is then described afresh.
bool VRTDataPacket::append_description(std::string& out, ContextTextCache* cache) {
    out += '[';
    bool any = false;
    for (const auto& context : contexts) {
        // Taken before the separator, so that cutting back removes the comma together with the
        // empty object.
        const std::size_t at = out.size();
        if (any)
            out += ", ";
        if (cache ? cache->append(*context, out) : context->append_description(out))
            any = true;
        else
            out.resize(at);
    }
    if (descriptor->hasTrailer()) {
        if (any)
            out += ", ";
        any = true;
        // Passes the number of contexts attached to the packet, including those that had no text
        // of their own.
        AppendTrailerDescription(out, trailer, static_cast<uint32_t>(contexts.size()));
    }
    // A context-only packet gets no count warning of its own; its contexts still report their
    // gaps.
    if (!contextOnly && HasCountGap(*this)) {
        if (any)
            out += ", ";
        any = true;
        JsonObjectText wrapper(out);
        if (wrapper.key("WARNING"))
            AppendCountWarning(out, *this);
        wrapper.close();
    }
    out += ']';
    return any;
}

void DescriptionElements::add(VRTDataPacket& packet, ContextTextCache* contexts) {
    // A string longer than `start` already holds an element and needs a separator. If the packet
    // adds nothing, the cut removes both that separator and the "[]".
    const std::size_t at = out.size();
    if (at != start)
        out += ", ";
    if (!packet.append_description(out, contexts))
        out.resize(at);
}

void DescriptionElements::addText(std::string_view elements) {
    // Empty text must not bring a separator with it, or the list would end up with a stray comma.
    if (elements.empty())
        return;
    if (out.size() != start)
        out += ", ";
    out += elements;
}

void AppendMergedDescriptions(std::string& out, std::string_view dataElements, std::string_view contextOnlyElements) {
    // With nothing on either side the string stays untouched, rather than getting an empty "[]".
    if (dataElements.empty() && contextOnlyElements.empty())
        return;
    out += '[';
    // Made after the bracket is appended, so that the bracket does not count as an element and
    // draw a comma before the first one.
    DescriptionElements elements(out);
    elements.addText(dataElements);
    elements.addText(contextOnlyElements);
    out += ']';
}
