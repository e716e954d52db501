/*
 * Runs a real session against a simulator with two digitizer cards and checks the channel
 * collection through its results and its traffic. The fixture starts a fresh simulator for each
 * test, initializes the session on it and keeps the two card paths. The tests then act through
 * root.channels and compare the outcome with the collection's entries, with the simulator's log of
 * PUT requests or with the values it stores. Group writes and sample rate reads get the closest
 * look, because both may use a card's shared ALL node or its single channels.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/ImpDsa.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/tests/SessionFixture.h"
#include "testsupport/SimFixture.h"
#include "transport/HalqException.h"
#include "transport/ZureObject.h"

using halqtest::failure;
using halqtest::SimFixture;
using halqtest::SimResource;

namespace {

// A four-channel digitizer (KMR-7710) in slot 1 and a two-channel one (KMR-7702) in slot 2.
class ChannelsE2eTest : public ::testing::Test {
protected:
    ChannelsE2eTest()
    {
        // A failed expectation in a constructor doesn't stop the test, so a failed start shows up
        // here first and then as follow-on failures in the test body.
        EXPECT_EQ(root.Initialize(SimResource(sim), false, false, "Cache=false"), 0);
        card1 = sim.cardPath(0, "slot1_1");
        card2 = sim.cardPath(0, "slot2_1");
    }

    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        // The collection's own order is kept, so a comparison with this list checks order as well
        // as content.
        for (ImpDsaChannel* entry : root.channels->entries)
            names.push_back(entry->GetName());
        return names;
    }

    // The targets of the PUTs logged from request `from` on, sorted: a group write goes to its
    // cards in parallel.
    std::vector<std::string> PutTargetsSince(size_t from)
    {
        std::vector<std::string> targets;
        // Requests before `from` are skipped, so callers take the log size just before the write
        // they want to observe.
        const auto log = sim->requests();
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].method == "PUT")
                targets.push_back(log[i].card + "/" + log[i].path);
        std::sort(targets.begin(), targets.end());
        return targets;
    }

    // Declared before root, and so destroyed after it: the simulator is still there while the
    // session shuts down.
    SimFixture sim{halqsim::SimulatorConfig::make(1, {"digitizer", "digitizer2"})};
    ImpDsa root;
    std::string card1;
    std::string card2;
};

TEST_F(ChannelsE2eTest, InitializeBuildsChannelsAndOneGroupPerModel)
{
    // The number before "!" is slot times 100 plus the instance: slot2_1 gives 201. Channels come
    // first, then the groups in byte order.
    EXPECT_EQ(Names(), (std::vector<std::string>{"101!CH1", "101!CH2", "101!CH3", "101!CH4", "201!CH1", "201!CH2",
                                                 "ALL", "KMR-7702", "KMR-7710"}));
    int32_t count = 0;
    EXPECT_EQ(root.channels->get_NumChannels(count), 0);
    // 4 + 2 channels; the three groups are entries but don't count as channels.
    EXPECT_EQ(count, 6);
    std::string members;
    static_cast<ImpDsaChannel*>(root.channels->get_Item("kmr-7702"))->get_Members(members);
    EXPECT_EQ(members, "201!CH1,201!CH2");
    EXPECT_EQ(root.channels->GetChannelPaths(), (TextList{card1 + "channels/ALL/", card2 + "channels/ALL/"}));

    StreamIdList ids;
    root.channels->GetStreamIds(ids);
    EXPECT_EQ(ids.size(), 6u);

    // The measurement sampling reaches the analog channels through each card's ALL node.
    ASSERT_GE(root.measurement->sampling->sampleRateGroup, 0);
    // The assertion before this ends the test on a negative index, which could not name an address
    // group.
    const TextList rateBases = root.clientManager->getAddressGroup(root.measurement->sampling->sampleRateGroup);
    for (const std::string& card : {card1, card2}) {
        SCOPED_TRACE(card);
        // rfind with start position 0 can match only at the beginning, so this is a prefix test; a
        // base may continue below ALL.
        EXPECT_TRUE(std::any_of(rateBases.begin(), rateBases.end(), [&](const std::string& base) {
            return base.rfind(card + "channels/ALL/", 0) == 0;
        }));
    }
}

TEST_F(ChannelsE2eTest, UserGroupWritesReachTheWholeCardThroughAllAndSingleChannelsOtherwise)
{
    // All four channels of card 101 but only one of the two on 201, so one write has to show both
    // ways of addressing a card.
    ASSERT_EQ(root.channels->AddChannelGroup("front", "101!CH1,101!CH2,101!CH3,101!CH4,201!CH2"), 0);
    auto* front = static_cast<ImpDsaChannel*>(root.channels->get_Item("FRONT"));
    // Taken after the group is made, so that only the requests of put_Range are compared.
    const size_t from = sim->requests().size();
    ASSERT_EQ(front->put_Range(2.5), 0);
    EXPECT_EQ(PutTargetsSince(from),
              (std::vector<std::string>{"slot1_1/digitizer_1_3/channels/ALL/range",
                                        "slot2_1/digitizer_1_3/channels/CH2/range"}));
    // CH3 got no PUT of its own; its value changed through the write to ALL. On the second card
    // CH1 is outside the group and keeps 10.0.
    EXPECT_EQ(sim->value(0, "slot1_1", "digitizer_1_3/channels/CH3/range"), zure::Object(2.5));
    EXPECT_EQ(sim->value(0, "slot2_1", "digitizer_1_3/channels/CH2/range"), zure::Object(2.5));
    EXPECT_EQ(sim->value(0, "slot2_1", "digitizer_1_3/channels/CH1/range"), zure::Object(10.0));

    EXPECT_EQ(root.channels->RemoveChannelGroup("Front"), 0);
    EXPECT_EQ(failure([&] { root.channels->get_Item("front"); }).code, static_cast<int32_t>(0x80047065U));
}

// With the channels of one card set differently, its ALL node cannot answer one value.
TEST_F(ChannelsE2eTest, EnumerationsWorkWhileTheChannelsOfACardDiffer)
{
    ASSERT_EQ(static_cast<ImpDsaChannel*>(root.channels->get_Item("101!CH2"))->put_Enabled(false), 0);
    EXPECT_EQ(root.channels->GetNumEnabledChannels(), 5);
    StreamIdList ids;
    root.channels->GetEnabledStreamIds(ids);
    EXPECT_EQ(ids.size(), 5u);

    // Set directly in the simulator, so the session takes no part in the change; only CH3 of the
    // first card now runs at 1024.
    sim->setValue(0, "slot1_1", "digitizer_1_3/channels/CH3/sampling/sample_rate", zure::Object(1024.0));
    root.ResetActiveCards();
    root.activeCardsDirty = true;
    const SampleRateMap rates = root.channels->GetSampleRatesPerCard();
    ASSERT_FALSE(rates.empty());
    // The map starts with the lowest rate, and its path names CH3 itself rather than ALL, which
    // shows that the card was read channel by channel.
    EXPECT_EQ(rates.begin()->first, 1024.0);
    EXPECT_EQ(rates.begin()->second, card1 + "channels/CH3/sampling/sample_rate");
    // One rate per channel of the first card (CH2 included: the card is active), one for the second.
    EXPECT_EQ(rates.size(), 5u);
}

} // namespace
