/*
 * Speaks HTTP/1.1 over one blocking loopback TCP socket, building requests as text and parsing
 * replies by hand. A request goes out whole through sendRaw, then readReply pulls bytes into in_
 * by way of fill and cuts one reply off the front. Bytes past that reply stay in in_ for the next
 * read, so replies must be read in the order of their requests. Once a read finds the end of the
 * stream or an error, closed_ stays set and fill reads no more.
 */
#include "testsupport/RawHttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <strings.h>

#include "transport/ZureCodec.h"

namespace halqtest {

namespace {

// Ends with one line break and no blank line, so get can close the header block at once while put
// first adds its body framing header.
const char kDriverHeaders[] = "Expect:\r\nContent-Type: application/zure\r\nAccept: application/zure,text/*\r\n";

}  // namespace

const std::string* RawReply::header(const std::string& name) const {
    for (const auto& h : headers)
        if (::strcasecmp(h.first.c_str(), name.c_str()) == 0) return &h.second;
    return nullptr;
}

RawHttpClient::RawHttpClient(const std::string& hostPort, std::chrono::milliseconds timeout) : timeout_(timeout) {
    std::size_t colon = hostPort.rfind(':');
    std::string address = hostPort.substr(0, colon);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(std::stoi(hostPort.substr(colon + 1))));
    if (colon == std::string::npos || ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
        (ntohl(sa.sin_addr.s_addr) >> 24) != 127)
        throw std::runtime_error("RawHttpClient connects to loopback addresses only: " + hostPort);
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0 || ::connect(socket_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        // errno is kept before close, which may overwrite it. The socket must be closed here
        // because a constructor that throws never gets its destructor run.
        int error = errno;
        if (socket_ >= 0) ::close(socket_);
        socket_ = -1;
        throw std::runtime_error("cannot connect to " + hostPort + ": " + std::to_string(error));
    }
    // Turns off Nagle's algorithm, so small writes leave at once instead of waiting for the peer's
    // acknowledgement.
    int one = 1;
    ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

RawHttpClient::~RawHttpClient() {
    if (socket_ >= 0) ::close(socket_);
}

// Loops because send may accept only part of the bytes. MSG_NOSIGNAL turns a write to a closed
// connection into an error return; a SIGPIPE would by default end the test process.
bool RawHttpClient::sendRaw(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(socket_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Appends one read's worth of bytes to in_. False with closed_ still unset means that nothing was
// read in time; the time-out applies to each wait, not to a whole reply.
bool RawHttpClient::fill() {
    if (closed_) return false;
    pollfd fd{socket_, POLLIN, 0};
    int ready = ::poll(&fd, 1, static_cast<int>(timeout_.count()));
    if (ready <= 0) return false;
    char buffer[16384];
    ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
    if (n <= 0) {
        closed_ = true;
        return false;
    }
    in_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

RawReply RawHttpClient::readReply() {
    RawReply reply;
    std::size_t headEnd;
    while ((headEnd = in_.find("\r\n\r\n")) == std::string::npos) {
        if (!fill()) {
            reply.closed = closed_;
            reply.body = in_;  // whatever came, for a test to look at
            in_.clear();
            return reply;
        }
    }
    std::string head = in_.substr(0, headEnd);
    // The 4 is the blank-line separator, so in_ now starts at the body.
    in_.erase(0, headEnd + 4);
    std::size_t eol = head.find("\r\n");
    std::string statusLine = head.substr(0, eol);
    // In "HTTP/1.1 204 No Content" the code starts at offset 9, and 12 characters are the least
    // that hold three digits. Any other first line leaves status at 0.
    if (statusLine.size() >= 12 && statusLine.compare(0, 5, "HTTP/") == 0) reply.status = std::atoi(statusLine.c_str() + 9);
    while (eol != std::string::npos) {
        std::size_t start = eol + 2;
        eol = head.find("\r\n", start);
        std::string line = head.substr(start, eol == std::string::npos ? std::string::npos : eol - start);
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::size_t valueStart = line.find_first_not_of(' ', colon + 1);
        reply.headers.emplace_back(line.substr(0, colon), valueStart == std::string::npos ? "" : line.substr(valueStart));
    }
    // 100 is an interim reply; the final one follows on the same connection, so it is read in its
    // place.
    if (reply.status == 100) return readReply();
    const std::string* length = reply.header("Content-Length");
    if (!length) {
        // 204 and 304 carry no body by definition, so they are complete without a length.
        reply.complete = reply.status == 204 || reply.status == 304;
        return reply;
    }
    std::size_t want = std::stoul(*length);
    while (in_.size() < want && fill()) {
    }
    // After a time-out or a cut connection in_ may hold less than announced. The part that came is
    // still handed over, with complete left false.
    std::size_t take = std::min(want, in_.size());
    reply.body = in_.substr(0, take);
    in_.erase(0, take);
    reply.complete = take == want;
    if (!reply.complete || closed_) reply.closed = closed_ || waitClosed(std::chrono::milliseconds(0));
    return reply;
}

// Peeks one byte so that reply data stays in the socket for fill. Waiting data therefore gives
// false, even if a close follows behind it.
bool RawHttpClient::waitClosed(std::chrono::milliseconds timeout) {
    if (closed_) return true;
    pollfd fd{socket_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char byte;
    ssize_t n = ::recv(socket_, &byte, 1, MSG_PEEK);
    if (n <= 0) closed_ = true;
    return closed_;
}

RawReply RawHttpClient::get(const std::string& target) {
    if (!sendRaw("GET " + target + " HTTP/1.1\r\nHost: sim\r\n" + kDriverHeaders + "\r\n")) return RawReply{};
    return readReply();
}

// A 10-byte body with chunkSize 7 goes out as chunks of 7 and 3 bytes. chunkSize must be above 0,
// since the loop advances by it.
RawReply RawHttpClient::put(const std::string& target, const std::string& body, bool chunked, std::size_t chunkSize) {
    std::string out = "PUT " + target + " HTTP/1.1\r\nHost: sim\r\n" + kDriverHeaders;
    if (chunked) {
        out += "Transfer-Encoding: chunked\r\n\r\n";
        for (std::size_t at = 0; at < body.size(); at += chunkSize) {
            std::string piece = body.substr(at, chunkSize);
            char size[32];
            // Chunk sizes are hexadecimal: 16 bytes are announced as "10".
            std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
            out += size + piece + "\r\n";
        }
        // The zero-size chunk ends the body; an empty body consists of it alone.
        out += "0\r\n\r\n";
    } else {
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    if (!sendRaw(out)) return RawReply{};
    return readReply();
}

std::string RawHttpClient::encode(const zure::Object& value) {
    zure::Encoder encoder;
    encoder.begin(value);
    std::string body;
    char buffer[1024];
    // The encoder hands out the value in pieces of up to 1024 bytes; 0 ends the loop and a
    // negative count is a failure.
    for (int32_t n; (n = encoder.encode(buffer, sizeof buffer)) != 0;) {
        if (n < 0) throw std::runtime_error("value cannot be encoded");
        body.append(buffer, static_cast<std::size_t>(n));
    }
    return body;
}

zure::Object RawHttpClient::decode(const std::string& body) {
    zure::Object value;
    zure::Decoder decoder;
    decoder.begin(value);
    int32_t n = decoder.decode(body.data(), static_cast<int32_t>(body.size()));
    // finished rejects a value cut short, and the size comparison rejects bytes left over after
    // it.
    if (n < 0 || !decoder.finished() || static_cast<std::size_t>(n) != body.size())
        throw std::runtime_error("body is not exactly one zure value (" + std::to_string(body.size()) + " bytes)");
    return value;
}

}  // namespace halqtest
