// The DDS client manager against the simulator's DDS node on 127.0.0.1. Every case has a domain
// of its own (see testsupport/DdsFixture.h): ctest runs them at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include "HalqDds.h"
#include "testsupport/DdsFixture.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"
#include "transport/dds/DDSConfigurationTopic.h"
#include "transport/dds/DDSParticipant.h"

namespace {

using halqsim::DdsFault;
using halqsim::DdsFaultKind;
using halqtest::DdsFixture;

int32_t code(uint32_t value) { return static_cast<int32_t>(value); }

template <class Call>
InternalException internalFailure(Call call)
{
    try {
        call();
    } catch (const InternalException& e) {
        return e;
    }
    ADD_FAILURE() << "no InternalException";
    return {};
}

// The connection, with the driver's failure text shown when it fails.
template <class Call>
void succeeds(Call call)
{
    try {
        call();
    } catch (const InternalException& e) {
        FAIL() << "InternalException " << std::hex << e.code << ": " << e.message;
    }
}

std::vector<halqsim::DdsLogEntry> configurationLog(halqsim::DdsNode& node)
{
    std::vector<halqsim::DdsLogEntry> out;
    for (auto& entry : node.requests())
        if (entry.topic == "PYXConfiguration") out.push_back(entry);
    return out;
}

// The handshakes each host received: one sent again while the node is slow to answer comes from
// the same writer and counts once.
std::map<std::string, std::size_t> handshakesByHost(halqsim::DdsNode& node)
{
    std::set<std::pair<std::string, std::string>> seen;
    std::map<std::string, std::size_t> out;
    for (const auto& entry : node.requests())
        if (entry.topic == "Message" && seen.insert({entry.hosts, entry.writer}).second) ++out[entry.hosts];
    return out;
}

TEST(DdsClientManager, HandshakeDiscoveryAndANewHandshakeAfterReset)
{
    DdsFixture f(10);
    succeeds([&] { f.connect(); });
    const std::vector<std::string> hosts = {f.sim.host(0), f.sim.host(1)};
    EXPECT_EQ(f.manager->setUpHosts, hosts);
    ASSERT_EQ(f.manager->cards.size(), 4u);
    EXPECT_EQ(f.manager->cards[0], f.sim.cardBase(0, "slot1_1"));
    EXPECT_EQ(f.manager->cards[3], f.sim.cardBase(1, "slot2_1"));
    EXPECT_EQ(f.manager->cardTypes.at(f.sim.cardBase(0, "slot1_1")), "digitizer_1_3");
    EXPECT_EQ(f.manager->cardTypes.at(f.sim.cardBase(1, "slot2_1")), "mfunc_1_2");
    EXPECT_EQ(f.manager->cardSlotNames.at(f.sim.cardBase(1, "slot1_1")), "slot1_1");

    for (const auto& entry : f.node().requests()) {
        if (entry.topic != "Message") continue;
        EXPECT_EQ(entry.source, "127.0.0.1");
        EXPECT_EQ(entry.body, "COMMAND_PYX_RESET");
    }
    const std::map<std::string, std::size_t> oncePerHost = {{hosts[0], 1}, {hosts[1], 1}};
    EXPECT_EQ(handshakesByHost(f.node()), oncePerHost);

    // This time host 1 leaves the first handshake unanswered, as a loaded node answers late.
    f.node().clearRequests();
    f.node().addFault({DdsFaultKind::HandshakeSilent, hosts[1], "", {}, 1});
    succeeds([&] { f.connect(); });
    EXPECT_EQ(f.manager->setUpHosts, hosts) << "each host once";
    EXPECT_EQ(handshakesByHost(f.node()), oncePerHost) << "a new connection shakes hands again";
}

// A node's reply written before its writer has met the driver's reader never arrives, as if lost:
// the connection still finds every card of every host, whichever hosts' first reply goes.
TEST(DdsClientManager, AConnectionFindsEveryCardWhenANodesFirstReplyIsLost)
{
    DdsFixture f(19);
    const std::vector<std::string> hosts = {f.sim.host(0), f.sim.host(1)};
    const std::vector<std::vector<std::string>> rows = {{hosts[0]}, {hosts[1]}, {hosts[0], hosts[1]}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": the first reply lost of " << rows[i].size() << " host(s), "
                                        << rows[i].front() << " first");
        f.node().clearFaults();
        for (const std::string& host : rows[i]) f.node().addFault({DdsFaultKind::NoReply, host, "", {}, 1});
        succeeds([&] { f.connect(); });
        EXPECT_EQ(f.manager->setUpHosts, hosts);
        ASSERT_EQ(f.manager->cards.size(), 4u);
        EXPECT_EQ(f.manager->cards[0], f.sim.cardBase(0, "slot1_1"));
        EXPECT_EQ(f.manager->cards[3], f.sim.cardBase(1, "slot2_1"));
    }
}

TEST(DdsClientManager, ReadsWritesAndTheRequestsTheyBuild)
{
    DdsFixture f(11);
    succeeds([&] { f.connect(); });
    const std::string digitizer0 = f.sim.cardPath(0, "slot1_1");
    const std::string multi0 = f.sim.cardPath(0, "slot2_1");
    const std::string digitizer1 = f.sim.cardPath(1, "slot1_1");

    zure::Object value;
    f.manager->getUrl(f.sim.digitizerBase(0) + "common/model", value);
    EXPECT_EQ(value.stringRef(), "KMR-7710");
    f.manager->putUrl(digitizer1 + "channels/CH1/range", zure::Object(1.0));
    EXPECT_EQ(f.sim->value(1, "slot1_1", "digitizer_1_3/channels/CH1/range"), zure::Object(1.0));

    // Two cards on one node and one on the other: one sample per node, each with every address.
    const int32_t group = f.manager->addAddressGroup({f.sim.digitizerBase(0), f.sim.multiFunctionBase(0), f.sim.digitizerBase(1)});
    f.node().clearRequests();
    ValueList values{zure::Object("junk")};
    f.manager->getGroup(group, "common/serial", values);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], f.sim->value(0, "slot1_1", "common/serial"));
    EXPECT_EQ(values[1], f.sim->value(0, "slot2_1", "common/serial"));
    EXPECT_EQ(values[2], f.sim->value(1, "slot1_1", "common/serial"));
    auto log = configurationLog(f.node());
    ASSERT_EQ(log.size(), 2u);
    // One sample per node; they may arrive in either order.
    if (log[0].hosts != f.sim.host(0)) std::swap(log[0], log[1]);
    EXPECT_EQ(log[0].hosts, f.sim.host(0));
    EXPECT_EQ(log[1].hosts, f.sim.host(1));
    EXPECT_EQ(log[0].paths.size(), 3u);
    EXPECT_EQ(log[1].paths, log[0].paths);
    EXPECT_EQ(log[0].sequenceNum, log[1].sequenceNum);
    EXPECT_EQ(log[0].valueKinds, std::vector<int>{ConfigurationTypeGet});

    // Three addresses, two paths, the values 1 and 2: six addresses, 1 2 1 2 1 2.
    const int32_t channels = f.manager->addAddressGroup({digitizer0 + "channels/CH1/", digitizer0 + "channels/CH2/", digitizer1 + "channels/CH1/"});
    f.node().clearRequests();
    f.manager->putGroupPaths(channels, {"coupling", "weighting"}, {zure::Object(1), zure::Object(2)});
    log = configurationLog(f.node());
    ASSERT_EQ(log.size(), 2u);
    if (log[0].hosts != f.sim.host(0)) std::swap(log[0], log[1]);
    ASSERT_EQ(log[0].paths.size(), 6u);
    EXPECT_EQ(log[0].paths[1], digitizer0 + "channels/CH1/weighting");
    ASSERT_EQ(log[0].values.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(log[0].values[i], zure::Object(i % 2 == 0 ? 1 : 2)) << i;
    EXPECT_EQ(f.sim->value(1, "slot1_1", "digitizer_1_3/channels/CH1/weighting"), zure::Object(2));

    // Reals, booleans and arrays round trip through the node.
    f.manager->putUrl(multi0 + "dio/channels/DIO1/sampling/sample_rate", zure::Object(25600.0));
    f.manager->getUrl(multi0 + "dio/channels/DIO1/sampling/sample_rate", value);
    EXPECT_EQ(value, zure::Object(25600.0));
    ValueList listing;
    f.manager->getUrlValues(f.sim.host(0) + "/card", listing);
    ASSERT_EQ(listing.size(), 1u);
    ASSERT_EQ(listing[0].size(), 2u);
    EXPECT_EQ(listing[0].at(1).stringRef(), "slot2_1");

    // Refused before anything is sent.
    f.node().clearRequests();
    const ValueList tooMany(65, zure::Object(1));
    InternalException e = internalFailure([&] { f.manager->putUrlValues(digitizer0 + "channels/CH1/coupling", tooMany); });
    EXPECT_EQ(e.code, code(0x80044000U));
    EXPECT_EQ(e.message, "An internal error has occurred: more than 64 values in one request.");
    e = internalFailure([&] { f.manager->getUrl(f.sim.host(0) + "/" + std::string(130, 'x'), value); });
    EXPECT_EQ(e.message, "An internal error has occurred: address longer than 128 characters.");
    try {
        f.manager->getGroup(99, "x", values);
        ADD_FAILURE() << "read an unknown group";
    } catch (const zure::BadTransfer& failure) {
        EXPECT_EQ(std::string(failure.what()), "invalid address group (99)");
    }
    const int32_t longNode = f.manager->addAddressGroup({std::string(257, 'n') + "/card/slot1_1/"});
    e = internalFailure([&] { f.manager->getGroup(longNode, "", values); });
    EXPECT_EQ(e.message, "An internal error has occurred: node name longer than 256 characters.");
    e = internalFailure([&] { f.manager->setUpNodes({"127.0.0.1:1234567"}); });
    EXPECT_EQ(e.message, "An internal error has occurred: DDS host 127.0.0.1:1234567 is 17 characters long; a DDS "
                         "node name holds at most 16 characters.");
    const int32_t empty = f.manager->addAddressGroup({});
    EXPECT_THROW(f.manager->putGroup(empty, "x", zure::Object(1)), zure::EmptyTransfer);
    EXPECT_TRUE(configurationLog(f.node()).empty());
}

// Another session on the domain (another test process beside this one) reaches the node too: what
// it sends to hosts of its own stays out of the node's log, so a case counts its own requests only.
// The request to the other host leaves first and a sample of one writer is taken only after the
// earlier ones have arrived, so once the one to its own host is logged, the other is taken in the
// same pass; the node serves handshakes after that pass, so a handshake answered after it marks
// the pass's end.
TEST(DdsClientManager, ANodeLogsOnlyTheRequestsToItsOwnHosts)
{
    DdsFixture f(150);
    succeeds([&] { f.connect(); });
    const std::string elsewhere = "127.0.0.9:1";  // no node answers for it
    const int32_t group = f.manager->addAddressGroup({elsewhere + "/card/slot1_1/", f.sim.digitizerBase(0)});
    f.node().clearRequests();
    f.manager->timings.request = std::chrono::milliseconds(100);
    ValueList values;
    const InternalException e = internalFailure([&] { f.manager->getGroup(group, "common/serial", values); });
    EXPECT_EQ(e.message, "Timeout exceeded: no answer from " + elsewhere + ".");

    const auto ownLogged = [&] {
        const auto log = configurationLog(f.node());
        return std::any_of(log.begin(), log.end(), [&](const auto& entry) { return entry.hosts == f.sim.host(0); });
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ownLogged() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(ownLogged());
    succeeds([&] { f.manager->setUpNodes({f.sim.host(0)}); });
    // What the node logged before the handshake (the set-up's own requests come after it).
    std::vector<halqsim::DdsLogEntry> log;
    for (const auto& entry : f.node().requests()) {
        if (entry.topic == "Message") break;
        log.push_back(entry);
    }
    ASSERT_EQ(log.size(), 1u) << "first logged: " << (log.empty() ? "nothing" : log[0].hosts);
    EXPECT_EQ(log[0].hosts, f.sim.host(0));
    EXPECT_EQ(log[0].paths, (std::vector<std::string>{elsewhere + "/card/slot1_1/common/serial",
                                                      f.sim.digitizerBase(0) + "common/serial"}));
}

// A node's reply carries at most 64 values: a read that asks one node for more goes out in rounds
// of at most 64 addresses per node, each round asking only the nodes with addresses left, and every
// value comes back in its address's place.
TEST(DdsClientManager, AReadOfMoreThan64AddressesOfOneNodeGoesOutInRounds)
{
    DdsFixture f(151);
    succeeds([&] { f.connect(); });
    const std::string slots[] = {"slot1_1", "slot2_1"};
    const std::string paths[] = {"common/serial", "common/model", "common/version"};
    struct Row {
        std::size_t onFirst;  // addresses of host 0, alternating its two cards and three paths
        std::size_t onSecond; // addresses of host 1's digitizer
        std::size_t samples;  // configuration samples the nodes receive
    };
    const Row rows[] = {{64, 3, 2}, {65, 0, 2}, {70, 3, 3}, {130, 70, 5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.onFirst) + " on host 0, " + std::to_string(row.onSecond) + " on host 1");
        TextList urls;
        ValueList expected;
        for (std::size_t i = 0; i < std::max(row.onFirst, row.onSecond); ++i) {
            const std::string& path = paths[i % 3];
            if (i < row.onFirst) {
                const std::string& slot = slots[i % 2];
                urls.push_back((slot == "slot1_1" ? f.sim.digitizerBase(0) : f.sim.multiFunctionBase(0)) + path);
                expected.push_back(f.sim->value(0, slot, path));
            }
            if (i < row.onSecond) {
                urls.push_back(f.sim.digitizerBase(1) + path);
                expected.push_back(f.sim->value(1, "slot1_1", path));
            }
        }
        f.node().clearRequests();
        ValueList values;
        succeeds([&] { f.manager->getUrls(urls, values); });
        EXPECT_EQ(values, expected);
        const auto log = configurationLog(f.node());
        EXPECT_EQ(log.size(), row.samples);
        for (const auto& sample : log) {
            const auto own = std::count_if(sample.paths.begin(), sample.paths.end(),
                                           [&](const std::string& path) { return path.starts_with(sample.hosts + "/"); });
            EXPECT_GT(own, 0) << sample.hosts << " was asked for nothing";
            EXPECT_LE(own, 64) << sample.hosts;
        }
    }

    // A group read of 4 channels x 20 paths on one node, the same way.
    const std::string digitizer0 = f.sim.cardPath(0, "slot1_1");
    const int32_t channels = f.manager->addAddressGroup({digitizer0 + "channels/CH1/", digitizer0 + "channels/CH2/",
                                                         digitizer0 + "channels/CH3/", digitizer0 + "channels/CH4/"});
    const TextList ranges(20, "range");
    f.manager->putUrl(digitizer0 + "channels/CH3/range", zure::Object(2.0));
    ValueList values;
    succeeds([&] { f.manager->getGroupPaths(channels, ranges, values); });
    ASSERT_EQ(values.size(), 80u);
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i], f.sim->value(0, "slot1_1", "digitizer_1_3/channels/CH" + std::to_string(i / 20 + 1) + "/range"))
            << i;

    // A round answered with a value too many fails the whole read, as a group read does, and
    // nothing of it is handed out.
    TextList urls(70, f.sim.digitizerBase(0) + "common/serial");
    urls.back() = f.sim.digitizerBase(0) + "common/vendor";
    f.node().addFault({DdsFaultKind::ExtraValue, f.sim.host(0), "common/vendor", {}, 1});
    ValueList partial;
    const InternalException failed = internalFailure([&] { f.manager->getUrls(urls, partial); });
    EXPECT_EQ(failed.message, "An internal error has occurred: Expected 6 results but got 7.");
    EXPECT_TRUE(partial.empty());
}

// One message carries at most 64 values: a write of a value per address past that goes out in
// slices of at most 64 addresses with their values, each to the nodes it addresses, and every
// address gets its own value.
TEST(DdsClientManager, AWriteOfMoreThan64ValuesGoesOutInSlices)
{
    DdsFixture f(149);
    succeeds([&] { f.connect(); });
    struct Row {
        std::size_t count;    // addresses, alternating the two hosts' digitizers and four channels
        std::size_t samples;  // configuration samples the nodes receive
    };
    const Row rows[] = {{64, 2}, {65, 3}, {130, 6}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.count) + " addresses");
        TextList urls;
        ValueList values;
        for (std::size_t i = 0; i < row.count; ++i) {
            urls.push_back(f.sim.cardPath(static_cast<int>(i % 2), "slot1_1") + "channels/CH" +
                           std::to_string(i / 2 % 4 + 1) + "/weighting");
            values.push_back(zure::Object(static_cast<long long>(i / 8 % 2 + 1)));
        }
        f.node().clearRequests();
        succeeds([&] { f.manager->putUrls(urls, values); });
        const auto log = configurationLog(f.node());
        EXPECT_EQ(log.size(), row.samples);
        std::size_t sent = 0;
        for (const auto& sample : log)
            EXPECT_LE(sample.values.size(), 64u) << sample.hosts;
        for (std::size_t k = 0; k < log.size(); k += 2)
            sent += log[k].values.size();
        EXPECT_EQ(sent, row.count) << "each slice goes to both nodes once";
        // The last value written to each address is its own.
        for (std::size_t i = row.count - 8; i < row.count; ++i)
            EXPECT_EQ(f.sim->value(static_cast<int>(i % 2), "slot1_1",
                                   "digitizer_1_3/channels/CH" + std::to_string(i / 2 % 4 + 1) + "/weighting"),
                      values[i])
                << i;
    }
}

TEST(DdsClientManager, FailuresAreTranslated)
{
    DdsFixture f(12);
    succeeds([&] { f.connect(); });
    const std::string digitizer0 = f.sim.cardPath(0, "slot1_1");
    zure::Object value;
    try {
        f.manager->getUrl(digitizer0 + "no/such/path", value);
        ADD_FAILURE() << "read a missing path";
    } catch (const zure::BadTransfer& failure) {
        EXPECT_EQ(failure.codes, zure::BadTransfer::Codes{404});
    }
    // The channels disagree: the node reports the instrument error with its arguments.
    f.sim->setValue(0, "slot1_1", "digitizer_1_3/channels/CH2/range", zure::Object(2.0));
    InternalException e = internalFailure([&] { f.manager->getUrl(digitizer0 + "channels/ALL/range", value); });
    EXPECT_EQ(e.code, code(0x80044050U));
    EXPECT_EQ(e.message, "Virtual instrument not consistent across slots.");

    struct Row {
        DdsFaultKind kind;
        int32_t code;
        std::string message;
    };
    const std::vector<Row> rows = {
        {DdsFaultKind::ExtraValue, code(0x80044000U), "An internal error has occurred: Expected 1 result but got 2."},
        {DdsFaultKind::ErrorZero, code(0x80044000U), "An internal error has occurred: Fatal Error in extract."},
        {DdsFaultKind::BadZstd, code(0x80044000U), ""},
        {DdsFaultKind::NoReply, code(0x80044003U), "Timeout exceeded: no answer from " + f.sim.host(0) + "."},
        {DdsFaultKind::TooManyTargets, code(0x80044003U), "Timeout exceeded: no answer from " + f.sim.host(0) + "."},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        f.node().clearFaults();
        f.node().addFault({rows[i].kind, f.sim.host(0), "common/model", {}, 1});
        e = internalFailure([&] { f.manager->getUrl(f.sim.digitizerBase(0) + "common/model", value); });
        EXPECT_EQ(e.code, rows[i].code);
        if (!rows[i].message.empty()) {
            EXPECT_EQ(e.message, rows[i].message);
        }
    }
    // Every address of a group read answers once, or the read fails; a single read needs a value.
    const int32_t group = f.manager->addAddressGroup({f.sim.digitizerBase(0), f.sim.digitizerBase(1)});
    f.node().clearFaults();
    f.node().addFault({DdsFaultKind::ExtraValue, f.sim.host(1), "", {}, 1});
    ValueList values;
    e = internalFailure([&] { f.manager->getGroup(group, "common/model", values); });
    EXPECT_EQ(e.message, "An internal error has occurred: Expected 2 results but got 3.");
    e = internalFailure([&] { f.manager->getUrl("127.0.0.9:1/card/slot1_1/common/model", value); });
    EXPECT_EQ(e.message, "An internal error has occurred: Expected 1 result but got 0.");

    // A remote Error with code 0 in a write is a failure too, never a success.
    f.node().addFault({DdsFaultKind::ErrorZero, f.sim.host(0), "common/stream/enable", {}, 1});
    e = internalFailure([&] { f.manager->putUrl(f.sim.digitizerBase(0) + "common/stream/enable", zure::Object(true)); });
    EXPECT_EQ(e.code, code(0x80044000U));
    EXPECT_EQ(e.message, "An internal error has occurred: zero.");
    f.manager->getUrl(f.sim.digitizerBase(0) + "common/model", value);
    EXPECT_EQ(value.stringRef(), "KMR-7710") << "the manager works on after failures";
}

TEST(DdsClientManager, RepliesOutOfOrderStaleOrTwice)
{
    DdsFixture f(13);
    succeeds([&] { f.connect(); });
    const int32_t group = f.manager->addAddressGroup({f.sim.digitizerBase(0), f.sim.digitizerBase(1)});
    const ValueList expected = {f.sim->value(0, "slot1_1", "common/serial"), f.sim->value(1, "slot1_1", "common/serial")};
    struct Row {
        const char* name;
        DdsFault fault;
    };
    const std::vector<Row> rows = {
        {"first node late: replies reversed, in two batches", {DdsFaultKind::Delay, f.sim.host(0), "", std::chrono::milliseconds(300), 1}},
        {"a stale number first", {DdsFaultKind::StaleSequence, f.sim.host(0), "", {}, 1}},
        {"the first node twice", {DdsFaultKind::DoubleReply, f.sim.host(0), "", {}, 1}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].name);
        f.node().clearFaults();
        f.node().addFault(rows[i].fault);
        ValueList values;
        f.manager->getGroup(group, "common/serial", values);
        EXPECT_EQ(values, expected);
        // The late or second reply of this request is never taken for the next one.
        f.manager->getGroup(group, "common/serial", values);
        EXPECT_EQ(values, expected);
    }
}

TEST(DdsClientManager, HandshakeFaults)
{
    struct Row {
        DdsFaultKind kind;
        std::string message;  // "" = the connection succeeds
    };
    const std::vector<Row> rows = {
        {DdsFaultKind::HandshakeFailure, "An internal error has occurred: DDS Setup on @1 failed."},
        {DdsFaultKind::HandshakeOtherBody, "An internal error has occurred: Recieved unexpected response from @1: REPLY_LATER."},
        {DdsFaultKind::HandshakeSilent, ""},
    };
    DdsFixture f(14);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        f.node().clearFaults();
        f.node().addFault({rows[i].kind, f.sim.host(1), "", {}, -1});
        std::string message = rows[i].message;
        if (const auto at = message.find("@1"); at != std::string::npos) message.replace(at, 2, f.sim.host(1));
        if (!message.empty()) {
            const InternalException e = internalFailure([&] { f.connect(); });
            EXPECT_EQ(e.code, code(0x80044000U));
            EXPECT_EQ(e.message, message);
            continue;
        }
        // A silent node is left out of every later request (the connection itself then fails over
        // to the protocol probe of that host, as for any host discovery cannot reach).
        f.manager->reset();
        succeeds([&] { f.manager->setUpNodes({f.sim.host(0), f.sim.host(1)}); });
        EXPECT_EQ(f.manager->setUpHosts, std::vector<std::string>{f.sim.host(0)});
        EXPECT_TRUE(f.manager->handshakeDone);
    }
}

TEST(DdsClientManager, DiscoveryOfNamedAndUnsupportedCards)
{
    DdsFixture f(15);
    // A listed card of an unsupported kind is left out.
    f.owner.cardTypes = {"mfunc_1_2"};
    succeeds([&] { f.connect(); });
    ASSERT_EQ(f.manager->cards.size(), 2u);
    EXPECT_EQ(f.manager->cards[0], f.sim.cardBase(0, "slot2_1"));

    // Named by slot, it fails the connection with its slot text.
    TextList entries{f.sim.host(0) + "::101"};
    f.manager->reset();
    InternalException e = internalFailure([&] { f.manager->connect(entries); });
    EXPECT_EQ(e.code, code(0x80044013U));
    EXPECT_NE(e.message.find("slot1_1"), std::string::npos) << e.message;

    // Named slots 2 and 3 where only 2 exists: slot 3 is left to the protocol probe, which
    // finds nothing there either.
    f.owner.cardTypes = {"mfunc_1_2", "digitizer_1_3"};
    entries = {f.sim.host(1) + "::201,301"};
    f.manager->reset();
    f.manager->lnpPort = 1;
    e = internalFailure([&] { f.manager->connect(entries); });
    EXPECT_EQ(e.code, code(0x80044054U));
    ASSERT_EQ(f.manager->cardSlotNames.count(f.sim.cardBase(1, "slot2_1")), 1u);
    EXPECT_EQ(f.manager->cardSlotNames.count(f.sim.host(1) + "/card/slot3_1/"), 0u);
}

TEST(DdsClientManager, ExchangesFromTwoThreadsDoNotMix)
{
    DdsFixture f(16);
    succeeds([&] { f.connect(); });
    auto reader = [&](int host, const char* card) {
        const zure::Object expected = f.sim->value(host, card, "common/serial");
        // A failure ends this reader's loop and fails the case; thrown on, it would end the process.
        for (int i = 0; i < 40; ++i) {
            zure::Object value;
            try {
                f.manager->getUrl(f.sim.cardBase(host, card) + "common/serial", value);
            } catch (const InternalException& e) {
                ADD_FAILURE() << "host " << host << ", read " << i << ": InternalException " << std::hex << e.code
                              << ": " << e.message;
                return;
            } catch (const std::exception& e) {
                ADD_FAILURE() << "host " << host << ", read " << i << ": " << e.what();
                return;
            }
            EXPECT_EQ(value, expected) << "host " << host << ", read " << i;
        }
    };
    std::thread first(reader, 0, "slot1_1");
    std::thread second(reader, 1, "slot2_1");
    first.join();
    second.join();
}

// The participants made in its scope send through the library's test transport, on which the
// announcements of endpoints can be lost (LoseAnnouncementsForTests).
struct AnnouncementsCanBeLost {
    AnnouncementsCanBeLost() { SendThroughTestTransportForTests(true); }
    ~AnnouncementsCanBeLost()
    {
        LoseAnnouncementsForTests("", false, false);
        SendThroughTestTransportForTests(false);
    }
};

// A handshake whose endpoints' announcements never reach the nodes, nor the library's own repair
// of them (its discovery heartbeats are lost too), still meets every node: the driver's endpoints
// announce themselves again while the nodes are silent, and the same writer's command is what
// each node answers.
TEST(DdsClientManager, AHandshakeMeetsTheNodesWhenTheAnnouncementsOfItsEndpointsAreLost)
{
    const AnnouncementsCanBeLost lossy;
    DdsFixture f(152);
    succeeds([&] { f.connect(); });
    const std::vector<std::string> hosts = {f.sim.host(0), f.sim.host(1)};
    const std::map<std::string, std::size_t> oncePerHost = {{hosts[0], 1}, {hosts[1], 1}};
    struct Row {
        const char* lost;
        bool writer;
        bool reader;
        std::size_t announcements;
    };
    const Row rows[] = {
        {"the command writer's", true, false, 1},
        {"the answer reader's", false, true, 1},
        {"the command writer's and the answer reader's", true, true, 2},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].lost << " announcements lost");
        f.node().clearRequests();
        LoseAnnouncementsForTests("Message", rows[i].writer, rows[i].reader);
        succeeds([&] { f.connect(); });
        const std::size_t lost = AnnouncementsLostForTests();
        LoseAnnouncementsForTests("", false, false);
        EXPECT_EQ(lost, rows[i].announcements);
        EXPECT_EQ(f.manager->setUpHosts, hosts);
        EXPECT_EQ(f.manager->cards.size(), 4u);
        EXPECT_EQ(handshakesByHost(f.node()), oncePerHost);
    }
}

// A node restarts after the session has met it, and the new node's reader is not met before the
// next request is written (its discovery is held up by the loss of announcements): a read, which
// went nowhere, goes again once the writer meets the reader (a second thread ends the loss; the
// library repairs the announcements soon after), and is answered within the call's time. A write
// that went nowhere fails naming the host, and the node never applies it. (A write is not repeated
// when a reader is met: that reader could be another program's, and a node that took the first
// would act twice.)
TEST(DdsClientManager, ReadsWrittenBeforeARestartedNodesReaderIsMetGoAgainAndWritesFailNamingTheHost)
{
    const AnnouncementsCanBeLost lossy;
    DdsFixture f(154);
    succeeds([&] { f.connect(); });
    const std::string model = f.sim.digitizerBase(1) + "common/model";
    const std::string range = f.sim.cardPath(1, "slot1_1") + "channels/CH1/range";
    zure::Object value;
    const zure::Object rangeBefore = f.sim->value(1, "slot1_1", "digitizer_1_3/channels/CH1/range");
    struct Row {
        const char* request;
        std::string address;
        std::function<void()> call;
        bool answered;
    };
    const Row rows[] = {
        {"a read", model, [&] { f.manager->getUrl(model, value); }, true},
        {"a write", range, [&] { f.manager->putUrl(range, zure::Object(2.0)); }, false},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].request);
        LoseAnnouncementsForTests("PYXConfiguration", false, true);
        f.sim->restartDdsNode();
        const std::size_t logged = configurationLog(f.node()).size();
        if (rows[i].answered) {
            // The loss ends well after the request is written, which the call does at once. On a
            // machine that stalls longer the reader is met first and the row passes without the gap.
            std::jthread release([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                LoseAnnouncementsForTests("", false, false);
            });
            succeeds(rows[i].call);
        } else {
            const InternalException e = internalFailure(rows[i].call);
            EXPECT_EQ(e.code, code(0x80044003U));
            EXPECT_NE(e.message.find(f.sim.host(0)), std::string::npos) << e.message;
            LoseAnnouncementsForTests("", false, false);
        }
        const auto log = configurationLog(f.node());
        if (rows[i].answered) {
            // A read may reach the node more than once: the writer meets each of its endpoints.
            ASSERT_GT(log.size(), logged);
            EXPECT_EQ(log.back().paths, std::vector<std::string>{rows[i].address});
        } else {
            EXPECT_EQ(log.size(), logged) << "the write reached the restarted node";
        }
    }
    EXPECT_EQ(value.stringRef(), "KMR-7710");
    EXPECT_EQ(f.sim->value(1, "slot1_1", "digitizer_1_3/channels/CH1/range"), rangeBefore);
}

// Each session and each simulated node has a participant of its own, and one process opens and
// closes many of them (as the cases of one test binary do): every pair must still meet.
TEST(DdsClientManager, TwentySessionsOneAfterAnotherInOneProcess)
{
    for (int cycle = 0; cycle < 20; ++cycle) {
        SCOPED_TRACE(testing::Message() << "session " << cycle);
        DdsFixture f(17);
        succeeds([&] { f.connect(); });
        ASSERT_EQ(f.manager->setUpHosts.size(), 2u);
        EXPECT_EQ(f.manager->cards.size(), 4u);
        zure::Object value;
        succeeds([&] { f.manager->getUrl(f.sim.digitizerBase(1) + "common/model", value); });
        EXPECT_EQ(value.stringRef(), "KMR-7710");
        if (HasFatalFailure()) return;
    }
}

// The interface by address or by name: a name stands for its address, in the participant and in
// the node id the nodes answer; a text that is neither is refused before any participant exists.
TEST(DdsClientManager, NetworkInterfaceByAddressOrByName)
{
    constexpr int kDomain = 18;
    struct Row {
        std::string iface;
        std::string message;  // "" = the connection succeeds
    };
    const std::vector<Row> rows = {
        {"127.0.0.1", ""},
        {"lo", ""},
        {"nosuchif9",
         "An internal error has occurred: DDSNetworkInterface (nosuchif9) is neither an IPv4 address nor a local "
         "interface that has one."},
    };
    DdsFixture f(kDomain);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].iface);
        f.manager.reset();
        if (!rows[i].message.empty()) {
            const InternalException e = internalFailure(
                [&] { DDSClientManager(&f.owner, kDomain, rows[i].iface, halqtest::shortDdsTimings()); });
            EXPECT_EQ(e.code, code(0x80044000U));
            EXPECT_EQ(e.message, rows[i].message);
            continue;
        }
        succeeds([&] {
            f.manager = std::make_unique<DDSClientManager>(&f.owner, kDomain, rows[i].iface, halqtest::shortDdsTimings());
        });
        ASSERT_NE(f.manager, nullptr);
        EXPECT_EQ(f.manager->nodeId(), "127.0.0.1");
        f.node().clearRequests();
        succeeds([&] { f.connect(); });
        EXPECT_EQ(f.manager->setUpHosts.size(), 2u);
        for (const auto& entry : f.node().requests())
            if (entry.topic == "Message") {
                EXPECT_EQ(entry.source, "127.0.0.1");
            }
    }
}

} // namespace

