#include "libvrt/PacketJson.h"

#include <cmath>
#include <string>

#include "common/HalqStreamException.h"
#include "libvrt/StreamId.h"
#include "libvrt/VrtPacket.h"

namespace {

bool Bit(uint32_t word, unsigned bit) { return (word >> bit) & 1U; }

// Takes the new value; a null value (refused by jansson) or a refused key leaves the member out.
void Set(json_t* object, const char* key, json_t* value) {
    if (object)
        json_object_set_new(object, key, value);
    else
        json_decref(value);
}

void SetText(json_t* object, const char* key, const std::string& text) {
    Set(object, key, json_stringn(text.data(), text.size()));
}

void SetInteger(json_t* object, const char* key, long long value) { Set(object, key, json_integer(value)); }

void SetReal(json_t* object, const char* key, double value) { Set(object, key, json_real(value)); }

void SetBool(json_t* object, const char* key, bool value) { Set(object, key, json_boolean(value)); }

const char* GainText(uint32_t word) { return Bit(word, 16) ? "Automatic" : "Manual"; }

const char* WeightingText(uint32_t word) {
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

} // namespace

json_t* TrailerJson(uint32_t t, uint32_t receivedContexts) {
    json_t* object = json_object();
    if (!object)
        return nullptr;
    if (Bit(t, 31))
        SetBool(object, "Calibrated Time", Bit(t, 19));
    if (Bit(t, 30))
        SetBool(object, "Valid Data", Bit(t, 18));
    if (Bit(t, 29))
        SetBool(object, "Reference Lock", Bit(t, 17));
    if (Bit(t, 28))
        Set(object, "Gain", json_string(GainText(t)));
    if (Bit(t, 27))
        SetBool(object, "Signal Detected", Bit(t, 15));
    if (Bit(t, 26))
        SetBool(object, "Spectrum Inverted", Bit(t, 14));
    if (Bit(t, 25))
        SetBool(object, "Over-Range", Bit(t, 13));
    if (Bit(t, 24))
        SetBool(object, "Sample Loss", Bit(t, 12));
    const uint32_t expected = t & 0x7F;
    if (Bit(t, 7) && expected != receivedContexts) {
        json_t* warning = json_object();
        Set(warning, "WARNING", json_string("Missing or unexpected associated context packets"));
        SetInteger(warning, "Expected Associated Context Packet Count", expected);
        SetInteger(warning, "Received Associated Context Packet Count", receivedContexts);
        Set(object, "WARNING", warning);
    }
    return object;
}

json_t* VRTPacket::packet_count_warning() const {
    if (getPacketCount() == expectedPacketCount)
        return nullptr;
    json_t* object = json_object();
    if (!object)
        return nullptr;
    SetText(object, "Channel", stream_name());
    SetInteger(object, "Packet Type", getPacketType());
    SetInteger(object, "Expected Packet Count", expectedPacketCount);
    SetInteger(object, "Actual Packet Count", getPacketCount());
    return object;
}

void VRTContextPacket::timestamp_json(json_t* object) const {
    if (descriptor->tsi() != 0)
        SetInteger(object, "timestamp_sec", integerSeconds);
    if (descriptor->tsf() != 0)
        SetReal(object, "timestamp_frac", fractionalSeconds);
}

void VRTContextPacket::if_context_json(json_t* object) const {
    if (Bit(cif, 29))
        SetReal(object, "Bandwidth", bandwidth);
    if (Bit(cif, 24))
        SetReal(object, "Reference Level", referenceLevel);
    if (Bit(cif, 22))
        SetInteger(object, "Over-Range Count", overRangeCount);
    if (Bit(cif, 21))
        SetReal(object, "Sample Rate", sampleRate);
    if (Bit(cif, 18))
        SetReal(object, "Temperature", temperature);
    if (Bit(cif, 16))
        state_event_json(object);
}

void VRTContextPacket::state_event_json(json_t* object) const {
    const uint32_t w = stateEvent;
    if (Bit(w, 31))
        SetBool(object, "Calibrated Time", Bit(w, 19));
    if (Bit(w, 30))
        SetBool(object, "Valid Data", Bit(w, 18));
    if (Bit(w, 29))
        SetBool(object, "Reference Lock", Bit(w, 17));
    if (Bit(w, 28))
        Set(object, "Gain", json_string(GainText(w)));
    if (Bit(w, 27))
        SetBool(object, "Signal Detected", Bit(w, 15));
    if (Bit(w, 26))
        SetBool(object, "Spectrum Inverted", Bit(w, 14));
    // Unlike the trailer, these two are reported only when they hold.
    if (Bit(w, 25) && Bit(w, 13))
        SetBool(object, "Over-Range", true);
    if (Bit(w, 24) && Bit(w, 12))
        SetBool(object, "Sample Loss", true);
    if (Bit(w, 7))
        SetBool(object, "Data Resampled", true);
    if (Bit(w, 0))
        SetBool(object, "Associated Data Stream Enabled", true);
    // An event carries its time even when the context's timestamp would otherwise be left out.
    if (triggerDropped) {
        timestamp_json(object);
        SetText(object, "Trigger Dropped", StreamIdToChannelName(getStreamId(), true));
    }
    if (fifoOverflow) {
        timestamp_json(object);
        SetText(object, "Fifo Overflow", stream_name());
    }
}

void VRTContextPacket::ex_meas_info_json(json_t* object) const {
    if (Bit(cif, 30)) {
        SetInteger(object, "Filter", measurementWord & 0xF);
        SetInteger(object, "Prescaler", (measurementWord >> 4) & 0xF);
        SetInteger(object, "Span", (measurementWord >> 16) & 0xFF);
    }
    if (Bit(cif, 28))
        Set(object, "Weighting", json_string(WeightingText(weightingWord)));
    if (Bit(cif, 27)) {
        const uint32_t kind = euKind();
        const uint32_t n = euCount();
        try {
            if (kind == 0 || kind == 2)
                Set(object, "EU", json_string("None"));
            else if (kind == 1 && n == 0)
                Set(object, "EU", json_string("Unit Scale"));
            else if (kind == 1 && n == 1)
                SetText(object, "EU", "2E-" + std::to_string(descriptor->wordAt(euIndex + 1)));
            else if (kind == 3) {
                json_t* factors = json_array();
                for (uint32_t i = 1; factors && i <= n; ++i)
                    json_array_append_new(factors, json_real(descriptor->wordAt(euIndex + i) / 16777216.0));
                Set(object, "EU", factors);
            } else
                Set(object, "EU", json_string("Unknown"));
        } catch (const HalqStreamException&) {
            // The decoder checked the value words; a word that still cannot be read is left out.
        }
    }
    if (Bit(cif, 25)) {
        SetInteger(object, "Trigger Timestamp Seconds", triggerSeconds);
        SetReal(object, "Trigger Timestamp Fraction", triggerFraction);
    }
    if (Bit(cif, 24)) {
        // jansson refuses non-finite reals; the member is still there, as null.
        json_t* junction = std::isfinite(referenceJunction) ? json_real(referenceJunction) : json_null();
        Set(object, "Reference Junction", junction);
    }
}

void VRTContextPacket::decimation_info_json(json_t* object) const {
    if (Bit(cif, 30))
        SetInteger(object, "Decimation", decimation);
    if (Bit(cif, 29))
        SetReal(object, "Holdoff", holdoff);
}

void VRTContextPacket::multifunction_info_json(json_t* object) const {
    if (Bit(cif, 30) && !triggerTimeZero) {
        SetInteger(object, "Trigger Timestamp Seconds", triggerSeconds);
        SetReal(object, "Trigger Timestamp Fraction", triggerFraction);
    }
    if (Bit(cif, 29))
        SetText(object, "Trigger Source", StreamIdToTriggerSourceName(triggerSource));
    if (Bit(cif, 28)) {
        json_t* rpmObject = json_object();
        for (const auto& [id, value] : rpm) {
            if (std::isfinite(value))
                Set(rpmObject, StreamIdToMultifunctionName(id, true).c_str(), json_real(value));
        }
        Set(object, "RPM", rpmObject);
    }
    if (Bit(cif, 27)) {
        json_t* dioObject = json_object();
        for (const auto& [id, value] : dio)
            SetInteger(dioObject, StreamIdToMultifunctionName(id, true).c_str(), value);
        Set(object, "DIO", dioObject);
    }
}

json_t* VRTContextPacket::context_json() {
    std::lock_guard<std::mutex> guard(jsonLock);
    if (jsonCache)
        return jsonCache;
    json_t* object = json_object();
    if (!object)
        return nullptr;
    Set(object, "WARNING", packet_count_warning());
    if (!descriptor->tsm())
        timestamp_json(object);
    if (cif != 0) {
        if (getPacketType() == VRT_IF_CONTEXT) {
            if_context_json(object);
        } else if (getPacketType() == VRT_EXT_CONTEXT) {
            switch (getPacketClass()) {
            case VRT_CLASS_EX_MEAS_INFO:
                ex_meas_info_json(object);
                break;
            case 6:
            case 9:
                break;
            case VRT_CLASS_DECIMATION_INFO:
                decimation_info_json(object);
                break;
            case VRT_CLASS_MULTIFUNCTION_INFO:
                multifunction_info_json(object);
                break;
            default:
                setDecodeProblem();
                break;
            }
        }
    }
    jsonCache = object;
    return jsonCache;
}

// Lock order: the data packet's own lock, then each context packet's, never the reverse.
json_t* VRTDataPacket::context_json() {
    std::lock_guard<std::mutex> guard(jsonLock);
    if (jsonCache)
        return jsonCache;
    json_t* array = json_array();
    if (!array)
        return nullptr;
    for (const auto& context : contexts) {
        json_t* description = context->context_json();
        if (json_is_object(description) && json_object_size(description) > 0)
            json_array_append(array, description);
    }
    if (descriptor->hasTrailer())
        json_array_append_new(array, TrailerJson(trailer, static_cast<uint32_t>(contexts.size())));
    if (!contextOnly) {
        if (json_t* warning = packet_count_warning()) {
            json_t* wrapper = json_object();
            Set(wrapper, "WARNING", warning);
            json_array_append_new(array, wrapper);
        }
    }
    jsonCache = array;
    return jsonCache;
}
