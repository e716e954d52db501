#pragma once

// A loopback HTTP server of one connection that answers its one request with a head and then a
// body made by repeating a piece after an opening, until the body reaches a cap or the client
// goes away: a module answering without end, for the tests that bound what a reply may make the
// driver hold. Loopback only.

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "testsupport/LoopbackPort.h"

namespace halqtest {

class EndlessReplyServer {
public:
    EndlessReplyServer(std::string head, std::string opening, std::string piece, size_t cap, bool chunked)
    {
        listener = listeningLoopbackSocket(1, port);
        if (listener < 0)
            ADD_FAILURE() << "no listening loopback socket";
        server = std::thread([=, this] { serve(head, opening, piece, cap, chunked); });
    }
    ~EndlessReplyServer()
    {
        ::shutdown(listener, SHUT_RDWR);
        server.join();
        ::close(listener);
    }
    std::string module() const { return "127.0.0.1:" + std::to_string(port); }

private:
    static bool sendAll(int fd, const std::string& bytes)
    {
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    void serve(const std::string& head, const std::string& opening, const std::string& piece, size_t cap,
               bool chunked)
    {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
        }
        // Whole chunks of about 1 MiB of pieces, each framed when the body is chunked.
        std::string block;
        while (block.size() < (1u << 20))
            block += piece;
        const auto frame = [chunked](const std::string& data) {
            if (!chunked)
                return data;
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", data.size());
            return size + data + "\r\n";
        };
        const std::string framed = frame(block);
        bool open = sendAll(fd, head) && (opening.empty() || sendAll(fd, frame(opening)));
        for (size_t body = opening.size(); open && body < cap; body += block.size())
            open = sendAll(fd, framed);
        ::close(fd);
    }

    int listener = -1;
    int port = 0;
    std::thread server;
};

} // namespace halqtest
