/*
 * Builds the printed names of streams from their 32-bit ids, with the card prefix shared by the
 * channel, multifunction and trigger source names.
 */
#include "libvrt/StreamId.h"

std::string StreamIdCardPrefix(uint32_t id) { return std::to_string(StreamIdCardKey(id)) + "!"; }

std::string StreamIdToChannelName(uint32_t id, bool withPrefix) {
    std::string name = withPrefix ? StreamIdCardPrefix(id) : std::string();
    if (StreamIdIsDio(id)) {
        name += "DIO";
        return name;
    }
    name += "CH";
    name += std::to_string(StreamIdChannel(id));
    // DIO ids have returned above, so the top byte is the sub-index: 0x05010203 gives "CH3.5".
    if (id > 0xFFFFFFU) {
        name += ".";
        name += std::to_string(id >> 24);
    }
    return name;
}

std::string StreamIdToMultifunctionName(uint32_t id, bool withPrefix) {
    std::string name = withPrefix ? StreamIdCardPrefix(id) : std::string();
    const uint32_t n = StreamIdChannel(id);
    // Both TACH ranges count from 0, so numbers 12 and 42 both give "TACH2".
    if (n == 0)
        name += "MfuncInfo";
    else if (n < 10)
        name += "DAC" + std::to_string(n);
    else if (n < 40)
        name += "TACH" + std::to_string(n - 10);
    else
        name += "TACH" + std::to_string(n - 40);
    return name;
}

std::string StreamIdToTriggerSourceName(uint32_t id) {
    if (StreamIdChannel(id) == 0)
        return StreamIdCardPrefix(id) + "EXT";
    return StreamIdToMultifunctionName(id, true);
}
