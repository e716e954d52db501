#pragma once

// Wire constants and result codes of LNP, the modules' small binary control protocol. Shared by
// the driver's client (LnpClient.h) and the simulator's peer (sim/LnpPeer.h).
//
// Frame, in both directions:  0xB6 | unit (1) | payload length (2, big-endian, bit 15 clear) | payload
// A message is a header frame (8 bytes: check word 2, flags 2, code 4, all big-endian) followed,
// when flags bit 0 is set, by one payload frame for the same unit. The check word is the low 16
// bits of the frame's sequence number on its connection in its direction (every frame counts,
// from 0) exclusive-or kLnpLinkConstant.

#include <cstdint>

inline constexpr uint16_t kLnpDefaultPort = 7117;
inline constexpr uint8_t kLnpFrameMarker = 0xB6;
inline constexpr int32_t kLnpFrameHeaderSize = 4;
inline constexpr int32_t kLnpMaxPayload = 0x7FFF;
inline constexpr uint16_t kLnpLengthReservedBit = 0x8000;
inline constexpr int32_t kLnpMessageHeaderSize = 8;
inline constexpr uint16_t kLnpLinkConstant = 0x4C4E; // "LN"
inline constexpr uint16_t kLnpFlagPayloadFollows = 0x0001;
inline constexpr int32_t kLnpMaxUnits = 256;

// Unit query: request with an empty payload frame; the reply (the code's bitwise complement)
// carries "%4 %4": status (negative = failure) and module code (-2 = no such unit).
inline constexpr int32_t kLnpUnitQuery = 0x7FFF0003;
inline constexpr int32_t kLnpUnitQueryReply = static_cast<int32_t>(0x8000FFFC);
inline constexpr int32_t kLnpNoSuchModule = -2;

constexpr uint16_t lnpCheckWord(int32_t sequence) {
    return static_cast<uint16_t>((static_cast<uint32_t>(sequence) ^ kLnpLinkConstant) & 0xFFFFu);
}

// Session flags (fixed at open).
inline constexpr uint32_t kLnpOpenNoConnections = 0x01; // simulation: no nodes, no connections
inline constexpr uint32_t kLnpNoSharing = 0x02;         // one connection per descriptor
inline constexpr uint32_t kLnpNoTraffic = 0x10;         // lnpSend and lnpReceive do nothing
inline constexpr uint32_t kLnpSkipUnexpected = 0x20;    // skip replies with another code or node

// Result codes: 0 or a positive count is success; these are negative as int32.
inline constexpr int32_t kLnpNotImplemented = static_cast<int32_t>(0xBAAD0001);
inline constexpr int32_t kLnpOutOfMemory = static_cast<int32_t>(0xBAAD0002);
inline constexpr int32_t kLnpInconsistent = static_cast<int32_t>(0xBAAD0003);
inline constexpr int32_t kLnpUnknownNetworkError = static_cast<int32_t>(0xBAAD0004);
inline constexpr int32_t kLnpNotProcessed = static_cast<int32_t>(0xBAAD0005);
inline constexpr int32_t kLnpUnsupported = static_cast<int32_t>(0xBAAD0007);
inline constexpr int32_t kLnpAddressInUse = static_cast<int32_t>(0xBAAD0008);
inline constexpr int32_t kLnpAddressUnavailable = static_cast<int32_t>(0xBAAD0009);
inline constexpr int32_t kLnpNoResources = static_cast<int32_t>(0xBAAD000A);
inline constexpr int32_t kLnpNetworkDown = static_cast<int32_t>(0xBAAD000B);
inline constexpr int32_t kLnpNetworkUnreachable = static_cast<int32_t>(0xBAAD000C);
inline constexpr int32_t kLnpHostUnreachable = static_cast<int32_t>(0xBAAD000D);
inline constexpr int32_t kLnpAlreadyConnected = static_cast<int32_t>(0xBAAD000E);
inline constexpr int32_t kLnpRefused = static_cast<int32_t>(0xBAAD000F);
inline constexpr int32_t kLnpPlatformTimeout = static_cast<int32_t>(0xBAAD0010);
inline constexpr int32_t kLnpConnectionLost = static_cast<int32_t>(0xBAAD0011);
inline constexpr int32_t kLnpWouldBlock = static_cast<int32_t>(0xBAAD0012);
inline constexpr int32_t kLnpAlreadyInProgress = static_cast<int32_t>(0xBAAD0013);
inline constexpr int32_t kLnpInvalidArgument = static_cast<int32_t>(0xBAAD0014);
inline constexpr int32_t kLnpFlushing = static_cast<int32_t>(0xBAAD0015);
inline constexpr int32_t kLnpPartlySent = static_cast<int32_t>(0xBAAD0016);
inline constexpr int32_t kLnpFramePending = static_cast<int32_t>(0xBAAD0017);
inline constexpr int32_t kLnpNothingToDo = static_cast<int32_t>(0xBAAD0019);
inline constexpr int32_t kLnpTimeout = static_cast<int32_t>(0xBAAD001A);
inline constexpr int32_t kLnpCheckNodes = static_cast<int32_t>(0xBAAD001B);
inline constexpr int32_t kLnpDuplicate = static_cast<int32_t>(0xBAAD001C);
inline constexpr int32_t kLnpNoSession = static_cast<int32_t>(0xBAAD001D);
inline constexpr int32_t kLnpBadNodeIndex = static_cast<int32_t>(0xBAAD001E);
inline constexpr int32_t kLnpBadAddress = static_cast<int32_t>(0xBAAD001F);
inline constexpr int32_t kLnpNotConnected = static_cast<int32_t>(0xBAAD0020);
inline constexpr int32_t kLnpBadBuffer = static_cast<int32_t>(0xBAAD0021);
inline constexpr int32_t kLnpBadFrame = static_cast<int32_t>(0xBAAD0022);
inline constexpr int32_t kLnpBadSize = static_cast<int32_t>(0xBAAD0023);
inline constexpr int32_t kLnpBadFormat = static_cast<int32_t>(0xBAAD0024);
inline constexpr int32_t kLnpBadHeader = static_cast<int32_t>(0xBAAD0025);
inline constexpr int32_t kLnpUnexpected = static_cast<int32_t>(0xBAAD0026);
inline constexpr int32_t kLnpArrayTooLong = static_cast<int32_t>(0xBAAD002B);
inline constexpr int32_t kLnpAccessDenied = static_cast<int32_t>(0xBAAD002D);
