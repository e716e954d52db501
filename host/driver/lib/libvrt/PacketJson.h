#pragma once

#include <cstdint>

#include <jansson.h>

// The diagnostics that travel with fetched records: the context fields of a packet's associated
// context packets, its trailer indicators and warnings about lost packets or missing contexts, as
// jansson values. The packet classes build and cache them (VRTContextPacket::context_json,
// VRTDataPacket::context_json, VRTPacket::packet_count_warning); a key or value that jansson
// refuses is left out, nothing is thrown.

// A new object with the trailer's enabled indicators and, when the trailer announces an
// associated-context count (bit 7) that differs from `receivedContexts`, a "WARNING" member.
json_t* TrailerJson(uint32_t trailer, uint32_t receivedContexts);
