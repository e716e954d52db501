/*
 * Runs HTTPClientManager against simulated hosts to check how connect turns resource entries into
 * cards, slot names, keys and address groups, or into an InternalException with a code and
 * message. An entry names a host and may add a slot list after "::"; without one, the cards come
 * from the host's listing. Faults set in the simulator replace listings to show what is accepted,
 * skipped or refused. Hosts that do not answer over HTTP are tried next on the protocol port,
 * which these tests point at a closed port.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "testsupport/LoopbackPort.h"
#include "testsupport/ResidentMemory.h"
#include "testsupport/SimFixture.h"
#include "testsupport/ClientManagerStubs.h"
#include "transport/ErrorStore.h"
#include "transport/HTTPClientManager.h"
#include "transport/InternalException.h"

namespace {

using halqtest::closedLoopbackPort;

constexpr int32_t kInternal = static_cast<int32_t>(0x80044000u);
constexpr int32_t kMaxSize = static_cast<int32_t>(0x80044006u);
constexpr int32_t kModelNotSupported = static_cast<int32_t>(0x80044013u);
constexpr int32_t kNoModules = static_cast<int32_t>(0x80044051u);
constexpr int32_t kNoModuleAtSlot = static_cast<int32_t>(0x80044054u);

zure::Object strings(std::initializer_list<const char*> items)
{
    // The resize makes this a list even when there are no items. Assigning at index size() then
    // appends one element at a time.
    zure::Object list;
    list.resize(0);
    for (const char* item : items) list[list.size()] = zure::Object(item);
    return list;
}

class HTTPClientManagerTest : public testing::Test {
protected:
    // Resets the manager first, so a test can connect several times without cards from an earlier
    // call showing up in the next result.
    void connect(std::initializer_list<std::string> resource)
    {
        entries = TextList(resource);
        manager.reset();
        manager.connect(entries);
    }
    // Hands the exception back so that the caller can check its code and message. If connect
    // succeeds, the failure is recorded and an empty exception is returned, so the test carries
    // on.
    InternalException connectFails(std::initializer_list<std::string> resource)
    {
        try {
            connect(resource);
        } catch (const InternalException& e) {
            return e;
        }
        ADD_FAILURE() << "connect did not fail";
        return {};
    }
    // Makes the given host answer the GET of its card listing with this value. The fault stays in
    // force for later connects until clearFaults is called.
    void replaceListing(int host, zure::Object listing)
    {
        halqsim::Fault fault;
        fault.listing = true;
        fault.method = "GET";
        fault.action = halqsim::FaultAction::ReplaceValue;
        fault.value = std::move(listing);
        sim->addFault(host, fault);
    }

    // Declaration order matters: the manager holds a pointer to owner, and being declared after
    // sim and owner it is destroyed before them.
    halqtest::SimFixture sim{halqtest::SimFixture::Layout::DigitizerAndMultiFunction};
    StubOwner owner;
    HTTPClientManager manager{&owner};
    TextList entries;
};

TEST_F(HTTPClientManagerTest, ListedCardsAreConnected)
{
    connect({sim.host()});
    EXPECT_EQ(manager.cards, (TextList{sim.digitizerBase(), sim.multiFunctionBase()}));
    EXPECT_EQ(manager.cardTypes.at(sim.digitizerBase()), "digitizer_1_3");
    EXPECT_EQ(manager.cardTypes.at(sim.multiFunctionBase()), "mfunc_1_2");
    EXPECT_EQ(manager.cardSlotNames.at(sim.multiFunctionBase()), "slot2_1");
    EXPECT_EQ(manager.hosts, (TextList{sim.host()}));
    EXPECT_TRUE(manager.failedHosts.empty());
    EXPECT_EQ(manager.getLnpClient(), nullptr);
    EXPECT_EQ(manager.allCardsGroup, 0);
    EXPECT_EQ(manager.commonGroup, 1);
    // On the first host the key follows from the slot name: slot1_1 gives 101 and slot2_1 gives
    // 201.
    EXPECT_EQ(manager.cardEntries.at(sim.digitizerBase()).key, 101);
    EXPECT_EQ(manager.cardEntries.at(sim.multiFunctionBase()).key, 201);

    ValueList models;
    manager.getGroup(manager.commonGroup, "model", models);
    // The size is asserted before indexing. The values come back in card order, so models[0]
    // belongs to the digitizer.
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].toString(), "KMR-7710");
    EXPECT_EQ(models[1].toString(), "KMR-7720");

    // The groups of a reset period are numbered from 0 again; stale numbers fail before sending.
    manager.reset();
    EXPECT_TRUE(manager.cards.empty());
    EXPECT_EQ(manager.addAddressGroup(TextList{sim.digitizerBase()}), 0);
    // Empties the request log so that the check at the end sees only what getGroup sends, which
    // must be nothing.
    sim->clearRequests();
    try {
        manager.getGroup(1, "common/model", models);
        FAIL() << "no exception";
    } catch (const zure::BadTransfer& e) {
        EXPECT_EQ(e.codes, zure::BadTransfer::Codes{1});
        EXPECT_EQ(std::string(e.what()), "invalid address group (1)");
    }
    EXPECT_TRUE(sim->requests().empty());
}

TEST_F(HTTPClientManagerTest, SlotListsNameCards)
{
    connect({sim.host() + "::201"});
    EXPECT_EQ(manager.cards, (TextList{sim.multiFunctionBase()}));
    EXPECT_EQ(manager.cardSlotNames.at(sim.multiFunctionBase()), "slot2_1");

    // An entry without a slot list of its own takes the one from the owner. Both ways of naming a
    // card, 101 and slot2_1, may be mixed in one list. The list is cleared afterwards so that it
    // does not affect the later connects.
    owner.slots = {"101,slot2_1"};
    connect({sim.host()});
    EXPECT_EQ(manager.cards, (TextList{sim.digitizerBase(), sim.multiFunctionBase()}));
    owner.slots.clear();

    // A slot item that is not a number is a driver error, not a stray standard exception.
    const char* bad[] = {"abc", "1-3", "", "99999999999"};
    for (const char* item : bad) {
        SCOPED_TRACE(item);
        // The valid 101 comes first, so one bad item is enough to refuse the list. The empty
        // string leaves a trailing comma, "1-3" starts with a valid number, and 99999999999 is too
        // large for 32 bits.
        const InternalException e = connectFails({sim.host() + "::101," + item});
        EXPECT_EQ(e.code, kInternal);
        EXPECT_NE(e.message.find("invalid slot item"), std::string::npos) << e.message;
    }
}

TEST_F(HTTPClientManagerTest, ListingNamesMustBePlainSegments)
{
    // Only slot1_1/ and slot2_1/ may survive. The rest lack the closing slash, are empty, or hold
    // dots, a space, "?", "#" or a percent escape, which could change the path once joined into a
    // URL.
    replaceListing(0, strings({"slot1_1/", "../", "./", "x", "a b/", "a?b/", "%2e%2e/", "a#/", "slot2_1/", "/"}));
    sim->clearRequests();
    connect({sim.host()});
    EXPECT_EQ(manager.cards, (TextList{sim.digitizerBase(), sim.multiFunctionBase()}));
    // The card list alone would not show that a dropped name had been requested first, so the
    // targets that reached the host are checked as well.
    for (const halqsim::LoggedRequest& request : sim->requests())
        EXPECT_TRUE(request.target == "/card/" || request.target.rfind("/card/slot", 0) == 0) << request.target;
}

TEST_F(HTTPClientManagerTest, UnsupportedCards)
{
    // Replaces what the card at slot2_1 answers for its root, so that it names no card type the
    // driver supports. The fault holds for both connects below; only the way the card is asked for
    // differs.
    halqsim::Fault root;
    root.card = "slot2_1";
    root.method = "GET";
    root.action = halqsim::FaultAction::ReplaceValue;
    root.value = strings({"other_9_9/", "common/"});
    sim->addFault(0, root);

    // Listed: left out silently.
    connect({sim.host()});
    EXPECT_EQ(manager.cards, (TextList{sim.digitizerBase()}));

    // Named: refused with the item in the message.
    const InternalException e = connectFails({sim.host() + "::slot2_1"});
    EXPECT_EQ(e.code, kModelNotSupported);
    EXPECT_EQ(e.message, "The device at the specified slot (slot2_1) is not a model supported by this driver.");
}

// What a host's listing names beyond its cards: a name with no card behind it is refused naming
// the card and what it answered, as a named card of another kind is; a listing of more cards than
// a host can hold is refused naming the host, without a request (or a URL kept) per name.
TEST_F(HTTPClientManagerTest, AListingThatNamesMoreThanTheHostHoldsIsRefusedNamingIt)
{
    zure::Object many;
    many.resize(0);
    for (int i = 0; i < 100000; ++i) many[many.size()] = zure::Object("slot" + std::to_string(i) + "_1/");
    struct Row {
        const char* listing;
        zure::Object value;
        int32_t code;
        std::string message;
    };
    // The first listing adds slot7_1, which the simulated host does not have, so its 404 ends up
    // in the message. The second goes far past the limit of 256 cards.
    const std::vector<Row> rows = {
        {"a slot with no card", strings({"slot1_1/", "slot2_1/", "slot7_1/"}), kNoModuleAtSlot,
         "The specified module does not exist at the specified slot (" + sim.host() +
             "/card/slot7_1/: HTTP status 404)."},
        {"100000 cards", many, kMaxSize,
         "Maximum size exceeded. The card listing of " + sim.host() + " names more than 256 cards."},
    };
    // Far less than a URL, a queue and a request per listed name took.
    constexpr int64_t kMostGrowth = 32 << 20;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].listing);
        // Without this, the listing set for the previous row would still be in force.
        sim->clearFaults();
        replaceListing(0, rows[i].value);
        // The peak is reset before the starting size is read, so the growth includes memory that
        // connect has already released by the time it fails. The limit of 32 MiB comes to about
        // 335 bytes for each of the 100000 names.
        ASSERT_TRUE(halqtest::resetPeakResident());
        const int64_t before = halqtest::residentBytes();
        const InternalException e = connectFails({sim.host()});
        const int64_t growth = halqtest::peakResident() - before;
        EXPECT_EQ(e.code, rows[i].code);
        EXPECT_EQ(e.message, rows[i].message);
        EXPECT_LT(growth, kMostGrowth) << "the process grew by " << growth << " bytes";
    }
}

TEST_F(HTTPClientManagerTest, FirstHostWithoutCardsStopsDiscovery)
{
    // The name "x" is no card, so the first host answers but offers none. A host that was tried
    // and not reached adds its cause to the message, so the bare text expected below shows that
    // the second entry was not tried.
    replaceListing(0, strings({"x"}));
    sim->clearRequests();
    const InternalException e = connectFails({sim.host(), "127.0.0.1:1"});
    EXPECT_EQ(e.code, kNoModules);
    EXPECT_EQ(e.message, "No modules initialized.");
}

TEST_F(HTTPClientManagerTest, UnreachedHostsGoToTheProtocolPath)
{
    // Nothing listens on this port, so the attempts over the protocol are refused.
    manager.lnpPort = closedLoopbackPort();
    const std::string stopped = sim.host();
    sim->stopHost(0);

    // Named units are confirmed; nobody answers on the protocol port.
    InternalException e = connectFails({stopped + "::101,102"});
    EXPECT_EQ(e.code, kNoModuleAtSlot);
    EXPECT_EQ(manager.getLnpClient(), nullptr) << "probe session left open";
    EXPECT_TRUE(manager.cards.empty());

    // Without a slot list the units are searched for.
    e = connectFails({stopped});
    // The code depends on how the host was named: units given in a slot list are reported as
    // missing from their slots, while a search that finds nothing reports that there are no
    // modules.
    EXPECT_EQ(e.code, kNoModules);
    EXPECT_EQ(manager.getLnpClient(), nullptr) << "probe session left open";
}

// A loopback port that listens and never accepts: the kernel completes the connection into the
// backlog, takes the request, and nothing ever answers.
class SilentLoopbackPort {
public:
    SilentLoopbackPort()
    {
        // The helper returns the descriptor and writes the chosen port to port_. On failure the
        // descriptor is negative, the test is marked as failed, and the destructor has nothing to
        // close.
        fd_ = halqtest::listeningLoopbackSocket(1, port_);
        if (fd_ < 0) ADD_FAILURE() << "no listening loopback socket";
    }
    ~SilentLoopbackPort()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time, so copying is disabled.
    SilentLoopbackPort(const SilentLoopbackPort&) = delete;
    SilentLoopbackPort& operator=(const SilentLoopbackPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Covers the two ways a host can be out of reach: a closed port refuses at once, while the silent
// one takes the connection and leaves the request to run into the timeout. The message must tell
// them apart.
TEST(HTTPClientManagerUnreached, TheFailureNamesTheHostAndWhatBecameOfTheRequest)
{
    const SilentLoopbackPort silent;
    const std::string refused = "127.0.0.1:" + std::to_string(closedLoopbackPort());
    const std::string unanswered = "127.0.0.1:" + std::to_string(silent.port());
    struct Row {
        std::string host;
        std::string cause;
    };
    const std::vector<Row> rows = {
        {refused, refused + ": connection refused"},
        {unanswered, unanswered + ": timed out"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].host);
        StubOwner owner;
        HTTPClientManager manager(&owner);
        manager.lnpPort = closedLoopbackPort();
        // Applies mainly to the silent host, where only the timeout ends the wait. The check
        // against 5 seconds leaves plenty of room for a slow machine.
        manager.discoveryTimeout = std::chrono::milliseconds(200);
        // Then the protocol port, which refuses as well.
        const std::string protocol = "127.0.0.1:" + std::to_string(manager.lnpPort) + " over LNP: connection refused";
        TextList entries{rows[i].host};
        const auto started = std::chrono::steady_clock::now();
        try {
            manager.connect(entries);
            ADD_FAILURE() << "connect did not fail";
        } catch (const InternalException& e) {
            EXPECT_EQ(e.code, kNoModules);
            // The causes appear in the order they were tried, HTTP first and then the protocol,
            // joined by a semicolon: "No modules initialized. <host>: timed out; <protocol host>
            // over LNP: connection refused."
            EXPECT_EQ(e.message, "No modules initialized. " + rows[i].cause + "; " + protocol + ".");
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5))
            << "the discovery timeout bounds the wait";
        // Asserted first because at() throws when the key is missing. The stored cause is the HTTP
        // one alone, without the protocol part of the message.
        ASSERT_EQ(manager.unreachedCauses.count(rows[i].host), 1u);
        EXPECT_EQ(manager.unreachedCauses.at(rows[i].host), rows[i].cause);
    }
}

TEST(HTTPClientManagerHosts, TwoHostsKeepDistinctKeys)
{
    halqtest::SimFixture sim(halqtest::SimFixture::Layout::TwoHosts);
    StubOwner owner;
    HTTPClientManager manager(&owner);
    TextList entries{sim.host(0), sim.host(1)};
    manager.connect(entries);
    ASSERT_EQ(manager.cards.size(), 4u);
    std::vector<int32_t> keys;
    for (const std::string& card : manager.cards) keys.push_back(manager.cardEntries.at(card).key);
    // Both hosts have a slot1_1, so keys made from the slot alone would clash. The second host's
    // keys continue after the first's: its slot1_1 becomes 301 instead of another 101.
    EXPECT_EQ(keys, (std::vector<int32_t>{101, 201, 301, 401}));
    EXPECT_EQ(manager.cardsByKey.size(), 4u);
    EXPECT_EQ(manager.cardsByKey.at(301), sim.cardBase(1, "slot1_1"));
}

TEST_F(HTTPClientManagerTest, CacheSwitch)
{
    connect({sim.host()});
    const std::string url = sim.digitizerBase() + "common/model";
    zure::Object value;
    manager.setCacheEnabled(true);
    manager.getUrl(url, value);
    // Changes the value on the host behind the manager's back, so the next read shows where its
    // answer came from: the old model means the cache, "changed" means the host.
    sim->setValue(0, "slot1_1", "common/model", zure::Object("changed"));
    manager.getUrl(url, value);
    EXPECT_EQ(value.toString(), "KMR-7710") << "second read not served by the cache";

    // Once the cache is off, the value it held for this URL must no longer be returned.
    manager.setCacheEnabled(false);
    manager.getUrl(url, value);
    EXPECT_EQ(value.toString(), "changed");
}

} // namespace
