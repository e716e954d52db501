// The LNP client against the simulator's module-side peer over loopback TCP.

#include "transport/LnpClient.h"

#include <chrono>
#include <deque>
#include <string>

#include <gtest/gtest.h>

#include "sim/LnpPeer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the simulator's peer with four units and gives each test a client session on it. TearDown
// closes the session before it stops the peer, and a test may close the session earlier, since
// lnpClose on a null session only returns a code.
class LnpPeerSession : public testing::Test {
protected:
    void SetUp() override {
        halqsim::LnpPeerOptions options;
        // Port 0 lets the system pick a free port, which open reads back through peer->port(), so
        // tests running side by side do not collide.
        options.port = 0;
        // Each entry is unit, module number and status. Unit 3 reports -5, so a non-zero status is
        // covered as well.
        options.units = {{0, 100, 0}, {1, 7710, 0}, {2, 7720, 0}, {3, 7730, -5}};
        peer = std::make_unique<halqsim::LnpPeer>(options);
        ASSERT_EQ(peer->start(), 0);
        lnpListInit(&input);
        lnpListInit(&usable);
        lnpListInit(&failed);
    }
    void TearDown() override {
        lnpClose(session);
        peer->stop();
    }
    void open(int units, uint32_t flags = 0) {
        for (int u = 0; u < units; ++u) {
            specs.emplace_back();
            std::string text = peer->address() + " " + std::to_string(peer->port()) + " " + std::to_string(u);
            lnpSpecInit(&specs.back(), text.c_str());
            lnpAppendSpec(&input, &specs.back());
        }
        ASSERT_EQ(lnpOpen(&session, flags, &input, &usable, &failed), 0);
        ASSERT_TRUE(lnpListEmpty(&failed));
        // Set after lnpOpen, so these 300 ms limit the later traffic and not the connecting.
        session->timeoutSeconds = 0;
        session->timeoutNanoseconds = 300 * 1000 * 1000;
    }
    // Returns the code of whichever step failed, or the number of fields in the reply format,
    // which is 2. The node parameter is a copy, so lnpReceive may write to it without changing the
    // caller's value.
    int32_t query(int32_t node, int32_t* status, int32_t* module) {
        int32_t sent = lnpSend(session, node, kLnpUnitQuery, "");
        if (sent < 0)
            return sent;
        return lnpReceive(session, &node, kLnpUnitQueryReply, "%4 %4", status, module);
    }

    std::unique_ptr<halqsim::LnpPeer> peer;
    // The lists link these descriptors by address. A deque keeps earlier elements in place when it
    // grows; a vector would move them.
    std::deque<LnpNodeSpec> specs;
    LnpList input{};
    LnpList usable{};
    LnpList failed{};
    LnpSession* session = nullptr;
};

} // namespace

TEST_F(LnpPeerSession, DiscoveryOfAllUnitsOnOneConnection) {
    open(255);
    // All 255 queries go out before a reply is read, so the replies wait on the one connection and
    // must come back in the order of the units.
    for (int32_t u = 0; u < 255; ++u)
        ASSERT_EQ(lnpSend(session, u, kLnpUnitQuery, ""), 0) << u;
    struct Expected {
        int32_t status;
        int32_t module;
    };
    const Expected expected[] = {{0, 100}, {0, 7710}, {0, 7720}, {-5, 7730}, {0, kLnpNoSuchModule}};
    for (int32_t u = 0; u < 255; ++u) {
        SCOPED_TRACE(testing::Message() << "unit " << u);
        int32_t node = u;
        int32_t status = 1;
        int32_t module = 1;
        ASSERT_EQ(lnpReceive(session, &node, kLnpUnitQueryReply, "%4 %4", &status, &module), 2);
        // Units from 4 upward are not configured and share the last row: unit 200 gives min(200,
        // 4) = 4, which expects kLnpNoSuchModule.
        const Expected& e = expected[std::min(u, 4)];
        EXPECT_EQ(node, u);
        EXPECT_EQ(status, e.status);
        EXPECT_EQ(module, e.module);
    }
    EXPECT_EQ(peer->queriesAnswered(), 255u);
    EXPECT_EQ(peer->connectionsAccepted(), 1u);
    EXPECT_EQ(peer->protocolErrors(), 0u);
}

TEST_F(LnpPeerSession, FaultsGiveClearCodesWithinTheTimeLimit) {
    struct Row {
        halqsim::LnpPeerFault fault;
        int32_t result;
    };
    using F = halqsim::LnpPeerFault;
    const Row rows[] = {
        {F::Silence, kLnpTimeout},
        {F::CloseMidFrame, kLnpConnectionLost},
        {F::BadCheckWord, kLnpBadHeader},
        {F::OversizedHeader, kLnpBadHeader},
        {F::BadMarker, kLnpBadFrame},
        {F::LengthBitSet, kLnpBadFrame},
        {F::ForeignUnit, kLnpUnexpected},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " fault " << static_cast<int>(rows[i].fault));
        // Each row opens a fresh session, because a fault can leave the connection closed or out
        // of step.
        open(2);
        int32_t status = 0;
        int32_t module = 0;
        // A good query first, so that the code below can be put down to the fault and not to the
        // setup.
        ASSERT_EQ(query(1, &status, &module), 2);
        EXPECT_EQ(module, 7710);
        peer->setFault(rows[i].fault);
        auto started = Clock::now();
        EXPECT_EQ(query(1, &status, &module), rows[i].result);
        // Well above the 300 ms session limit, so a loaded machine passes but an unlimited wait
        // does not.
        EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(1000));
        peer->setFault(halqsim::LnpPeerFault::None);
        EXPECT_EQ(lnpClose(session), 0);
        specs.clear();
    }
}

// Frozen, the peer keeps the connection and answers nothing; thawed, it answers the query it
// held, as a module that hung for a while does.
TEST_F(LnpPeerSession, AFrozenPeerHoldsAQueryAndAnswersItOnceThawed) {
    open(2);
    peer->setFrozen(true);
    int32_t status = 0;
    int32_t module = 0;
    EXPECT_EQ(query(1, &status, &module), kLnpTimeout);
    EXPECT_EQ(peer->queriesAnswered(), 0u);
    peer->setFrozen(false);
    session->timeoutSeconds = 5;
    int32_t node = 1;
    // Receives without sending again: the reply belongs to the query that timed out above, and the
    // session is still usable after that timeout.
    EXPECT_EQ(lnpReceive(session, &node, kLnpUnitQueryReply, "%4 %4", &status, &module), 2);
    EXPECT_EQ(module, 7710);
    EXPECT_EQ(peer->connectionsAccepted(), 1u);
}

TEST_F(LnpPeerSession, OversizedPayloadFrameKeepsTheFieldsAndStaysCurrent) {
    open(2);
    peer->setFault(halqsim::LnpPeerFault::OversizedPayload);
    int32_t status = 9;
    int32_t module = 9;
    EXPECT_EQ(query(1, &status, &module), 2);
    EXPECT_EQ(module, 7710);
    // The frame announces more than the fields took; its rest is left for the caller, not waited for.
    EXPECT_EQ(session->currentNode, 1);
}

TEST_F(LnpPeerSession, SeveralUnitsInterleaveOnOneConnection) {
    open(3, kLnpSkipUnexpected);
    for (int32_t u = 0; u < 3; ++u)
        ASSERT_EQ(lnpSend(session, u, kLnpUnitQuery, ""), 0);
    // Asking for the last unit first skips the two earlier replies.
    int32_t node = 2;
    int32_t status = 0;
    int32_t module = 0;
    EXPECT_EQ(lnpReceive(session, &node, kLnpUnitQueryReply, "%4 %4", &status, &module), 2);
    EXPECT_EQ(module, 7720);
    // Needs a new query, because the first reply of unit 0 was dropped while unit 2 was being
    // waited for.
    EXPECT_EQ(query(0, &status, &module), 2);
    EXPECT_EQ(module, 100);
}

TEST(LnpPeerStart, RefusesAddressesOutsideLoopback) {
    // The wildcard address would listen on all interfaces, the second address is not loopback, and
    // a host name is refused even where it would resolve to loopback.
    for (const char* address : {"0.0.0.0", "192.0.2.1", "localhost", ""}) {
        SCOPED_TRACE(address);
        halqsim::LnpPeerOptions options;
        options.address = address;
        options.port = 0;
        halqsim::LnpPeer peer(options);
        EXPECT_EQ(peer.start(), kLnpBadAddress);
    }
    halqsim::LnpPeerOptions options;
    options.address = "127.0.0.3";
    options.port = 0;
    halqsim::LnpPeer peer(options);
    EXPECT_EQ(peer.start(), 0);
    EXPECT_NE(peer.port(), 0);
    peer.stop();
    // Stopping a stopped peer must do no harm.
    peer.stop();
}
