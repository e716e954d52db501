#pragma once

// Client of LNP, the modules' binary control protocol: one session multiplexes up to 256 numbered
// units per TCP connection (one connection per endpoint). C-style free functions over plain
// records; nothing throws; every function returns a signed 32-bit result: 0 or a count on
// success, a negative kLnp... code (0xBAAD....) on failure. A session and its records are used by
// one thread at a time.
//
// Format texts describe the fields of a frame payload, directives separated by spaces, every
// argument a pointer:
//   %W[S]   one field of width W (1, 2, 4 or 8 bytes), sent big-endian; for W = 8 a sub-width S of 4
//           sends two big-endian 32-bit words, first word first. Argument: pointer to the field.
//   %aW[S]  a counted array: a 32-bit count, then count elements of width W. Arguments: int32_t*
//           count, then void** array. On receipt a positive count on entry is the array's capacity
//           (a longer array fails with kLnpArrayTooLong); a null array is allocated by the library
//           with malloc (the caller frees it); a non-null array with no positive capacity takes no
//           elements. A received count that is negative or larger than the rest of its frame fails
//           with kLnpBadFrame before anything is allocated or copied; a frame that ends before
//           the count gives a count of 0.
// Receiving: a frame from a unit the session has no node for is dropped (kLnpUnexpected, or
// skipped with kLnpSkipUnexpected); a message header must be one whole 8-byte frame; whatever
// of a reply's payload frame the format does not take is discarded.

#include <cstdarg>
#include <cstdint>

#include "platform/Socket.h"
#include "transport/LnpProtocol.h"

class ExchangeStops;

inline constexpr int32_t kLnpTextCapacity = 128;   // descriptor and host texts, NUL included
inline constexpr int32_t kLnpBufferCapacity = 4096; // per connection and direction
inline constexpr int32_t kLnpMaxFormatLength = 1024;

// Link of a circular doubly linked list; a list is a head link pointing at itself when empty.
struct LnpLink {
    LnpLink* next;
    LnpLink* prev;
};

struct LnpList {
    LnpLink head;
};

// Seconds and nanoseconds; a function given a pair counts it down in place as it waits.
struct LnpTimeout {
    int32_t seconds;
    int32_t nanoseconds;
};

// Node descriptor, owned by the caller: text "host port unit" or "host unit" (port 7117); an empty
// text is usable and makes no node. lnpOpen writes index and status.
struct LnpNodeSpec {
    char text[kLnpTextCapacity];
    int32_t index;
    int32_t status;
    LnpLink link;
};

struct LnpUnitTable;

struct LnpConnection {
    char host[kLnpTextCapacity];
    int32_t port;
    platform::SocketHandle socket;
    uint8_t* sendBuffer;
    int32_t sendPending;
    uint32_t sendCapacity;
    uint8_t* recvBuffer;
    int32_t recvPosition; // first unconsumed byte
    int32_t recvBuffered; // unconsumed bytes from recvPosition on
    uint32_t recvCapacity;
    int32_t framesSent;     // 0 at open
    int32_t framesReceived; // -1 at open: the sequence number of the last frame header read
    int32_t fairness;
    int32_t frameRemaining; // payload bytes of the current received frame not yet consumed
    int32_t frameLength;    // payload length of the current received frame
    int32_t status;         // last connect, send or flush result; 0 when healthy
    LnpUnitTable* unitTable;
    LnpLink link;
};

struct LnpNode {
    LnpConnection* connection;
    uint8_t unit;
    int32_t index;
    LnpLink link;
};

// Nodes of one connection by unit number.
struct LnpUnitTable {
    LnpNode** nodes;
    int32_t length;
    LnpLink link;
};

struct LnpSession {
    uint32_t flags;
    LnpList nodes;         // newest first
    LnpNode** nodeTable;   // by node index (descriptor position); empty for failed or removed nodes
    int32_t nodeCount;
    int32_t outputPending;
    int32_t currentNode;   // node whose connection holds the frame being read; -1 for none
    int32_t timeoutSeconds;
    int32_t timeoutNanoseconds;
    LnpList connections;   // newest first
    LnpList unitTables;    // newest first
    // The stops of the driver session the waits give way to (LnpSocket.h); null: none.
    const ExchangeStops* stops;
};

// List primitives shared by the client and its socket layer.
void lnpLinkInsertAfter(LnpLink* position, LnpLink* link);
void lnpLinkUnlink(LnpLink* link);
LnpConnection* lnpConnectionFromLink(LnpLink* link);
LnpNode* lnpNodeFromLink(LnpLink* link);
LnpNodeSpec* lnpSpecFromLink(LnpLink* link);
LnpUnitTable* lnpUnitTableFromLink(LnpLink* link);

// Descriptor lists.
void lnpListInit(LnpList* list);
bool lnpListEmpty(const LnpList* list);
// Fills a descriptor; kLnpBadAddress (and a text lnpOpen refuses) when the text has 128
// characters or more.
int32_t lnpSpecInit(LnpNodeSpec* spec, const char* text);
void lnpAppendSpec(LnpList* list, LnpNodeSpec* spec);
LnpNodeSpec* lnpFirstSpec(LnpList* list);
LnpNodeSpec* lnpNextSpec(LnpList* list, LnpNodeSpec* spec); // none after the last

// Session. lnpOpen moves every descriptor from the input list to the end of usable or failed
// (with flag kLnpOpenNoConnections it leaves them in place) and connects within the session's
// time limit (25 s at open). On failure *session is none. lnpClose frees everything and sets the
// caller's pointer to none, so that a second close only reports kLnpNoSession. The session's
// waits, its connects included, give way to the stops given (LnpSocket.h).
int32_t lnpOpen(LnpSession** session, uint32_t flags, LnpList* input, LnpList* usable, LnpList* failed,
                const ExchangeStops* stops = nullptr);
int32_t lnpClose(LnpSession*& session);
int32_t lnpRemoveNode(LnpSession* session, int32_t nodeIndex);

// Messages. A negative node index asks for any node; the index receives the replying node.
int32_t lnpSend(LnpSession* session, int32_t nodeIndex, int32_t code, const char* format, ...);
int32_t lnpReceiveHeader(LnpSession* session, int32_t* nodeIndex, uint16_t* flags, int32_t expectedCode);
int32_t lnpReceive(LnpSession* session, int32_t* nodeIndex, int32_t expectedCode, const char* format, ...);
int32_t lnpReceiveV(LnpSession* session, int32_t* nodeIndex, int32_t expectedCode, const char* format,
                    va_list args);

// Frames.
int32_t lnpWriteFrame(LnpSession* session, int32_t nodeIndex, const char* format, ...);
int32_t lnpWriteFrameV(LnpSession* session, int32_t nodeIndex, const char* format, va_list args);
int32_t lnpBeginFrame(LnpSession* session, int32_t nodeIndex, int32_t payloadLength);
int32_t lnpFlushPending(LnpSession* session);
int32_t lnpNextFrame(LnpSession* session, int32_t* nodeIndex);
int32_t lnpReadFrameHeader(LnpSession* session, LnpConnection* connection, int32_t* nodeIndex);
int32_t lnpReadFrame(LnpSession* session, int32_t* nodeIndex, const char* format, ...);
int32_t lnpReadFrameV(LnpSession* session, int32_t* nodeIndex, const char* format, va_list args);
void lnpSkipFrame(LnpSession* session);

// Format walk: calls the field function once per field (count 1) or array (the count field,
// then the elements); returns the number of directive characters handled (1 per field, 2 per
// array) or the first negative result.
struct LnpFieldContext {
    LnpSession* session;
    LnpConnection* connection;
    int64_t total; // bytes sized, packed or unpacked so far
};
using LnpFieldFunction = int32_t (*)(int32_t count, int32_t width, int32_t subWidth, void* field, void* context);
int32_t lnpWalkFormat(const char* format, va_list* args, LnpFieldFunction function, void* context);
int32_t lnpSizeField(int32_t count, int32_t width, int32_t subWidth, void* field, void* context);
int32_t lnpPackField(int32_t count, int32_t width, int32_t subWidth, void* field, void* context);
int32_t lnpUnpackField(int32_t count, int32_t width, int32_t subWidth, void* field, void* context);
