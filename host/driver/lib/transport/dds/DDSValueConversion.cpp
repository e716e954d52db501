/*
 * Converts configuration values in both directions between the zure model and the DDS value union.
 * Outbound, the kind of the zure object picks the union member, and arrays and objects travel as
 * text made by zureText. Inbound, the union's discriminator picks the path: scalars are wrapped
 * directly, sequences are split, JSON is parsed into a tree and copied, and zstd data is
 * decompressed first and then read as one of those text kinds. Nothing is kept between calls, and
 * failures leave as exceptions of the DDS family.
 */
#include "transport/dds/DDSValueConversion.h"

#include <jansson.h>
#include <zstd.h>

#include <cstdio>
#include <cstring>
#include <iomanip>
#include <memory>
#include <sstream>
#include <vector>

#include "transport/ClientManager.h"
#include "transport/dds/DDSException.h"

namespace {

// Lets unique_ptr drop the one reference json_loadb hands over, so the tree is released even when
// fromJson throws halfway.
struct JsonDeleter {
    void operator()(json_t* json) const { json_decref(json); }
};

// Copies a jansson tree depth first. Members and elements are borrowed from their parent, so
// nothing is released here, and string bytes are copied out before the caller frees the root.
zure::Object fromJson(const json_t* json)
{
    switch (json_typeof(json)) {
    case JSON_OBJECT: {
        // The model has no empty object: {} reads as undefined, as the simulator's JSON does.
        zure::Object out;
        const char* key;
        json_t* member;
        // The cast is there because jansson's iteration takes a non-const pointer; the loop only
        // reads.
        json_object_foreach(const_cast<json_t*>(json), key, member) out[key] = fromJson(member);
        return out;
    }
    case JSON_ARRAY: {
        zure::Object out;
        const std::size_t n = json_array_size(json);
        out.resize(n);
        for (std::size_t i = 0; i < n; ++i) out[i] = fromJson(json_array_get(json, i));
        return out;
    }
    case JSON_STRING: return zure::Object(std::string(json_string_value(json), json_string_length(json)));
    // jansson's integers are 64 bits wide, as the model's are.
    case JSON_INTEGER: return zure::Object(static_cast<long long>(json_integer_value(json)));
    case JSON_REAL: return zure::Object(json_real_value(json));
    case JSON_TRUE: return zure::Object(true);
    case JSON_FALSE: return zure::Object(false);
    case JSON_NULL: return zure::Object();
    }
    return zure::Object();
}

zure::Object parseJson(const std::string& text)
{
    json_error_t error;
    // With flags 0 jansson accepts only an array or an object at the top: [5] parses, while a bare
    // 5 or an empty text raises the exception below.
    std::unique_ptr<json_t, JsonDeleter> root(json_loadb(text.data(), text.size(), 0, &error));
    if (!root) throw DDSException(std::string("Unparsable JSON value: ") + error.text);
    return fromJson(root.get());
}

// Elements stay strings whatever they look like: "1,2.5" gives the strings "1" and "2.5", not
// numbers.
zure::Object sequenceToZure(const std::string& text)
{
    const TextList pieces = SplitText(text, ',');
    zure::Object out;
    out.resize(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) out[i] = zure::Object(pieces[i]);
    return out;
}

zure::Object textToZure(ConfigurationType kind, const std::string& text)
{
    switch (kind) {
    case ConfigurationTypeString: return zure::Object(text);
    case ConfigurationTypeJson: return parseJson(text);
    case ConfigurationTypeSequence: return sequenceToZure(text);
    default:
        throw DDSException(std::string("Compressed value of kind ") + configurationTypeDisplayName(kind) +
                           " is not a text");
    }
}

zure::Object decompress(const CompressedData& compressed)
{
    const std::vector<uint8_t>& frame = compressed.data();
    const ConfigurationType kind = compressed.uncompressedType();
    // Called only for its exception: a kind that is not a text is refused before the frame is
    // looked at, and textToZure throws without reading the placeholder text.
    if (kind != ConfigurationTypeString && kind != ConfigurationTypeJson && kind != ConfigurationTypeSequence)
        textToZure(kind, std::string());
    const unsigned long long size = ZSTD_getFrameContentSize(frame.data(), frame.size());
    // Both sentinels are huge unsigned numbers, so they are tested before the limit; otherwise
    // they would be reported as oversized values.
    if (size == ZSTD_CONTENTSIZE_UNKNOWN) throw DDSException("Compressed value without a content size");
    if (size == ZSTD_CONTENTSIZE_ERROR) throw DDSException("Compressed value is not a zstd frame");
    // The size is the frame's own claim, so it is checked before the buffer is allocated: 67108864
    // bytes pass, 67108865 do not.
    if (size > kMaxDecompressedSize)
        throw DDSException("Compressed value of " + std::to_string(size) + " bytes exceeds " +
                           std::to_string(kMaxDecompressedSize));
    std::string text(static_cast<std::size_t>(size), '\0');
    // A frame declaring no content skips decompression and goes on as an empty text, which String
    // accepts and Json refuses.
    if (size != 0) {
        const std::size_t got = ZSTD_decompress(text.data(), text.size(), frame.data(), frame.size());
        if (ZSTD_isError(got)) throw DDSException(std::string("Compressed value: ") + ZSTD_getErrorName(got));
        if (got != size) throw DDSException("Compressed value shorter than its content size");
    }
    // The text ends at a zero byte inside the content.
    text.resize(std::strlen(text.c_str()));
    return textToZure(kind, text);
}

} // namespace

const char* configurationTypeDisplayName(ConfigurationType kind)
{
    switch (kind) {
    case ConfigurationTypeString: return "String";
    case ConfigurationTypeJson: return "JSON";
    case ConfigurationTypeError: return "Error";
    default: return "Unknown";
    }
}

// Strings return before the stream is used, so their text goes out exactly as held.
std::string zureText(const zure::Object& value)
{
    if (value.kind() == zure::Object::string) return value.stringRef();
    std::ostringstream out;
    out << std::fixed << std::setprecision(15) << value;
    return out.str();
}

ConfigurationValue zureToConfigurationValue(const std::string& text)
{
    ConfigurationValue out;
    out.stringValue(text);
    return out;
}

ConfigurationValue zureToConfigurationValue(const zure::Object& value)
{
    ConfigurationValue out;
    switch (value.kind()) {
    case zure::Object::undefined: out.stringValue(std::string()); break;
    case zure::Object::integer: out.intValue(value.toInt64()); break;
    case zure::Object::boolean: out.boolValue(value.toBool()); break;
    case zure::Object::real: out.floatValue(value.toDouble()); break;
    case zure::Object::string: out.stringValue(value.stringRef()); break;
    case zure::Object::array: out.sequenceValue(zureText(value)); break;
    case zure::Object::object: out.jsonValue(zureText(value)); break;
    // A kind without a case is reported on stdout and still sent, as its text, instead of failing
    // the write.
    default:
        std::printf("Unknown zure type %s\n", value.kindName());
        out.stringValue(zureText(value));
        break;
    }
    return out;
}

// The discriminator is read first because a union accessor is valid only for the member currently
// set.
zure::Object configurationValueToZure(const ConfigurationValue& value)
{
    switch (value._d()) {
    case ConfigurationTypeBool: return zure::Object(value.boolValue());
    case ConfigurationTypeInt: return zure::Object(static_cast<long long>(value.intValue()));
    case ConfigurationTypeFloat: return zure::Object(value.floatValue());
    case ConfigurationTypeSequence: return sequenceToZure(value.sequenceValue());
    case ConfigurationTypeString: return zure::Object(value.stringValue());
    case ConfigurationTypeJson: return parseJson(value.jsonValue());
    case ConfigurationTypeZstd: return decompress(value.compressedValue());
    case ConfigurationTypeError: {
        const Error& error = value.errorValue();
        // Code 0 drops the remote message in favour of a fixed text; any other code travels on
        // with its message.
        if (error.errorCode() == 0) throw DDSException("Fatal Error in extract");
        throw DDSRemoteException(error.errorMessage(), error.errorCode());
    }
    default: throw DDSTypeException(configurationTypeDisplayName(value._d()));
    }
}
