#pragma once

// A call's module exchanges made again by bare libcurl, from the simulator's log of them: what the
// call's requests cost the calling thread under the client's rules when the client adds nothing
// of its own. Benches that hold a call against the exchanges it must make use it as their floor.

#include <curl/curl.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CpuClock.h"
#include "ExchangeChain.h"
#include "sim/Simulator.h"
#include "transport/ZureClient.h"
#include "transport/ZureCodec.h"

namespace halqbench {

// The call's exchanges made again by a bare libcurl loop on the same thread: each of the call's
// steps (CallerSteps: a request that found nothing in progress began one) with its requests as the
// call sent them (method, headers, body), at most kPoolSize at once over all cards and
// kHandlesPerCard per card, the next step once the step's last answer is in. They go to the
// instrument's twin, simulated hosts of the same cards kept in the state the call met: before each
// replay the twin is given, unmeasured, every request the instrument's hosts took since the last
// one, and every replayed request must get the status the call got. What that takes is what the
// call's steps cost under the client's rules (one thread makes every transfer, steps follow one
// another, the same limits), the modules' work on each request included, when the client pays
// libcurl's and the loopback's cost a request and nothing of its own.
struct Replayed {
    double wall = 0;
    double cpu = 0;
    size_t requests = 0;
    // What went wrong: a transfer that failed or a status other than the call's.
    std::string failure;
};

class BareReplay {
public:
    BareReplay() { openClient(); }
    ~BareReplay()
    {
        closeClient();
        for (auto& [key, list] : headerLists)
            curl_slist_free_all(list);
    }
    BareReplay(const BareReplay&) = delete;
    BareReplay& operator=(const BareReplay&) = delete;

    // The loop is the client's own shape: libcurl told of each socket that is ready and of its
    // timer, the thread waiting in ppoll in between.
    // A call that made its client anew (an open: the session's client is new) connects anew:
    // `connectsAnew` replays it with no connection kept from before. Within such a call, a step
    // made only over connections no earlier step used came from another client (an open's
    // discovery works with a client of its own, destroyed before the session's reads): the replay
    // then closes its client and starts another, as the call did. A call that keeps the session's
    // client keeps it throughout: there a step over other connections than the earlier steps' (a
    // step of one request takes any idle one of its host) is the same client's, and replaying it
    // with a new one would make every connection anew where the call made none.
    // run, for a bench whose figure cannot stand without the replay: a failed one throws
    // std::runtime_error, its text led by `what`.
    Replayed runOrThrow(const halqsim::Simulator& sim, const std::vector<halqsim::LoggedRequest>& log,
                        bool connectsAnew, const char* what)
    {
        Replayed replayed = run(sim, log, connectsAnew);
        if (!replayed.failure.empty())
            throw std::runtime_error(std::string(what) + ": " + replayed.failure);
        return replayed;
    }

    Replayed run(const halqsim::Simulator& sim, const std::vector<halqsim::LoggedRequest>& log, bool connectsAnew)
    {
        struct Target {
            std::string url;
            size_t card;  // host and card: the per-card limit's key
            const halqsim::LoggedRequest* request;
            std::string body;  // a write's body, encoded again from the value the host decoded
            curl_slist* headers;
        };
        std::map<std::string, size_t> cards;
        std::vector<std::vector<Target>> steps;
        std::vector<bool> newClient;
        std::set<std::pair<int, uint64_t>> connections;  // host and connection of the earlier steps
        const std::vector<std::vector<halqsim::LoggedRequest>> logSteps = CallerSteps(log);
        for (const std::vector<halqsim::LoggedRequest>& step : logSteps) {
            const bool unseen = std::none_of(step.begin(), step.end(), [&](const halqsim::LoggedRequest& request) {
                return connections.count({request.host, request.connection}) != 0;
            });
            newClient.push_back(connectsAnew && (steps.empty() || unseen));
            for (const halqsim::LoggedRequest& request : step)
                connections.insert({request.host, request.connection});
            steps.emplace_back();
            for (const halqsim::LoggedRequest& request : step)
                steps.back().push_back(
                    {"http://" + sim.hostAddress(request.host) + request.target,
                     cards.emplace(std::to_string(request.host) + "/" + request.card, cards.size()).first->second,
                     &request, request.method == "GET" ? std::string() : Encoded(request.value),
                     headersOf(request)});
        }
        // As the client does: room in libcurl's cache for every card's connections, else it shrinks
        // to the handles added, none between two steps, and each step connects anew. Never less
        // than before, as the client's room only grows: a catch-up over fewer cards would close the
        // connections of the others.
        const auto room = static_cast<long>(
            std::max<size_t>(cards.size() * zure::Client::kHandlesPerCard, zure::Client::kPoolSize));
        maxConnects = std::max(maxConnects, room);
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, maxConnects);
        // As the client sends them: a body whole in the request's one send, a read with its
        // headers alone.
        const auto prepare = [](CURL* easy, const Target& target) {
            curl_easy_setopt(easy, CURLOPT_URL, target.url.c_str());
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, target.headers);
            if (target.request->method == "GET") {
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
                curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
                return;
            }
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(target.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, target.body.data());
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, target.request->method.c_str());
        };
        Replayed replayed;
        const double cpu0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const auto wall0 = std::chrono::steady_clock::now();
        std::vector<std::pair<curl_socket_t, int>> ready;
        for (size_t s = 0; s < steps.size(); ++s) {
            const std::vector<Target>& step = steps[s];
            if (newClient[s]) {
                closeClient();
                openClient();
            }
            std::vector<bool> started(step.size(), false);
            std::map<CURL*, size_t> running;
            std::vector<int> perCard(cards.size(), 0);
            std::vector<CURL*> idle(handles.begin(), handles.end());
            size_t done = 0;
            size_t first = 0;  // no target before it waits to start
            while (done < step.size() && replayed.failure.empty()) {
                bool added = false;
                while (first < step.size() && started[first])
                    ++first;
                for (size_t i = first; i < step.size() && !idle.empty(); ++i) {
                    if (started[i] || perCard[step[i].card] >= zure::Client::kHandlesPerCard)
                        continue;
                    CURL* easy = idle.back();
                    idle.pop_back();
                    prepare(easy, step[i]);
                    curl_multi_add_handle(multi, easy);
                    started[i] = true;
                    running[easy] = i;
                    ++perCard[step[i].card];
                    added = true;
                }
                if (!added) {
                    long long waitUs = 100000;
                    if (timerSet)
                        waitUs = std::min<long long>(
                            waitUs, std::max<long long>(0, std::chrono::duration_cast<std::chrono::microseconds>(
                                                               timerDue - std::chrono::steady_clock::now())
                                                               .count()));
                    const timespec timeout{static_cast<time_t>(waitUs / 1000000),
                                           static_cast<long>(waitUs % 1000000) * 1000};
                    if (::ppoll(watched.data(), watched.size(), &timeout, nullptr) > 0)
                        for (const pollfd& entry : watched)
                            if (entry.revents != 0)
                                ready.emplace_back(entry.fd, zure::ReadyBits(entry.revents));
                }
                int active = 0;
                for (const auto& [socket, bits] : ready)
                    curl_multi_socket_action(multi, socket, bits, &active);
                ready.clear();
                curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &active);
                int left = 0;
                while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                    if (message->msg != CURLMSG_DONE)
                        continue;
                    CURL* easy = message->easy_handle;
                    const halqsim::LoggedRequest& request = *step[running[easy]].request;
                    long status = 0;
                    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                    if (replayed.failure.empty() && message->data.result != CURLE_OK)
                        replayed.failure = request.method + " " + request.target + ": " +
                                           curl_easy_strerror(message->data.result);
                    else if (replayed.failure.empty() && request.status != 0 && status != request.status)
                        replayed.failure = request.method + " " + request.target + " answered " +
                                           std::to_string(status) + ", the call's " + std::to_string(request.status);
                    curl_multi_remove_handle(multi, easy);
                    --perCard[step[running[easy]].card];
                    running.erase(easy);
                    idle.push_back(easy);
                    ++done;
                }
            }
            replayed.requests += done;
        }
        replayed.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        replayed.cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
        return replayed;
    }

private:
    // The request's headers as it sent them; one list for each set, kept for the replay's life.
    curl_slist* headersOf(const halqsim::LoggedRequest& request)
    {
        const std::string key = request.contentType + "\n" + request.accept + (request.chunked ? "\nchunked" : "");
        curl_slist*& list = headerLists[key];
        if (list == nullptr) {
            // An empty Expect: no 100-continue round trip before a body, as the client asks.
            list = curl_slist_append(list, "Expect:");
            if (!request.contentType.empty())
                list = curl_slist_append(list, ("Content-Type: " + request.contentType).c_str());
            if (!request.accept.empty())
                list = curl_slist_append(list, ("Accept: " + request.accept).c_str());
            if (request.chunked)
                list = curl_slist_append(list, "Transfer-Encoding: chunked");
        }
        return list;
    }

    static std::string Encoded(const zure::Object& value)
    {
        std::string body;
        zure::Encoder encoder;
        encoder.begin(value);
        char buffer[4096];
        for (int32_t n; (n = encoder.encode(buffer, static_cast<int32_t>(sizeof buffer))) > 0;)
            body.append(buffer, static_cast<size_t>(n));
        return body;
    }

    void openClient()
    {
        multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &BareReplay::onSocket);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, static_cast<void*>(this));
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &BareReplay::onTimer);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, static_cast<void*>(this));
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, maxConnects);
        for (CURL*& easy : handles) {
            easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) {
                return size * count;
            });
            curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(easy, CURLOPT_PROXY, "");
            curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
            // A transfer's time limit, as the client sets one: libcurl then always names a next
            // time, and the loop waits in ppoll instead of polling a timer long past.
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(zure::Client::kDefaultTimeout.count()));
        }
    }
    void closeClient()
    {
        for (CURL* easy : handles)
            curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        watched.clear();
        timerSet = false;
    }

    static int onSocket(CURL*, curl_socket_t socket, int what, void* user, void*)
    {
        zure::WatchSocket(static_cast<BareReplay*>(user)->watched, socket, what);
        return 0;
    }
    static int onTimer(CURLM*, long timeoutMs, void* user)
    {
        auto& self = *static_cast<BareReplay*>(user);
        self.timerSet = timeoutMs >= 0;
        if (self.timerSet)
            self.timerDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        return 0;
    }

    std::map<std::string, curl_slist*> headerLists;
    CURLM* multi = nullptr;
    long maxConnects = zure::Client::kPoolSize;
    std::array<CURL*, zure::Client::kPoolSize> handles{};
    std::vector<pollfd> watched;
    bool timerSet = false;
    std::chrono::steady_clock::time_point timerDue;
};

} // namespace halqbench
