#pragma once

#include <curl/curl.h>
#include <poll.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "transport/ZureCodec.h"
#include "transport/ZureObject.h"
#include "transport/ZureTransfer.h"

class ExchangeStops;

namespace zure {

// The poll set a libcurl socket callback describes: `socket` added, its events changed, or removed
// (`what` as libcurl gives it).
void WatchSocket(std::vector<pollfd>& watched, curl_socket_t socket, int what);
// libcurl's action bits for what a poll found on a socket.
int ReadyBits(short revents);

// Reads (GET) and writes (PUT) of zure values on module URLs over one libcurl multi handle.
//
// URLs carry no scheme ("host/card/3/channels/ALL/range"); the client hands libcurl "http://" + URL
// and accepts no other protocol, also for redirects. Requests are queued per card (see
// getRequestQueue) and run over a pool of at most 16 connection handles, at most 2 per card at a
// time; a card keeps reusing the handles, and so the connections, it used last.
//
// One client serves one session, whose calls may come from several threads: every public operation
// holds the client's lock for its whole run, so the calls never overlap.
//
// A run gives way to the session's stops (setStops; see ExchangeStops.h), throwing Abandoned, and
// keeps to the calling thread's ExchangeDeadline, throwing DeadlineSpent.
class Client {
public:
    using Strings = std::deque<std::string>;
    using Values = std::deque<Object>;
    using Codes = BadTransfer::Codes;

    static constexpr int32_t kPoolSize = 16;
    static constexpr int32_t kHandlesPerCard = 2;
    // Read bodies up to this size are kept whole for the cache.
    static constexpr int64_t kMaxCachedBody = 512;
    // Text bodies are collected whole, up to this size.
    static constexpr int64_t kMaxTextBody = 16777216;
    // The longest zure body a reply may have. The largest replies a module gives (coefficient
    // and conversion tables, channel and card listings) take well under 1 MiB; a longer body is
    // cut as it arrives (OversizedReply), and what it decodes to is bounded by
    // Decoder::maxDecodedBytes.
    static constexpr int64_t kMaxZureBody = 16777216;
    // Write bodies up to this size are encoded whole before the request goes out, so that the
    // request leaves in one send; longer ones stream from the encoder as libcurl asks.
    static constexpr size_t kMaxInlineBody = 16384;
    static constexpr std::chrono::milliseconds kDefaultTimeout{12000};

    struct Request {
        // Characters of the caller's URL string, alive for the whole call; null once the cache
        // answered the request.
        const char* url = nullptr;
        // The value a read fills; null for writes.
        Object* value = nullptr;
        // The value a write sends; null for reads.
        const Object* send = nullptr;
        // The request's place among the outcomes of a getUrlsEach run; -1 in every other run.
        int32_t outcome = -1;
    };

    // One pooled HTTP connection handle.
    class Handle {
    public:
        Handle();
        virtual ~Handle();
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;

        // libcurl callbacks; none of them lets an exception reach libcurl.
        static size_t onUpload(char* data, size_t size, size_t count, void* user);
        static size_t onBody(char* data, size_t size, size_t count, void* user);
        static size_t onHeader(char* data, size_t size, size_t count, void* user);
        // Opens the connection's socket as libcurl would, keeping the system's reason when it
        // cannot (libcurl reports only that it could not connect).
        static curl_socket_t onOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address);

        // One header line of a response, the status line included, with or without its CRLF.
        void parseHeader(std::string_view line);
        // Prepares the per-transfer state for a new request.
        void prepare(const char* requestUrl, Object* target);
        // Back to idle: no URL, no target, no body, no owner.
        void clear();

        int32_t owner = 0;
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        // headers and "Transfer-Encoding: chunked", for the writes whose body is held whole.
        curl_slist* inlineHeaders = nullptr;
        // The encoded body of such a write; its capacity stays for the next one.
        std::string upload;
        Decoder decoder;
        Encoder encoder;
        const char* url = nullptr;
        // "http://" + url, the text libcurl is given.
        std::string address;
        Object* result = nullptr;
        // Request::outcome of the transfer.
        int32_t outcome = -1;
        std::string body;
        int64_t bodyLength = 0;
        // zure body bytes the decoder took, cached or not.
        int64_t received = 0;
        // 0 no recognised content type yet, 1 text, 2 zure.
        int32_t bodyMode = 0;
        // Status of the last status line seen; bodies of 400 and above are discarded.
        int32_t status = 0;
        bool noCache = false;
        // The upload callback failed (encoder error or exception); reported as CURLE_READ_ERROR.
        bool uploadFailed = false;
        // The easy handle is added to the client's multi handle.
        bool inMulti = false;
        // Why the transfer's socket could not be opened (errno), 0: it was, or none was needed.
        int openError = 0;
        // The transfer's limit is what was left of the caller's time, shorter than the client's.
        bool cutToCallerTime = false;
        // What passed its bound in the reply, which was cut there; null: nothing.
        const char* oversized = nullptr;
        std::deque<std::string> invalidations;
    };

    // The requests of one card.
    struct RequestQueue {
        // 0 until the queue first asks for a handle, then the next number of that run's counter,
        // which starts at 0 in every run; the queue keeps its id afterwards.
        int32_t id = 0;
        std::array<Handle*, kHandlesPerCard> handles{};
        std::deque<Request> requests;
    };

    // One node of the response cache, a tree keyed by URL path segments. Runs of '/' count as one
    // separator; a path ending in '/' ends in an empty segment.
    class CacheNode {
    public:
        // Stores body at path and drops everything cached beneath it.
        void store(std::string_view path, std::string_view bytes);
        // A hit decodes the stored body into value. Nodes that only lead to deeper entries are no
        // hit, so a read of a parent of cached URLs still reaches the module.
        bool lookup(std::string_view path, Object& value) const;
        // Drops the entry at path with its subtree; a "*" segment stands for every child (a child
        // literally named "*" is taken by name first).
        void invalidate(std::string_view path);
        void clear();

        std::string body;
        bool stored = false;
        std::map<std::string, CacheNode, std::less<>> children;
    };

    Client();
    virtual ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Runs every queued request as writes or reads. Throws BadTransfer "error during transfer" with
    // every error code when a transfer failed, CheckTransfer "warning during transfer" when none
    // failed but some answered with a status below 400 other than 200, and the set-up failures.
    // However it ends, no request stays queued and no handle stays busy.
    virtual void perform(bool write);
    // The queue of the URL's card, created on first use; the key is queueKey(url).
    virtual RequestQueue& getRequestQueue(const std::string& url);

    // Drops groups, queues and cache and switches the cache off; pooled connections stay open.
    void reset();
    // Keeps `bases` as the group: a list made for the group moves in rather than being copied.
    int32_t addAddressGroup(Strings bases);
    void getAddressGroup(Strings& bases, int32_t index);

    void clearCache();
    void setCacheEnabled(bool enabled);
    bool cacheEnabled() const;

    // Limit of one transfer from start to end (12 s by default).
    void setTransferTimeout(std::chrono::milliseconds limit);
    // The session's stops, which outlive the client; null: none.
    void setStops(ExchangeStops* sessionStops);

    void getUrl(const std::string& url, Object& value);
    void getUrlValues(const std::string& url, Values& values);
    void getUrls(const Strings& urls, Values& values);
    void getGroup(int32_t group, const std::string& path, Values& values);
    void getGroupFiltered(int32_t group, const std::string& filter, const std::string& path, Object& value);
    void getGroupPaths(int32_t group, const Strings& paths, Values& values);
    // What each read of a getUrlsEach run came to: null when it delivered its value, else what a
    // getUrl of that URL alone would have thrown.
    using Outcomes = std::vector<std::exception_ptr>;
    // Reads urls[i] into values[i] (values is resized to the URLs, the values it holds kept until
    // read), all in one run, each read on its own: a failed one neither keeps the others from
    // starting nor fails them. A stop or a spent deadline fails every read
    // it leaves unfinished; nothing else is thrown but the set-up failures.
    void getUrlsEach(const Strings& urls, Values& values, Outcomes& outcomes);
    void putUrl(const std::string& url, const Object& value);
    void putUrlValues(const std::string& url, const Values& values);
    void putUrlsValue(const Strings& urls, const Object& value);
    void putUrls(const Strings& urls, const Values& values);
    void putGroup(int32_t group, const std::string& path, const Object& value);
    void putGroupFiltered(int32_t group, const std::string& filter, const std::string& path, const Object& value);
    void putGroupValues(int32_t group, const std::string& path, const Values& values);
    void putGroupPathsValue(int32_t group, const Strings& paths, const Object& value);
    void putGroupPaths(int32_t group, const Strings& paths, const Values& values);

    // The URL up to and including the card number ("host/card/3"); a URL without "card/" up to its
    // first '/' from index 4 on; the whole URL when no such '/' follows.
    static std::string queueKey(std::string_view url);
    // The cache path an "X-Cache-Invalidate" item names, relative to the non-empty pieces of url
    // without the last one; the host is never left.
    static std::string resolveInvalidation(std::string_view url, std::string_view item);

protected:
    // The queues by key, for transports that replace perform.
    std::map<std::string, RequestQueue, std::less<>>& requestQueues() { return queues; }

private:
    void runTransfers(bool write);
    void applyCache(bool write);
    // A free handle for the queue, or null; poolFull is set when no pooled handle is free.
    Handle* acquireHandle(RequestQueue& queue, bool& poolFull);
    void startTransfer(Handle& handle, const Request& request, bool write, long limitMs);
    // The client's lock, for a public operation's whole run. A stop of the session that finds it
    // held waits for it as an ExchangeStops::LockWait, so that the run holding it gives way.
    std::unique_lock<std::recursive_mutex> take() const;
    // A request to a module that timed out in a stop is answered at once within the stops and
    // within the calls that overlapped them, and one to a module that ran out a transfer of the
    // calling thread's call on the client's own limit within that call (exchangegrace::unanswered).
    bool knownUnanswered(const char* url) const;
    // oversized gets the first OversizedReply text of the run.
    void finishTransfer(CURLMsg* message, Codes& errors, Codes& warnings, std::string& oversized);
    // Waits until a watched socket is ready, libcurl's timer runs out, a stop's wake descriptor
    // fires or the wait's bound passes, and keeps the ready sockets for driveTransfers.
    void waitForActivity();
    // Adds the watched sockets ready within timeout to ready, watching wakeDescriptor beside them
    // (-1: none); true when it added any.
    bool pollSockets(const timespec& timeout, int wakeDescriptor);
    // Lets libcurl act on the sockets the last wait found ready and, when it ran out, on its
    // timer; running gets the transfers still running.
    void driveTransfers(int& running);
    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* user, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* user);
    void abandonTransfers();
    void dropRequests();
    void releaseHandles();

    void queueByUrl(const Strings& urls, Values* reads, const Values* writes, size_t perUrl);
    void queueByValue(const Strings& urls, const Values& values, size_t perValue);
    void queueAndPerform(const Strings& urls, Values* reads, const Values* writes, bool byValue, size_t multiple);
    const Strings& group(int32_t index) const;
    Strings expandGroup(int32_t index, const Strings& paths) const;
    Strings expandGroupFiltered(int32_t index, const std::string& filter, const Strings& paths) const;

    // The per-read account of a getUrlsEach run, which its run keeps instead of failing as one.
    struct EachRead {
        Codes errors;
        Codes warnings;
        // The module that gave no answer (a transport failure), which the failure names.
        std::string silentModule;
        // The OversizedReply text of its reply; empty: none.
        std::string oversized;
        // Why the system did not reach it (errno), 0: unknown.
        int systemError = 0;
        // Answered (or found in the cache): a stop afterwards leaves its outcome alone.
        bool done = false;
    };
    struct EachRun {
        std::vector<EachRead> reads;
        bool deadlineLimits = false;
    };

    mutable std::recursive_mutex lock;
    // The getUrlsEach run in progress; null in every other run.
    EachRun* each = nullptr;
    std::deque<Strings> groups;
    std::map<std::string, RequestQueue, std::less<>> queues;
    std::array<std::unique_ptr<Handle>, kPoolSize> pool;
    int32_t cursor = 0;
    int32_t lastQueueId = 0;
    CacheNode cache;
    bool cacheOn = false;
    long timeoutMs = static_cast<long>(kDefaultTimeout.count());
    ExchangeStops* stops = nullptr;
    CURLM* multi = nullptr;
    // The sockets libcurl asks to be watched and for what (its socket callback), and the ready
    // ones the last wait found with libcurl's CURL_CSELECT bits. libcurl is driven per socket
    // rather than by curl_multi_perform, which runs every transfer's state machine (and a poll
    // of its socket) on each wake: with 16 transfers in flight that cost grew with each of them.
    std::vector<pollfd> watched;
    std::vector<std::pair<curl_socket_t, int>> ready;
    // When libcurl's timer runs out; none while timerSet is false.
    std::chrono::steady_clock::time_point timerDue;
    bool timerSet = false;
};

} // namespace zure
