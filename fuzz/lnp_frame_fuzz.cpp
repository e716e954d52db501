// Feeds arbitrary bytes to the LNP client's receive path as if a module had sent them: frame
// headers, message headers, check words, array counts and truncated frames. The bytes reach the
// client over a loopback connection that the fuzzer closes after writing them, so that no read
// waits.
//
// Input: byte 0 picks the session flags and the reply format, the rest is the wire.

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/NetAddress.h"
#include "platform/Socket.h"
#include "transport/LnpClient.h"

namespace {

struct Listener {
    platform::SocketHandle socket = platform::kInvalidSocket;
    uint16_t port = 0;
    Listener() {
        uint32_t address = 0;
        platform::parseIPv4("127.0.0.1", &address);
        if (platform::listenIPv4(address, 0, 16, &socket) == 0)
            platform::localPort(socket, &port);
    }
};

platform::SocketHandle acceptOne(const Listener& listener) {
    pollfd entry{listener.socket, POLLIN, 0};
    if (platform::pollSockets(&entry, 1, 1000) != 1)
        return platform::kInvalidSocket;
    platform::SocketHandle accepted = platform::kInvalidSocket;
    platform::acceptConnection(listener.socket, &accepted);
    return accepted;
}

void writeAll(platform::SocketHandle socket, const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        int32_t n = platform::sendSome(socket, data + done, size - done);
        if (n == platform::kSocketWouldBlock) {
            pollfd entry{socket, POLLOUT, 0};
            if (platform::pollSockets(&entry, 1, 100) != 1)
                return;
            continue;
        }
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Listener listener;
    if (listener.socket == platform::kInvalidSocket || size < 1 || size > 65536)
        return 0;
    const uint8_t mode = data[0];

    LnpNodeSpec specs[3];
    LnpList input, usable, failed;
    lnpListInit(&input);
    const std::string base = "127.0.0.1 " + std::to_string(listener.port) + " ";
    const int units[3] = {0, 1, 200};
    for (int i = 0; i < 3; ++i) {
        lnpSpecInit(&specs[i], (base + std::to_string(units[i])).c_str());
        lnpAppendSpec(&input, &specs[i]);
    }
    LnpSession* session = nullptr;
    uint32_t flags = (mode & 1) ? kLnpSkipUnexpected : 0;
    if (lnpOpen(&session, flags, &input, &usable, &failed) != 0)
        return 0;
    session->timeoutSeconds = 0;
    session->timeoutNanoseconds = 20 * 1000 * 1000;
    platform::SocketHandle peer = acceptOne(listener);
    if (peer == platform::kInvalidSocket) {
        lnpClose(session);
        return 0;
    }
    lnpSend(session, 1, kLnpUnitQuery, "");
    writeAll(peer, data + 1, size - 1);
    ::shutdown(peer, SHUT_WR);

    for (int round = 0; round < 32; ++round) {
        int32_t node = (mode & 2) ? -1 : static_cast<int32_t>((mode >> 2) % 3);
        int32_t code = (mode & 0x20) ? kLnpUnitQueryReply : static_cast<int32_t>(0x8000FFFC ^ (mode >> 6));
        int32_t result;
        if (mode & 0x10) {
            int32_t count = (mode & 0x08) ? 0 : 4;
            uint16_t fixed[4] = {};
            void* array = (mode & 0x08) ? nullptr : fixed;
            uint64_t tail = 0;
            result = lnpReceive(session, &node, code, "%a2 %84", &count, &array, &tail);
            if (array != fixed)
                std::free(array);
        } else {
            int32_t status = 0;
            int32_t module = 0;
            uint8_t bytes[5] = {};
            int32_t byteCount = 5;
            void* byteArray = bytes;
            result = lnpReceive(session, &node, code, "%4 %4 %a1", &status, &module, &byteCount, &byteArray);
        }
        if (result == kLnpConnectionLost || result == kLnpTimeout)
            break;
    }

    // A reset instead of an orderly close leaves no TIME_WAIT behind on the loopback ports.
    linger hard{1, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    platform::closeSocket(peer);
    lnpClose(session);
    return 0;
}
