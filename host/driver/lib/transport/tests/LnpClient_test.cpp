/*
 * Tests the client against a peer whose bytes are scripted by hand, which allows exact wire
 * layouts, broken replies and time limits to be checked. Small builders compose the big-endian
 * bytes, RawPeer plays or collects them over loopback TCP, and Specs keeps the descriptors that
 * lnpOpen sorts into its usable and failed lists. Client and peer share one thread, so a reply has
 * to be queued before the client is asked to receive it, and the client's output has to be flushed
 * before the peer reads it. Session limits are kept at a fraction of a second because several
 * tests run into them on purpose.
 */
#include "transport/LnpClient.h"
#include "transport/LnpSocket.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/NetAddress.h"
#include "platform/Socket.h"
#include "testsupport/LoopbackPort.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

uint32_t loopback(const char* text) {
    uint32_t address = 0;
    EXPECT_TRUE(platform::parseIPv4(text, &address));
    return address;
}

// High byte first whatever the host's byte order: 0x2233 becomes 22 33. The second cast keeps the
// low eight bits.
void put16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put32(Bytes& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<uint8_t>(v >> s));
}

// Four bytes of prefix, then the payload: marker, unit and a 16-bit length that counts the payload
// alone. An empty payload for unit 3 gives B6 03 00 00. The marker can be passed in so that a test
// can spoil it.
Bytes frame(uint8_t unit, const Bytes& payload, uint8_t marker = 0xB6) {
    Bytes out{marker, unit};
    put16(out, static_cast<uint16_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The eight header bytes are check word, flags and code. The sequence itself is not sent; it
// enters through lnpCheckWord, so passing a number that is one off yields a header with a wrong
// check word.
Bytes header(int32_t sequence, int32_t code, uint16_t flags = 1) {
    Bytes out;
    put16(out, lnpCheckWord(sequence));
    put16(out, flags);
    put32(out, static_cast<uint32_t>(code));
    return out;
}

Bytes words(std::initializer_list<uint32_t> values) {
    Bytes out;
    for (uint32_t v : values)
        put32(out, v);
    return out;
}

// Takes the left side by value, so a chain of frames can be joined without altering the parts.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A module stand-in that the test scripts byte by byte: listens on a loopback port, accepts the
// client's connection, plays back replies and reads what the client wrote.
class RawPeer {
public:
    explicit RawPeer(const char* address = "127.0.0.1", uint16_t port = 0) {
        // A failed listen is kept in bound_ and not asserted, so that a test which needs a fixed
        // port can skip when the port is taken.
        bound_ = platform::listenIPv4(loopback(address), htons(port), 8, &listener_) == 0;
        if (bound_)
            platform::localPort(listener_, &port_);
    }
    ~RawPeer() {
        platform::closeSocket(connection_);
        platform::closeSocket(listener_);
    }
    bool bound() const { return bound_; }
    uint16_t port() const { return port_; }

    // Waits for a limited time, so a client that did not connect fails the test and does not hang
    // it.
    bool accept(int ms = 1000) {
        pollfd entry{listener_, POLLIN, 0};
        if (platform::pollSockets(&entry, 1, ms) != 1)
            return false;
        return platform::acceptConnection(listener_, &connection_) == 0;
    }
    // A send may take only part of the bytes, so the loop goes on from what was accepted and waits
    // for room when the socket is full. ASSERT leaves this function only; the calling test carries
    // on.
    void send(const Bytes& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            int32_t n = platform::sendSome(connection_, bytes.data() + done, bytes.size() - done);
            if (n == platform::kSocketWouldBlock) {
                pollfd entry{connection_, POLLOUT, 0};
                platform::pollSockets(&entry, 1, 100);
                continue;
            }
            ASSERT_GT(n, 0);
            done += static_cast<size_t>(n);
        }
    }
    // Returns what arrived within the time limit, which can be fewer bytes than asked for.
    // Comparing the result with the expected bytes therefore checks the length as well.
    Bytes read(size_t count, int ms = 1000) {
        Bytes out(count);
        size_t done = 0;
        auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (done < count && Clock::now() < deadline) {
            pollfd entry{connection_, POLLIN, 0};
            // Polls in slices of 20 ms so that the deadline is looked at again between them.
            if (platform::pollSockets(&entry, 1, 20) != 1)
                continue;
            int32_t n = platform::recvSome(connection_, out.data() + done, count - done);
            if (n < 0 && n != platform::kSocketWouldBlock)
                break;
            if (n > 0)
                done += static_cast<size_t>(n);
        }
        // Cuts off the unfilled zeros, which would otherwise pass for received data.
        out.resize(done);
        return out;
    }
    void close(bool reset = false) {
        if (reset) {
            // Lingering switched on with a time of zero makes the close send a reset instead of an
            // orderly end of the stream.
            linger hard{1, 0};
            ::setsockopt(connection_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        platform::closeSocket(connection_);
    }
    platform::SocketHandle socket() const { return connection_; }

private:
    platform::SocketHandle listener_ = platform::kInvalidSocket;
    platform::SocketHandle connection_ = platform::kInvalidSocket;
    uint16_t port_ = 0;
    bool bound_ = false;
};

// Descriptors with stable addresses for lnpOpen's lists.
struct Specs {
    std::deque<LnpNodeSpec> specs;
    LnpList input{};
    LnpList usable{};
    LnpList failed{};
    Specs() {
        lnpListInit(&input);
        lnpListInit(&usable);
        lnpListInit(&failed);
    }
    void add(const std::string& text) {
        specs.emplace_back();
        lnpSpecInit(&specs.back(), text.c_str());
        lnpAppendSpec(&input, &specs.back());
    }
    static size_t count(LnpList* list) {
        size_t n = 0;
        for (LnpNodeSpec* s = lnpFirstSpec(list); s; s = lnpNextSpec(list, s))
            ++n;
        return n;
    }
};

std::string endpoint(uint16_t port, int unit) { return "127.0.0.1 " + std::to_string(port) + " " + std::to_string(unit); }

// One session over units of one scripted peer, with a short time limit.
class LnpSessionTest : public testing::Test {
protected:
    void open(std::initializer_list<int> units, uint32_t flags = 0) {
        ASSERT_TRUE(peer.bound());
        for (int unit : units)
            specs.add(endpoint(peer.port(), unit));
        // Connecting succeeds before the peer accepts, because the kernel completes the handshake
        // for a listening socket. That is what lets one thread play both ends.
        ASSERT_EQ(lnpOpen(&session, flags, &specs.input, &specs.usable, &specs.failed), 0);
        ASSERT_NE(session, nullptr);
        session->timeoutSeconds = 0;
        session->timeoutNanoseconds = 300 * 1000 * 1000;
        ASSERT_TRUE(peer.accept());
    }
    void TearDown() override {
        // Tests that open sessions of their own leave this one null.
        if (session) {
            EXPECT_EQ(lnpClose(session), 0);
        }
    }
    // Needs an open session with a connection: the list is a ring through its head, so in an empty
    // one head.next is the head and no LnpConnection.
    LnpConnection* connection() { return lnpConnectionFromLink(session->connections.head.next); }

    // A unit query reply as the module sends it: header frame, then a payload frame.
    Bytes reply(uint8_t unit, int32_t sequence, const Bytes& payload, int32_t code = kLnpUnitQueryReply) {
        // A message takes two frames and the sequence counts frames, so successive replies on one
        // connection carry the numbers 0, 2, 4 and so on.
        return frame(unit, header(sequence, code)) + frame(unit, payload);
    }

    RawPeer peer;
    Specs specs;
    LnpSession* session = nullptr;
};

} // namespace

TEST(LnpOpen, DescriptorTextsAndTheirOutcome) {
    RawPeer peer;
    ASSERT_TRUE(peer.bound());
    const std::string port = std::to_string(peer.port());
    struct Row {
        std::string text;
        uint32_t status;
    };
    // Unit 255 is the highest accepted, with 256 and -1 as the neighbours of the range. The long
    // host rows lie on either side of a length limit, but both are refused, the shorter one
    // because it has a single field.
    const Row rows[] = {
        {"127.0.0.1 " + port + " 3", 0},
        {"127.0.0.1 " + port + " 255", 0},
        {"", 0},                                   // usable, makes no node
        {"127.0.0.1", 0xBAAD001F},                 // host alone
        {"127.0.0.1 " + port + " 256", 0xBAAD001F},
        {"127.0.0.1 " + port + " -1", 0xBAAD001F},
        {"127.0.0.1 0 4", 0xBAAD001F},             // port 0
        {"127.0.0.1 70000 4", 0xBAAD001F},         // port beyond 16 bits
        {"::1 " + port + " 5", 0xBAAD001F},        // resolves to IPv6 only
        {"127.0.0.1 x 5", 0xBAAD001F},
        {std::string(127, 'h'), 0xBAAD001F},       // one field only
        {std::string(140, 'h'), 0xBAAD001F},       // too long
    };
    Specs specs;
    for (const Row& row : rows)
        specs.add(row.text);
    LnpSession* session = nullptr;
    ASSERT_EQ(lnpOpen(&session, 0, &specs.input, &specs.usable, &specs.failed), 0);
    // Each descriptor has been moved on to the usable or the failed list.
    EXPECT_TRUE(lnpListEmpty(&specs.input));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " '" << rows[i].text << "'");
        // The index is the position in the input list and counts refused descriptors too, so a
        // node number matches the order in which the caller listed the texts.
        EXPECT_EQ(specs.specs[i].index, static_cast<int32_t>(i));
        EXPECT_EQ(static_cast<uint32_t>(specs.specs[i].status), rows[i].status);
        bool usable = false;
        // Looks for the address, not for equal contents: lnpOpen relinks the caller's own
        // descriptors.
        for (LnpNodeSpec* s = lnpFirstSpec(&specs.usable); s; s = lnpNextSpec(&specs.usable, s))
            usable |= s == &specs.specs[i];
        EXPECT_EQ(usable, rows[i].status == 0);
        // The empty text is the one row that is usable and yet has no node, so being on the usable
        // list does not prove that an index can be sent to.
        bool hasNode = rows[i].status == 0 && !rows[i].text.empty();
        EXPECT_EQ(session->nodeTable[i] != nullptr, hasNode);
    }
    EXPECT_EQ(session->nodeCount, static_cast<int32_t>(std::size(rows)));
    EXPECT_EQ(lnpClose(session), 0);
    // lnpClose clears the caller's pointer, which is how the second call can tell that there is no
    // session.
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(lnpClose(session), kLnpNoSession); // a second close is harmless
}

TEST(LnpOpen, HostAndUnitMeansDefaultPort) {
    // A listener of our own on the default port of an otherwise unused loopback address.
    RawPeer peer("127.0.0.211", kLnpDefaultPort);
    // The default port is fixed and may be in use by something else, which says nothing about the
    // client.
    if (!peer.bound())
        GTEST_SKIP() << "127.0.0.211:7117 is taken";
    Specs specs;
    // With two fields the second is the unit; it is a port only when a third field follows.
    specs.add("127.0.0.211 9");
    LnpSession* session = nullptr;
    ASSERT_EQ(lnpOpen(&session, 0, &specs.input, &specs.usable, &specs.failed), 0);
    EXPECT_EQ(specs.specs[0].status, 0);
    ASSERT_NE(session->nodeTable[0], nullptr);
    EXPECT_EQ(session->nodeTable[0]->connection->port, kLnpDefaultPort);
    EXPECT_EQ(session->nodeTable[0]->unit, 9);
    lnpClose(session);
}

TEST(LnpOpen, SharesOneConnectionPerEndpointAndLaterDuplicateWins) {
    RawPeer peer;
    RawPeer other;
    Specs specs;
    // Fills indexes 0 to 254 with the units of the same number, so the two descriptors added below
    // get the indexes 255 and 256.
    for (int unit = 0; unit <= 254; ++unit)
        specs.add(endpoint(peer.port(), unit));
    specs.add(endpoint(peer.port(), 3));                          // 255: names unit 3 again
    specs.add("127.0.0.1 " + std::to_string(other.port()) + " 3"); // 256: other endpoint
    LnpSession* session = nullptr;
    ASSERT_EQ(lnpOpen(&session, 0, &specs.input, &specs.usable, &specs.failed), 0);
    int connections = 0;
    // The list is a ring, so the walk ends on coming back to the head and not at a null link.
    for (LnpLink* l = session->connections.head.next; l != &session->connections.head; l = l->next)
        ++connections;
    EXPECT_EQ(connections, 2);
    // The earlier descriptor loses its node and moves to the failed list, although it was fine
    // when it was read. Its index stays reserved.
    EXPECT_EQ(specs.specs[3].status, kLnpDuplicate);
    EXPECT_EQ(session->nodeTable[3], nullptr);
    EXPECT_EQ(specs.specs[255].status, 0);
    ASSERT_NE(session->nodeTable[255], nullptr);
    // Replies are matched to nodes by unit through this table, so frames from unit 3 must now lead
    // to index 255.
    EXPECT_EQ(session->nodeTable[255]->connection->unitTable->nodes[3], session->nodeTable[255]);
    EXPECT_EQ(Specs::count(&specs.failed), 1u);
    // Of the 257 descriptors only the replaced one failed. The last one also names unit 3, but at
    // another endpoint, so it is no duplicate.
    EXPECT_EQ(Specs::count(&specs.usable), 256u);
    lnpClose(session);
}

TEST(LnpOpen, RefusedConnectionLeavesNoNode) {
    RawPeer peer;
    // Held bound: a peer closed instead would free the number for another test's server.
    const auto closedPort = static_cast<uint16_t>(halqtest::closedLoopbackPort());
    Specs specs;
    specs.add(endpoint(closedPort, 1));
    specs.add(endpoint(peer.port(), 2));
    LnpSession* session = nullptr;
    // A refused endpoint doesn't fail the whole open. The outcome stands in each descriptor, and
    // the caller has to look there.
    ASSERT_EQ(lnpOpen(&session, 0, &specs.input, &specs.usable, &specs.failed), 0);
    EXPECT_EQ(specs.specs[0].status, kLnpRefused);
    EXPECT_EQ(session->nodeTable[0], nullptr);
    EXPECT_EQ(specs.specs[1].status, 0);
    // The index exists but has no node behind it, so a send must be turned away and not follow a
    // null entry.
    EXPECT_EQ(lnpSend(session, 0, kLnpUnitQuery, ""), kLnpBadNodeIndex);
    lnpClose(session);
}

TEST(LnpOpen, FlagsForSimulationAndNoTraffic) {
    Specs specs;
    specs.add("127.0.0.1 1 1");
    LnpSession* session = nullptr;
    // Without connections the descriptor stays on the input list, and nothing is contacted at the
    // port it names.
    ASSERT_EQ(lnpOpen(&session, kLnpOpenNoConnections | kLnpNoTraffic, &specs.input, &specs.usable, &specs.failed), 0);
    EXPECT_EQ(Specs::count(&specs.input), 1u);
    EXPECT_TRUE(lnpListEmpty(&session->connections));
    int32_t node = 0;
    int32_t status = 7;
    EXPECT_EQ(lnpSend(session, 0, kLnpUnitQuery, ""), 0);
    EXPECT_EQ(lnpReceive(session, &node, kLnpUnitQueryReply, "%4", &status), 0);
    // With traffic switched off a receive reports zero fields and leaves the caller's variables
    // alone, so a caller must not read them as a reply.
    EXPECT_EQ(status, 7);
    lnpClose(session);
    EXPECT_EQ(lnpOpen(nullptr, 0, &specs.input, &specs.usable, &specs.failed), kLnpNoSession);
}

TEST_F(LnpSessionTest, UnitQueryGoesOutAsSixteenBytesPerMessage) {
    open({3, 4});
    ASSERT_EQ(lnpSend(session, 0, kLnpUnitQuery, ""), 0);
    ASSERT_EQ(lnpSend(session, 1, kLnpUnitQuery, ""), 0);
    EXPECT_EQ(lnpFlushPending(session), 0);
    // One query is a header frame of 4 + 8 bytes and an empty payload frame of 4 bytes, 16 in all.
    // The second message has sequence 2 although it is the first for unit 4, since the sequence
    // counts the frames of the connection and not those of a unit.
    const Bytes expected = frame(3, header(0, kLnpUnitQuery)) + frame(3, {}) +
                           frame(4, header(2, kLnpUnitQuery)) + frame(4, {});
    ASSERT_EQ(expected.size(), 32u);
    EXPECT_EQ(peer.read(32), expected);
    EXPECT_EQ(connection()->framesSent, 4);
}

TEST_F(LnpSessionTest, FieldsGoOutBigEndianInFormatOrder) {
    open({1});
    uint8_t b = 0x11;
    uint16_t h = 0x2233;
    uint32_t w = 0x44556677;
    uint64_t q = 0x8899AABBCCDDEEFFull;
    uint32_t pair[2] = {0x01020304, 0x05060708};
    uint8_t text[3] = {'a', 'b', 'c'};
    int32_t textCount = 3;
    void* textArray = text;
    // Six format items give a result of 7, because %a1 stands for two values: a count, sent as
    // four bytes, and the elements. %84 covers eight bytes made up of 4-byte words, so each word
    // of the pair is put in big-endian order by itself.
    ASSERT_EQ(lnpSend(session, 0, 5, "%1 %2 %4 %8 %84 %a1", &b, &h, &w, &q, pair, &textCount, &textArray), 7);
    ASSERT_EQ(lnpFlushPending(session), 0);
    Bytes payload = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF,
                     1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 3, 'a', 'b', 'c'};
    // 12 bytes of header frame and 4 bytes of payload prefix come before the fields.
    EXPECT_EQ(peer.read(12 + 4 + payload.size()), frame(1, header(0, 5)) + frame(1, payload));
}

TEST_F(LnpSessionTest, RefusedPayloadWritesNothing) {
    open({1});
    struct Row {
        const char* format;
        int32_t count;
        int32_t result;
    };
    // 32768 is the first length that needs bit 15. In the last row eight times the count is far
    // beyond 32 bits and would wrap to -8, so the size has to be checked before or without such a
    // multiplication.
    const Row rows[] = {
        {"%a1", 32768, kLnpBadSize}, // beyond the 15-bit length
        {"%a1", -1, kLnpBadSize},
        {"%a3", 1, kLnpBadSize},
        {"%x", 0, kLnpBadFormat},
        {"%a8", 0x7FFFFFFF, kLnpBadSize},
    };
    // Larger than 32768, so the first row points at memory that really holds the count it names.
    std::vector<uint8_t> data(40000);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " " << rows[i].format << " count " << rows[i].count);
        int32_t count = rows[i].count;
        void* array = data.data();
        EXPECT_EQ(lnpSend(session, 0, 5, rows[i].format, &count, &array), rows[i].result);
        // Neither frame may be queued: a header left in the send buffer without its payload would
        // put everything after it out of step.
        EXPECT_EQ(connection()->framesSent, 0);
        EXPECT_EQ(connection()->sendPending, 0);
    }
    int32_t count = 1;
    // A null array with a count above zero gets its own code, apart from the size errors.
    void* none = nullptr;
    EXPECT_EQ(lnpSend(session, 0, 5, "%a4", &count, &none), kLnpBadBuffer);
    EXPECT_EQ(connection()->sendPending, 0);
}

TEST_F(LnpSessionTest, LargestFrameGoesOutInPartsThroughTheSendBuffer) {
    open({2});
    // The four bytes leave room for the count in front of the data, so the payload is exactly the
    // largest one allowed.
    std::vector<uint8_t> data(kLnpMaxPayload - 4);
    // The pattern repeats after 256 bytes, so a part that is lost, doubled or misplaced shows up
    // unless it is off by a multiple of 256.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    int32_t count = static_cast<int32_t>(data.size());
    void* array = data.data();
    ASSERT_EQ(lnpSend(session, 0, 9, "%a1", &count, &array), 2);
    ASSERT_EQ(lnpFlushPending(session), 0);
    Bytes payload;
    put32(payload, static_cast<uint32_t>(count));
    payload.insert(payload.end(), data.begin(), data.end());
    Bytes got = peer.read(12 + 4 + payload.size());
    EXPECT_EQ(got, frame(2, header(0, 9)) + frame(2, payload));
}

TEST_F(LnpSessionTest, ReceivesReplyFieldsAndKeepsSequence) {
    open({3});
    peer.send(reply(3, 0, words({0, 7710})) + reply(3, 2, words({5, 7720})));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // -1 accepts a reply from any node, and the call writes the index of the one that
        // answered.
        int32_t node = -1;
        int32_t status = -9;
        int32_t module = -9;
        EXPECT_EQ(lnpReceive(session, &node, kLnpUnitQueryReply, "%4 %4", &status, &module), 2);
        EXPECT_EQ(node, 0);
        EXPECT_EQ(status, i == 0 ? 0 : 5);
        EXPECT_EQ(module, i == 0 ? 7710 : 7720);
    }
    // Both payloads were read to their end, so no frame is left current.
    EXPECT_EQ(session->currentNode, -1);
}

TEST_F(LnpSessionTest, ShortPayloadFillsWhatItHoldsAndTheRestOfALongerOneStaysCurrent) {
    open({3});
    // Payloads of one, three, two and three words for a format of two fields, sent at once so that
    // each step starts where the previous one stopped.
    peer.send(reply(3, 0, words({1})) + reply(3, 2, words({2, 3, 4})) + reply(3, 4, words({5, 6})) +
              reply(3, 6, words({7, 8, 9})));
    struct Step {
        const char* what;
        bool receive; // lnpReceive of a reply, else lnpReadFrame of the current frame
        // Counts the fields of the format and not those filled: a payload of one word still gives
        // 2, and only the preset -9 shows that the second field was not written.
        int32_t result;
        int32_t first;
        int32_t second;
        // The index of the node whose frame still has unread bytes, or -1 at a frame boundary.
        int32_t currentAfter;
    };
    const Step steps[] = {
        {"one field of two", true, 2, 1, -9, -1},
        {"two fields of three", true, 2, 2, 3, 0},
        {"the third from the same frame", false, 2, 4, -9, -1},
        {"next reply from a frame boundary", true, 2, 5, 6, -1},
        {"two fields of three again", true, 2, 7, 8, 0},
        // The unread word is neither dropped nor taken as the next header.
        {"a header asked for while the rest is current", true, kLnpBadHeader, -9, -9, 0},
        {"the rest is still there", false, 2, 9, -9, -1},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i << ": " << steps[i].what);
        int32_t node = 0;
        int32_t first = -9;
        int32_t second = -9;
        const int32_t result = steps[i].receive
                                   ? lnpReceive(session, &node, kLnpUnitQueryReply, "%4 %4", &first, &second)
                                   : lnpReadFrame(session, &node, "%4 %4", &first, &second);
        EXPECT_EQ(result, steps[i].result);
        EXPECT_EQ(first, steps[i].first);
        EXPECT_EQ(second, steps[i].second);
        EXPECT_EQ(session->currentNode, steps[i].currentAfter);
    }
}

TEST_F(LnpSessionTest, MalformedRepliesGiveTheirCodes) {
    struct Row {
        const char* name;
        Bytes wire;
        int32_t result;
    };
    // The first frame on a connection is expected to have sequence 0, so a check word made from 1
    // is wrong. 80 08 is a length of 8 with bit 15 set. The frame cut short announces eight bytes
    // and carries two.
    const Row rows[] = {
        {"check word one off", frame(3, header(1, kLnpUnitQueryReply)) + frame(3, words({0, 1})), kLnpBadHeader},
        {"marker", frame(3, header(0, kLnpUnitQueryReply), 0xB7), kLnpBadFrame},
        {"length bit 15", Bytes{0xB6, 3, 0x80, 0x08} + header(0, kLnpUnitQueryReply), kLnpBadFrame},
        {"header of 12 bytes", frame(3, header(0, kLnpUnitQueryReply) + words({0})), kLnpBadHeader},
        {"header of 4 bytes", frame(3, words({0x12345678})), kLnpBadHeader},
        {"other code", reply(3, 0, words({0, 1}), 0x1234), kLnpUnexpected},
        {"closed mid-frame", frame(3, header(0, kLnpUnitQueryReply)) + Bytes{0xB6, 3, 0, 8, 0, 0}, kLnpConnectionLost},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " " << rows[i].name);
        // Each row has a peer and a session of its own, since a connection cannot be relied on
        // after a malformed frame. The session of the fixture stays null.
        RawPeer rowPeer;
        Specs rowSpecs;
        rowSpecs.add(endpoint(rowPeer.port(), 3));
        LnpSession* s = nullptr;
        ASSERT_EQ(lnpOpen(&s, 0, &rowSpecs.input, &rowSpecs.usable, &rowSpecs.failed), 0);
        s->timeoutSeconds = 0;
        s->timeoutNanoseconds = 300 * 1000 * 1000;
        ASSERT_TRUE(rowPeer.accept());
        rowPeer.send(rows[i].wire);
        // Bytes already sent still arrive ahead of the end of the stream, so the other rows are
        // judged by their contents and only the cut frame runs into the close.
        rowPeer.close();
        int32_t node = 0;
        int32_t status = 0;
        int32_t module = 0;
        auto started = Clock::now();
        EXPECT_EQ(lnpReceive(s, &node, kLnpUnitQueryReply, "%4 %4", &status, &module), rows[i].result);
        EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(1000));
        lnpClose(s);
    }
}

TEST_F(LnpSessionTest, FrameFromUnknownUnitNeverReachesTheNodeTable) {
    open({3}, kLnpSkipUnexpected);
    // Unit 200 has no node; asking for any node must drop its frames and go on to unit 3.
    peer.send(frame(200, header(0, kLnpUnitQueryReply)) + frame(200, words({0, 1})) + reply(3, 2, words({0, 42})));
    // The dropped frames still count in the sequence: unit 200 uses up 0 and 1, which is why the
    // reply of unit 3 carries 2.
    int32_t node = -1;
    int32_t status = -9;
    int32_t module = -9;
    EXPECT_EQ(lnpReceive(session, &node, kLnpUnitQueryReply, "%4 %4", &status, &module), 2);
    EXPECT_EQ(node, 0);
    EXPECT_EQ(module, 42);
}

TEST_F(LnpSessionTest, FrameFromUnknownUnitWithoutSkippingIsUnexpected) {
    open({3});
    peer.send(frame(200, header(0, kLnpUnitQueryReply)) + frame(200, words({0, 1})));
    int32_t node = -1;
    int32_t status = 0;
    EXPECT_EQ(lnpReceive(session, &node, kLnpUnitQueryReply, "%4", &status), kLnpUnexpected);
    // The foreign unit has no node, so it must not become the current one.
    EXPECT_EQ(session->currentNode, -1);
}

TEST_F(LnpSessionTest, SkipsMessagesOfOtherNodesWhenAsked) {
    open({3, 4}, kLnpSkipUnexpected);
    // The reply of the other node comes first, so the wanted one is reached only by skipping a
    // whole message of two frames.
    peer.send(reply(4, 0, words({0, 44})) + reply(3, 2, words({0, 33})));
    int32_t node = 0; // unit 3
    int32_t status = -9;
    int32_t module = -9;
    EXPECT_EQ(lnpReceive(session, &node, kLnpUnitQueryReply, "%4 %4", &status, &module), 2);
    EXPECT_EQ(node, 0);
    EXPECT_EQ(module, 33);
}

TEST_F(LnpSessionTest, ReceivedArrayCountsAreCheckedBeforeUse) {
    struct Row {
        const char* name;
        Bytes payload;
        // Goes in as the room in the caller's array and comes back as the number of elements
        // received.
        int32_t capacity;
        // If false, the array pointer goes in as null, which asks the library to allocate; the
        // caller then frees the result.
        bool preallocated;
        int32_t result;
    };
    // The count comes from the peer and must be checked against the bytes in the frame before it
    // is used: a count of 3 needs twelve bytes, and that frame has eight left. Accepted rows give
    // 2, one for the count and one for the array.
    const Row rows[] = {
        {"fits capacity", words({2, 0x01020304, 0x05060708}), 2, true, 2},
        {"allocated by the library", words({2, 0x01020304, 0x05060708}), 0, false, 2},
        {"negative", words({0xFFFFFFFF, 1}), 0, false, kLnpBadFrame},
        {"beyond the frame", words({3, 1, 2}), 0, false, kLnpBadFrame},
        {"huge", words({0x7FFFFFFF, 1}), 0, false, kLnpBadFrame},
        {"beyond capacity", words({2, 1, 2}), 1, true, kLnpArrayTooLong},
        {"caller's array without capacity", words({1, 1}), 0, true, kLnpArrayTooLong},
        {"empty", words({0}), 4, true, 2},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " " << rows[i].name);
        RawPeer rowPeer;
        Specs rowSpecs;
        rowSpecs.add(endpoint(rowPeer.port(), 1));
        LnpSession* s = nullptr;
        ASSERT_EQ(lnpOpen(&s, 0, &rowSpecs.input, &rowSpecs.usable, &rowSpecs.failed), 0);
        s->timeoutNanoseconds = 300 * 1000 * 1000;
        s->timeoutSeconds = 0;
        ASSERT_TRUE(rowPeer.accept());
        // The array reply, then a unit query reply that must still be read in step.
        rowPeer.send(frame(1, header(0, 77)) + frame(1, rows[i].payload) + reply(1, 2, words({0, 9})));
        uint32_t storage[4] = {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE};
        int32_t count = rows[i].capacity;
        void* array = rows[i].preallocated ? storage : nullptr;
        int32_t node = 0;
        EXPECT_EQ(lnpReceive(s, &node, 77, "%a4", &count, &array), rows[i].result);
        // The empty row also gives 2 but has no elements to compare.
        if (rows[i].result == 2 && count == 2) {
            const auto* got = static_cast<const uint32_t*>(array);
            EXPECT_EQ(got[0], 0x01020304u);
            EXPECT_EQ(got[1], 0x05060708u);
        }
        if (!rows[i].preallocated && rows[i].result < 0) {
            EXPECT_EQ(array, nullptr); // nothing allocated for a refused count
        }
        // Only an array from the library goes back to the heap; storage is on the stack.
        if (array != storage)
            std::free(array);
        int32_t status = -9;
        int32_t module = -9;
        // After a refused count the rest of that payload must be thrown away, or its words would
        // be read as the next header. This differs from a payload with more words than the format
        // asks for, whose rest stays current.
        EXPECT_EQ(lnpReceive(s, &node, kLnpUnitQueryReply, "%4 %4", &status, &module), 2);
        EXPECT_EQ(module, 9);
        lnpClose(s);
    }
}

TEST_F(LnpSessionTest, ReceiveTimeLimitsAndPeerClose) {
    open({1});
    uint8_t buffer[16];
    LnpConnection* c = connection();
    // A limit of zero means one attempt without waiting.
    LnpTimeout none{0, 0};
    EXPECT_EQ(lnpRecv(c, buffer, 16, &none), 0); // one receive, no wait

    LnpTimeout shortLimit{0, 300 * 1000 * 1000};
    auto started = Clock::now();
    EXPECT_EQ(lnpRecv(c, buffer, 16, &shortLimit), 0);
    auto waited = Clock::now() - started;
    // A little under 300 ms, which allows for timer rounding; the wait must not end early by more
    // than that.
    EXPECT_GE(waited, std::chrono::milliseconds(280));
    EXPECT_LT(waited, std::chrono::milliseconds(800));
    // lnpRecv uses up the limit it is given and leaves the remaining time in it, so a limit has to
    // be set afresh for each separate wait.
    EXPECT_EQ(shortLimit.seconds, 0);
    EXPECT_EQ(shortLimit.nanoseconds, 0);

    peer.send({1, 2, 3});
    LnpTimeout limit{0, 300 * 1000 * 1000};
    EXPECT_EQ(lnpRecv(c, buffer, 3, &limit), 3);
    peer.close();
    limit = {1, 0};
    // A close is reported as an error, while 0 means that nothing came in time, so the two can be
    // told apart.
    EXPECT_EQ(lnpRecv(c, buffer, 3, &limit), kLnpConnectionLost);

    int32_t node = 0;
    int32_t status = 0;
    EXPECT_EQ(lnpReceive(session, &node, kLnpUnitQueryReply, "%4", &status), kLnpConnectionLost);
}

TEST_F(LnpSessionTest, SilentPeerEndsTheWaitAtTheSessionLimit) {
    open({1});
    int32_t node = -1;
    int32_t status = 0;
    auto started = Clock::now();
    EXPECT_EQ(lnpReceive(session, &node, kLnpUnitQueryReply, "%4", &status), kLnpTimeout);
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(800));
    // The same silence once more, now waiting for one given node and not for any.
    node = 0;
    EXPECT_EQ(lnpReceive(session, &node, kLnpUnitQueryReply, "%4", &status), kLnpTimeout);
}

TEST_F(LnpSessionTest, FlushIntoAFullSocketStopsAtTheTimeLimitAndResumes) {
    open({1});
    // Small kernel buffers make the socket fill after a few frames.
    int small = 4096;
    ::setsockopt(connection()->socket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(peer.socket(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::vector<uint8_t> data(30000, 0x5A);
    int32_t count = static_cast<int32_t>(data.size());
    void* array = data.data();
    // The peer reads nothing: sends fill the socket, and then the flush waits only as long as the
    // session allows instead of spinning.
    int32_t result = 0;
    size_t written = 0;
    auto started = Clock::now();
    for (int i = 0; i < 200 && result >= 0; ++i) {
        result = lnpWriteFrame(session, 0, "%a1", &count, &array);
        // A frame that went through counts 4 bytes of prefix, 4 of array count and the data, 30008
        // in all. The one that timed out isn't counted, although part of it may have gone out.
        if (result >= 0)
            written += 4 + 4 + data.size();
    }
    EXPECT_EQ(result, kLnpTimeout);
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2000));
    EXPECT_GT(connection()->sendPending, 0);
    // Still being flushed, or left with part of its output unsent.
    EXPECT_TRUE(connection()->status == kLnpFlushing || connection()->status == kLnpPartlySent)
        << std::hex << connection()->status;

    // Draining the peer lets the pending output go out.
    Bytes got = peer.read(written + 16, 300);
    for (int i = 0; i < 50 && lnpFlushPending(session) != 0; ++i) {
        session->outputPending = 1;
        // Reading makes the room that the flush in the loop condition needs. The size is just an
        // upper bound; the call returns after 50 ms with what has come.
        Bytes more = peer.read(1 << 20, 50);
        got.insert(got.end(), more.begin(), more.end());
    }
    EXPECT_EQ(connection()->sendPending, 0);
    EXPECT_EQ(connection()->status, 0);
}

TEST_F(LnpSessionTest, SendToClosedPeerFailsOnceAndIsNotRetried) {
    open({1});
    peer.close(true);
    uint8_t buffer[4];
    LnpTimeout limit{0, 200 * 1000 * 1000};
    lnpRecv(connection(), buffer, 1, &limit); // lets the reset arrive
    int32_t result = 0;
    // The first flush after a reset may still succeed, because the kernel can report it later, so
    // a few tries are allowed.
    for (int i = 0; i < 4 && result >= 0; ++i) {
        // Queuing a message must not fail by itself; the lost connection is reported by the flush.
        ASSERT_GE(lnpSend(session, 0, kLnpUnitQuery, ""), 0);
        result = lnpFlushPending(session);
    }
    EXPECT_EQ(result, kLnpConnectionLost);
    EXPECT_EQ(connection()->status, kLnpConnectionLost);
    session->outputPending = 1;
    auto started = Clock::now();
    // The loss was reported once. From then on the flush returns a general code, and the reason is
    // found in the status of the connection. The short time limit shows that the dead socket is
    // not waited for again.
    EXPECT_EQ(lnpFlushPending(session), kLnpCheckNodes);
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(100));
}

TEST(LnpSocket, ConnectWaitEndsAtTheTimeLimit) {
    // A listener that never accepts and has a backlog of one: later connects are left without
    // an answer by the kernel, so only the time limit ends their wait.
    platform::SocketHandle listener = platform::kInvalidSocket;
    ASSERT_EQ(platform::listenIPv4(loopback("127.0.0.1"), 0, 0, &listener), 0);
    uint16_t port = 0;
    platform::localPort(listener, &port);
    // More connects than the listener's queue takes, so that some are left waiting.
    constexpr int kCount = 6;
    LnpConnection records[kCount] = {};
    LnpList list;
    lnpListInit(&list);
    for (LnpConnection& c : records) {
        std::snprintf(c.host, sizeof c.host, "127.0.0.1");
        c.port = port;
        // The records start zeroed, and 0 is a valid descriptor, so the empty state has to be set
        // explicitly.
        c.socket = platform::kInvalidSocket;
        // Inserting after head.prev, the current tail, keeps the records in array order.
        lnpLinkInsertAfter(list.head.prev, &c.link);
    }
    LnpTimeout limit{0, 300 * 1000 * 1000};
    auto started = Clock::now();
    int32_t connected = lnpConnectAll(&list, &limit);
    auto waited = Clock::now() - started;
    EXPECT_GE(connected, 0);
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
    int timedOut = 0;
    for (LnpConnection& c : records) {
        // Each record ends either connected or timed out; none may be left in a state in between.
        EXPECT_TRUE(c.status == 0 || c.status == kLnpPlatformTimeout) << std::hex << c.status;
        if (c.status == kLnpPlatformTimeout) {
            ++timedOut;
            // The client closes the socket of a connect that ran out of time, so its owner has
            // nothing left to release.
            EXPECT_EQ(c.socket, platform::kInvalidSocket);
        }
        platform::closeSocket(c.socket);
    }
    // How many connects the kernel answers depends on the system. If it answered all of them, the
    // time limit was not put to the test.
    if (timedOut == 0)
        GTEST_SKIP() << "the kernel answered every connect; the limit was not needed";
    platform::closeSocket(listener);
}

TEST(LnpSocket, FirstChosenConnectionMovesToTheTailWithFairnessTen) {
    RawPeer a;
    RawPeer b;
    Specs specs;
    specs.add(endpoint(a.port(), 1));
    specs.add(endpoint(b.port(), 1));
    LnpSession* session = nullptr;
    ASSERT_EQ(lnpOpen(&session, 0, &specs.input, &specs.usable, &specs.failed), 0);
    ASSERT_TRUE(a.accept());
    ASSERT_TRUE(b.accept());
    LnpConnection* first = lnpConnectionFromLink(session->connections.head.next);
    // Which endpoint comes first in the list is not assumed; the port decides which peer has to
    // write.
    RawPeer& firstPeer = first->port == a.port() ? a : b;
    // One byte is enough to make the socket readable, and it is not parsed here.
    firstPeer.send({0xB6});
    LnpTimeout limit{1, 0};
    EXPECT_EQ(lnpWaitReadable(&session->connections, &limit), first);
    EXPECT_EQ(first->fairness, 10);
    // From the tail it no longer stands ahead of the other connection, so a busy peer doesn't keep
    // the first place.
    EXPECT_EQ(lnpConnectionFromLink(session->connections.head.prev), first);
    lnpClose(session);
}
