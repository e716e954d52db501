#pragma once

// A plain TCP client of a simulated card's data port for the simulator's tests, and the packets it
// reads off the wire.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/DataPort.h"

namespace halqsimtest {

using namespace std::chrono_literals;

// One VITA-49 packet as read off the wire, with a tiny reading of its prefix.
struct Packet {
    std::vector<std::uint32_t> w;

    unsigned type() const { return w[0] >> 28; }
    bool classId() const { return (w[0] >> 27) & 1; }
    bool trailerBit() const { return (w[0] >> 26) & 1; }
    unsigned tsi() const { return (w[0] >> 22) & 3; }
    unsigned tsf() const { return (w[0] >> 20) & 3; }
    unsigned count() const { return (w[0] >> 16) & 0xF; }
    std::size_t size() const { return w[0] & 0xFFFF; }
    std::uint32_t streamId() const { return w[1]; }
    std::uint32_t oui() const { return w[2] & 0xFFFFFF; }
    unsigned infoClass() const { return w[3] >> 16; }
    unsigned packetClass() const { return w[3] & 0xFFFF; }
    std::size_t prefixWords() const { return 2 + (classId() ? 2 : 0) + (tsi() ? 1 : 0) + (tsf() ? 2 : 0); }
    std::uint32_t seconds() const { return w[4]; }
    std::uint64_t picoseconds() const { return (std::uint64_t(w[5]) << 32) | w[6]; }
    std::int64_t ns() const { return std::int64_t(seconds()) * 1000000000 + static_cast<std::int64_t>(picoseconds() / 1000); }
    // Words after the prefix, without the trailer.
    std::vector<std::uint32_t> body() const {
        return {w.begin() + static_cast<std::ptrdiff_t>(prefixWords()), w.end() - (trailerBit() ? 1 : 0)};
    }
    std::uint32_t trailer() const { return w.back(); }
};

// A plain TCP client of a data port, reading big-endian words.
class DataClient {
public:
    explicit DataClient(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    ~DataClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool connected() const { return connected_; }

    // One receive (what arrives first), empty on time-out or close.
    std::string readSome(std::chrono::milliseconds timeout) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return {};
        char buffer[4096];
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            closed_ = true;
            return {};
        }
        return std::string(buffer, static_cast<std::size_t>(n));
    }

    // Reads until the buffer holds count bytes; fewer on time-out or close.
    std::string readBytes(std::size_t count, std::chrono::milliseconds timeout) {
        auto until = std::chrono::steady_clock::now() + timeout;
        while (in_.size() < count && !closed_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            in_ += readSome(left);
        }
        std::string out = in_.substr(0, std::min(count, in_.size()));
        in_.erase(0, out.size());
        return out;
    }

    bool readBanner() { return readBytes(12, 500ms) == halqsim::kStreamBanner; }

    // The next count packets; fewer on time-out, close or a size field below 2.
    std::vector<Packet> readPackets(std::size_t count, std::chrono::milliseconds timeout = 1000ms) {
        std::vector<Packet> out;
        while (out.size() < count) {
            std::string head = readBytes(4, timeout);
            if (head.size() < 4) {
                in_ = head + in_;
                break;
            }
            std::uint32_t header = word(head.data());
            std::size_t size = header & 0xFFFF;
            if (size < 2) break;
            std::string rest = readBytes((size - 1) * 4, timeout);
            if (rest.size() < (size - 1) * 4) {
                partial_ = head + rest;
                break;
            }
            Packet p;
            p.w.push_back(header);
            for (std::size_t i = 0; i + 4 <= rest.size(); i += 4) p.w.push_back(word(rest.data() + i));
            out.push_back(std::move(p));
        }
        return out;
    }

    // True when the port closed the connection within the time-out (data before it is dropped).
    bool waitClosed(std::chrono::milliseconds timeout) {
        auto until = std::chrono::steady_clock::now() + timeout;
        while (!closed_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            readSome(left);
        }
        return true;
    }

    bool send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    const std::string& partial() const { return partial_; }

    static std::uint32_t word(const char* p) {
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        return (std::uint32_t(u[0]) << 24) | (std::uint32_t(u[1]) << 16) | (std::uint32_t(u[2]) << 8) | u[3];
    }
    static std::string bytes(const std::vector<std::uint32_t>& words) {
        std::string out;
        for (std::uint32_t w : words)
            for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((w >> shift) & 0xFF));
        return out;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string in_;
    std::string partial_;
};

}  // namespace halqsimtest
