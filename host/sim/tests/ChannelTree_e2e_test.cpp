/*
 * Runs the client against a simulator over HTTP and checks that one request to a channel node acts
 * on the right channels of the right cards. Base addresses are registered as a group, and each
 * group call then adds one suffix to all of them, so cards of different types are asked in a
 * single call. Results are checked from two sides: what the client returns, and what the simulator
 * holds or logged, read directly through sim. GoogleTest builds a new fixture for each test, so
 * values written in one test do not reach the next.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "testsupport/SimFixture.h"
#include "transport/ZureClient.h"
#include "transport/ZureTransfer.h"

namespace {

using zure::Object;

// A 4-channel digitizer, a 2-channel digitizer and a multi-function card, read over HTTP with the
// driver's own client, as the channel objects address them.
class ChannelTreeE2E : public testing::Test {
protected:
    // The order of the models decides the slots the tests use: slot1_1, slot2_1 and slot3_1.
    ChannelTreeE2E() : sim(halqsim::SimulatorConfig::make(1, {"digitizer", "digitizer2", "mfunc"})) {}

    // Ends in a slash, so callers append a node such as "ALL/" directly.
    std::string channels(const char* card) { return sim.cardPath(0, card) + "channels/"; }

    // Declared before the client, so it is destroyed after it and outlives the client's use of it.
    halqtest::SimFixture sim;
    zure::Client client;
};

Object texts(std::initializer_list<const char*> items) {
    Object array;
    array.resize(0);
    std::size_t i = 0;
    // The index equals the current size at each write, so the array grows by one text per item, in
    // list order.
    for (const char* item : items) array[i++] = Object(item);
    return array;
}

TEST_F(ChannelTreeE2E, TwoModelsListTheirOwnChannelsAndModelTexts) {
    int32_t group = client.addAddressGroup({channels("slot1_1"), channels("slot2_1")});
    std::deque<Object> listings;
    // The empty suffix reads the registered addresses themselves; answers come back in the order
    // the addresses were added.
    client.getGroup(group, "", listings);
    ASSERT_EQ(listings.size(), 2u);
    EXPECT_EQ(listings[0], texts({"CH1/", "CH2/", "CH3/", "CH4/", "ALL/"}));
    EXPECT_EQ(listings[1], texts({"CH1/", "CH2/", "ALL/"}));

    std::deque<Object> models;
    client.getUrls({sim.cardBase(0, "slot1_1") + "common/model", sim.cardBase(0, "slot2_1") + "common/model"}, models);
    EXPECT_EQ(models[0], Object("KMR-7710"));
    EXPECT_EQ(models[1], Object("KMR-7702"));
    // Both digitizer models share this type name, which is why later tests build the same path for
    // either card.
    EXPECT_EQ(sim->cardType(0, "slot2_1"), "digitizer_1_3");

    // The measurement's sampling set-up asks ALL, DIO and DAC channels alike.
    const std::string mfunc = sim.cardPath(0, "slot3_1");
    int32_t offered = client.addAddressGroup({channels("slot2_1") + "ALL/", mfunc + "dio/channels/DIO3/", mfunc + "dac/channels/DAC1/"});
    std::deque<Object> sampling;
    client.getGroup(offered, "sampling/", sampling);
    ASSERT_EQ(sampling.size(), 3u);
    EXPECT_EQ(sampling[0].size(), 12u);
    // DIO offers "configure" on top of the five DAC entries.
    EXPECT_EQ(sampling[1], texts({"clock_frequency", "configure", "prescaler", "record_size", "sample_rate", "span"}));
    EXPECT_EQ(sampling[2], texts({"clock_frequency", "prescaler", "record_size", "sample_rate", "span"}));
    std::deque<Object> rates;
    client.getGroup(offered, "sampling/sample_rate", rates);
    EXPECT_EQ(rates, (std::deque<Object>{Object(51200.0), Object(51200.0), Object(51200.0)}));
}

TEST_F(ChannelTreeE2E, DisagreeingAllReadIsAWarningWithTheInconsistencyQueued) {
    client.setCacheEnabled(true);
    const std::string all = channels("slot2_1") + "ALL/range";
    Object range;
    client.getUrl(all, range);
    EXPECT_EQ(range, Object(10.0));
    // Set behind the client's back, so its cache still holds 10.0 from the read above and has to
    // be cleared before the next one.
    sim->setValue(0, "slot2_1", "digitizer_1_3/channels/CH2/range", Object(1.0));
    client.clearCache();

    // The second pass would send no request if the first answer had been cached. Each pass also
    // queues one error on the card, hence the count of 2 below.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(testing::Message() << "attempt " << attempt);
        sim->clearRequests();
        try {
            Object value;
            client.getUrl(all, value);
            ADD_FAILURE() << "no warning";
        } catch (const zure::CheckTransfer& e) {
            EXPECT_EQ(e.codes, (zure::BadTransfer::Codes{halqsim::kInstrumentErrorStatus}));
        }
        EXPECT_EQ(sim->requests().size(), 1u);  // the warning is never served from the cache
    }
    // Two requests to one card in one batch run on two connections at once, so reading the entry
    // (which removes it) could be served before the count: ask one after the other.
    const std::string errors = sim.cardBase(0, "slot2_1") + "common/error_queue/";
    Object count;
    client.getUrl(errors + "count", count);
    EXPECT_EQ(count, Object(2));
    Object entry;
    client.getUrl(errors + "next_entry", entry);
    EXPECT_EQ(entry.at("error_code"), Object(halqsim::kInconsistentError));
    // The other card was not involved.
    EXPECT_EQ(sim->value(0, "slot1_1", "common/error_queue/count"), Object(0));
}

TEST_F(ChannelTreeE2E, ConfigureThroughAllReachesEveryChannelOfEveryCard) {
    int32_t group = client.addAddressGroup({channels("slot1_1") + "ALL/", channels("slot2_1") + "ALL/"});
    Object record;
    record["enabled"] = Object(false);
    record["coupling"] = Object(0);
    record["range"] = Object(0.1);
    record["mode"] = Object(1002);
    record["function"] = Object(1001);
    sim->clearRequests();
    client.putGroup(group, "configure", record);

    const auto log = sim->requests();
    // One request per card, not per channel: the ALL node spreads the record over the 4 + 2
    // channels inside the simulator.
    ASSERT_EQ(log.size(), 2u);
    for (const auto& request : log) {
        SCOPED_TRACE(request.target);
        EXPECT_EQ(request.status, 200);
        EXPECT_EQ(request.value, record);
    }
    const std::pair<const char*, int> cards[] = {{"slot1_1", 4}, {"slot2_1", 2}};
    for (const auto& [card, count] : cards)
        for (int n = 1; n <= count; ++n)
            for (const auto& [member, value] : record.members()) {
                const std::string path = "digitizer_1_3/channels/CH" + std::to_string(n) + "/" + member;
                SCOPED_TRACE(std::string(card) + " " + path);
                EXPECT_EQ(sim->value(0, card, path), value);
            }

    // A record of the wrong shape changes nothing and is reported as the module's own refusal.
    Object bad = record;
    // An integer where the range is a floating-point value; the other members keep the values
    // already set, so range is the one that would show a partial write.
    bad["range"] = Object(1);
    EXPECT_THROW(client.putGroup(group, "configure", bad), zure::BadTransfer);
    EXPECT_EQ(sim->value(0, "slot1_1", "digitizer_1_3/channels/CH3/range"), Object(0.1));
    EXPECT_EQ(sim->value(0, "slot2_1", "common/error_queue/next_entry").at("error_code"), Object(halqsim::kWriteRefusedError));
}

}  // namespace
