#pragma once

// A plain-socket HTTP/1.1 client for tests that must see exactly what a server puts on the wire
// (status, headers, body bytes, a cut connection). One connection per client, kept alive until
// the client goes away or the server closes it. Loopback use only.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "transport/ZureObject.h"

namespace halqtest {

struct RawReply {
    int status = 0;                 // 0 when no status line arrived
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool complete = false;          // the whole announced body arrived
    bool closed = false;            // the server closed the connection while or after replying

    // First header of that name, without regard to case; nullptr when absent.
    const std::string* header(const std::string& name) const;
};

class RawHttpClient {
public:
    // Connects to "127.0.0.x:port"; throws std::runtime_error when the connection fails.
    explicit RawHttpClient(const std::string& hostPort,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
    ~RawHttpClient();
    RawHttpClient(const RawHttpClient&) = delete;
    RawHttpClient& operator=(const RawHttpClient&) = delete;

    // The driver's request headers are sent on every request: "Content-Type: application/zure",
    // "Accept: application/zure,text/*" and an empty "Expect:".
    RawReply get(const std::string& target);
    // chunked: the body goes out with Transfer-Encoding: chunked (as the driver sends it) in
    // chunks of chunkSize bytes; otherwise with Content-Length.
    RawReply put(const std::string& target, const std::string& body, bool chunked = true, std::size_t chunkSize = 7);
    RawReply putValue(const std::string& target, const zure::Object& value) { return put(target, encode(value)); }

    bool sendRaw(const std::string& bytes);
    RawReply readReply();
    // True when the server closed the connection within the time-out.
    bool waitClosed(std::chrono::milliseconds timeout);

    // Whole-body codec helpers. decode throws std::runtime_error unless body is exactly one value.
    static std::string encode(const zure::Object& value);
    static zure::Object decode(const std::string& body);

private:
    bool fill();

    int socket_ = -1;
    std::chrono::milliseconds timeout_;
    std::string in_;
    bool closed_ = false;
};

}  // namespace halqtest
