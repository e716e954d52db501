/*
 * Serves unit queries over loopback TCP from one worker thread that polls a wake pipe, the
 * listener and the client sockets. Bytes from a client gather in its buffer, are cut into frames
 * and checked against a running sequence number; a complete request gets a reply of two frames,
 * bent or dropped by the fault in force. Callers change units and fault under a mutex, and the
 * freeze through an atomic flag and a byte in the pipe. stop() joins the worker before closing
 * what it polls, then tries to keep the port bound for a later start.
 */
#include "sim/LnpPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>
#include <chrono>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/NetAddress.h"
#include "platform/Socket.h"
#include "sim/HttpServer.h"
#include "transport/LnpProtocol.h"

namespace halqsim {

namespace {

using Clock = std::chrono::steady_clock;
// How long a reply may wait for a client that takes no bytes; the one worker serves every client,
// so the others wait as long.
constexpr auto kSendLimit = std::chrono::seconds(2);

void putBig16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void putBig32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// Reads an unsigned big-endian number of up to 4 bytes: 0x01 0x02 gives 0x0102, 258. The caller
// makes sure that many bytes are there.
uint32_t getBig(const uint8_t* in, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | in[i];
    return v;
}

// Decoding state of one client. It lives in serve() and is touched by the worker alone, so it
// needs no lock.
struct PeerConnection {
    platform::SocketHandle socket = platform::kInvalidSocket;
    // Bytes received but not yet decoded; between reads it holds at most the start of an
    // unfinished frame.
    std::vector<uint8_t> input;
    int32_t received = 0; // sequence number of the next frame from the client
    int32_t sent = 0;     // sequence number of the next frame to the client
    // Set between a request's header frame and its payload frame; the unit and code below are kept
    // for that time.
    bool awaitingPayload = false;
    uint8_t pendingUnit = 0;
    int32_t pendingCode = 0;
};

} // namespace

struct LnpPeer::State {
    LnpPeerOptions options;
    uint16_t boundPort = 0;
    platform::SocketHandle listener = platform::kInvalidSocket;
    // The ports it listened on before, each held bound (not listening) from its stop until the
    // peer listens on it again or goes: a driver probing one is refused, never served by another
    // program's server.
    std::vector<std::pair<uint16_t, int>> heldPorts;
    // [0] is polled by the worker, [1] is written by stop() and setFrozen(); both are -1 while the
    // peer is stopped.
    int wake[2] = {-1, -1};
    boost::thread worker;
    bool running = false;
    std::atomic<bool> stopping{false};
    std::atomic<bool> frozen{false};

    mutable boost::mutex lock; // guards units, fault and the wake pipe's descriptors
    std::map<int32_t, LnpPeerUnit> units;
    LnpPeerFault fault = LnpPeerFault::None;

    std::atomic<uint64_t> answered{0};
    std::atomic<uint64_t> accepted{0};
    std::atomic<uint64_t> errors{0};

    void serve();
    // false when the connection is to be closed
    bool readFrom(PeerConnection& connection);
    bool handleMessage(PeerConnection& connection, uint8_t unit, int32_t code);
    bool sendAll(PeerConnection& connection, const std::vector<uint8_t>& bytes);
};

// Units are keyed by their number, so of two entries with the same number the later one counts.
LnpPeer::LnpPeer(LnpPeerOptions options) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
    for (const LnpPeerUnit& unit : state_->options.units)
        state_->units[unit.unit] = unit;
}

LnpPeer::~LnpPeer() {
    // Before the loop, because stopping a running peer may add one more held port.
    stop();
    for (const auto& held : state_->heldPorts)
        ::close(held.second);
}

const std::string& LnpPeer::address() const { return state_->options.address; }
uint16_t LnpPeer::port() const { return state_->boundPort; }

void LnpPeer::setUnits(std::vector<LnpPeerUnit> units) {
    boost::mutex::scoped_lock guard(state_->lock);
    state_->units.clear();
    for (const LnpPeerUnit& unit : units)
        state_->units[unit.unit] = unit;
}

// The worker reads the fault once per request, so a change applies from the next request on and
// never to half a reply.
void LnpPeer::setFault(LnpPeerFault fault) {
    boost::mutex::scoped_lock guard(state_->lock);
    state_->fault = fault;
}

void LnpPeer::setFrozen(bool frozen) {
    State& s = *state_;
    s.frozen = frozen;
    // The worker looks again at what it watches (a no-op while it is not running).
    boost::mutex::scoped_lock guard(s.lock);
    if (s.wake[1] >= 0) {
        char byte = 0;
        (void)!::write(s.wake[1], &byte, 1);
    }
}

uint64_t LnpPeer::queriesAnswered() const { return state_->answered.load(); }
uint64_t LnpPeer::connectionsAccepted() const { return state_->accepted.load(); }
uint64_t LnpPeer::protocolErrors() const { return state_->errors.load(); }

int32_t LnpPeer::start() {
    State& s = *state_;
    if (s.running)
        return 0;
    uint32_t address = 0;
    // Loopback only: the simulator never listens where another machine could reach it.
    if (!platform::parseIPv4(s.options.address.c_str(), &address) || !platform::isLoopbackIPv4(address))
        return kLnpBadAddress;
    // Bound before the old holder of the number is closed below, so the port is not free for
    // others in between.
    int32_t result = platform::listenIPv4(address, htons(s.options.port), 64, &s.listener);
    if (result != 0)
        return result;
    platform::localPort(s.listener, &s.boundPort);
    // Listening on a held number again: its holder goes.
    for (auto held = s.heldPorts.begin(); held != s.heldPorts.end();)
        if (held->first == s.boundPort) {
            ::close(held->second);
            held = s.heldPorts.erase(held);
        } else {
            ++held;
        }
    if (::pipe2(s.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        platform::closeSocket(s.listener);
        return platform::mapSocketError(errno);
    }
    s.running = true;
    // Cleared before the thread exists: a flag left from an earlier stop() would end the new
    // worker at its first wake-up.
    s.stopping = false;
    s.worker = boost::thread([&s] { s.serve(); });
    return 0;
}

void LnpPeer::stop() {
    State& s = *state_;
    if (!s.running)
        return;
    // The flag goes before the byte. The other way round the worker could drain the byte, find the
    // flag still unset and go back to an endless poll.
    s.stopping = true;
    char byte = 1;
    (void)!::write(s.wake[1], &byte, 1);
    s.worker.join();
    s.running = false;
    // setFrozen() writes to the pipe under this lock, so it sees either an open descriptor or -1,
    // not a number that was closed and handed out again.
    boost::mutex::scoped_lock guard(s.lock);
    ::close(s.wake[0]);
    ::close(s.wake[1]);
    s.wake[0] = s.wake[1] = -1;
    platform::closeSocket(s.listener);
    const int held = HttpServer::reservePort(s.options.address, s.boundPort);
    if (held >= 0)
        s.heldPorts.emplace_back(s.boundPort, held);
}

void LnpPeer::State::serve() {
    std::vector<PeerConnection> connections;
    std::vector<pollfd> entries;
    for (;;) {
        // Rebuilt on each pass in a fixed order: the wake pipe at 0, the listener at 1, connection
        // i at i + 2.
        entries.clear();
        entries.push_back(pollfd{wake[0], POLLIN, 0});
        entries.push_back(pollfd{listener, POLLIN, 0});
        // Frozen: what the connections send stays in their sockets until the thaw.
        const bool reading = !frozen;
        // poll passes over a negative descriptor and reports no events for it, so a frozen
        // connection keeps its place and the i + 2 indexing holds.
        for (const PeerConnection& c : connections)
            entries.push_back(pollfd{reading ? c.socket : -1, POLLIN, 0});
        int32_t ready = platform::pollSockets(entries.data(), entries.size(), -1);
        if (ready < 0 && ready != platform::kSocketWouldBlock)
            break;
        if (ready <= 0)
            continue;
        if (entries[0].revents) {
            char drained[16];
            // The pipe is non-blocking, so the read fails once it is empty; several wake-ups
            // collapse into one.
            while (::read(wake[0], drained, sizeof drained) > 0) {
            }
            if (stopping)
                break;
        }
        // Asked again: a freeze set while the poll ran holds what arrived meanwhile.
        std::vector<bool> keep(connections.size(), true);
        for (size_t i = 0; i < connections.size() && !frozen; ++i)
            if (entries[i + 2].revents)
                keep[i] = readFrom(connections[i]);
        // Closed connections go only after all were read, since an earlier erase would break the
        // match with the poll entries. Going backwards keeps the indexes still to be visited
        // valid.
        for (size_t i = connections.size(); i-- > 0;) {
            if (!keep[i]) {
                platform::closeSocket(connections[i].socket);
                connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        // Accepting comes last, as a connection added earlier would have no poll entry in this
        // pass. It goes on while frozen.
        if (entries[1].revents) {
            platform::SocketHandle socket = platform::kInvalidSocket;
            while (platform::acceptConnection(listener, &socket) == 0) {
                platform::setTcpNoDelay(socket, true);
                PeerConnection c;
                c.socket = socket;
                connections.push_back(std::move(c));
                ++accepted;
            }
        }
    }
    for (PeerConnection& c : connections)
        platform::closeSocket(c.socket);
}

// Empties the socket into the buffer, then decodes as many whole frames as it holds, so a request
// may come in pieces or several may come at once.
bool LnpPeer::State::readFrom(PeerConnection& connection) {
    uint8_t chunk[4096];
    for (;;) {
        int32_t got = platform::recvSome(connection.socket, chunk, sizeof chunk);
        if (got == platform::kSocketWouldBlock)
            break;
        if (got < 0)
            return false;
        connection.input.insert(connection.input.end(), chunk, chunk + got);
    }
    size_t at = 0;
    std::vector<uint8_t>& in = connection.input;
    bool healthy = true;
    while (healthy && in.size() - at >= static_cast<size_t>(kLnpFrameHeaderSize)) {
        const uint8_t* frame = in.data() + at;
        uint16_t length = static_cast<uint16_t>(getBig(frame + 2, 2));
        if (frame[0] != kLnpFrameMarker || (length & kLnpLengthReservedBit)) {
            healthy = false;
            break;
        }
        // The frame is not complete yet: with a length of 8 it takes 12 bytes, so 10 buffered
        // bytes stay for the next read.
        if (in.size() - at < static_cast<size_t>(kLnpFrameHeaderSize) + length)
            break;
        const uint8_t unit = frame[1];
        const uint8_t* payload = frame + kLnpFrameHeaderSize;
        // Payload frames count too: after a header frame 0 and its payload frame 1, the next
        // request's check word is that of 2.
        const int32_t sequence = connection.received++;
        at += static_cast<size_t>(kLnpFrameHeaderSize) + length;
        if (!connection.awaitingPayload) {
            if (length != kLnpMessageHeaderSize || getBig(payload, 2) != lnpCheckWord(sequence)) {
                healthy = false;
                break;
            }
            uint16_t flags = static_cast<uint16_t>(getBig(payload + 2, 2));
            int32_t code = static_cast<int32_t>(getBig(payload + 4, 4));
            // A request with a payload is answered only once the payload frame is in; its content
            // is skipped, not looked at.
            if (flags & kLnpFlagPayloadFollows) {
                connection.awaitingPayload = true;
                connection.pendingUnit = unit;
                connection.pendingCode = code;
            } else {
                healthy = handleMessage(connection, unit, code);
            }
        } else {
            if (unit != connection.pendingUnit) {
                healthy = false;
                break;
            }
            connection.awaitingPayload = false;
            healthy = handleMessage(connection, unit, connection.pendingCode);
        }
    }
    if (!healthy) {
        ++errors;
        return false;
    }
    // Decoded bytes are dropped in one go after the loop, because the frame pointers reach into
    // this buffer.
    in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

// Looks up the unit and sends the two-frame reply. Returns false when the connection is to be
// closed.
bool LnpPeer::State::handleMessage(PeerConnection& connection, uint8_t unit, int32_t code) {
    int32_t status = 0;
    int32_t moduleCode = 0;
    LnpPeerFault currentFault;
    {
        // Held for the lookup alone: sending can take seconds and must not block setUnits() or
        // setFault().
        boost::mutex::scoped_lock guard(lock);
        currentFault = fault;
        auto found = units.find(unit);
        if (code != kLnpUnitQuery) {
            status = static_cast<int32_t>(0xBAADF00D); // only the unit query is served
        } else if (found != units.end()) {
            status = found->second.status;
            moduleCode = found->second.moduleCode;
        } else if (unit == 0) {
            moduleCode = options.hostModuleCode;
        } else {
            status = options.unknownStatus;
            moduleCode = options.unknownModuleCode;
        }
    }
    // Returns before the sent count moves, so replies after the fault is lifted still carry the
    // sequence the client expects.
    if (currentFault == LnpPeerFault::Silence)
        return true;

    const uint8_t replyUnit = currentFault == LnpPeerFault::ForeignUnit ? 255 : unit;
    std::vector<uint8_t> reply;
    reply.reserve(32);
    reply.push_back(currentFault == LnpPeerFault::BadMarker ? 0xB7 : kLnpFrameMarker);
    reply.push_back(replyUnit);
    // With 12 announced, four zero bytes are added after the code below, so the frame is as long
    // as it says.
    uint16_t headerLength = currentFault == LnpPeerFault::OversizedHeader ? 12 : kLnpMessageHeaderSize;
    if (currentFault == LnpPeerFault::LengthBitSet)
        headerLength |= kLnpLengthReservedBit;
    putBig16(reply, headerLength);
    int32_t sequence = connection.sent + (currentFault == LnpPeerFault::BadCheckWord ? 1 : 0);
    putBig16(reply, lnpCheckWord(sequence));
    putBig16(reply, kLnpFlagPayloadFollows);
    // The reply names the request it answers by the bitwise complement of its code.
    putBig32(reply, ~static_cast<uint32_t>(code));
    if (currentFault == LnpPeerFault::OversizedHeader)
        putBig32(reply, 0);
    reply.push_back(kLnpFrameMarker);
    reply.push_back(replyUnit);
    putBig16(reply, currentFault == LnpPeerFault::OversizedPayload ? kLnpMaxPayload : 8);
    putBig32(reply, static_cast<uint32_t>(status));
    putBig32(reply, static_cast<uint32_t>(moduleCode));
    // Two frames per reply, header and payload; the next header's check word is computed from this
    // count.
    connection.sent += 2;
    // Counted before the bytes leave, so a client that holds the reply already finds it in the
    // count.
    ++answered;

    if (currentFault == LnpPeerFault::CloseMidFrame) {
        // A whole reply is 24 bytes, 12 per frame. The 18 left hold the header frame, the payload
        // frame's 4-byte head and 2 of its 8 bytes.
        reply.resize(reply.size() - 6); // stops inside the payload frame
        sendAll(connection, reply);
        return false;
    }
    return sendAll(connection, reply);
}

// Sends all bytes, waiting in steps of 50 ms while the socket is full. The deadline is checked
// only when a send takes nothing, so a slow but moving client is not cut off.
bool LnpPeer::State::sendAll(PeerConnection& connection, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    const auto deadline = Clock::now() + kSendLimit;
    while (done < bytes.size()) {
        int32_t sent = platform::sendSome(connection.socket, bytes.data() + done, bytes.size() - done);
        if (sent > 0) {
            done += static_cast<size_t>(sent);
            continue;
        }
        if (sent != platform::kSocketWouldBlock || Clock::now() >= deadline)
            return false;
        pollfd entry{connection.socket, POLLOUT, 0};
        platform::pollSockets(&entry, 1, 50);
    }
    return true;
}

} // namespace halqsim
