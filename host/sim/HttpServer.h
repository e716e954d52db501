#pragma once

// A small HTTP/1.1 server over POSIX sockets for the module simulator. It is written by hand rather
// than taken from a library so that a reply can be cut, delayed or left out at the byte level.
// One thread accepts, one thread serves each connection (keep-alive, requests in order).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

namespace halqsim {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string target;   // as sent: path and optional query
    std::string version;  // "HTTP/1.1"
    HeaderList headers;
    std::string body;     // Content-Length or chunked body, already de-chunked
    bool chunked = false;
    std::uint64_t connectionId = 0;  // unique per server, from 1
    std::uint64_t sequence = 0;      // request number on its connection, from 1

    // First header of that name, compared without regard to case; nullptr when absent.
    const std::string* header(std::string_view name) const;
};

struct HttpReply {
    int status = 200;
    HeaderList headers;   // Content-Length is added by the server unless omitted below
    std::string body;

    // Byte-level faults, applied when the reply goes out.
    bool closeWithoutReply = false;  // close the connection instead of answering
    long long bodyLimit = -1;        // send the headers and only this many body bytes, then close
    bool closeAfter = false;         // close the connection after this reply
};

// One request being served: the handler fills reply and may wait (a delay fault) through waitFor,
// which ends early when the server stops or the peer hangs up.
class HttpExchange {
public:
    HttpExchange(const HttpRequest& request, int socket, int wakeFd)
        : request(request), socket_(socket), wakeFd_(wakeFd) {}
    const HttpRequest& request;
    HttpReply reply;

    // Returns false when the wait was cut short (server stopping or peer gone). Waits to the
    // microsecond, so that a reply latency of a millisecond stays one.
    bool waitFor(std::chrono::microseconds delay) const;

private:
    int socket_;
    int wakeFd_;
};

using HttpHandler = std::function<void(HttpExchange&)>;

class HttpServer {
public:
    explicit HttpServer(HttpHandler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds address:port (port 0 = ephemeral) and starts serving. Only loopback addresses
    // (127.0.0.0/8) are accepted; anything else throws std::invalid_argument. A failed bind throws
    // std::system_error. Starting a running server throws std::logic_error.
    void start(const std::string& address, std::uint16_t port);
    // Closes the listener and every connection and waits for the serving threads. Idempotent.
    void stop();

    bool running() const { return running_.load(); }
    const std::string& address() const { return address_; }
    std::uint16_t port() const { return port_; }  // the bound port; kept after stop for a restart

    // Reply text of a status code ("OK", "Not Found", ...); "Status" for codes without one.
    static const char* reasonPhrase(int status);
    // Throws std::invalid_argument unless text is a dotted IPv4 address in 127.0.0.0/8.
    static void checkLoopback(const std::string& address);
    // A socket bound to address:port with SO_REUSEADDR and not listening; -1 when it cannot be had.
    static int reservePort(const std::string& address, std::uint16_t port);
    // A non-blocking listening socket on address:port: `held` (a reservePort socket bound to that
    // port) when it is not -1, else a socket bound anew; accepted connections inherit a receive
    // buffer of `receiveBuffer` bytes when it is above 0. Returns -1 with errno set on failure
    // (`held` is then closed); `boundPort` is the port it listens on.
    static int listenOn(int held, const std::string& address, std::uint16_t port, int backlog, int receiveBuffer,
                        std::uint16_t& boundPort);

private:
    struct Connection {
        int socket = -1;
        std::uint64_t id = 0;
        std::atomic<bool> done{false};
        boost::thread thread;
    };

    void acceptLoop();
    void serve(Connection& connection);
    void reapFinished();

    HttpHandler handler_;
    std::string address_;
    std::uint16_t port_ = 0;
    std::atomic<bool> running_{false};
    int listener_ = -1;
    // While stopped: a socket bound to the host's address and port, not listening, so that a
    // connection is refused as by a killed module and the port stays the host's for its start
    // (any connection on the machine could otherwise take the freed number meanwhile).
    int reserved_ = -1;
    int wakeRead_ = -1;   // readable once stop() begins; every poll of the server watches it
    int wakeWrite_ = -1;
    std::uint64_t nextConnectionId_ = 1;
    boost::thread acceptor_;
    boost::mutex connectionsLock_;
    std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace halqsim
