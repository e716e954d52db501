// The clients a session registers with its stream manager's packet distributor: each Initialize
// (the measurement's reader), each tach FIFO that streams and each streaming-callback
// registration adds one. Clients of a session or a registration that is gone must not pile up,
// since every packet is offered to every registered client.

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/PacketAssembler.h"
#include "common/StreamManager.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/tach_dio/ImpDsaTachChannel.h"
#include "dsa/tach_dio/ImpDsaTachChannels.h"
#include "dsa/tach_dio/ImpDsaTachFifo.h"
#include "dsa/tests/SessionFixture.h"
#include "streaming/LibDsaStreamingCallback.h"
#include "testsupport/SimFixture.h"

using halqtest::SimFixture;
using halqtest::SimResource;

namespace {

constexpr int kCycles = 100;

class NullSink : public LibDsaStreamingCallback {
public:
    void Invoke(int32_t, const std::string&, const std::vector<double>&, const std::vector<double>&,
                const std::vector<double>&, const std::string&) override
    {
    }
};

std::size_t Registered(ImpDsa& session) { return session.streamManager->packetDistributor().clientCount(); }

TEST(SessionClientsE2e, InitializeAndCloseCyclesLeaveTheRegistrationsFlat)
{
    SimFixture sim(SimFixture::Layout::DigitizerAndMultiFunction);
    ImpDsa session;
    std::vector<std::size_t> counts;
    halqtest::Guarded([&] {
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            ASSERT_EQ(session.Initialize(SimResource(sim), false, false, "Cache=false"), 0) << "cycle " << cycle;
            auto* tach = static_cast<ImpDsaTachChannel*>(session.tach->channels->Item.get("201!TACH1"));
            ASSERT_EQ(tach->Fifo().StreamingEnabled.put(true), 0) << "cycle " << cycle;
            counts.push_back(Registered(session));
            ASSERT_EQ(session.Close(), 0) << "cycle " << cycle;
        }
    });
    ASSERT_EQ(counts.size(), static_cast<std::size_t>(kCycles));
    // The first cycle finds none of an earlier session; from the second on, those of the cycle
    // before are dropped as the new ones come.
    for (std::size_t cycle = 2; cycle < counts.size(); ++cycle)
        ASSERT_EQ(counts[cycle], counts[1]) << "cycle " << cycle << " (first cycle: " << counts[0] << ")";
}

TEST(SessionClientsE2e, RegisterAndUnregisterPairsLeaveTheRegistrationsFlat)
{
    SimFixture sim(SimFixture::Layout::OneDigitizer);
    ImpDsa session;
    NullSink sink;
    std::vector<std::size_t> counts;
    halqtest::Guarded([&] {
        ASSERT_EQ(session.Initialize(SimResource(sim), false, false, "Cache=false"), 0);
        LibDsaStreamingData& streaming = *session.streamingData;
        for (int pair = 0; pair < kCycles; ++pair) {
            ASSERT_EQ(streaming.RegisterStreamingCallback(&sink, ""), 0) << "pair " << pair;
            counts.push_back(Registered(session));
            ASSERT_EQ(streaming.UnregisterStreamingCallback(&sink), 0) << "pair " << pair;
        }
        ASSERT_EQ(session.Close(), 0);
    });
    ASSERT_EQ(counts.size(), static_cast<std::size_t>(kCycles));
    for (std::size_t pair = 1; pair < counts.size(); ++pair)
        ASSERT_EQ(counts[pair], counts[0]) << "pair " << pair;
}

} // namespace
