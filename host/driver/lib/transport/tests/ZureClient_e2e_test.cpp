// zure::Client against the module simulator on ephemeral loopback ports: round trips of every value
// kind, fan-out and the per-card limit, statuses and transport failures with their codes, refused
// bodies, the response cache with its headers, recovery after a failure and use from several
// threads.

#include <gtest/gtest.h>

#include <cstdlib>

#include <curl/curl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testsupport/DescriptorsRunOut.h"
#include "testsupport/EndlessReplyServer.h"
#include "testsupport/LoopbackPort.h"
#include "testsupport/ResidentMemory.h"
#include "testsupport/SimFixture.h"
#include "transport/ExchangeStops.h"
#include "transport/ZureClient.h"

namespace {

using namespace std::chrono_literals;
using halqsim::Fault;
using halqsim::FaultAction;
using zure::Client;
using zure::Object;
using Codes = zure::BadTransfer::Codes;

// What a call threw: nothing, a warning, an empty call or a failure, with the codes.
struct Outcome {
    enum Kind { Ok, Warning, Empty, Failure } kind = Ok;
    Codes codes;
    std::string text;
};

template <typename Call>
Outcome outcomeOf(Call&& call)
{
    Outcome outcome;
    try {
        call();
    } catch (const zure::CheckTransfer& e) {
        outcome = {Outcome::Warning, e.codes, e.what()};
    } catch (const zure::EmptyTransfer& e) {
        outcome = {Outcome::Empty, e.codes, e.what()};
    } catch (const zure::BadTransfer& e) {
        outcome = {Outcome::Failure, e.codes, e.what()};
    }
    return outcome;
}

class ZureClientE2E : public testing::Test {
protected:
    explicit ZureClientE2E(halqsim::SimulatorConfig config = halqtest::SimFixture::configFor(
                               halqtest::SimFixture::Layout::DigitizerAndMultiFunction))
        : sim(std::move(config))
    {
    }

    // URL of a path under the card's type directory (".../card/slot1_1/digitizer_1_3/<path>").
    std::string dig(const std::string& path) { return sim.cardPath(0, "slot1_1") + path; }
    std::string common(const std::string& path, const std::string& card = "slot1_1")
    {
        return sim.cardBase(0, card) + "common/" + path;
    }
    size_t requestsFor(const std::string& method, const std::string& suffix)
    {
        size_t n = 0;
        for (const auto& r : sim->requests())
            if (r.method == method && r.target.size() >= suffix.size() &&
                r.target.compare(r.target.size() - suffix.size(), suffix.size(), suffix) == 0)
                ++n;
        return n;
    }

    halqtest::SimFixture sim;
    Client client;
};

TEST_F(ZureClientE2E, ReadsAndWritesEveryKind)
{
    struct Row {
        std::string path;
        Object written;
    };
    Object list;
    list[0] = Object(0.5);
    list[1] = Object(2.0);
    // The card models hold no writable text of their own; a label stands in for one.
    sim->setValue(0, "slot1_1", "digitizer_1_3/channels/CH1/label", Object("left"));
    const Row rows[] = {
        {"channels/CH1/range", Object(1.0)},
        {"channels/CH1/label", Object("right")},
        {"channels/CH1/enabled", Object(false)},
        {"sampling/record_size", Object(4096)},
        {"sampling/ranges", list},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " " << rows[i].path);
        const std::string url = dig(rows[i].path);
        Object before;
        client.getUrl(url, before);
        EXPECT_EQ(before, sim->value(0, "slot1_1", "digitizer_1_3/" + rows[i].path));
        client.putUrl(url, rows[i].written);
        EXPECT_EQ(sim->value(0, "slot1_1", "digitizer_1_3/" + rows[i].path), rows[i].written);
        Object after;
        client.getUrl(url, after);
        EXPECT_EQ(after, rows[i].written);
    }

    Object entry;
    client.getUrl(common("error_queue/next_entry"), entry);
    EXPECT_EQ(entry.at("error_code"), Object(0));
    // A text answer becomes a string value.
    Object report;
    client.getUrl(common("self_test/report"), report);
    EXPECT_EQ(report, Object("{\"result\": 0, \"message\": \"Self test passed\"}"));

    for (const auto& r : sim->requests()) {
        SCOPED_TRACE(r.method + " " + r.target);
        EXPECT_EQ(r.contentType, "application/zure");
        EXPECT_EQ(r.accept, "application/zure,text/*");
        EXPECT_EQ(r.chunked, r.method == "PUT");
        EXPECT_EQ(r.status, 200);
    }
}

TEST_F(ZureClientE2E, WritesEitherSideOfTheWholeBodyLimitArriveIntactBetweenReadsOnTheSameHandle)
{
    // Bodies up to the limit go out encoded whole, longer ones stream from the encoder; one card
    // reuses its handles, so every switch between the two forms and reads is made on them.
    const size_t lengths[] = {1, 16000, 16500, 1, 40000, 16200, 3};
    const std::string url = dig("channels/CH1/label");
    sim->setValue(0, "slot1_1", "digitizer_1_3/channels/CH1/label", Object("left"));
    for (size_t i = 0; i < std::size(lengths); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " length " << lengths[i]);
        const Object written(std::string(lengths[i], static_cast<char>('a' + i)));
        sim->clearRequests();
        client.putUrl(url, written);
        EXPECT_EQ(sim->value(0, "slot1_1", "digitizer_1_3/channels/CH1/label"), written);
        Object read;
        client.getUrl(url, read);
        EXPECT_EQ(read, written);
        const auto log = sim->requests();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].method, "PUT");
        EXPECT_TRUE(log[0].chunked);
        EXPECT_EQ(log[0].status, 200);
        EXPECT_EQ(log[1].method, "GET");
        EXPECT_FALSE(log[1].chunked);
        EXPECT_EQ(log[1].status, 200);
    }
}

TEST_F(ZureClientE2E, GroupFormsReachEveryCardInOrder)
{
    int32_t g = client.addAddressGroup({sim.cardBase(0, "slot1_1"), sim.cardBase(0, "slot2_1")});
    std::deque<Object> models;
    client.getGroupPaths(g, {"common/model", "common/serial"}, models);
    ASSERT_EQ(models.size(), 4u);
    EXPECT_EQ(models[0], Object("KMR-7710"));
    EXPECT_EQ(models[1], Object("KMR-7720"));
    EXPECT_EQ(models[2], Object("KMR7710-slot1_1"));
    EXPECT_EQ(models[3], Object("KMR7720-slot2_1"));

    client.putGroupValues(g, "common/stream/enable", {Object(true), Object(false)});
    EXPECT_EQ(sim->value(0, "slot1_1", "common/stream/enable"), Object(true));
    EXPECT_EQ(sim->value(0, "slot2_1", "common/stream/enable"), Object(false));

    Object model;
    client.getGroupFiltered(g, "slot2", "common/model", model);
    EXPECT_EQ(model, Object("KMR-7720"));
}

class ZureClientFanOut : public ZureClientE2E {
protected:
    ZureClientFanOut()
        : ZureClientE2E(halqsim::SimulatorConfig::make(1, std::vector<std::string>(10, "digitizer")))
    {
        // Each answer is held long enough that every request of one batch is in flight together,
        // even when a loaded machine is slow to open the connections; the peaks count exactly.
        Fault slow;
        slow.path = "common/version";
        slow.delay = 200ms;
        sim->addFault(0, slow);
    }
    std::string card(int n) { return sim.cardBase(0, "slot" + std::to_string(n) + "_1") + "common/version"; }
    std::set<uint64_t> connections()
    {
        std::set<uint64_t> ids;
        for (const auto& r : sim->requests())
            ids.insert(r.connection);
        return ids;
    }
};

TEST_F(ZureClientFanOut, AtMostTwoPerCardAndSixteenInAll)
{
    struct Row {
        int cards;
        int perCard;
        int peakHost;
        int peakCard;
    };
    const Row rows[] = {
        {1, 20, 2, 2},
        {10, 1, 10, 1},
        {9, 2, 16, 2},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].cards << " cards x " << rows[i].perCard);
        sim->clearRequests();
        std::deque<std::string> urls;
        for (int c = 1; c <= rows[i].cards; ++c)
            for (int k = 0; k < rows[i].perCard; ++k)
                urls.push_back(card(c));
        std::deque<Object> values;
        client.getUrls(urls, values);
        ASSERT_EQ(values.size(), urls.size());
        for (const auto& v : values)
            EXPECT_EQ(v, Object("1.3.0"));
        EXPECT_EQ(sim->requests().size(), urls.size());
        EXPECT_EQ(sim->peakConcurrency(0), rows[i].peakHost);
        for (int c = 1; c <= rows[i].cards; ++c)
            EXPECT_LE(sim->peakConcurrency(0, "slot" + std::to_string(c) + "_1"), rows[i].peakCard);
    }
}

TEST_F(ZureClientFanOut, ConnectionsAreKeptAndReused)
{
    std::deque<std::string> urls;
    for (int c = 1; c <= 8; ++c) {
        urls.push_back(card(c));
        urls.push_back(card(c));
    }
    std::deque<Object> values;
    client.getUrls(urls, values);
    const std::set<uint64_t> first = connections();
    EXPECT_LE(first.size(), 16u);
    sim->clearRequests();
    values.clear();
    client.getUrls(urls, values);
    for (uint64_t id : connections())
        EXPECT_TRUE(first.count(id)) << "new connection " << id;
}

// More cards than pooled handles, over several hosts: every connection a run opened is there for
// the next run, so a host never sees more connections than the transfers it had in flight at
// once (at most 2 per card), however many runs go by.
TEST(ZureClientConnections, AreKeptForMoreCardsThanHandlesOverSeveralHosts)
{
    struct Row {
        int hosts;
        int cardsPerHost;
        int perCard;
    };
    const Row rows[] = {
        {4, 4, 2},
        {8, 4, 1},
        {2, 9, 2},
    };
    constexpr int kRuns = 3;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.hosts << " hosts x " << row.cardsPerHost
                                        << " cards x " << row.perCard);
        halqtest::SimFixture sim(halqsim::SimulatorConfig::make(
            row.hosts, std::vector<std::string>(static_cast<size_t>(row.cardsPerHost), "digitizer")));
        // Each answer is held so that a batch's transfers are in flight together.
        Fault slow;
        slow.path = "common/version";
        slow.delay = 200ms;
        std::deque<std::string> urls;
        for (int h = 0; h < row.hosts; ++h) {
            sim->addFault(h, slow);
            for (int c = 1; c <= row.cardsPerHost; ++c)
                for (int k = 0; k < row.perCard; ++k)
                    urls.push_back(sim.cardBase(h, "slot" + std::to_string(c) + "_1") + "common/version");
        }
        Client client;
        for (int run = 0; run < kRuns; ++run) {
            std::deque<Object> values;
            client.getUrls(urls, values);
            ASSERT_EQ(values.size(), urls.size());
        }
        std::map<int, std::set<uint64_t>> connections;
        for (const auto& r : sim->requests())
            connections[r.host].insert(r.connection);
        const size_t atOnce = static_cast<size_t>(row.cardsPerHost * std::min(row.perCard, 2));
        for (int h = 0; h < row.hosts; ++h)
            EXPECT_LE(connections[h].size(), atOnce) << "host " << h << " over " << kRuns << " runs";
    }
}

TEST_F(ZureClientFanOut, QueueIdsAreNumberedAfreshInEveryRun)
{
    struct IdClient : Client {
        using Client::requestQueues;
    } ids;
    struct Row {
        std::vector<int> cards;               // cards read in this run, in URL order
        std::map<int, int32_t> queueIds;      // every queue's id after the run
    };
    // Queues are visited in key order, so the new queue of a run is numbered from 1 again while
    // the earlier ones keep theirs; sharing an id never lets a card exceed two transfers.
    const Row rows[] = {
        {{1}, {{1, 1}}},
        {{2}, {{1, 1}, {2, 1}}},
        {{3, 4}, {{1, 1}, {2, 1}, {3, 1}, {4, 2}}},
        {{1, 1, 1, 2, 2, 2, 5}, {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 1}}},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "run " << i);
        sim->clearRequests();
        std::deque<std::string> urls;
        for (int c : rows[i].cards)
            urls.push_back(card(c));
        std::deque<Object> values;
        ids.getUrls(urls, values);
        ASSERT_EQ(values.size(), urls.size());
        for (const auto& v : values)
            EXPECT_EQ(v, Object("1.3.0"));
        std::map<int, int32_t> got;
        for (const auto& [c, id] : rows[i].queueIds) {
            const auto found = ids.requestQueues().find(Client::queueKey(card(c)));
            got[c] = found == ids.requestQueues().end() ? -1 : found->second.id;
        }
        EXPECT_EQ(got, rows[i].queueIds);
        EXPECT_EQ(ids.requestQueues().size(), rows[i].queueIds.size());
        for (int c : rows[i].cards)
            EXPECT_LE(sim->peakConcurrency(0, "slot" + std::to_string(c) + "_1"), 2);
    }
}

TEST_F(ZureClientE2E, StatusesAndTransportFailuresCarryTheirCodes)
{
    struct Row {
        const char* name;
        Fault fault;
        bool write;
        Outcome::Kind kind;
        Codes codes;
    };
    auto fault = [](int status, FaultAction action = FaultAction::None, std::chrono::milliseconds delay = 0ms) {
        Fault f;
        f.card = "slot1_1";
        f.path = "digitizer_1_3/channels/CH1/range";
        f.status = status;
        f.action = action;
        f.delay = delay;
        return f;
    };
    const Row rows[] = {
        {"200", fault(0), false, Outcome::Ok, {}},
        {"404", fault(404), false, Outcome::Failure, {404}},
        {"405 on a write", fault(405), true, Outcome::Failure, {405}},
        {"500", fault(500), false, Outcome::Failure, {500}},
        {"404 with an untyped body keeps its status", fault(404, FaultAction::Untyped), false, Outcome::Failure, {404}},
        {"204", fault(204), false, Outcome::Warning, {204}},
        {"204 on a write", fault(204), true, Outcome::Warning, {204}},
        {"202", fault(202), false, Outcome::Warning, {202}},
        {"time-out", fault(0, FaultAction::None, 800ms), false, Outcome::Failure, {CURLE_OPERATION_TIMEDOUT}},
        {"truncated body", fault(0, FaultAction::TruncatedBody), false, Outcome::Failure, {CURLE_WRITE_ERROR}},
        {"trailing bytes", fault(0, FaultAction::TrailingBytes), false, Outcome::Failure, {CURLE_WRITE_ERROR}},
        {"untyped body", fault(0, FaultAction::Untyped), false, Outcome::Failure, {CURLE_WRITE_ERROR}},
        {"closed without reply", fault(0, FaultAction::CloseWithoutReply), false, Outcome::Failure,
         {CURLE_GOT_NOTHING}},
    };
    client.setTransferTimeout(300ms);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << " " << row.name);
        sim->clearFaults();
        sim->addFault(0, row.fault);
        Object value("before");
        const std::string url = dig("channels/CH1/range");
        Outcome outcome = outcomeOf([&] {
            if (row.write)
                client.putUrl(url, Object(2.0));
            else
                client.getUrl(url, value);
        });
        EXPECT_EQ(outcome.kind, row.kind) << outcome.text;
        EXPECT_EQ(outcome.codes, row.codes) << outcome.text;
        if (!row.write && row.kind == Outcome::Ok) {
            EXPECT_EQ(value.kind(), Object::real);
        }
        // A 204 leaves the value as it was; an error status never fills it.
        if (!row.write && (row.codes == Codes{204} || (row.kind == Outcome::Failure && row.codes.count(404) + row.codes.count(500)))) {
            EXPECT_EQ(value, Object("before"));
        }
    }
    sim->clearFaults();
    Object value;
    client.getUrl(dig("channels/CH1/range"), value);
    EXPECT_EQ(value.kind(), Object::real);
}

TEST_F(ZureClientE2E, FailuresGatherEveryCodeAndStopNewTransfers)
{
    client.setTransferTimeout(300ms);
    Fault missing;
    missing.card = "slot2_1";
    missing.path = "common/model";
    missing.status = 404;
    sim->addFault(0, missing);
    Fault slow;
    slow.card = "slot1_1";
    slow.path = "common/model";
    slow.delay = 800ms;
    sim->addFault(0, slow);
    std::deque<Object> values;
    Outcome outcome = outcomeOf([&] { client.getUrls({common("model"), common("model", "slot2_1")}, values); });
    EXPECT_EQ(outcome.kind, Outcome::Failure);
    EXPECT_EQ(outcome.codes, (Codes{CURLE_OPERATION_TIMEDOUT, 404}));
    // The module that gave no answer is named; the one that answered 404 did answer.
    EXPECT_EQ(outcome.text, "error during transfer (28, 404) from " + sim.host());

    // Six reads of one card: two start, one fails, the other finishes, nothing else starts.
    sim->clearFaults();
    sim->clearRequests();
    Fault once;
    once.card = "slot1_1";
    once.path = "common/serial";
    once.status = 500;
    once.count = 1;
    sim->addFault(0, once);
    // The other reads answer late, so that the failure is in before either of the first two
    // finishes: a read that finished first would rightly let the next one start.
    client.setTransferTimeout(5s);
    Fault late;
    late.card = "slot1_1";
    late.path = "common/serial";
    late.delay = 400ms;
    sim->addFault(0, late);
    values.assign(6, Object());
    outcome = outcomeOf([&] { client.getUrlValues(common("serial"), values); });
    EXPECT_EQ(outcome.codes, (Codes{500}));
    EXPECT_EQ(requestsFor("GET", "common/serial"), 2u);
}

// A loopback module that holds the first two requests of a round until both are in and then
// answers them back to back, the failure first (to the first or the second to arrive): both
// answers then tend to be ready at one wake of the client. Every later request of the round is
// answered 200 at once and counted.
class HeldAnswersServer {
public:
    explicit HeldAnswersServer(bool failFirstArrival) : failFirstArrival(failFirstArrival)
    {
        listener = halqtest::listeningLoopbackSocket(4, port);
        if (listener < 0 || ::pipe(stopPipe) != 0)
            ADD_FAILURE() << "no listening loopback socket";
        server = std::thread([this] { serve(); });
    }
    ~HeldAnswersServer()
    {
        const char bye = 0;
        [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &bye, 1);
        server.join();
        for (const Connection& c : connections)
            ::close(c.fd);
        ::close(listener);
        ::close(stopPipe[0]);
        ::close(stopPipe[1]);
    }
    std::string url() const { return "127.0.0.1:" + std::to_string(port) + "/card/1/common/serial"; }
    // Requests of the round so far; a new round starts.
    int takeRound()
    {
        const std::lock_guard<std::mutex> guard(mutex);
        const int n = roundRequests;
        roundRequests = 0;
        return n;
    }

private:
    struct Connection {
        int fd;
        std::string pending;
    };
    static void sendAll(int fd, std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }
    void answer(int fd, bool failure)
    {
        sendAll(fd, failure ? std::string_view("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n")
                            : std::string_view("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                                               "Content-Length: 2\r\n\r\nok"));
    }
    void request(int fd)
    {
        const std::lock_guard<std::mutex> guard(mutex);
        if (++roundRequests > 2) {
            answer(fd, false);
            return;
        }
        held.push_back(fd);
        if (held.size() < 2)
            return;
        const size_t failing = failFirstArrival ? 0 : 1;
        answer(held[failing], true);
        answer(held[1 - failing], false);
        held.clear();
    }
    void serve()
    {
        for (;;) {
            std::vector<pollfd> watched{{stopPipe[0], POLLIN, 0}, {listener, POLLIN, 0}};
            for (const Connection& c : connections)
                watched.push_back({c.fd, POLLIN, 0});
            if (::poll(watched.data(), watched.size(), -1) < 0 || watched[0].revents != 0)
                return;
            if (watched[1].revents != 0) {
                const int fd = ::accept(listener, nullptr, nullptr);
                if (fd >= 0)
                    connections.push_back({fd, {}});
            }
            for (size_t i = 2; i < watched.size(); ++i) {
                if (watched[i].revents == 0)
                    continue;
                Connection& c = connections[i - 2];
                char buffer[4096];
                const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    ::close(c.fd);
                    c.fd = -1;
                    continue;
                }
                c.pending.append(buffer, static_cast<size_t>(n));
                // Reads only: a request ends with its head.
                for (size_t end; (end = c.pending.find("\r\n\r\n")) != std::string::npos;) {
                    c.pending.erase(0, end + 4);
                    request(c.fd);
                }
            }
            std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
        }
    }

    const bool failFirstArrival;
    int listener = -1;
    int port = 0;
    int stopPipe[2] = {-1, -1};
    std::vector<Connection> connections;
    std::mutex mutex;
    std::vector<int> held;
    int roundRequests = 0;
    std::thread server;
};

// Two reads of one card in flight, their answers (a failure and a value) ready together: both
// are taken before anything new starts, so the failure keeps the card's other four reads from
// going out, whichever of the two the client comes to first.
TEST(ZureClientHeldAnswers, AFailureReadyWithAnotherAnswerStopsNewTransfers)
{
    for (const bool failFirstArrival : {true, false}) {
        SCOPED_TRACE(testing::Message() << "failure answers the " << (failFirstArrival ? "first" : "second")
                                        << " request to arrive");
        HeldAnswersServer module(failFirstArrival);
        Client client;
        client.setTransferTimeout(5000ms);
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round);
            Client::Values values(6);
            const Outcome outcome = outcomeOf([&] { client.getUrlValues(module.url(), values); });
            EXPECT_EQ(outcome.codes, (Codes{500}));
            ASSERT_EQ(module.takeRound(), 2);
        }
    }
}

// Independent reads of both cards in one run: each ends with its own outcome, as a read of it
// alone would; a failed one stops nothing (the third read of a card starts after its failed
// first), and every value read arrives in its place.
TEST_F(ZureClientE2E, IndependentReadsEachEndWithTheirOwnOutcome)
{
    struct Row {
        const char* name;
        std::string url;
        int status;
        std::chrono::milliseconds delay;
        Outcome::Kind kind;
        Codes codes;
    };
    const Row rows[] = {
        {"404 first on its card", common("model"), 404, 0ms, Outcome::Failure, {404}},
        {"time-out", common("serial"), 0, 800ms, Outcome::Failure, {CURLE_OPERATION_TIMEDOUT}},
        {"after a failure on its card", dig("channels/CH1/range"), 0, 0ms, Outcome::Ok, {}},
        {"other card", common("model", "slot2_1"), 0, 0ms, Outcome::Ok, {}},
        {"warning", common("serial", "slot2_1"), 204, 0ms, Outcome::Warning, {204}},
    };
    client.setTransferTimeout(300ms);
    Client::Strings urls;
    for (const Row& row : rows) {
        urls.push_back(row.url);
        if (row.status == 0 && row.delay == 0ms)
            continue;
        Fault fault;
        const size_t card = row.url.find("/card/") + 6;
        fault.card = row.url.substr(card, row.url.find('/', card) - card);
        fault.path = row.url.substr(row.url.find('/', card) + 1);
        fault.status = row.status;
        fault.delay = row.delay;
        sim->addFault(0, fault);
    }
    Client::Values values;
    Client::Outcomes outcomes;
    client.getUrlsEach(urls, values, outcomes);
    ASSERT_EQ(outcomes.size(), std::size(rows));
    ASSERT_EQ(values.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << " " << row.name);
        const Outcome outcome = outcomeOf([&] {
            if (outcomes[i])
                std::rethrow_exception(outcomes[i]);
        });
        EXPECT_EQ(outcome.kind, row.kind) << outcome.text;
        EXPECT_EQ(outcome.codes, row.codes) << outcome.text;
        if (row.kind == Outcome::Ok) {
            EXPECT_NE(values[i].kind(), Object::undefined);
        }
    }
    EXPECT_EQ(values[3], Object("KMR-7720"));
}

TEST_F(ZureClientE2E, RefusedConnectionThenRecovery)
{
    const std::string url = common("model");
    sim->stopHost(0);
    Object value;
    Outcome outcome = outcomeOf([&] { client.getUrl(url, value); });
    EXPECT_EQ(outcome.kind, Outcome::Failure);
    EXPECT_EQ(outcome.codes, (Codes{CURLE_COULDNT_CONNECT}));
    EXPECT_EQ(outcome.text, "error during transfer (7) from " + sim.host() + " (Connection refused)");
    sim->startHost(0);
    client.getUrl(url, value);
    EXPECT_EQ(value, Object("KMR-7710"));
}

// With the open-files limit reached the transfer cannot open its socket: the failure names the
// module and the system's reason, and once descriptors are free the same client reads.
TEST_F(ZureClientE2E, OutOfDescriptorsTheFailureSaysWhy)
{
    const std::string url = common("model");
    Object value;
    {
        const halqtest::DescriptorsRunOut full;
        const Outcome outcome = outcomeOf([&] { client.getUrl(url, value); });
        EXPECT_EQ(outcome.kind, Outcome::Failure);
        EXPECT_EQ(outcome.text, "error during transfer (7) from " + sim.host() + " (Too many open files)");
    }
    client.getUrl(url, value);
    EXPECT_EQ(value, Object("KMR-7710"));
}

TEST_F(ZureClientE2E, ProxySettingsOfTheEnvironmentAreIgnored)
{
    // A proxy that would refuse everything: a request that went through it would fail.
    Client proxied;
    const std::string refusing = "http://127.0.0.1:1";
    ::setenv("http_proxy", refusing.c_str(), 1);
    ::setenv("HTTP_PROXY", refusing.c_str(), 1);
    ::setenv("ALL_PROXY", refusing.c_str(), 1);
    Object value;
    Outcome outcome = outcomeOf([&] { proxied.getUrl(common("model"), value); });
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    ::unsetenv("ALL_PROXY");
    EXPECT_EQ(outcome.kind, Outcome::Ok);
    EXPECT_EQ(value, Object("KMR-7710"));
}

TEST_F(ZureClientE2E, FailureInsidePerformLeavesNoBusyHandle)
{
    // The first card's reads are in flight when the next one cannot even be set up (libcurl refuses
    // URLs above its input limit), so perform ends by an exception with transfers still running.
    // Those would answer 500 later.
    Fault failsLater;
    failsLater.path = "common/model";
    failsLater.status = 500;
    failsLater.delay = 100ms;
    sim->addFault(0, failsLater);
    {
        std::deque<Object> values;
        const std::string huge = sim.host(0) + "/card/zzz/" + std::string(8000001, 'a');
        Outcome outcome = outcomeOf([&] { client.getUrls({common("model"), common("model"), huge}, values); });
        EXPECT_EQ(outcome.kind, Outcome::Failure);
        EXPECT_EQ(outcome.text, "failed to set-up handle (" + std::to_string(CURLE_BAD_FUNCTION_ARGUMENT) + ")");
    }
    // The abandoned transfers deliver nothing into the next call, which outlasts them, and every
    // handle serves again.
    Fault slow;
    slow.path = "common/serial";
    slow.delay = 200ms;
    sim->addFault(0, slow);
    std::deque<Object> values;
    client.getUrls({common("serial"), common("serial"), common("serial", "slot2_1")}, values);
    EXPECT_EQ(values[0], Object("KMR7710-slot1_1"));
    EXPECT_EQ(values[1], Object("KMR7710-slot1_1"));
    EXPECT_EQ(values[2], Object("KMR7720-slot2_1"));
}

TEST_F(ZureClientE2E, CacheAnswersRepeatedReadsUntilSomethingDropsThem)
{
    Object big;
    big.resize(100);
    for (size_t i = 0; i < 100; ++i)
        big[i] = Object(static_cast<long long>(i));
    sim->setValue(0, "slot1_1", "digitizer_1_3/big", big);
    const std::string model = common("model");
    Object value;
    client.getUrl(model, value);
    client.getUrl(model, value);
    EXPECT_EQ(requestsFor("GET", "common/model"), 2u) << "cache is off by default";

    client.setCacheEnabled(true);
    sim->clearRequests();
    for (int i = 0; i < 3; ++i) {
        Object again;
        client.getUrl(model, again);
        EXPECT_EQ(again, Object("KMR-7710"));
    }
    EXPECT_EQ(requestsFor("GET", "common/model"), 1u);

    struct Row {
        const char* name;
        std::string url;
        size_t gets;
    };
    const Row uncached[] = {
        {"Cache-Control: no-cache", common("temperature"), 2},
        {"text body", common("self_test/report"), 2},
        {"body above 512 bytes", dig("big"), 2},
    };
    for (const Row& row : uncached) {
        SCOPED_TRACE(row.name);
        sim->clearRequests();
        Object a, b;
        client.getUrl(row.url, a);
        client.getUrl(row.url, b);
        EXPECT_EQ(a, b);
        EXPECT_EQ(sim->requests().size(), row.gets);
    }

    // A write drops the entry of its URL before it is sent.
    const std::string range = dig("channels/CH2/range");
    client.getUrl(range, value);
    client.putUrl(range, Object(0.1));
    sim->clearRequests();
    client.getUrl(range, value);
    EXPECT_EQ(value, Object(0.1));
    EXPECT_EQ(sim->requests().size(), 1u);

    // A node that only leads to cached entries is no hit: the directory read reaches the module.
    sim->clearRequests();
    Object listing;
    client.getUrl(dig("channels/CH2/"), listing);
    EXPECT_EQ(sim->requests().size(), 1u);
    EXPECT_EQ(listing.kind(), Object::array);

    // The module names dependent entries in X-Cache-Invalidate.
    std::deque<std::string> rates;
    for (const char* ch : {"CH1", "CH2", "CH3"})
        rates.push_back(dig(std::string("channels/") + ch + "/sampling/sample_rate"));
    std::deque<Object> values;
    client.getUrls(rates, values);
    client.getUrl(dig("sampling/record_size"), value);
    client.putUrl(dig("sampling/sample_rate"), Object(25600.0));
    sim->clearRequests();
    values.clear();
    client.getUrls(rates, values);
    client.getUrl(dig("sampling/record_size"), value);
    EXPECT_EQ(requestsFor("GET", "sample_rate"), 3u);
    EXPECT_EQ(requestsFor("GET", "record_size"), 0u);

    // A failed read is not kept.
    Fault truncated;
    truncated.path = "common/serial";
    truncated.action = FaultAction::TruncatedBody;
    truncated.count = 1;
    sim->addFault(0, truncated);
    EXPECT_THROW(client.getUrl(common("serial"), value), zure::BadTransfer);
    client.getUrl(common("serial"), value);
    EXPECT_EQ(value, Object("KMR7710-slot1_1"));

    // Switching the cache off clears it; on again it starts empty.
    client.clearCache();
    client.setCacheEnabled(false);
    client.setCacheEnabled(true);
    sim->clearRequests();
    client.getUrl(model, value);
    EXPECT_EQ(sim->requests().size(), 1u);
}

TEST_F(ZureClientE2E, OneClientServesSeveralThreads)
{
    const std::string urls[] = {common("model"), common("model", "slot2_1"), dig("channels/CH1/coupling"),
                                dig("sampling/record_size")};
    std::vector<Object> expected;
    for (const auto& url : urls) {
        Object v;
        client.getUrl(url, v);
        expected.push_back(v);
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                try {
                    std::deque<Object> values;
                    client.getUrls({urls[t], urls[(t + 1) % 4]}, values);
                    if (!(values[0] == expected[t]) || !(values[1] == expected[(t + 1) % 4]))
                        ++wrong;
                    client.setCacheEnabled(i % 2 == 0);
                } catch (...) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Within a stop, host 0 frozen: its first exchange waits its time-out out and marks it; the
// stop's write to both hosts then answers host 0 with that time-out at once and still reaches
// host 1, whichever comes first in the write.
TEST(ZureClientStops, AStopsWriteReachesTheModulesThatAnswerBesideOneItFoundDead)
{
    // Long beside what a write to an answering module takes on a loaded machine.
    constexpr auto kTimeOut = 2000ms;
    halqtest::SimFixture sim(halqtest::SimFixture::Layout::TwoHosts);
    Client client;
    ExchangeStops stops;
    client.setStops(&stops);
    client.setTransferTimeout(kTimeOut);
    const std::string range = "digitizer_1_3/channels/CH1/range";
    const std::string frozen = sim.cardBase(0, "slot1_1");
    const std::string answering = sim.cardBase(1, "slot1_1");
    sim->freezeHost(0, true);
    {
        ExchangeStops::Announcement stop(stops, ExchangeStops::Kind::Stop);
        stop.arrived();
        Object value;
        EXPECT_EQ(outcomeOf([&] { client.getUrl(frozen + "common/serial", value); }).codes,
                  (Codes{CURLE_OPERATION_TIMEDOUT}));
        const struct Row {
            const char* name;
            Client::Strings urls;
            double written;
        } rows[] = {
            {"the dead module first", {frozen + range, answering + range}, 2.5},
            {"the dead module last", {answering + range, frozen + range}, 5.0},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            const auto began = std::chrono::steady_clock::now();
            const Outcome outcome = outcomeOf([&] { client.putUrlsValue(row.urls, Object(row.written)); });
            EXPECT_EQ(outcome.kind, Outcome::Failure);
            EXPECT_EQ(outcome.codes, (Codes{CURLE_OPERATION_TIMEDOUT}));
            EXPECT_LT(std::chrono::steady_clock::now() - began, kTimeOut);
            EXPECT_EQ(sim->value(1, "slot1_1", range), Object(row.written));
        }
    }
    sim->freezeHost(0, false);
}

} // namespace

namespace {

// One string element of 200 bytes: its marker, its length less one, its text.
std::string StringElement()
{
    return std::string("\x27") + static_cast<char>(197) + std::string(198, 's');
}

} // namespace

// Whatever a module sends, a read keeps what it holds within the bounds of a reply (a body of
// 16 MiB, what that decodes to, libcurl's longest header line): the reply is cut as it arrives,
// the process grows by less than those bounds, and the failure names the module and what passed.
TEST(ZureClientReplyBounds, AReplyPastItsBoundIsCutAsItArrivesNamingTheModule)
{
    const std::string zureHead = "HTTP/1.1 200 OK\r\nContent-Type: application/zure\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string textHead = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Row {
        const char* reply;
        std::string head;
        std::string opening;
        std::string piece;
        size_t cap;
        bool chunked;
        std::string passed;
    };
    constexpr size_t kMiB = 1u << 20;
    const std::vector<Row> rows = {
        {"an array of 200-byte strings that never ends", zureHead, "[", StringElement(), 256 * kMiB, true,
         "a body longer than 16777216 bytes"},
        {"one string that goes on for ever", zureHead, "", std::string("\x22\xff") + std::string(256, 's'),
         256 * kMiB, true, "a body longer than 16777216 bytes"},
        {"an array of empty strings, one byte each", zureHead, "[", "`", 8 * kMiB, true,
         "a body that decodes to more than 67108864 bytes"},
        {"a text body that never ends", textHead, "", std::string(4096, 't'), 256 * kMiB, true,
         "a text body longer than 16777216 bytes"},
        {"a header line of 4 MB", "HTTP/1.1 200 OK\r\nX-Long: ", "", std::string(4096, 'h'), 4 * kMiB, false,
         "headers longer than 102400 bytes"},
    };
    // Past what the bounds let a reply make, well short of what the rows send.
    constexpr int64_t kMostGrowth = 128 * static_cast<int64_t>(kMiB);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.reply);
        halqtest::EndlessReplyServer server(row.head, row.opening, row.piece, row.cap, row.chunked);
        Client client;
        client.setTransferTimeout(5s);
        Object value;
        ASSERT_TRUE(halqtest::resetPeakResident());
        const int64_t before = halqtest::residentBytes();
        const Outcome outcome = outcomeOf([&] { client.getUrl(server.module() + "/card/slot1_1/common/model", value); });
        const int64_t growth = halqtest::peakResident() - before;
        EXPECT_EQ(outcome.kind, Outcome::Failure);
        EXPECT_EQ(outcome.text, "The reply of " + server.module() + " was refused: " + row.passed);
        EXPECT_LT(growth, kMostGrowth) << "the process grew by " << growth << " bytes";
    }
}
