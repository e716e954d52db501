/*
 * Serves HTTP/1.0 and 1.1 on a loopback socket with one acceptor thread and one thread per
 * connection. A connection's thread buffers bytes, parses the head, decodes the body, calls the
 * handler with an exchange and sends its reply, then repeats on the same buffer while the
 * connection is kept alive. Sockets are non-blocking, and blocking happens in polls that also
 * watch the read end of a wake pipe, through which stop() ends the threads. Between a stop and the
 * next start the port stays bound by a socket that does not listen, so the same address can be
 * taken up again.
 */
#include "sim/HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <utility>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace halqsim {

namespace {

// Checked between reads while the end of the head is still missing, so the buffer can pass it by
// up to one kReadChunk.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
// Bounds a declared Content-Length as well as the sum of the decoded chunks.
constexpr std::size_t kMaxBodyBytes = 64 * 1024 * 1024;
constexpr std::size_t kReadChunk = 16 * 1024;

// Folds ASCII letters only, independent of the locale; other bytes must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Substring search, so "chunked" is found in "gzip, Chunked". An empty word is found in any text.
bool containsNoCase(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i)
        if (equalsNoCase(text.substr(i, word.size()), word)) return true;
    return false;
}

// The result is a view into the caller's storage and must not outlive it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Resets the descriptor to -1, so closing the same variable twice does nothing the second time.
// close() may change errno; callers that report an error save it first.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Incremental decoder of a chunked body (chunk-size [; ext] CRLF data CRLF ... 0 CRLF trailers CRLF).
class ChunkedDecoder {
public:
    // NeedMore means the usable bytes were taken and feed() is to be called again once more have
    // been appended; Done leaves the bytes after the body in the input.
    enum class Result { NeedMore, Done, Bad };

    // Consumes bytes from the front of in; appends chunk data to body.
    Result feed(std::string& in, std::string& body) {
        std::size_t pos = 0;
        Result result = Result::NeedMore;
        while (result == Result::NeedMore && pos < in.size()) {
            if (state_ == State::Data) {
                std::size_t take = std::min<std::size_t>(remaining_, in.size() - pos);
                // Tests the whole body gathered so far, not just this chunk, so many small chunks
                // cannot add up past the limit.
                if (body.size() + take > kMaxBodyBytes) return Result::Bad;
                body.append(in, pos, take);
                pos += take;
                remaining_ -= take;
                if (remaining_ == 0) state_ = State::DataEnd;
                continue;
            }
            std::size_t eol = in.find('\n', pos);
            if (eol == std::string::npos) {
                // A size line or trailer still without its newline after 4096 bytes is refused,
                // which bounds what is buffered while waiting for one.
                if (in.size() - pos > 4096) return Result::Bad;
                break;
            }
            std::string_view line(in.data() + pos, eol - pos);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            pos = eol + 1;
            switch (state_) {
            case State::Size: {
                // A chunk extension is cut off: "1A;name=x" leaves "1A", which gives 1 * 16 + 10 =
                // 26 bytes.
                std::string_view size = trim(line.substr(0, line.find(';')));
                // Fifteen hex digits are 60 bits, so the sum below cannot overflow a 64-bit size_t
                // before it is compared with the limit.
                if (size.empty() || size.size() > 15) return Result::Bad;
                std::size_t n = 0;
                for (char c : size) {
                    int digit = (c >= '0' && c <= '9')   ? c - '0'
                                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                         : -1;
                    if (digit < 0) return Result::Bad;
                    n = n * 16 + static_cast<std::size_t>(digit);
                }
                if (n > kMaxBodyBytes) return Result::Bad;
                remaining_ = n;
                // The zero-size chunk ends the data; what follows are trailers up to an empty
                // line, not another chunk.
                state_ = n == 0 ? State::Trailer : State::Data;
                break;
            }
            // The line break after a chunk's data must come directly, so this line has to be
            // empty; anything else means the size did not match the data.
            case State::DataEnd:
                if (!line.empty()) return Result::Bad;
                state_ = State::Size;
                break;
            // Trailer lines are dropped; the empty one completes the body.
            case State::Trailer:
                if (line.empty()) result = Result::Done;
                break;
            case State::Data:
                break;
            }
        }
        // Erased once per call rather than per line. What stays is an unfinished line or, after
        // Done, the start of the next request.
        in.erase(0, pos);
        return result;
    }

private:
    enum class State { Size, Data, DataEnd, Trailer };
    State state_ = State::Size;
    std::size_t remaining_ = 0;
};

enum class Wait { Ready, Stop };

// Waits until fd has the events or the wake descriptor fires.
Wait waitSocket(int fd, short events, int wakeFd) {
    // No timeout: the wait ends by an event, the wake pipe or a failed poll. Socket errors and
    // hang-ups count as Ready, so the recv or send that follows reports them.
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        int n = ::poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Wait::Stop;
        }
        // Looked at before the socket, so a stop wins even over a peer that keeps sending.
        if (fds[1].revents) return Wait::Stop;
        if (fds[0].revents) return Wait::Ready;
    }
}

// Appends what the peer sent; false on stop, peer close or error.
bool fill(int fd, int wakeFd, std::string& in) {
    if (waitSocket(fd, POLLIN, wakeFd) == Wait::Stop) return false;
    char buffer[kReadChunk];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            in.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        // Readiness without data is no failure: nothing was appended, and the callers loop and
        // call again.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;
    }
}

// Sends first and waits only when the socket's buffer is full. False means that part of the data
// may already have gone out, so callers give up the connection.
bool sendAll(int fd, int wakeFd, const char* data, std::size_t length) {
    while (length > 0) {
        // MSG_NOSIGNAL makes a closed peer an error return; without it SIGPIPE would by default
        // end the process.
        ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitSocket(fd, POLLOUT, wakeFd) == Wait::Stop) return false;
            continue;
        }
        return false;
    }
    return true;
}

// Content-Length is added here from the full body size, so a handler that sets it too would send
// it twice. Statuses 1xx, 204 and 304 go out with neither length nor body.
std::string serialize(const HttpReply& reply) {
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + HttpServer::reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    bool bodyless = reply.status == 204 || reply.status == 304 || (reply.status >= 100 && reply.status < 200);
    if (!bodyless) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    out += "\r\n";
    if (!bodyless) out += reply.body;
    return out;
}

// Answers requests that never reach the handler. The result of the send is ignored because serve()
// returns right after, which closes the connection.
void simpleReply(int fd, int wakeFd, int status) {
    HttpReply reply;
    reply.status = status;
    reply.headers.emplace_back("Content-Type", "text/plain");
    reply.headers.emplace_back("Connection", "close");
    reply.body = std::string(HttpServer::reasonPhrase(status)) + "\n";
    std::string out = serialize(reply);
    sendAll(fd, wakeFd, out.data(), out.size());
}

// Takes the head without its final blank line. In "GET /a HTTP/1.1" the spaces are at 3 and 6, so
// the target is the 2 characters from 4. False means a malformed line or another version; request
// may then be partly filled.
bool parseHead(std::string_view head, HttpRequest& request) {
    std::size_t eol = head.find("\r\n");
    std::string_view line = head.substr(0, eol);
    std::size_t sp1 = line.find(' ');
    std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp1 == 0 || sp2 == std::string_view::npos || sp2 == sp1 + 1) return false;
    request.method = std::string(line.substr(0, sp1));
    request.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    request.version = std::string(line.substr(sp2 + 1));
    if (request.version != "HTTP/1.1" && request.version != "HTTP/1.0") return false;
    // eol is the end of the previous line; the last header has no line break after it, so npos
    // ends the loop once that header is stored.
    while (eol != std::string_view::npos) {
        std::size_t start = eol + 2;
        eol = head.find("\r\n", start);
        std::string_view h = head.substr(start, eol == std::string_view::npos ? std::string_view::npos : eol - start);
        if (h.empty()) continue;
        std::size_t colon = h.find(':');
        if (colon == std::string_view::npos || colon == 0) return false;
        // Repeated names are kept as separate entries in the order received; header() finds the
        // first.
        request.headers.emplace_back(std::string(trim(h.substr(0, colon))), std::string(trim(h.substr(colon + 1))));
    }
    return true;
}

}  // namespace

// Null when absent. The pointer refers into headers and holds only while that list is unchanged.
const std::string* HttpRequest::header(std::string_view name) const {
    for (const auto& h : headers)
        if (equalsNoCase(h.first, name)) return &h.second;
    return nullptr;
}

// True once the whole delay has passed, false as soon as the peer closes, the server stops or the
// poll fails. A zero or negative delay returns true without looking at the socket. The deadline is
// fixed once, so interrupted waits do not lengthen it.
bool HttpExchange::waitFor(std::chrono::microseconds delay) const {
    auto deadline = std::chrono::steady_clock::now() + delay;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        // Asks for POLLRDHUP and not POLLIN, so a further request already sent by the peer does
        // not end the wait.
        pollfd fds[2] = {{socket_, POLLRDHUP, 0}, {wakeFd_, POLLIN, 0}};
        // Sleeps at most 60 s at a time, and the loop continues with what is left. A wait of
        // 1500000 µs becomes 1 s and 500000000 ns; ppoll keeps delays below a millisecond exact,
        // which poll cannot.
        const long long wait = std::min<long long>(left.count(), 60000000);
        const timespec timeout{static_cast<time_t>(wait / 1000000), static_cast<long>(wait % 1000000) * 1000};
        int n = ::ppoll(fds, 2, &timeout, nullptr);
        if (n < 0 && errno != EINTR) return false;
        if (n > 0 && (fds[1].revents || (fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR)))) return false;
    }
}

HttpServer::HttpServer(HttpHandler handler) : handler_(std::move(handler)) {}

HttpServer::~HttpServer() {
    stop();
    // stop() leaves the port reserved for a restart, so the reservation is released after it.
    closeFd(reserved_);
}

// Binds without listening: the port stays taken while connection attempts are refused. Returns -1
// when it cannot be had; the caller owns the descriptor.
int HttpServer::reservePort(const std::string& address, std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    if (fd >= 0 && (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
                    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0))
        closeFd(fd);
    return fd;
}

// Takes ownership of held (-1 for none), which is already bound and only needs to listen. On
// failure the socket is closed and -1 returned with errno describing the cause.
int HttpServer::listenOn(int held, const std::string& address, std::uint16_t port, int backlog, int receiveBuffer,
                         std::uint16_t& boundPort) {
    int fd = held;
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    else
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    socklen_t len = sizeof sa;
    // Set before listen() because accepted sockets inherit the size; 0 keeps the system's default.
    if (fd >= 0 && receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        (held < 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        // Closing may overwrite errno, which the caller reads for its message.
        const int error = errno;
        closeFd(fd);
        errno = error;
        return -1;
    }
    // Read back from the socket, since a request for port 0 lets the system choose.
    boundPort = ntohs(sa.sin_port);
    return fd;
}

const char* HttpServer::reasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

void HttpServer::checkLoopback(const std::string& address) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1 || (ntohl(parsed.s_addr) >> 24) != 127)
        throw std::invalid_argument("the simulator binds loopback addresses (127.0.0.0/8) only, not '" + address + "'");
}

void HttpServer::start(const std::string& address, std::uint16_t port) {
    checkLoopback(address);
    if (running_) throw std::logic_error("simulated host already running on " + address_);
    // Each run gets a new pipe, as the byte written by a stop remains in the old one.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];

    // The port held since the stop listens again; another one is bound anew.
    const bool held = reserved_ >= 0 && port != 0 && port == port_ && address == address_;
    // Ownership moves to listenOn, so the close below then finds -1 and releases only a
    // reservation for a different address or port.
    const int heldSocket = held ? std::exchange(reserved_, -1) : -1;
    closeFd(reserved_);
    std::uint16_t bound = 0;
    listener_ = listenOn(heldSocket, address, port, 128, 0, bound);
    if (listener_ < 0) {
        int error = errno;
        closeFd(wakeRead_);
        closeFd(wakeWrite_);
        throw std::system_error(error, std::generic_category(), "cannot listen on " + address + ":" + std::to_string(port));
    }
    // Stored after success, with the real port even when 0 was asked for, so that stop() can
    // reserve it.
    address_ = address;
    port_ = bound;
    running_ = true;
    acceptor_ = boost::thread([this] { acceptLoop(); });
}

void HttpServer::stop() {
    // The exchange lets a single caller through; a repeated stop, or one before any start, returns
    // at once.
    if (!running_.exchange(false)) return;
    // One byte is enough for all threads: they only poll the pipe and do not read it, so it stays
    // readable for each of them.
    char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wakeWrite_, &byte, 1);
    // Joined before the rest so that no connection is added while the list is emptied and nobody
    // polls the listener when it closes.
    acceptor_.join();
    closeFd(listener_);
    // Comes after the listener is closed, as the address cannot be bound again while a socket
    // listens on it. SO_REUSEADDR allows it despite connections still open on the port.
    reserved_ = reservePort(address_, port_);
    std::vector<std::unique_ptr<Connection>> connections;
    {
        boost::lock_guard<boost::mutex> lock(connectionsLock_);
        connections.swap(connections_);
    }
    // Waits for running handlers too; one that sits in waitFor() is woken by the pipe.
    for (auto& c : connections) c->thread.join();
    // Last, because the connection threads use the read end until they are joined.
    closeFd(wakeRead_);
    closeFd(wakeWrite_);
}

// Setting done is the last step of a connection's thread, so the join hardly waits. It runs when a
// connection is accepted, so finished ones stay listed until then.
void HttpServer::reapFinished() {
    boost::lock_guard<boost::mutex> lock(connectionsLock_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->done) {
            (*it)->thread.join();
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

void HttpServer::acceptLoop() {
    for (;;) {
        if (waitSocket(listener_, POLLIN, wakeRead_) == Wait::Stop) return;
        // Takes all pending connections before polling again; the listener is non-blocking, so
        // accept4 fails once none is left.
        for (;;) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) break;
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            reapFinished();
            auto connection = std::make_unique<Connection>();
            connection->socket = fd;
            connection->id = nextConnectionId_++;
            // The pointer stays valid for the thread: growing the list moves the unique_ptr, not
            // the Connection, and an entry is destroyed only after its thread was joined.
            Connection* c = connection.get();
            boost::lock_guard<boost::mutex> lock(connectionsLock_);
            connections_.push_back(std::move(connection));
            c->thread = boost::thread([this, c] {
                serve(*c);
                closeFd(c->socket);
                c->done = true;
            });
        }
    }
}

// Returning at any point ends the connection; the thread's function closes the socket.
void HttpServer::serve(Connection& connection) {
    const int fd = connection.socket;
    // Lives across requests, so bytes of a following request that arrived early are kept for the
    // next round.
    std::string in;
    std::uint64_t sequence = 0;
    for (;;) {
        std::size_t headEnd;
        while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
            if (in.size() > kMaxHeaderBytes) return simpleReply(fd, wakeRead_, 431);
            if (!fill(fd, wakeRead_, in)) return;
        }
        HttpRequest request;
        request.connectionId = connection.id;
        request.sequence = ++sequence;
        if (!parseHead(std::string_view(in).substr(0, headEnd), request)) return simpleReply(fd, wakeRead_, 400);
        in.erase(0, headEnd + 4);

        const std::string* te = request.header("Transfer-Encoding");
        const std::string* cl = request.header("Content-Length");
        const std::string* expect = request.header("Expect");
        bool hasBody = (te && containsNoCase(*te, "chunked")) || (cl && *cl != "0");
        // A client that sent this expectation may hold the body back until it is told to continue,
        // so the answer goes out before any body is read.
        if (hasBody && expect && equalsNoCase(*expect, "100-continue")) {
            static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            if (!sendAll(fd, wakeRead_, kContinue, sizeof kContinue - 1)) return;
        }
        // Transfer-Encoding takes precedence; a Content-Length beside it is not used for reading
        // the body.
        if (te) {
            if (!containsNoCase(*te, "chunked")) return simpleReply(fd, wakeRead_, 501);
            request.chunked = true;
            ChunkedDecoder decoder;
            for (;;) {
                auto result = decoder.feed(in, request.body);
                if (result == ChunkedDecoder::Result::Bad) return simpleReply(fd, wakeRead_, 400);
                if (result == ChunkedDecoder::Result::Done) break;
                if (!fill(fd, wakeRead_, in)) return;
            }
        } else if (cl) {
            std::size_t length = 0;
            // Twelve digits stay below 10^12, so the sum cannot overflow before the limit is
            // checked.
            if (cl->empty() || cl->size() > 12) return simpleReply(fd, wakeRead_, 400);
            for (char c : *cl) {
                if (c < '0' || c > '9') return simpleReply(fd, wakeRead_, 400);
                length = length * 10 + static_cast<std::size_t>(c - '0');
            }
            if (length > kMaxBodyBytes) return simpleReply(fd, wakeRead_, 413);
            while (in.size() < length)
                if (!fill(fd, wakeRead_, in)) return;
            request.body.assign(in, 0, length);
            in.erase(0, length);
        }

        const std::string* connectionHeader = request.header("Connection");
        // HTTP/1.1 stays open unless told to close; HTTP/1.0 closes unless keep-alive is asked
        // for.
        bool keepAlive = request.version == "HTTP/1.1"
                             ? !(connectionHeader && containsNoCase(*connectionHeader, "close"))
                             : (connectionHeader && containsNoCase(*connectionHeader, "keep-alive"));

        HttpExchange exchange(request, fd, wakeRead_);
        try {
            handler_(exchange);
        } catch (const std::exception& e) {
            // Starts from a fresh reply so that headers or flags set before the exception do not
            // shape the error answer.
            exchange.reply = HttpReply{};
            exchange.reply.status = 500;
            exchange.reply.headers.emplace_back("Content-Type", "text/plain");
            exchange.reply.body = e.what();
        }
        const HttpReply& reply = exchange.reply;
        if (reply.closeWithoutReply) return;
        std::string out = serialize(reply);
        if (reply.bodyLimit >= 0 && static_cast<std::size_t>(reply.bodyLimit) < reply.body.size()) {
            // Keeps the head and bodyLimit bytes of the body: 150 bytes with a body of 100 and a
            // limit of 10 are cut at 60. Content-Length still says 100, so after the close the
            // client sees a truncated body.
            std::size_t cut = out.size() - reply.body.size() + static_cast<std::size_t>(reply.bodyLimit);
            sendAll(fd, wakeRead_, out.data(), cut);
            return;
        }
        if (!sendAll(fd, wakeRead_, out.data(), out.size())) return;
        if (!keepAlive || reply.closeAfter) return;
    }
}

}  // namespace halqsim
