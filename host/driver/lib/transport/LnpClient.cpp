/*
 * Carries framed messages to numbered units over stream connections that several nodes may share.
 * lnpOpen turns address specs into nodes, connections and per-connection unit tables, and sorts
 * the specs into usable and failed. Sending sizes a payload by walking its format, then packs
 * header and fields into the connection's send buffer, which is flushed when full or when a
 * receive starts. Receiving reads a frame header, finds the node through the unit table and
 * unpacks fields until frameRemaining is 0. currentNode names the node whose frame is still being
 * read; a message is a header frame with an optional payload frame.
 */
#include "transport/LnpClient.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "transport/LnpSocket.h"

// ---- list primitives -------------------------------------------------------------------------

void lnpLinkInsertAfter(LnpLink* position, LnpLink* link) {
    // The lists are rings whose head is itself a link, so both neighbours exist even in an empty
    // list and no null test is needed. The new link's own pointers are set first, because
    // position->next is still needed to reach the old neighbour.
    link->prev = position;
    link->next = position->next;
    position->next->prev = link;
    position->next = link;
}

void lnpLinkUnlink(LnpLink* link) {
    link->prev->next = link->next;
    link->next->prev = link->prev;
    // A removed link points at itself, so unlinking it a second time changes nothing and it can be
    // inserted elsewhere at once.
    link->next = link;
    link->prev = link;
}

namespace {

template <class Record>
Record* recordOf(LnpLink* link, size_t offset) {
    // The link sits inside its record, so stepping back by the member's offset gives the record's
    // start. A list head has no record around it and must not be passed here.
    return link ? reinterpret_cast<Record*>(reinterpret_cast<char*>(link) - offset) : nullptr;
}

} // namespace

LnpConnection* lnpConnectionFromLink(LnpLink* link) { return recordOf<LnpConnection>(link, offsetof(LnpConnection, link)); }
LnpNode* lnpNodeFromLink(LnpLink* link) { return recordOf<LnpNode>(link, offsetof(LnpNode, link)); }
LnpNodeSpec* lnpSpecFromLink(LnpLink* link) { return recordOf<LnpNodeSpec>(link, offsetof(LnpNodeSpec, link)); }
LnpUnitTable* lnpUnitTableFromLink(LnpLink* link) { return recordOf<LnpUnitTable>(link, offsetof(LnpUnitTable, link)); }

void lnpListInit(LnpList* list) {
    // An empty ring is a head whose two pointers lead back to itself; a list that is merely zeroed
    // is not usable.
    if (list)
        list->head.next = list->head.prev = &list->head;
}

bool lnpListEmpty(const LnpList* list) { return !list || list->head.next == &list->head; }

int32_t lnpSpecInit(LnpNodeSpec* spec, const char* text) {
    if (!spec)
        return kLnpNoSession;
    std::memset(spec, 0, sizeof *spec);
    spec->link.next = spec->link.prev = &spec->link;
    spec->status = kLnpNotProcessed;
    if (!text)
        return 0;
    size_t length = strnlen(text, kLnpTextCapacity);
    if (length >= static_cast<size_t>(kLnpTextCapacity)) {
        std::memcpy(spec->text, text, kLnpTextCapacity); // no NUL: open refuses it
        return kLnpBadAddress;
    }
    std::memcpy(spec->text, text, length + 1);
    return 0;
}

void lnpAppendSpec(LnpList* list, LnpNodeSpec* spec) {
    if (list && spec)
        lnpLinkInsertAfter(list->head.prev, &spec->link);
}

LnpNodeSpec* lnpFirstSpec(LnpList* list) { return lnpListEmpty(list) ? nullptr : lnpSpecFromLink(list->head.next); }

LnpNodeSpec* lnpNextSpec(LnpList* list, LnpNodeSpec* spec) {
    if (!list || !spec || spec->link.next == &list->head)
        return nullptr;
    return lnpSpecFromLink(spec->link.next);
}

// ---- records ---------------------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// Each wait takes a new copy of the limit, so a call that waits several times can last several
// limits. sessionDeadline serves a loop that is bounded as a whole.
LnpTimeout sessionTimeout(const LnpSession* session) {
    return LnpTimeout{session->timeoutSeconds, session->timeoutNanoseconds};
}

Clock::time_point sessionDeadline(const LnpSession* session) {
    auto total = std::chrono::seconds(session->timeoutSeconds) + std::chrono::nanoseconds(session->timeoutNanoseconds);
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(total);
}

// Indices stay fixed for the session's life: a failed, unaddressed or removed node leaves a null
// slot, so callers must test the result even for an index within range.
LnpNode* nodeAt(const LnpSession* session, int32_t index) {
    if (!session || !session->nodeTable || index < 0 || index >= session->nodeCount)
        return nullptr;
    return session->nodeTable[index];
}

void freeConnection(LnpConnection* connection) {
    if (!connection)
        return;
    // The unit table is not released here. It hangs in the session's own list, or is freed by the
    // caller when the connection was never linked.
    platform::closeSocket(connection->socket);
    std::free(connection->sendBuffer);
    std::free(connection->recvBuffer);
    delete connection;
}

void freeUnitTable(LnpUnitTable* table) {
    if (!table)
        return;
    std::free(table->nodes);
    delete table;
}

LnpConnection* newConnection(const char* host, int32_t port) {
    auto* connection = new (std::nothrow) LnpConnection{};
    if (!connection)
        return nullptr;
    // The socket is marked invalid before anything can fail, because freeConnection hands it to
    // closeSocket on the error path.
    connection->socket = platform::kInvalidSocket;
    connection->link.next = connection->link.prev = &connection->link;
    size_t hostLength = strnlen(host, kLnpTextCapacity - 1);
    std::memcpy(connection->host, host, hostLength);
    connection->host[hostLength] = '\0';
    connection->port = port;
    connection->sendBuffer = static_cast<uint8_t*>(std::malloc(kLnpBufferCapacity));
    connection->recvBuffer = static_cast<uint8_t*>(std::malloc(kLnpBufferCapacity));
    connection->unitTable = new (std::nothrow) LnpUnitTable{};
    if (!connection->sendBuffer || !connection->recvBuffer || !connection->unitTable) {
        freeUnitTable(connection->unitTable);
        freeConnection(connection);
        return nullptr;
    }
    connection->unitTable->link.next = connection->unitTable->link.prev = &connection->unitTable->link;
    connection->sendCapacity = kLnpBufferCapacity;
    connection->recvCapacity = kLnpBufferCapacity;
    // Counting from -1 makes the first frame received number 0, matching framesSent, which lnpSend
    // reads before the frame is counted.
    connection->framesReceived = -1;
    return connection;
}

void freeSession(LnpSession* session) {
    if (!session)
        return;
    // Each record is unlinked before it is freed, so head->next stays valid through the loop.
    // Nodes do not own their connection; tables and connections are released from their own lists.
    LnpLink* head = &session->nodes.head;
    while (head->next != head) {
        LnpLink* link = head->next;
        lnpLinkUnlink(link);
        delete lnpNodeFromLink(link);
    }
    head = &session->unitTables.head;
    while (head->next != head) {
        LnpLink* link = head->next;
        lnpLinkUnlink(link);
        freeUnitTable(lnpUnitTableFromLink(link));
    }
    head = &session->connections.head;
    while (head->next != head) {
        LnpLink* link = head->next;
        lnpLinkUnlink(link);
        freeConnection(lnpConnectionFromLink(link));
    }
    std::free(session->nodeTable);
    delete session;
}

// Endpoints are compared by equal host text: a substring test would let "10.0.0.1" share the
// connection of "10.0.0.12".
LnpConnection* findConnection(LnpSession* session, const char* host, int32_t port) {
    LnpLink* head = &session->connections.head;
    for (LnpLink* link = head->next; link != head; link = link->next) {
        LnpConnection* connection = lnpConnectionFromLink(link);
        if (connection->port == port && std::strcmp(connection->host, host) == 0)
            return connection;
    }
    return nullptr;
}

// Whole decimal 32-bit number with an optional sign.
bool parseNumber(const char* text, int32_t* value) {
    if (!*text)
        return false;
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(text, &end, 10);
    // strtoll reports overflow through errno, so that is cleared beforehand; the end test refuses
    // trailing characters as in "12x", and the range test covers values that fit long long but not
    // 32 bits.
    if (errno != 0 || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    *value = static_cast<int32_t>(parsed);
    return true;
}

// "host port unit" or "host unit" (port 7117), white-space separated; later text is ignored.
bool parseDescriptor(const char* text, char* host, int32_t* port, int32_t* unit) {
    // Each token buffer is as large as the longest accepted text, so one token filling the whole
    // text still fits with its NUL. The text itself must be NUL-terminated within that capacity.
    char tokens[3][kLnpTextCapacity] = {};
    int count = 0;
    const char* at = text;
    while (count < 3) {
        while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r' || *at == '\v' || *at == '\f')
            ++at;
        if (!*at)
            break;
        size_t length = 0;
        while (at[length] && !std::strchr(" \t\n\r\v\f", at[length]))
            ++length;
        std::memcpy(tokens[count], at, length);
        tokens[count][length] = '\0';
        at += length;
        ++count;
    }
    if (count < 2)
        return false;
    int32_t first = 0;
    if (!parseNumber(tokens[1], &first))
        return false;
    int32_t second = 0;
    // "hostA 7200 3" gives port 7200 and unit 3; "hostA 3" gives the default port and unit 3. A
    // third token that is not a number is ignored, and the second is then taken as the unit.
    bool three = count == 3 && parseNumber(tokens[2], &second);
    std::strcpy(host, tokens[0]);
    *port = three ? first : static_cast<int32_t>(kLnpDefaultPort);
    *unit = three ? second : first;
    return true;
}

LnpNodeSpec* takeSpecByIndex(LnpList* list, int32_t index) {
    for (LnpNodeSpec* spec = lnpFirstSpec(list); spec; spec = lnpNextSpec(list, spec)) {
        if (spec->index == index) {
            lnpLinkUnlink(&spec->link);
            return spec;
        }
    }
    return nullptr;
}

bool validWidth(int32_t width) { return width == 1 || width == 2 || width == 4 || width == 8; }

void putBig(uint8_t* out, uint64_t value, int32_t bytes) {
    // Filled from the last byte backwards, so 0x1234 in two bytes becomes 12 34 whatever the
    // host's byte order.
    for (int32_t i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

uint64_t getBig(const uint8_t* in, int32_t bytes) {
    uint64_t value = 0;
    for (int32_t i = 0; i < bytes; ++i)
        value = (value << 8) | in[i];
    return value;
}

// Element of `width` bytes from memory to wire order.
void packElement(uint8_t* out, const uint8_t* field, int32_t width, int32_t subWidth) {
    // memcpy is used because the field may not be aligned for its type. Width 8 with subWidth 4 is
    // a pair of 32-bit words, each converted by itself: {1, 2} goes out as 00 00 00 01 00 00 00
    // 02. Width 1 must not come here, as it would fall into the 8-byte branch.
    if (width == 2) {
        uint16_t v;
        std::memcpy(&v, field, 2);
        putBig(out, v, 2);
    } else if (width == 4) {
        uint32_t v;
        std::memcpy(&v, field, 4);
        putBig(out, v, 4);
    } else if (subWidth == 4) {
        uint32_t words[2];
        std::memcpy(words, field, 8);
        putBig(out, words[0], 4);
        putBig(out + 4, words[1], 4);
    } else {
        uint64_t v;
        std::memcpy(&v, field, 8);
        putBig(out, v, 8);
    }
}

void unpackElement(uint8_t* field, const uint8_t* in, int32_t width, int32_t subWidth) {
    if (width == 2) {
        auto v = static_cast<uint16_t>(getBig(in, 2));
        std::memcpy(field, &v, 2);
    } else if (width == 4) {
        auto v = static_cast<uint32_t>(getBig(in, 4));
        std::memcpy(field, &v, 4);
    } else if (subWidth == 4) {
        uint32_t words[2] = {static_cast<uint32_t>(getBig(in, 4)), static_cast<uint32_t>(getBig(in + 4, 4))};
        std::memcpy(field, words, 8);
    } else {
        uint64_t v = getBig(in, 8);
        std::memcpy(field, &v, 8);
    }
}

void compactReceive(LnpConnection* connection) {
    if (connection->recvPosition > 0 && connection->recvBuffered > 0)
        std::memmove(connection->recvBuffer, connection->recvBuffer + connection->recvPosition,
                     static_cast<size_t>(connection->recvBuffered));
    connection->recvPosition = 0;
}

void consumeReceived(LnpConnection* connection, int32_t bytes) {
    connection->recvPosition += bytes;
    connection->recvBuffered -= bytes;
    if (connection->recvBuffered == 0)
        connection->recvPosition = 0;
}

// Makes at least `need` bytes of the current frame buffered: first whatever the socket already
// holds (up to the frame's end), then exactly the missing bytes within the session's limit.
int32_t fillReceive(LnpSession* session, LnpConnection* connection, int32_t need, int32_t frameBytes) {
    if (connection->recvBuffered >= need)
        return 0;
    // The wanted bytes must lie in one piece, so the buffered ones are moved to the front when too
    // little space is left behind recvPosition. `need` must not exceed the receive capacity.
    if (static_cast<int32_t>(connection->recvCapacity) - connection->recvPosition < need)
        compactReceive(connection);
    int32_t end = connection->recvPosition + connection->recvBuffered;
    int32_t room = static_cast<int32_t>(connection->recvCapacity) - end;
    // With 3 bytes buffered of a wanted 8 in a 100-byte frame, the first receive asks for up to 97
    // bytes without waiting, and the second waits for just those still missing from the 8. A
    // header read passes the buffer capacity as the frame length, so later frames may be buffered
    // too.
    int32_t greedy = std::min(room, std::max(frameBytes - connection->recvBuffered, need - connection->recvBuffered));
    LnpTimeout now{0, 0};
    int32_t got = lnpRecv(connection, connection->recvBuffer + end, greedy, &now, session->stops);
    if (got < 0)
        return got;
    connection->recvBuffered += got;
    if (connection->recvBuffered >= need)
        return 0;
    end = connection->recvPosition + connection->recvBuffered;
    LnpTimeout limit = sessionTimeout(session);
    got = lnpRecv(connection, connection->recvBuffer + end, need - connection->recvBuffered, &limit, session->stops);
    if (got < 0)
        return got;
    connection->recvBuffered += got;
    // A short receive is a timeout, but the bytes that came stay counted in recvBuffered, so a
    // later call goes on from them.
    return connection->recvBuffered >= need ? 0 : kLnpTimeout;
}

// Discards the rest of a connection's current frame (at most 0x7FFF bytes); a receive that brings
// nothing or fails ends the discard early.
void discardFrame(LnpSession* session, LnpConnection* connection) {
    connection->status = 0;
    int32_t buffered = std::min(connection->recvBuffered, connection->frameRemaining);
    consumeReceived(connection, buffered);
    connection->frameRemaining -= buffered;
    // Entered only when the buffer has been used up, so it can serve as scratch space: what
    // arrives here is not added to recvBuffered. Each receive has the full session limit.
    while (connection->frameRemaining > 0) {
        compactReceive(connection);
        LnpTimeout limit = sessionTimeout(session);
        int32_t want = std::min(connection->frameRemaining, static_cast<int32_t>(connection->recvCapacity));
        int32_t got = lnpRecv(connection, connection->recvBuffer, want, &limit, session->stops);
        if (got <= 0)
            break;
        connection->frameRemaining -= got;
    }
    if (connection->recvBuffered == 0)
        connection->recvPosition = 0;
    // After an early end frameRemaining stays above 0 and currentNode is kept, since the stream
    // still stands inside the frame. A current node on another connection is not touched.
    if (connection->frameRemaining == 0) {
        LnpNode* current = nodeAt(session, session->currentNode);
        if (!current || current->connection == connection)
            session->currentNode = -1;
    }
}

// lnpNextFrame that also reports the connection holding the current frame.
int32_t nextFrame(LnpSession* session, int32_t* nodeIndex, LnpConnection** holder) {
    if (!session)
        return kLnpNoSession;
    if (!nodeIndex)
        return kLnpBadNodeIndex;
    if (lnpListEmpty(&session->connections))
        return kLnpNothingToDo;
    // Requests still in the send buffers go out first; otherwise the wait below could be for an
    // answer to something the peer has not received.
    int32_t flushed = lnpFlushPending(session);
    if (flushed != 0)
        return flushed;
    LnpConnection* connection = nullptr;
    // A given index fixes the connection, not the unit: on a shared connection the next frame may
    // be for another node, whose index then replaces *nodeIndex. A negative index continues the
    // current frame, or else takes a connection reported as readable.
    if (*nodeIndex >= 0) {
        LnpNode* node = nodeAt(session, *nodeIndex);
        if (!node)
            return kLnpBadNodeIndex;
        connection = node->connection;
    } else if (LnpNode* current = nodeAt(session, session->currentNode)) {
        *nodeIndex = session->currentNode;
        connection = current->connection;
    } else {
        LnpTimeout limit = sessionTimeout(session);
        connection = lnpWaitReadable(&session->connections, &limit, session->stops);
        if (!connection)
            return kLnpTimeout;
        // A frame left unfinished without a node to continue it cannot be attributed.
        if (connection->frameRemaining > 0)
            discardFrame(session, connection);
        if (connection->frameRemaining > 0)
            return kLnpTimeout;
    }
    if (holder)
        *holder = connection;
    // A frame already open is continued without reading a header, as the next bytes on the
    // connection are its payload.
    if (connection->frameRemaining > 0)
        return 0;
    return lnpReadFrameHeader(session, connection, nodeIndex);
}

int32_t unpackFrom(LnpSession* session, LnpConnection* connection, const char* format, ...) {
    LnpFieldContext context{session, connection, 0};
    va_list args;
    va_start(args, format);
    int32_t result = lnpWalkFormat(format, &args, lnpUnpackField, &context);
    va_end(args);
    return result;
}

int32_t sizeFormat(const char* format, va_list args, int64_t* total) {
    LnpFieldContext context{nullptr, nullptr, 0};
    // The walk uses up a copy, so the caller can go over the same arguments again. A local va_list
    // is also needed for its address: as a parameter the type may have decayed to a pointer.
    va_list copy;
    va_copy(copy, args);
    // Array counts are part of the total: "%a4" with 3 elements takes 4 + 12 = 16 bytes.
    int32_t result = lnpWalkFormat(format, &copy, lnpSizeField, &context);
    va_end(copy);
    *total = context.total;
    if (result >= 0 && context.total > kLnpMaxPayload)
        return kLnpBadSize;
    return result;
}

} // namespace

// ---- session ---------------------------------------------------------------------------------

int32_t lnpOpen(LnpSession** out, uint32_t flags, LnpList* input, LnpList* usable, LnpList* failed,
                const ExchangeStops* stops) {
    if (!out || !input || !usable || !failed)
        return kLnpNoSession;
    *out = nullptr;
    lnpListInit(usable);
    lnpListInit(failed);
    auto* session = new (std::nothrow) LnpSession{};
    if (!session)
        return kLnpOutOfMemory;
    session->flags = flags;
    session->stops = stops;
    lnpListInit(&session->nodes);
    lnpListInit(&session->connections);
    lnpListInit(&session->unitTables);
    session->currentNode = -1;
    session->timeoutSeconds = 25;
    session->timeoutNanoseconds = 0;
    // A session without connections has its flags, lists and limits set but no node table, so
    // nodeAt finds nothing in it; the input list is left as it is.
    if (flags & kLnpOpenNoConnections) {
        *out = session;
        return 0;
    }

    int32_t count = 0;
    // Each spec moves from input to usable or failed and is not freed here, so the caller keeps
    // owning it. The index counts refused specs too: of three specs with a bad second one, the
    // nodes get 0 and 2.
    while (!lnpListEmpty(input)) {
        LnpNodeSpec* spec = lnpFirstSpec(input);
        lnpLinkUnlink(&spec->link);
        spec->status = kLnpNotProcessed;
        spec->index = count++;
        size_t length = strnlen(spec->text, kLnpTextCapacity);
        if (length >= static_cast<size_t>(kLnpTextCapacity)) {
            spec->status = kLnpBadAddress;
            lnpAppendSpec(failed, spec);
            continue;
        }
        if (length == 0) {
            spec->status = 0;
            lnpAppendSpec(usable, spec);
            continue;
        }
        char host[kLnpTextCapacity] = {};
        int32_t port = 0;
        int32_t unit = 0;
        // The unit travels as one byte of the frame header, hence 0 to 255.
        if (!parseDescriptor(spec->text, host, &port, &unit) || unit < 0 || unit > 255) {
            spec->status = kLnpBadAddress;
            lnpAppendSpec(failed, spec);
            continue;
        }
        LnpConnection* connection = (flags & kLnpNoSharing) ? nullptr : findConnection(session, host, port);
        bool fresh = connection == nullptr;
        if (fresh)
            connection = newConnection(host, port);
        auto* node = connection ? new (std::nothrow) LnpNode{} : nullptr;
        if (!node) {
            // The new connection is not linked yet, so freeSession would not find it; it and its
            // table are released by hand. A shared connection belongs to the session and stays.
            if (fresh && connection) {
                freeUnitTable(connection->unitTable);
                freeConnection(connection);
            }
            spec->status = kLnpOutOfMemory;
            lnpAppendSpec(failed, spec);
            continue;
        }
        if (fresh) {
            lnpLinkInsertAfter(&session->connections.head, &connection->link);
            lnpLinkInsertAfter(&session->unitTables.head, &connection->unitTable->link);
        }
        node->connection = connection;
        node->unit = static_cast<uint8_t>(unit);
        node->index = spec->index;
        // Inserting at the head keeps the node list newest first, which the duplicate pass below
        // depends on.
        lnpLinkInsertAfter(&session->nodes.head, &node->link);
        lnpAppendSpec(usable, spec);
    }

    session->nodeCount = count;
    // Zeroed slots mark indices without a node. At least one slot is asked for, because calloc of
    // 0 may return null and would look like lack of memory.
    session->nodeTable = static_cast<LnpNode**>(std::calloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(LnpNode*)));
    if (!session->nodeTable) {
        freeSession(session);
        return kLnpOutOfMemory;
    }
    LnpLink* nodes = &session->nodes.head;
    for (LnpLink* link = nodes->next; link != nodes; link = link->next) {
        LnpNode* node = lnpNodeFromLink(link);
        session->nodeTable[node->index] = node;
    }

    LnpTimeout limit = sessionTimeout(session);
    int32_t connected = lnpConnectAll(&session->connections, &limit, session->stops);
    // A negative result fails the whole open, while a single connection's trouble is read from its
    // status and sorted out per node further down. Specs already moved stay in their output lists.
    if (connected < 0) {
        freeSession(session);
        return connected;
    }

    for (LnpLink* link = nodes->next; link != nodes; link = link->next) {
        LnpNode* node = lnpNodeFromLink(link);
        LnpUnitTable* table = node->connection->unitTable;
        // Units 3 and 7 on one connection give a table of 8 slots, 0 to 7, the other six staying
        // null. A frame for one of those six has no node.
        table->length = std::max(table->length, static_cast<int32_t>(node->unit) + 1);
    }
    LnpLink* tables = &session->unitTables.head;
    for (LnpLink* link = tables->next; link != tables; link = link->next) {
        LnpUnitTable* table = lnpUnitTableFromLink(link);
        table->nodes = static_cast<LnpNode**>(std::calloc(static_cast<size_t>(std::max(table->length, 1)), sizeof(LnpNode*)));
        if (!table->nodes) {
            freeSession(session);
            return kLnpOutOfMemory;
        }
    }

    // Newest first: the last descriptor naming a unit on one connection keeps it.
    for (LnpLink* link = nodes->next; link != nodes;) {
        LnpNode* node = lnpNodeFromLink(link);
        link = link->next;
        LnpNode*& slot = node->connection->unitTable->nodes[node->unit];
        if (!slot) {
            slot = node;
            continue;
        }
        if (LnpNodeSpec* spec = takeSpecByIndex(usable, node->index)) {
            spec->status = kLnpDuplicate;
            lnpAppendSpec(failed, spec);
        }
        lnpRemoveNode(session, node->index);
    }

    for (LnpLink* link = nodes->next; link != nodes;) {
        LnpNode* node = lnpNodeFromLink(link);
        link = link->next;
        // Nodes that share a connection share its fate: a non-zero status moves each one's spec to
        // failed, and removing the last of them closes the connection.
        int32_t status = node->connection->status;
        LnpNodeSpec* spec = nullptr;
        for (LnpNodeSpec* s = lnpFirstSpec(usable); s; s = lnpNextSpec(usable, s))
            if (s->index == node->index) {
                spec = s;
                break;
            }
        if (spec)
            spec->status = status;
        if (status != 0) {
            if (spec) {
                lnpLinkUnlink(&spec->link);
                lnpAppendSpec(failed, spec);
            }
            lnpRemoveNode(session, node->index);
        }
    }
    *out = session;
    return 0;
}

int32_t lnpClose(LnpSession*& session) {
    if (!session)
        return kLnpNoSession;
    // The caller's pointer is then set to null, so that a second close gets kLnpNoSession instead
    // of freeing twice. Output still pending is not flushed.
    freeSession(session);
    session = nullptr;
    return 0;
}

int32_t lnpRemoveNode(LnpSession* session, int32_t nodeIndex) {
    if (!session)
        return kLnpNoSession;
    LnpNode* node = nodeAt(session, nodeIndex);
    if (!node)
        return kLnpBadNodeIndex;
    LnpConnection* connection = node->connection;
    LnpUnitTable* table = connection->unitTable;
    // Only its own slot is cleared: when lnpOpen drops a duplicate, the slot holds the surviving
    // node.
    if (table && table->nodes && node->unit < table->length && table->nodes[node->unit] == node)
        table->nodes[node->unit] = nullptr;
    lnpLinkUnlink(&node->link);
    session->nodeTable[nodeIndex] = nullptr;
    if (session->currentNode == nodeIndex)
        session->currentNode = -1;
    delete node;

    LnpLink* nodes = &session->nodes.head;
    // The connection and its table live as long as one node uses them; the scan stops at the first
    // such node.
    for (LnpLink* link = nodes->next; link != nodes; link = link->next)
        if (lnpNodeFromLink(link)->connection == connection)
            return 0;
    if (table) {
        lnpLinkUnlink(&table->link);
        freeUnitTable(table);
    }
    lnpLinkUnlink(&connection->link);
    freeConnection(connection);
    return 0;
}

// ---- sending ---------------------------------------------------------------------------------

int32_t lnpBeginFrame(LnpSession* session, int32_t nodeIndex, int32_t payloadLength) {
    if (!session)
        return kLnpNoSession;
    LnpNode* node = nodeAt(session, nodeIndex);
    if (!node)
        return kLnpBadNodeIndex;
    if (payloadLength < 0 || payloadLength > kLnpMaxPayload)
        return kLnpBadSize;
    LnpConnection* connection = node->connection;
    // Only the header has to fit here, since lnpPackField makes its own room for the payload.
    // lnpFlushPending does nothing unless outputPending is set, hence the second test.
    if (connection->sendPending + kLnpFrameHeaderSize > static_cast<int32_t>(connection->sendCapacity)) {
        int32_t flushed = lnpFlushPending(session);
        if (flushed < 0)
            return flushed;
        if (connection->sendPending + kLnpFrameHeaderSize > static_cast<int32_t>(connection->sendCapacity))
            return kLnpInconsistent;
    }
    uint8_t* out = connection->sendBuffer + connection->sendPending;
    out[0] = kLnpFrameMarker;
    out[1] = node->unit;
    // The announced length is a promise: exactly that many payload bytes must be packed next for
    // this connection, or the peer would look for the following header in the wrong place.
    putBig(out + 2, static_cast<uint16_t>(payloadLength), 2);
    connection->sendPending += kLnpFrameHeaderSize;
    ++connection->framesSent;
    return 0;
}

int32_t lnpWriteFrameV(LnpSession* session, int32_t nodeIndex, const char* format, va_list args) {
    if (!session)
        return kLnpNoSession;
    // Two walks over the arguments: the first checks and adds up the sizes, so the header can
    // carry the final length, and the second packs. The values must not change between them.
    int64_t total = 0;
    int32_t sized = sizeFormat(format, args, &total);
    if (sized < 0)
        return sized;
    int32_t begun = lnpBeginFrame(session, nodeIndex, static_cast<int32_t>(total));
    if (begun < 0)
        return begun;
    LnpFieldContext context{session, nodeAt(session, nodeIndex)->connection, 0};
    va_list copy;
    va_copy(copy, args);
    int32_t packed = lnpWalkFormat(format, &copy, lnpPackField, &context);
    va_end(copy);
    // Set after packing, because lnpPackField clears it when it flushes a full buffer midway while
    // the last bytes still wait. It is set on a failed pack too.
    session->outputPending = 1;
    return packed;
}

int32_t lnpWriteFrame(LnpSession* session, int32_t nodeIndex, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t result = lnpWriteFrameV(session, nodeIndex, format, args);
    va_end(args);
    return result;
}

int32_t lnpFlushPending(LnpSession* session) {
    if (!session)
        return kLnpNoSession;
    if (!session->outputPending)
        return 0;
    // Cleared before the flush, so a failed flush is reported once and not repeated until another
    // frame is written.
    session->outputPending = 0;
    LnpTimeout limit = sessionTimeout(session);
    return lnpFlushAll(&session->connections, &limit, session->stops);
}

int32_t lnpSend(LnpSession* session, int32_t nodeIndex, int32_t code, const char* format, ...) {
    if (!session)
        return kLnpNoSession;
    if (session->flags & kLnpNoTraffic)
        return 0;
    LnpNode* node = nodeAt(session, nodeIndex);
    if (!node)
        return kLnpBadNodeIndex;
    va_list args;
    va_start(args, format);
    // The payload is sized before the header goes out, so that a refused payload leaves no
    // header announcing it on the wire.
    int64_t total = 0;
    int32_t result = sizeFormat(format, args, &total);
    if (result >= 0) {
        // The check word comes from the number of frames sent before this message. A message is
        // two frames, so on a new connection carrying nothing else the first three messages use 0,
        // 2 and 4, and the receiver arrives at the same numbers.
        uint16_t check = lnpCheckWord(node->connection->framesSent);
        uint16_t flags = kLnpFlagPayloadFollows;
        int32_t messageCode = code;
        result = lnpWriteFrame(session, nodeIndex, "%2 %2 %4", &check, &flags, &messageCode);
        if (result >= 0)
            result = lnpWriteFrameV(session, nodeIndex, format, args);
    }
    va_end(args);
    return result;
}

// ---- receiving -------------------------------------------------------------------------------

int32_t lnpNextFrame(LnpSession* session, int32_t* nodeIndex) { return nextFrame(session, nodeIndex, nullptr); }

int32_t lnpReadFrameHeader(LnpSession* session, LnpConnection* connection, int32_t* nodeIndex) {
    if (!session || !connection)
        return kLnpNoSession;
    if (!nodeIndex)
        return kLnpBadNodeIndex;
    if (connection->frameRemaining != 0)
        return kLnpFramePending;
    // A timeout is not returned at once, so that a failure recorded in the connection's status can
    // be reported in its place.
    int32_t filled = fillReceive(session, connection, kLnpFrameHeaderSize, static_cast<int32_t>(connection->recvCapacity));
    if (filled < 0 && filled != kLnpTimeout)
        return filled;
    if (connection->recvBuffered < kLnpFrameHeaderSize)
        return connection->status != 0 ? connection->status : kLnpTimeout;
    const uint8_t* header = connection->recvBuffer + connection->recvPosition;
    uint8_t marker = header[0];
    uint8_t unit = header[1];
    auto length = static_cast<uint16_t>(getBig(header + 2, 2));
    consumeReceived(connection, kLnpFrameHeaderSize);
    if (marker != kLnpFrameMarker || (length & kLnpLengthReservedBit))
        return kLnpBadFrame;
    // Counted before the unit is looked up, since the sender numbered this frame whoever it is
    // for; skipping it would make later check words fail.
    ++connection->framesReceived;
    connection->frameRemaining = length;
    connection->frameLength = length;
    LnpUnitTable* table = connection->unitTable;
    LnpNode* node = (table && table->nodes && unit < table->length) ? table->nodes[unit] : nullptr;
    if (!node) {
        // A unit this session has no node for: the frame is dropped, neither credited to the node
        // asked for nor, when any node was asked for, used to index the node table.
        discardFrame(session, connection);
        return kLnpUnexpected;
    }
    *nodeIndex = node->index;
    session->currentNode = *nodeIndex;
    return 0;
}

int32_t lnpReadFrameV(LnpSession* session, int32_t* nodeIndex, const char* format, va_list args) {
    LnpConnection* connection = nullptr;
    int32_t result = nextFrame(session, nodeIndex, &connection);
    if (result < 0)
        return result;
    LnpFieldContext context{session, connection, 0};
    va_list copy;
    va_copy(copy, args);
    result = lnpWalkFormat(format, &copy, lnpUnpackField, &context);
    va_end(copy);
    return result;
}

int32_t lnpReadFrame(LnpSession* session, int32_t* nodeIndex, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t result = lnpReadFrameV(session, nodeIndex, format, args);
    va_end(args);
    return result;
}

void lnpSkipFrame(LnpSession* session) {
    if (!session)
        return;
    LnpNode* current = nodeAt(session, session->currentNode);
    if (!current) {
        session->currentNode = -1;
        return;
    }
    discardFrame(session, current->connection);
}

int32_t lnpReceiveHeader(LnpSession* session, int32_t* nodeIndex, uint16_t* flagsOut, int32_t expectedCode) {
    if (!session)
        return kLnpNoSession;
    if (!nodeIndex)
        return kLnpBadNodeIndex;
    // nextFrame overwrites its index, so the request is kept and each round starts from it again.
    const int32_t asked = *nodeIndex;
    // Skipping unexpected messages is bounded by the session's limit as a whole, so that a peer
    // that keeps talking cannot hold the caller.
    const Clock::time_point deadline = sessionDeadline(session);
    for (;;) {
        int32_t index = asked;
        LnpConnection* connection = nullptr;
        int32_t result = nextFrame(session, &index, &connection);
        if (result == kLnpUnexpected && (session->flags & kLnpSkipUnexpected) && Clock::now() < deadline)
            continue;
        if (result < 0)
            return result;
        *nodeIndex = index;
        // A message header is exactly one fresh 8-byte frame.
        if (connection->frameLength != kLnpMessageHeaderSize || connection->frameRemaining != kLnpMessageHeaderSize)
            return kLnpBadHeader;
        uint16_t check = 0;
        uint16_t flags = 0;
        int32_t code = 0;
        result = unpackFrom(session, connection, "%2 %2 %4", &check, &flags, &code);
        if (result < 0)
            return result;
        if (flagsOut)
            *flagsOut = flags;
        // framesReceived already counts this header frame: the first is number 0, and with its
        // payload frame counted as 1 the next header is checked against 2.
        if (result != 3 || check != lnpCheckWord(connection->framesReceived))
            return kLnpBadHeader;
        if (code == expectedCode && (asked < 0 || asked == index))
            return 0;
        if (flags & kLnpFlagPayloadFollows) {
            // The payload of an unwanted message is dropped before the result is decided, so that
            // the next header read begins at the next message even when kLnpUnexpected is
            // returned.
            int32_t payloadNode = index;
            LnpConnection* holder = nullptr;
            if (nextFrame(session, &payloadNode, &holder) == 0 && holder)
                discardFrame(session, holder);
            else
                lnpSkipFrame(session);
        }
        if (!(session->flags & kLnpSkipUnexpected))
            return kLnpUnexpected;
        if (Clock::now() >= deadline)
            return kLnpTimeout;
    }
}

int32_t lnpReceiveV(LnpSession* session, int32_t* nodeIndex, int32_t expectedCode, const char* format, va_list args) {
    if (!session)
        return kLnpNoSession;
    // With this flag nothing is received: the caller's fields and *nodeIndex keep their values
    // although the result is 0.
    if (session->flags & kLnpNoTraffic)
        return 0;
    uint16_t flags = 0;
    int32_t result = lnpReceiveHeader(session, nodeIndex, &flags, expectedCode);
    if (result < 0)
        return result;
    if (!(flags & kLnpFlagPayloadFollows))
        return 0;
    int32_t payloadNode = *nodeIndex;
    LnpConnection* connection = nullptr;
    result = nextFrame(session, &payloadNode, &connection);
    if (result < 0)
        return result;
    // On a shared connection another node's frame can come next; it must not be unpacked as this
    // message's payload.
    if (payloadNode != *nodeIndex) {
        discardFrame(session, connection);
        return kLnpUnexpected;
    }
    LnpFieldContext context{session, connection, 0};
    va_list copy;
    va_copy(copy, args);
    result = lnpWalkFormat(format, &copy, lnpUnpackField, &context);
    va_end(copy);
    // A payload that failed to unpack is dropped. After a successful unpack the rest of the frame
    // stays current, so the caller can read further fields of it with lnpReadFrame; a header read
    // while it is current is refused, never taken from the payload bytes.
    if (result < 0 && connection->frameRemaining > 0)
        discardFrame(session, connection);
    return result;
}

int32_t lnpReceive(LnpSession* session, int32_t* nodeIndex, int32_t expectedCode, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t result = lnpReceiveV(session, nodeIndex, expectedCode, format, args);
    va_end(args);
    return result;
}

// ---- format walk and field functions ---------------------------------------------------------

int32_t lnpWalkFormat(const char* format, va_list* args, LnpFieldFunction function, void* context) {
    // A format is made of items such as "%4", "%84" or "%a2": an optional a for an array, a width
    // digit and an optional subWidth digit, with spaces ignored. A plain item takes one pointer,
    // an array item a pointer to its count and a pointer to its element pointer. The result is the
    // number of pointers taken.
    if (!format)
        return 0;
    if (!args || !function)
        return kLnpBadBuffer;
    const bool receiving = function == lnpUnpackField;
    int32_t handled = 0;
    int32_t at = 0;
    // The bound is tested before format[i] is read, so a format without a NUL is not read past
    // kLnpMaxFormatLength; text beyond that length is ignored.
    auto digit = [&](int32_t i) { return i < kLnpMaxFormatLength && format[i] >= '1' && format[i] <= '9'; };
    while (at < kLnpMaxFormatLength && format[at] != '\0') {
        if (format[at] == ' ') {
            ++at;
            continue;
        }
        if (format[at] != '%')
            return kLnpBadFormat;
        ++at;
        bool array = at < kLnpMaxFormatLength && format[at] == 'a';
        if (array)
            ++at;
        if (!digit(at))
            return kLnpBadFormat;
        int32_t width = format[at++] - '0';
        int32_t subWidth = 0;
        if (digit(at))
            subWidth = format[at++] - '0';

        if (!array) {
            void* field = va_arg(*args, void*);
            // A positive result is not looked at: a field met when the received frame is already
            // used up keeps its old value and is still counted.
            int32_t result = function(1, width, subWidth, field, context);
            if (result < 0)
                return result;
            handled += 1;
            continue;
        }

        auto* count = static_cast<int32_t*>(va_arg(*args, void*));
        auto** elements = static_cast<void**>(va_arg(*args, void*));
        if (!count || !elements)
            return kLnpBadBuffer;
        if (!validWidth(width))
            return kLnpBadSize;
        // On receive *count enters as the room in elements and leaves as the number received, so
        // it is saved before the count field overwrites it.
        const int32_t capacity = *count;
        int32_t result = function(1, 4, 0, count, context);
        if (result < 0)
            return result;
        if (receiving) {
            if (result < 4) {
                *count = 0; // the frame ended before the array: none of it arrived
                handled += 2;
                continue;
            }
            // The count comes from the peer: it is checked before anything is allocated or copied.
            auto* fields = static_cast<LnpFieldContext*>(context);
            // Worked out in 64 bits, so count times width cannot overflow. A count of 100 with
            // width 8 needs 800 bytes and is refused when the frame has 40 left.
            int64_t bytes = static_cast<int64_t>(*count) * width;
            if (*count < 0 || !fields || !fields->connection || bytes > fields->connection->frameRemaining)
                return kLnpBadFrame;
            // With a caller's buffer the count must fit the capacity, and a capacity of 0 accepts
            // only an empty array. Without a buffer a positive capacity is a ceiling, and 0 or
            // less means no limit beyond the frame itself.
            bool tooLong = *elements ? (*count > 0 && (capacity <= 0 || *count > capacity))
                                     : (capacity > 0 && *count > capacity);
            if (tooLong)
                return kLnpArrayTooLong;
            // The buffer comes from malloc and passes to the caller, who must release it with
            // free, also when a later field fails.
            if (!*elements && *count > 0) {
                *elements = std::malloc(static_cast<size_t>(bytes));
                if (!*elements)
                    return kLnpOutOfMemory;
            }
        }
        result = function(*count, width, subWidth, *elements, context);
        if (result < 0)
            return result;
        handled += 2;
    }
    return handled;
}

int32_t lnpSizeField(int32_t count, int32_t width, int32_t, void* field, void* context) {
    if (!validWidth(width) || count < 0)
        return kLnpBadSize;
    int64_t bytes = static_cast<int64_t>(count) * width;
    if (bytes > 0 && !field)
        return kLnpBadBuffer;
    if (context)
        static_cast<LnpFieldContext*>(context)->total += bytes;
    return 0;
}

int32_t lnpPackField(int32_t count, int32_t width, int32_t subWidth, void* field, void* context) {
    auto* fields = static_cast<LnpFieldContext*>(context);
    if (!fields || !fields->session || !fields->connection)
        return kLnpNoSession;
    if (!validWidth(width) || count < 0)
        return kLnpBadSize;
    if (count == 0)
        return 0;
    if (!field)
        return kLnpBadBuffer;
    LnpSession* session = fields->session;
    LnpConnection* connection = fields->connection;
    const auto* source = static_cast<const uint8_t*>(field);
    const auto capacity = static_cast<int32_t>(connection->sendCapacity);
    int64_t left = static_cast<int64_t>(count) * width;
    while (left > 0) {
        // Elements are not split: when the next one does not fit, the buffer is flushed first. The
        // flush covers the session's other connections as well, which is why outputPending can be
        // cleared.
        if (capacity - connection->sendPending < width) {
            LnpTimeout limit = sessionTimeout(session);
            int32_t flushed = lnpFlushAll(&session->connections, &limit, session->stops);
            session->outputPending = 0;
            if (flushed < 0)
                return flushed;
            if (capacity - connection->sendPending < width)
                return kLnpInconsistent;
        }
        uint8_t* out = connection->sendBuffer + connection->sendPending;
        // Bytes have no order to convert and are copied in the largest piece that fits; a payload
        // larger than the buffer goes out in several rounds.
        if (width == 1) {
            auto n = static_cast<int32_t>(std::min<int64_t>(left, capacity - connection->sendPending));
            std::memcpy(out, source, static_cast<size_t>(n));
            source += n;
            left -= n;
            connection->sendPending += n;
        } else {
            packElement(out, source, width, subWidth);
            source += width;
            left -= width;
            connection->sendPending += width;
        }
    }
    int64_t bytes = static_cast<int64_t>(count) * width;
    fields->total += bytes;
    return static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX));
}

int32_t lnpUnpackField(int32_t count, int32_t width, int32_t subWidth, void* field, void* context) {
    auto* fields = static_cast<LnpFieldContext*>(context);
    if (!fields || !fields->session || !fields->connection)
        return kLnpNoSession;
    if (!validWidth(width))
        return kLnpBadSize;
    if (count < 0)
        return kLnpBadFrame;
    LnpSession* session = fields->session;
    LnpConnection* connection = fields->connection;
    // Reading stops at the frame's end: 4 elements of width 4 with 8 bytes left give 2 elements
    // and a result of 8, while 6 bytes left would cut an element and are refused.
    int64_t take = std::min<int64_t>(static_cast<int64_t>(count) * width, connection->frameRemaining);
    if (take > 0 && !field)
        return kLnpBadBuffer;
    if (take % width != 0)
        return kLnpBadFrame; // the frame ends inside an element
    auto* destination = static_cast<uint8_t*>(field);
    int64_t done = 0;
    while (done < take) {
        int32_t need = width == 1 ? 1 : width;
        int32_t filled = fillReceive(session, connection, need, connection->frameRemaining);
        if (filled < 0)
            return filled;
        const uint8_t* in = connection->recvBuffer + connection->recvPosition;
        int32_t n = width;
        if (width == 1) {
            n = static_cast<int32_t>(std::min<int64_t>(take - done, std::min(connection->recvBuffered, connection->frameRemaining)));
            std::memcpy(destination + done, in, static_cast<size_t>(n));
        } else {
            unpackElement(destination + done, in, width, subWidth);
        }
        consumeReceived(connection, n);
        connection->frameRemaining -= n;
        done += n;
    }
    if (connection->recvBuffered == 0)
        connection->recvPosition = 0;
    // With the frame used up, the next read with a negative index waits for a fresh one.
    if (connection->frameRemaining == 0)
        session->currentNode = -1;
    fields->total += done;
    return static_cast<int32_t>(done);
}
