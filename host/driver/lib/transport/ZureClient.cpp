#include "transport/ZureClient.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include <poll.h>
#include <sys/socket.h>

#include "transport/ExchangeDeadline.h"
#include "transport/ExchangeGrace.h"
#include "transport/ExchangeStops.h"

namespace zure {
namespace {

// libcurl's process-wide set-up runs once, when the library is loaded, before any thread could
// race it; every client constructor checks the kept result.
CURLcode globalInitResult()
{
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    return result;
}
[[maybe_unused]] const CURLcode loadTimeInit = globalInitResult();

// A poll that only looks at what is ready.
constexpr timespec kNow{0, 0};

constexpr const char* kRequestHeaders[] = {
    // An empty Expect suppresses the 100-continue round trip of chunked uploads.
    "Expect:",
    "Content-Type: application/zure",
    "Accept: application/zure,text/*",
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != lower(prefix[i]))
            return false;
    return true;
}

bool equalsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && startsWithNoCase(a, b); }

template <typename T>
void setOption(CURL* easy, CURLoption option, T value)
{
    CURLcode rc = curl_easy_setopt(easy, option, value);
    if (rc != CURLE_OK)
        throw BadTransfer("failed to set-up handle", static_cast<int32_t>(rc));
}

int32_t clampLength(size_t n) { return n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n); }

// The request headers, with extra appended when given; null when memory runs out.
curl_slist* buildHeaders(const char* extra)
{
    curl_slist* list = nullptr;
    for (const char* line : kRequestHeaders) {
        curl_slist* grown = curl_slist_append(list, line);
        if (grown == nullptr) {
            curl_slist_free_all(list);
            return nullptr;
        }
        list = grown;
    }
    if (extra != nullptr) {
        curl_slist* grown = curl_slist_append(list, extra);
        if (grown == nullptr)
            curl_slist_free_all(list);
        return grown;
    }
    return list;
}

// Encodes the whole value into out when it takes at most limit bytes; false otherwise (too long,
// or the encoder failed: the streamed upload then reports that failure as it always does).
bool encodeWhole(Encoder& encoder, const Object& value, std::string& out, size_t limit)
{
    out.clear();
    try {
        encoder.begin(value);
        char buffer[4096];
        for (;;) {
            const int32_t n = encoder.encode(buffer, static_cast<int32_t>(sizeof buffer));
            if (n == 0)
                return !out.empty();
            if (n < 0 || out.size() + static_cast<size_t>(n) > limit)
                return false;
            out.append(buffer, static_cast<size_t>(n));
        }
    } catch (...) {
        return false;
    }
}

// What passed its bound, as the failure names it.
static_assert(Client::kMaxZureBody == 16777216 && Client::kMaxTextBody == 16777216 &&
              Decoder::maxDecodedBytes == 67108864 && CURL_MAX_HTTP_HEADER == 102400);
constexpr const char* kLongBody = "a body longer than 16777216 bytes";
constexpr const char* kLongTextBody = "a text body longer than 16777216 bytes";
constexpr const char* kOvergrownBody = "a body that decodes to more than 67108864 bytes";
constexpr const char* kLongHeaders = "headers longer than 102400 bytes";

} // namespace

// ---------------------------------------------------------------------------------------------
// Handle

Client::Handle::Handle()
{
    easy = curl_easy_init();
    if (easy == nullptr)
        throw BadTransfer("failed to allocate connection handle");
    headers = buildHeaders(nullptr);
    inlineHeaders = buildHeaders("Transfer-Encoding: chunked");
    if (headers == nullptr || inlineHeaders == nullptr) {
        curl_slist_free_all(headers);
        curl_slist_free_all(inlineHeaders);
        curl_easy_cleanup(easy);
        throw BadTransfer("failed to allocate connection handle");
    }
    try {
        setOption(easy, CURLOPT_PRIVATE, static_cast<void*>(this));
        setOption(easy, CURLOPT_NOSIGNAL, 1L);
        setOption(easy, CURLOPT_TCP_NODELAY, 1L);
        setOption(easy, CURLOPT_CONNECTTIMEOUT, 0L);
        setOption(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(kDefaultTimeout.count()));
        setOption(easy, CURLOPT_HTTPHEADER, headers);
        // Module URLs are plain HTTP; nothing a module answers may move a transfer elsewhere.
        setOption(easy, CURLOPT_PROTOCOLS_STR, "http");
        setOption(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http");
        // The modules are reached directly: a proxy named in the environment would carry the
        // instrument traffic to another host. Naming the hosts exempt from a proxy too (none: there
        // is no proxy) spares libcurl its look-up of the environment's no_proxy on every transfer.
        setOption(easy, CURLOPT_PROXY, "");
        setOption(easy, CURLOPT_NOPROXY, "");
        setOption(easy, CURLOPT_WRITEFUNCTION, &Handle::onBody);
        setOption(easy, CURLOPT_READFUNCTION, &Handle::onUpload);
        setOption(easy, CURLOPT_HEADERFUNCTION, &Handle::onHeader);
        setOption(easy, CURLOPT_OPENSOCKETFUNCTION, &Handle::onOpenSocket);
        setOption(easy, CURLOPT_OPENSOCKETDATA, static_cast<void*>(this));
    } catch (...) {
        curl_slist_free_all(headers);
        curl_slist_free_all(inlineHeaders);
        curl_easy_cleanup(easy);
        throw;
    }
}

Client::Handle::~Handle()
{
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    curl_slist_free_all(inlineHeaders);
}

void Client::Handle::prepare(const char* requestUrl, Object* target)
{
    url = requestUrl;
    address.assign("http://");
    address.append(requestUrl);
    result = target;
    body.clear();
    bodyLength = 0;
    received = 0;
    bodyMode = 0;
    status = 0;
    noCache = true;
    uploadFailed = false;
    oversized = nullptr;
    openError = 0;
    invalidations.clear();
}

curl_socket_t Client::Handle::onOpenSocket(void* user, curlsocktype, curl_sockaddr* address)
{
    const curl_socket_t fd = ::socket(address->family, address->socktype, address->protocol);
    if (fd == CURL_SOCKET_BAD && user != nullptr)
        static_cast<Handle*>(user)->openError = errno;
    return fd;
}

void Client::Handle::clear()
{
    url = nullptr;
    result = nullptr;
    outcome = -1;
    bodyLength = 0;
    body.clear();
    invalidations.clear();
    owner = 0;
}

size_t Client::Handle::onUpload(char* data, size_t size, size_t count, void* user)
{
    auto* handle = static_cast<Handle*>(user);
    if (handle == nullptr)
        return CURL_READFUNC_ABORT;
    try {
        int32_t n = handle->encoder.encode(data, clampLength(size * count));
        if (n >= 0)
            return static_cast<size_t>(n);
    } catch (...) {
    }
    handle->uploadFailed = true;
    return CURL_READFUNC_ABORT;
}

size_t Client::Handle::onBody(char* data, size_t size, size_t count, void* user)
{
    size_t n = size * count;
    auto* handle = static_cast<Handle*>(user);
    // Writes register no user data: their response bodies are not wanted.
    if (handle == nullptr || handle->result == nullptr)
        return n;
    try {
        // An error status keeps its meaning whatever body came with it.
        if (handle->status >= 400) {
            handle->noCache = true;
            return n;
        }
        if (handle->bodyMode == 2) {
            if (handle->received + static_cast<int64_t>(n) > kMaxZureBody) {
                handle->oversized = kLongBody;
                handle->noCache = true;
                return 0;
            }
            int32_t length = clampLength(n);
            int32_t took = handle->decoder.decode(data, length);
            if (took < 0) {
                if (handle->decoder.overgrown())
                    handle->oversized = kOvergrownBody;
                handle->noCache = true;
                return 0;
            }
            handle->received += took;
            if (handle->bodyLength + took > kMaxCachedBody) {
                handle->noCache = true;
            } else if (!handle->noCache) {
                handle->body.append(data, static_cast<size_t>(took));
                handle->bodyLength += took;
            }
            // Fewer bytes than offered (bytes after the one value) fail the transfer.
            if (static_cast<size_t>(took) != n)
                handle->noCache = true;
            return static_cast<size_t>(took);
        }
        if (handle->bodyMode == 1) {
            if (handle->bodyLength + static_cast<int64_t>(n) > kMaxTextBody) {
                handle->oversized = kLongTextBody;
                return 0;
            }
            handle->body.append(data, n);
            handle->bodyLength += static_cast<int64_t>(n);
            return n;
        }
    } catch (...) {
        handle->noCache = true;
    }
    // A body without a zure or text content type fails the transfer.
    return 0;
}

size_t Client::Handle::onHeader(char* data, size_t size, size_t count, void* user)
{
    size_t n = size * count;
    auto* handle = static_cast<Handle*>(user);
    if (handle == nullptr)
        return n;
    try {
        handle->parseHeader(std::string_view(data, n));
    } catch (...) {
        return 0;
    }
    return n;
}

void Client::Handle::parseHeader(std::string_view line)
{
    line = trim(line);
    if (startsWithNoCase(line, "HTTP/")) {
        // A new response starts (an interim 1xx answer may come first): its own headers decide.
        size_t space = line.find(' ');
        int32_t code = 0;
        if (space != std::string_view::npos) {
            std::string_view digits = trim(line.substr(space + 1));
            for (size_t i = 0; i < digits.size() && i < 3 && digits[i] >= '0' && digits[i] <= '9'; ++i)
                code = code * 10 + (digits[i] - '0');
        }
        status = code;
        bodyMode = 0;
        return;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return;
    std::string_view name = line.substr(0, colon);
    std::string_view value = trim(line.substr(colon + 1));
    if (equalsNoCase(name, "Content-Type")) {
        if (startsWithNoCase(value, "application/zure")) {
            bodyMode = 2;
        } else if (startsWithNoCase(value, "text/")) {
            bodyMode = 1;
            noCache = true;
        }
    } else if (equalsNoCase(name, "Cache-Control")) {
        if (startsWithNoCase(value, "no-cache"))
            noCache = true;
    } else if (equalsNoCase(name, "X-Cache-Invalidate")) {
        while (!value.empty()) {
            size_t comma = value.find(',');
            std::string_view item = trim(value.substr(0, comma));
            if (!item.empty())
                invalidations.emplace_back(item);
            if (comma == std::string_view::npos)
                break;
            value.remove_prefix(comma + 1);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Construction and administration

Client::Client()
{
    CURLcode init = globalInitResult();
    if (init != CURLE_OK)
        throw BadTransfer("failed to initialize network stack", static_cast<int32_t>(init));
    multi = curl_multi_init();
    if (multi == nullptr)
        throw BadTransfer("failed to allocate network handle");
    // libcurl sizes its connection cache by the handles currently added, which drops to nothing
    // between calls; keep one open connection per pooled handle instead.
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(kPoolSize));
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Client::onSocket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, static_cast<void*>(this));
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Client::onTimer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, static_cast<void*>(this));
}

Client::~Client()
{
    releaseHandles();
    curl_multi_cleanup(multi);
}

void Client::releaseHandles()
{
    abandonTransfers();
    for (auto& slot : pool)
        slot.reset();
    groups.clear();
    queues.clear();
    cache.clear();
    cacheOn = false;
}

void Client::reset()
{
    const auto guard = take();
    groups.clear();
    queues.clear();
    lastQueueId = 0;
    cache.clear();
    cacheOn = false;
}

int32_t Client::addAddressGroup(Strings bases)
{
    const auto guard = take();
    groups.push_back(std::move(bases));
    return static_cast<int32_t>(groups.size() - 1);
}

void Client::getAddressGroup(Strings& bases, int32_t index)
{
    const auto guard = take();
    bases = group(index);
}

void Client::clearCache()
{
    const auto guard = take();
    cache.clear();
}

void Client::setCacheEnabled(bool enabled)
{
    const auto guard = take();
    cacheOn = enabled;
}

bool Client::cacheEnabled() const
{
    const auto guard = take();
    return cacheOn;
}

void Client::setTransferTimeout(std::chrono::milliseconds limit)
{
    const auto guard = take();
    timeoutMs = static_cast<long>(std::max<std::chrono::milliseconds::rep>(limit.count(), 1));
}

void Client::setStops(ExchangeStops* sessionStops)
{
    std::lock_guard guard(lock);
    stops = sessionStops;
}

std::unique_lock<std::recursive_mutex> Client::take() const { return TakeExchangeLock(lock, stops); }

namespace {

// The module of a URL, "host:port", as the stops mark it.
std::string moduleOf(const char* url)
{
    const std::string_view text(url);
    return std::string(text.substr(0, text.find('/')));
}

// A run whose transfers got no answer from some modules (a refused connection, a cut one, a time
// out: a transport failure, not a status the module answered) names them, each with the system's
// reason when one is known ("Too many open files"), so that the caller learns which host is gone
// and why.
BadTransfer TransferFailure(const BadTransfer::Codes& errors, const std::map<std::string, int>& silentModules)
{
    BadTransfer failure("error during transfer", errors);
    std::string modules;
    for (const auto& [module, systemError] : silentModules) {
        modules += (modules.empty() ? "" : ", ") + module;
        if (systemError != 0) {
            modules += " (" + std::system_category().message(systemError) + ")";
            failure.systemError = systemError;
        }
    }
    if (!modules.empty())
        failure.text += " from " + modules;
    return failure;
}

// The system's reason a failed transfer did not reach its module, 0: none known.
int SystemErrorOf(const Client::Handle& handle)
{
    long error = 0;
    if (curl_easy_getinfo(handle.easy, CURLINFO_OS_ERRNO, &error) == CURLE_OK && error != 0)
        return static_cast<int>(error);
    return handle.openError;
}

} // namespace

bool Client::knownUnanswered(const char* url) const
{
    // Asked of every queued request on each pass over the queues: the module's name is only
    // made once some module may be unanswered.
    return stops != nullptr && stops->mayHoldUnanswered() && exchangegrace::unanswered(stops, moduleOf(url));
}

const Client::Strings& Client::group(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= groups.size())
        throw BadTransfer("invalid address group", index);
    return groups[static_cast<size_t>(index)];
}

Client::Strings Client::expandGroup(int32_t index, const Strings& paths) const
{
    const Strings& bases = group(index);
    Strings urls;
    for (const std::string& path : paths)
        for (const std::string& base : bases)
            urls.push_back(base + path);
    return urls;
}

Client::Strings Client::expandGroupFiltered(int32_t index, const std::string& filter, const Strings& paths) const
{
    const Strings& bases = group(index);
    Strings urls;
    for (const std::string& path : paths)
        for (const std::string& base : bases)
            if (base.find(filter) != std::string::npos)
                urls.push_back(base + path);
    return urls;
}

namespace {

std::string_view QueueKeyOf(std::string_view url)
{
    size_t card = url.find("card/");
    size_t from = card == std::string_view::npos ? 4 : card + 5;
    size_t slash = from < url.size() ? url.find('/', from) : std::string_view::npos;
    return slash == std::string_view::npos ? url : url.substr(0, slash);
}

} // namespace

std::string Client::queueKey(std::string_view url) { return std::string(QueueKeyOf(url)); }

Client::RequestQueue& Client::getRequestQueue(const std::string& url)
{
    const auto guard = take();
    // Every request asks for its queue: the key is looked up as a view of the URL, and a string is
    // made only for a queue made anew.
    const std::string_view key = QueueKeyOf(url);
    if (const auto found = queues.find(key); found != queues.end())
        return found->second;
    RequestQueue& made = queues.try_emplace(std::string(key)).first->second;
    // The connection cache is shared by the pool: sized to the pool alone, a run over more cards
    // than handles closes each connection as it comes free (the only idle one) and opens a new one
    // for the next card. Room for every card's connections keeps each one reused.
    const size_t perCards = queues.size() * static_cast<size_t>(kHandlesPerCard);
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS,
                      static_cast<long>(std::max(perCards, static_cast<size_t>(kPoolSize))));
    return made;
}

// ---------------------------------------------------------------------------------------------
// Reads and writes

void Client::queueByUrl(const Strings& urls, Values* reads, const Values* writes, size_t perUrl)
{
    for (size_t i = 0; i < urls.size(); ++i) {
        RequestQueue& queue = getRequestQueue(urls[i]);
        for (size_t k = 0; k < perUrl; ++k) {
            size_t v = i * perUrl + k;
            Request request;
            request.url = urls[i].c_str();
            if (reads != nullptr)
                request.value = &(*reads)[v];
            else
                request.send = &(*writes)[v];
            queue.requests.push_back(request);
        }
    }
}

void Client::queueByValue(const Strings& urls, const Values& values, size_t perValue)
{
    for (size_t i = 0; i < urls.size(); ++i) {
        Request request;
        request.url = urls[i].c_str();
        request.send = &values[i / perValue];
        getRequestQueue(urls[i]).requests.push_back(request);
    }
}

void Client::queueAndPerform(const Strings& urls, Values* reads, const Values* writes, bool byValue, size_t multiple)
{
    try {
        if (byValue)
            queueByValue(urls, *writes, multiple);
        else
            queueByUrl(urls, reads, writes, multiple);
    } catch (...) {
        dropRequests();
        throw;
    }
    perform(reads == nullptr);
}

void Client::getUrl(const std::string& url, Object& value)
{
    const auto guard = take();
    Request request;
    request.url = url.c_str();
    request.value = &value;
    getRequestQueue(url).requests.push_back(request);
    perform(false);
}

void Client::getUrlValues(const std::string& url, Values& values)
{
    const auto guard = take();
    getUrls(Strings{url}, values);
}

void Client::getUrls(const Strings& urls, Values& values)
{
    const auto guard = take();
    if (urls.empty())
        throw EmptyTransfer("empty arguments");
    if (values.empty())
        values.resize(urls.size());
    if (values.size() % urls.size() != 0)
        throw BadTransfer("mismatched argument sizes");
    queueAndPerform(urls, &values, nullptr, false, values.size() / urls.size());
}

void Client::getUrlsEach(const Strings& urls, Values& values, Outcomes& outcomes)
{
    const auto guard = take();
    values.resize(urls.size());
    outcomes.assign(urls.size(), nullptr);
    if (urls.empty())
        return;
    EachRun run;
    run.reads.resize(urls.size());
    // Whatever ends the run as a whole (a stop, a spent deadline) is the outcome of every read it
    // left unanswered, as it would have been of each read made alone from then on.
    std::exception_ptr unfinished;
    each = &run;
    try {
        for (size_t i = 0; i < urls.size(); ++i) {
            Request request;
            request.url = urls[i].c_str();
            request.value = &values[i];
            request.outcome = static_cast<int32_t>(i);
            getRequestQueue(urls[i]).requests.push_back(request);
        }
        perform(false);
    } catch (...) {
        unfinished = std::current_exception();
        dropRequests();
    }
    each = nullptr;
    for (size_t i = 0; i < urls.size(); ++i) {
        const EachRead& read = run.reads[i];
        if (!read.done)
            outcomes[i] = unfinished ? unfinished : std::make_exception_ptr(BadTransfer("error during transfer"));
        else if (run.deadlineLimits && read.errors.count(static_cast<int32_t>(CURLE_OPERATION_TIMEDOUT)) != 0)
            outcomes[i] = std::make_exception_ptr(DeadlineSpent());
        else if (!read.oversized.empty())
            outcomes[i] = std::make_exception_ptr(OversizedReply(read.oversized));
        else if (!read.errors.empty())
            outcomes[i] = std::make_exception_ptr(TransferFailure(
                read.errors, read.silentModule.empty() ? std::map<std::string, int>()
                                                       : std::map<std::string, int>{{read.silentModule, read.systemError}}));
        else if (!read.warnings.empty())
            outcomes[i] = std::make_exception_ptr(CheckTransfer("warning during transfer", read.warnings));
    }
}

void Client::getGroup(int32_t index, const std::string& path, Values& values)
{
    const auto guard = take();
    getUrls(expandGroup(index, Strings{path}), values);
}

void Client::getGroupFiltered(int32_t index, const std::string& filter, const std::string& path, Object& value)
{
    const auto guard = take();
    Values results;
    try {
        getUrls(expandGroupFiltered(index, filter, Strings{path}), results);
    } catch (const CheckTransfer&) {
        // Warnings still deliver the values, as the unfiltered forms do.
        value = results.front();
        throw;
    }
    value = results.front();
}

void Client::getGroupPaths(int32_t index, const Strings& paths, Values& values)
{
    const auto guard = take();
    getUrls(expandGroup(index, paths), values);
}

void Client::putUrl(const std::string& url, const Object& value)
{
    const auto guard = take();
    Request request;
    request.url = url.c_str();
    request.send = &value;
    getRequestQueue(url).requests.push_back(request);
    perform(true);
}

void Client::putUrlValues(const std::string& url, const Values& values)
{
    const auto guard = take();
    putUrls(Strings{url}, values);
}

void Client::putUrlsValue(const Strings& urls, const Object& value)
{
    const auto guard = take();
    if (urls.empty())
        throw EmptyTransfer("empty arguments");
    try {
        for (const std::string& url : urls) {
            Request request;
            request.url = url.c_str();
            request.send = &value;
            getRequestQueue(url).requests.push_back(request);
        }
    } catch (...) {
        dropRequests();
        throw;
    }
    perform(true);
}

void Client::putUrls(const Strings& urls, const Values& values)
{
    const auto guard = take();
    if (urls.empty() || values.empty())
        throw EmptyTransfer("empty arguments");
    if (values.size() % urls.size() == 0)
        queueAndPerform(urls, nullptr, &values, false, values.size() / urls.size());
    else if (urls.size() % values.size() == 0)
        queueAndPerform(urls, nullptr, &values, true, urls.size() / values.size());
    else
        throw BadTransfer("mismatched argument sizes");
}

void Client::putGroup(int32_t index, const std::string& path, const Object& value)
{
    const auto guard = take();
    putUrlsValue(expandGroup(index, Strings{path}), value);
}

void Client::putGroupFiltered(int32_t index, const std::string& filter, const std::string& path, const Object& value)
{
    const auto guard = take();
    putUrlsValue(expandGroupFiltered(index, filter, Strings{path}), value);
}

void Client::putGroupValues(int32_t index, const std::string& path, const Values& values)
{
    const auto guard = take();
    putUrls(expandGroup(index, Strings{path}), values);
}

void Client::putGroupPathsValue(int32_t index, const Strings& paths, const Object& value)
{
    const auto guard = take();
    putUrlsValue(expandGroup(index, paths), value);
}

void Client::putGroupPaths(int32_t index, const Strings& paths, const Values& values)
{
    const auto guard = take();
    putUrls(expandGroup(index, paths), values);
}

// ---------------------------------------------------------------------------------------------
// Transfers

void Client::perform(bool write)
{
    const auto guard = take();
    try {
        exchangegrace::beginRun(stops);
        runTransfers(write);
    } catch (...) {
        // Transfers still in flight point at the failed call's URLs and values: stop them before
        // those go away, so that nothing delivers into a later call.
        abandonTransfers();
        dropRequests();
        throw;
    }
    dropRequests();
}

void Client::runTransfers(bool write)
{
    Codes errors;
    Codes warnings;
    // The time-outs of modules that a stop found dead, answered at once: unlike a failed
    // transfer they keep nothing else from starting, so that a stop's write still reaches every
    // module that answers (as it did when the dead module's transfer was in flight beside them).
    Codes unanswered;
    // Queue ids are numbered afresh in every run; a queue keeps the id it was given earlier.
    lastQueueId = 0;

    if (cacheOn)
        applyCache(write);
    // The queues with requests, in the queues' order. Every pass walks them, and nothing queues
    // more while the run holds the client's lock; a queue leaves once it has nothing left.
    std::vector<RequestQueue*> waiting;
    for (auto& entry : queues)
        if (!entry.second.requests.empty())
            waiting.push_back(&entry.second);
    // Some transfer of the run was cut to the caller's time: its time-out is that time running out.
    bool deadlineLimits = false;
    std::map<std::string, int> silentModules;
    std::string oversized;

    // Takes the completed transfers; true when there were any.
    const auto takeFinished = [&] {
        bool finished = false;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            char* user = nullptr;
            if (message->data.result != CURLE_OK &&
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &user) == CURLE_OK && user != nullptr) {
                int& systemError = silentModules[moduleOf(reinterpret_cast<Handle*>(user)->url)];
                if (const int error = SystemErrorOf(*reinterpret_cast<Handle*>(user)); error != 0)
                    systemError = error;
            }
            finishTransfer(message, errors, warnings, oversized);
            finished = true;
        }
        return finished;
    };

    int running = 0;
    driveTransfers(running);
    int last = -1;

    for (;;) {
        exchangegrace::giveWayIfDue(stops);
        bool started = false;
        // Completions are taken on every pass: a pass that starts as many transfers as finish
        // leaves the running count unchanged, and the finished handles must still come free.
        bool finished = takeFinished();
        // Answers that came in while these were read (libcurl also reads a transfer's answer in
        // the action that sent its request, when it is there by then) are taken as well before
        // anything starts, so that a failure among them stops what would start. One look, without
        // waiting: what is ready when the next transfers would go out. Looking again for as long
        // as answers kept coming held every new transfer back until the whole round in flight had
        // answered, a module's answers arriving about as fast as they are read; with nothing
        // queued nothing would start, and the look is spared.
        const auto queued = [&] {
            return std::any_of(waiting.begin(), waiting.end(),
                               [](const RequestQueue* queue) { return !queue->requests.empty(); });
        };
        if (finished && each == nullptr && errors.empty() && queued() && pollSockets(kNow, -1)) {
            driveTransfers(running);
            takeFinished();
        }
        if (finished || running != last) {
            // Once a transfer has failed nothing new starts; the running ones finish. The reads of
            // a getUrlsEach run each fail on their own.
            // Once every pooled handle is taken no later queue can start either; what they hold
            // is looked at again on the pass after a transfer finishes.
            bool poolFull = false;
            bool emptied = false;
            for (auto it = waiting.begin(); (each != nullptr || errors.empty()) && !poolFull && it != waiting.end();
                 ++it) {
                RequestQueue& queue = **it;
                while (!queue.requests.empty()) {
                    if (queue.requests.front().url == nullptr) {
                        queue.requests.pop_front();
                        continue;
                    }
                    if (knownUnanswered(queue.requests.front().url)) {
                        const int32_t outcome = queue.requests.front().outcome;
                        queue.requests.pop_front();
                        unanswered.insert(static_cast<int32_t>(CURLE_OPERATION_TIMEDOUT));
                        if (each == nullptr || outcome < 0)
                            break;
                        EachRead& read = each->reads[static_cast<size_t>(outcome)];
                        read.errors.insert(static_cast<int32_t>(CURLE_OPERATION_TIMEDOUT));
                        read.done = true;
                        continue;
                    }
                    Handle* handle = acquireHandle(queue, poolFull);
                    if (handle == nullptr)
                        break;
                    Request request = queue.requests.front();
                    queue.requests.pop_front();
                    const ExchangeDeadline::Limit limit =
                        ExchangeDeadline::exchangeLimit(std::chrono::milliseconds(timeoutMs));
                    deadlineLimits = deadlineLimits || limit.callerTime;
                    if (each != nullptr)
                        each->deadlineLimits = deadlineLimits;
                    startTransfer(*handle, request, write, static_cast<long>(limit.span.count()));
                    handle->cutToCallerTime = limit.callerTime;
                    ++running;
                    started = true;
                }
                emptied = emptied || queue.requests.empty();
            }
            if (emptied)
                std::erase_if(waiting, [](const RequestQueue* queue) { return queue->requests.empty(); });
        }
        if (running <= 0) {
            if (each != nullptr)
                return;
            errors.insert(unanswered.begin(), unanswered.end());
            if (deadlineLimits && errors.count(static_cast<int32_t>(CURLE_OPERATION_TIMEDOUT)) != 0)
                throw DeadlineSpent();
            if (!oversized.empty())
                throw OversizedReply(oversized);
            if (!errors.empty())
                throw TransferFailure(errors, silentModules);
            if (!warnings.empty())
                throw CheckTransfer("warning during transfer", warnings);
            return;
        }
        if (!started)
            waitForActivity();
        int now = 0;
        driveTransfers(now);
        last = running;
        running = now;
    }
}

Client::Handle* Client::acquireHandle(RequestQueue& queue, bool& poolFull)
{
    if (queue.id == 0)
        queue.id = ++lastQueueId;

    int fill = -1;
    int otherSlot = -1;
    for (int i = 0; i < kHandlesPerCard; ++i) {
        Handle* handle = queue.handles[static_cast<size_t>(i)];
        if (handle == nullptr) {
            fill = i;
        } else if (handle->owner == 0) {
            handle->owner = queue.id;
            return handle;
        } else if (handle->owner != queue.id && otherSlot < 0) {
            otherSlot = i;
        }
    }
    if (fill < 0)
        fill = otherSlot;
    if (fill < 0)
        return nullptr;

    bool found = false;
    for (int tries = 0; tries < kPoolSize; ++tries) {
        cursor = (cursor + 1) % kPoolSize;
        const auto& slot = pool[static_cast<size_t>(cursor)];
        if (!slot || slot->owner == 0) {
            found = true;
            break;
        }
    }
    if (!found) {
        poolFull = true;
        return nullptr;
    }
    auto& slot = pool[static_cast<size_t>(cursor)];
    if (!slot)
        slot = std::make_unique<Handle>();
    queue.handles[static_cast<size_t>(fill)] = slot.get();
    slot->owner = queue.id;
    return slot.get();
}

void Client::startTransfer(Handle& handle, const Request& request, bool write, long limitMs)
{
    try {
        handle.prepare(request.url, write ? nullptr : request.value);
        handle.outcome = request.outcome;
        CURL* easy = handle.easy;
        setOption(easy, CURLOPT_HEADERDATA, static_cast<void*>(&handle));
        setOption(easy, CURLOPT_URL, handle.address.c_str());
        setOption(easy, CURLOPT_TIMEOUT_MS, limitMs);
        if (write && encodeWhole(handle.encoder, *request.send, handle.upload, kMaxInlineBody)) {
            // The same chunked PUT on the wire, but libcurl frames a body it holds whole into the
            // request's one send, where a streamed body takes three (headers, chunk, last chunk),
            // each waking the module: that cost is what keeps a fan-out from going out at once.
            handle.noCache = true;
            setOption(easy, CURLOPT_UPLOAD, 0L);
            setOption(easy, CURLOPT_HTTPHEADER, handle.inlineHeaders);
            setOption(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(handle.upload.size()));
            setOption(easy, CURLOPT_POSTFIELDS, handle.upload.data());
            setOption(easy, CURLOPT_CUSTOMREQUEST, "PUT");
            setOption(easy, CURLOPT_READDATA, static_cast<void*>(nullptr));
            setOption(easy, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
        } else if (write) {
            handle.encoder.begin(*request.send);
            handle.noCache = true;
            setOption(easy, CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
            setOption(easy, CURLOPT_HTTPHEADER, handle.headers);
            setOption(easy, CURLOPT_UPLOAD, 1L);
            setOption(easy, CURLOPT_READDATA, static_cast<void*>(&handle));
            setOption(easy, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
        } else {
            handle.decoder.begin(*request.value);
            handle.noCache = !cacheOn;
            setOption(easy, CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
            setOption(easy, CURLOPT_HTTPHEADER, handle.headers);
            setOption(easy, CURLOPT_UPLOAD, 0L);
            setOption(easy, CURLOPT_HTTPGET, 1L);
            setOption(easy, CURLOPT_WRITEDATA, static_cast<void*>(&handle));
            setOption(easy, CURLOPT_READDATA, static_cast<void*>(nullptr));
        }
    } catch (...) {
        handle.clear();
        throw;
    }
    CURLMcode mc = curl_multi_add_handle(multi, handle.easy);
    if (mc != CURLM_OK) {
        handle.clear();
        throw BadTransfer("failed to add connection handle", static_cast<int32_t>(mc));
    }
    handle.inMulti = true;
}

void Client::finishTransfer(CURLMsg* message, Codes& errors, Codes& warnings, std::string& oversized)
{
    char* user = nullptr;
    CURLcode rc = curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &user);
    if (rc != CURLE_OK || user == nullptr)
        throw BadTransfer("failed to release handle", static_cast<int32_t>(rc));
    Handle& handle = *reinterpret_cast<Handle*>(user);

    CURLcode result = message->data.result;
    // libcurl holds the header lines whole, up to its own limit, and then fails the transfer as
    // if memory had run out: that failure before any body byte is a header past that limit.
    if (result == CURLE_OUT_OF_MEMORY && handle.received == 0 && handle.bodyLength == 0)
        handle.oversized = kLongHeaders;
    std::string refusal;
    if (handle.oversized != nullptr) {
        refusal = "The reply of " + moduleOf(handle.url) + " was refused: " + handle.oversized;
        if (oversized.empty())
            oversized = refusal;
    }
    if (result == CURLE_OPERATION_TIMEDOUT)
        exchangegrace::timedOut(stops, moduleOf(handle.url), handle.cutToCallerTime);
    // The transfer's error, or its warning (a status below 400 other than 200); 0: none.
    int32_t error = 0;
    int32_t warning = 0;
    if (result != CURLE_OK) {
        error = static_cast<int32_t>(handle.uploadFailed ? CURLE_READ_ERROR : result);
    } else {
        long status = 0;
        rc = curl_easy_getinfo(handle.easy, CURLINFO_RESPONSE_CODE, &status);
        if (rc != CURLE_OK) {
            error = static_cast<int32_t>(rc);
        } else if (status >= 400) {
            error = static_cast<int32_t>(status);
        } else if (handle.result != nullptr && handle.bodyMode == 2 && handle.received > 0 &&
                   !handle.decoder.finished()) {
            // A zure body that stopped inside its value is as refused as one with trailing bytes.
            error = static_cast<int32_t>(CURLE_WRITE_ERROR);
        } else if (status != 200) {
            warning = static_cast<int32_t>(status);
        }
    }
    const bool failed = error != 0;
    if (failed)
        errors.insert(error);
    if (warning != 0)
        warnings.insert(warning);
    if (each != nullptr && handle.outcome >= 0) {
        EachRead& read = each->reads[static_cast<size_t>(handle.outcome)];
        if (failed)
            read.errors.insert(error);
        if (result != CURLE_OK) {
            read.silentModule = moduleOf(handle.url);
            read.systemError = SystemErrorOf(handle);
        }
        read.oversized = refusal;
        if (warning != 0)
            read.warnings.insert(warning);
        read.done = true;
    }
    if (failed)
        handle.noCache = true;

    if (!failed && handle.bodyMode == 1 && handle.result != nullptr)
        *handle.result = Object(std::move(handle.body));
    if (!handle.noCache && handle.result != nullptr)
        cache.store(handle.url, handle.body);
    // Most writes name what they invalidate; with nothing cached there is nothing to drop.
    if (!cache.children.empty()) {
        for (const std::string& item : handle.invalidations) {
            std::string path = resolveInvalidation(handle.url, item);
            if (!path.empty())
                cache.invalidate(path);
        }
    }

    handle.clear();
    CURLMcode mc = curl_multi_remove_handle(multi, handle.easy);
    if (mc != CURLM_OK)
        throw BadTransfer("failed to remove handle", static_cast<int32_t>(mc));
    handle.inMulti = false;
}

void WatchSocket(std::vector<pollfd>& watched, curl_socket_t socket, int what)
{
    const auto entry =
        std::find_if(watched.begin(), watched.end(), [socket](const pollfd& item) { return item.fd == socket; });
    if (what == CURL_POLL_REMOVE) {
        if (entry != watched.end())
            watched.erase(entry);
        return;
    }
    const short events = static_cast<short>(((what & CURL_POLL_IN) != 0 ? POLLIN : 0) |
                                            ((what & CURL_POLL_OUT) != 0 ? POLLOUT : 0));
    if (entry != watched.end())
        entry->events = events;
    else
        watched.push_back(pollfd{socket, events, 0});
}

int ReadyBits(short revents)
{
    return ((revents & (POLLIN | POLLHUP)) != 0 ? CURL_CSELECT_IN : 0) |
           ((revents & POLLOUT) != 0 ? CURL_CSELECT_OUT : 0) |
           ((revents & (POLLERR | POLLNVAL)) != 0 ? CURL_CSELECT_ERR : 0);
}

int Client::onSocket(CURL*, curl_socket_t socket, int what, void* user, void*)
{
    WatchSocket(static_cast<Client*>(user)->watched, socket, what);
    return 0;
}

int Client::onTimer(CURLM*, long timeoutMs, void* user)
{
    auto& client = *static_cast<Client*>(user);
    client.timerSet = timeoutMs >= 0;
    if (client.timerSet)
        client.timerDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    return 0;
}

void Client::driveTransfers(int& running)
{
    running = 0;
    CURLMcode mc = CURLM_OK;
    // Every socket the wait found ready is acted on before the completions are taken and before
    // anything new starts: a failure that came in the same wake as other answers then stops new
    // transfers, as it would have had it been read first. What an action changes in the watched
    // set applies from the next wait: the ready list is the last wait's.
    for (const auto& [socket, bits] : ready) {
        mc = curl_multi_socket_action(multi, socket, bits, &running);
        if (mc != CURLM_OK)
            break;
    }
    ready.clear();
    // The timer's action runs only what is due (a transfer just added among them) and counts
    // the running transfers in every case. libcurl calls onTimer again whenever its next time
    // changes, so the time kept stays set.
    if (mc == CURLM_OK)
        mc = curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
    if (mc != CURLM_OK)
        throw BadTransfer("failed to perform transfer", static_cast<int32_t>(mc));
}

void Client::waitForActivity()
{
    // A stop that wants this thread's exchanges to give way wakes the wait (ExchangeGrace.h).
    const exchangegrace::WaitStep step = exchangegrace::waitStep(stops, 1000);
    // libcurl's timer bounds the wait; the step's bound only keeps a wait short when it names none.
    long long waitUs = static_cast<long long>(step.limitMs) * 1000;
    if (timerSet)
        waitUs = std::min<long long>(
            waitUs, std::max<long long>(0, std::chrono::duration_cast<std::chrono::microseconds>(
                                               timerDue - std::chrono::steady_clock::now())
                                               .count()));
    const timespec timeout{static_cast<time_t>(waitUs / 1000000), static_cast<long>(waitUs % 1000000) * 1000};
    pollSockets(timeout, step.wakeDescriptor);
}

bool Client::pollSockets(const timespec& timeout, int wakeDescriptor)
{
    const size_t sockets = watched.size();
    if (wakeDescriptor >= 0)
        watched.push_back(pollfd{wakeDescriptor, POLLIN, 0});
    const int count = ::ppoll(watched.data(), watched.size(), &timeout, nullptr);
    const int error = errno;
    watched.resize(sockets);
    if (count < 0 && error != EINTR)
        throw BadTransfer("error waiting for transfer", static_cast<int32_t>(CURLM_INTERNAL_ERROR));
    const size_t before = ready.size();
    for (size_t i = 0; count > 0 && i < sockets; ++i) {
        if (watched[i].revents != 0)
            ready.emplace_back(watched[i].fd, ReadyBits(watched[i].revents));
    }
    return ready.size() > before;
}

void Client::abandonTransfers()
{
    for (auto& slot : pool) {
        if (!slot)
            continue;
        if (slot->inMulti) {
            curl_multi_remove_handle(multi, slot->easy);
            slot->inMulti = false;
        }
        if (slot->owner != 0)
            slot->clear();
    }
}

void Client::dropRequests()
{
    for (auto& entry : queues)
        entry.second.requests.clear();
}

} // namespace zure
