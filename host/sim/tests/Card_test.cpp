/*
 * Exercises the built-in card models as a driver would use them, mostly through Card::get and
 * Card::put. The tests cover the error queue, the timed self-test, reset, derived stream ids, the
 * channel tree with its ALL fan-out and records, the lists of supported values, and a clock shared
 * between channels. setValue, pushError and the other setters prepare states from the test's side.
 * Each test builds its own cards, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "sim/Card.h"
#include "sim/CardModel.h"

using halqsim::Card;
using halqsim::CardAnswer;
using halqsim::CardModel;

namespace {

const char kCount[] = "common/error_queue/count";
// A GET of this path takes the entry off the queue, so the number and order of reads matter in the
// tests below; card.value only looks.
const char kEntry[] = "common/error_queue/next_entry";
const char kStatus[] = "common/self_test/status";

// Builds the object a queue read must return. "args" is resized even when there are none, so the
// member is present in an entry without arguments as well.
zure::Object entry(long long code, std::initializer_list<const char*> args) {
    zure::Object out;
    out["error_code"] = zure::Object(code);
    out["args"].resize(0);
    std::size_t i = 0;
    for (const char* arg : args) out["args"][i++] = zure::Object(arg);
    return out;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failure
// the test goes on with whatever the answer held. Reading kEntry through here consumes an entry.
zure::Object read(Card& card, const std::string& path) {
    CardAnswer answer = card.get(path);
    EXPECT_EQ(answer.status, 200) << path << ": " << answer.text;
    return answer.value;
}

// The three codes also check the number handling: 0x80044001 must come back as the positive
// 2147762177, not wrapped to a negative value, and -5 must stay negative.
TEST(CardErrorQueue, EntriesDrainOldestFirstAndEachReadRemovesOne) {
    Card card("slot1_1", CardModel::builtin("digitizer"));
    EXPECT_EQ(read(card, kCount), zure::Object(0));
    // An empty queue still answers with 200, as an entry with code 0 and no arguments.
    EXPECT_EQ(read(card, kEntry), entry(0, {}));

    card.pushError({0x80044001, {"link down"}});
    card.pushError({-5, {}});
    card.pushError({0x80047010, {"7", "Write", "range"}});
    EXPECT_TRUE(card.get(kCount).noCache);
    EXPECT_EQ(read(card, kCount), zure::Object(3));
    zure::Object peeked;
    ASSERT_TRUE(card.value(kEntry, peeked));  // a test's look leaves the queue alone
    EXPECT_EQ(peeked, entry(0x80044001, {"link down"}));

    const zure::Object expected[] = {entry(0x80044001, {"link down"}), entry(-5, {}), entry(0x80047010, {"7", "Write", "range"})};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(testing::Message() << "entry " << i);
        // Read before each entry, the count goes 3, 2, 1, which shows that an entry read removes
        // exactly one and a count read none.
        EXPECT_EQ(read(card, kCount), zure::Object(static_cast<long long>(std::size(expected) - i)));
        EXPECT_EQ(read(card, kEntry), expected[i]);
    }
    EXPECT_EQ(read(card, kCount), zure::Object(0));
    EXPECT_EQ(read(card, kEntry), entry(0, {}));
    // Caching would be wrong here, since two reads of the same path can give different entries.
    EXPECT_TRUE(card.get(kEntry).noCache);

    // Both paths are views of the queue and hold no stored value, so a test has to fill the queue
    // with pushError.
    EXPECT_THROW(card.setValue(kCount, zure::Object(1)), std::invalid_argument);
    EXPECT_THROW(card.setValue(kEntry, entry(1, {})), std::invalid_argument);
}

// While the queue is sticky, reading returns the oldest entry without removing it, so a client
// that drains until the queue is empty would never finish.
TEST(CardErrorQueue, StickyQueueNeverEmpties) {
    Card card("slot2_1", CardModel::builtin("mfunc"));
    card.setErrorQueueSticky(true);
    card.pushError({0x80044003, {}});
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "read " << i);
        EXPECT_EQ(read(card, kEntry), entry(0x80044003, {}));
        EXPECT_EQ(read(card, kCount), zure::Object(1));
    }
    card.setErrorQueueSticky(false);
    // With the flag off, the entry that stayed through all three reads comes back once more, and
    // this read removes it.
    EXPECT_EQ(read(card, kEntry), entry(0x80044003, {}));
    EXPECT_EQ(read(card, kCount), zure::Object(0));
}

TEST(CardSelfTest, StatusReadsTwoWhileRunningThenTheStoredResult) {
    using Clock = std::chrono::steady_clock;
    // Long enough for the read right after the start to see the test running, and short enough to
    // wait out twice.
    const auto duration = std::chrono::milliseconds(60);
    Card card("slot1_1", CardModel::builtin("digitizer"));
    card.setSelfTestDuration(duration);
    EXPECT_EQ(read(card, kStatus), zure::Object(0));
    EXPECT_TRUE(card.get(kStatus).noCache);

    for (long long outcome : {0LL, 1LL}) {
        SCOPED_TRACE(testing::Message() << "outcome " << outcome);
        // The outcome has to be stored before the start: the status path answers 2 while the
        // self-test runs and the stored number afterwards.
        card.setValue(kStatus, zure::Object(outcome));
        const auto started = Clock::now();
        ASSERT_EQ(card.put("common/self_test/init", zure::Object()).status, 200);
        EXPECT_EQ(read(card, kStatus), zure::Object(2));
        zure::Object status;
        // Polls with a limit of two seconds, so a self-test that never ends fails the checks below
        // instead of hanging the run.
        while ((status = read(card, kStatus)) == zure::Object(2) && Clock::now() - started < std::chrono::seconds(2))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The clock was read before the start command, so the measured time can only be longer
        // than the card's own and the lower bound holds without a tolerance.
        EXPECT_GE(Clock::now() - started, duration);
        EXPECT_EQ(status, zure::Object(outcome));
        EXPECT_EQ(read(card, "common/self_test/message"), zure::Object("Self test passed"));
    }
}

// Four things must be told apart by a reset: written values go back, a path the test made
// disappears, a seeded value stays, and the error queue is left as it is.
TEST(CardReset, ResetRestoresSeededValuesAndKeepsTheErrorQueue) {
    Card card("slot1_1", CardModel::builtin("digitizer"));
    // Picked from the common and the type subtree and spread over several value kinds, so that a
    // reset that skips one subtree or kind shows.
    const char* const changed[] = {"common/version", "digitizer_1_3/channels/CH2/range", "digitizer_1_3/channels/CH2/stream_id",
                                   "digitizer_1_3/sampling/record_size", "common/stream/enable"};
    zure::Object before[std::size(changed)];
    for (std::size_t i = 0; i < std::size(changed); ++i) {
        before[i] = read(card, changed[i]);
        // The replacement keeps the kind of the old value, since a write of another kind is
        // refused. For the range, 0.5 also has to be one of the values the model supports.
        zure::Object other = before[i].kind() == zure::Object::string ? zure::Object("9.9")
                             : before[i].kind() == zure::Object::real  ? zure::Object(0.5)
                             : before[i].kind() == zure::Object::boolean ? zure::Object(!before[i].toBool())
                                                                         : zure::Object(77);
        ASSERT_EQ(card.put(changed[i], other).status, 200) << changed[i];
        // Without this check a replacement equal to the start value would let the test pass even
        // if reset did nothing.
        ASSERT_FALSE(read(card, changed[i]) == before[i]) << changed[i];
    }
    // setValue adds a path the model does not have, and reset removes it again; seedValue sets
    // what reset goes back to.
    card.setValue("extra/made_by_test", zure::Object(1));
    card.seedValue("common/serial", zure::Object("SEEDED"));
    card.pushError({0x80044000, {"kept"}});
    // Ten seconds make sure that the self-test is still running when the reset arrives; otherwise
    // a status of 0 afterwards would prove nothing.
    card.setSelfTestDuration(std::chrono::seconds(10));
    ASSERT_EQ(card.put("common/self_test/init", zure::Object()).status, 200);

    CardAnswer reset = card.put("common/reset", zure::Object(1));
    ASSERT_EQ(reset.status, 200);
    // Every cached value of the card is stale; and a path went (the test's own), so the reset
    // names the card's root besides.
    EXPECT_EQ(reset.invalidate, (std::vector<std::string>{"../*", "../"}));

    for (std::size_t i = 0; i < std::size(changed); ++i) {
        SCOPED_TRACE(changed[i]);
        EXPECT_EQ(read(card, changed[i]), before[i]);
    }
    EXPECT_EQ(card.get("extra/made_by_test").status, 404);
    EXPECT_EQ(read(card, "common/serial"), zure::Object("SEEDED"));
    EXPECT_EQ(read(card, kStatus), zure::Object(0));  // the running self-test ended
    EXPECT_EQ(read(card, kCount), zure::Object(1));
}

// An id is put together from the card's name and the channel: slot times 0x10000, plus instance
// times 0x100, plus a number. For slot1_2 and CH1 this is 0x10000 + 0x200 + 1 = 0x10201; the
// digitizer's measurement stream uses 0x40 as its number. A name without a slot leaves the number
// alone, here 2 for CH2.
TEST(CardStreamIds, StartFromSlotAndInstanceAndKeepWhatIsWritten) {
    struct Row {
        const char* card;
        const char* model;
        const char* path;
        long long id;
    } rows[] = {
        {"slot1_2", "digitizer", "digitizer_1_3/channels/CH1/stream_id", 0x10201},
        {"slot1_2", "digitizer", "digitizer_1_3/channels/CH4/stream_id", 0x10204},
        {"slot3_1", "digitizer", "digitizer_1_3/measurement/stream_id", 0x30140},
        {"slot1_2", "mfunc", "mfunc_1_2/dio/channels/DIO1/stream_id", -2147417599},  // 0x80010201, sign-extended
        {"slot1_2", "mfunc", "mfunc_1_2/dio/channels/DIO4/stream_id", -2147417596},
        // The multi-function card's numbers are the driver's: TACH n is 10 + n, DAC n is n, the
        // measurement stream 0.
        {"slot3_1", "mfunc", "mfunc_1_2/tach/channels/TACH1/stream_id", 0x3010B},
        {"slot3_1", "mfunc", "mfunc_1_2/tach/channels/TACH2/stream_id", 0x3010C},
        {"slot3_1", "mfunc", "mfunc_1_2/dac/channels/DAC1/stream_id", 0x30101},
        {"slot3_1", "mfunc", "mfunc_1_2/dac/channels/DAC2/stream_id", 0x30102},
        {"slot3_1", "mfunc", "mfunc_1_2/measurement/stream_id", 0x30100},
        {"controller", "digitizer", "digitizer_1_3/channels/CH2/stream_id", 2},  // no slot in the name
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].card << " " << rows[i].path);
        Card card(rows[i].card, CardModel::builtin(rows[i].model));
        EXPECT_EQ(read(card, rows[i].path), zure::Object(rows[i].id));
        // The derived id is just a start value: a written integer replaces it, negative ones
        // included.
        ASSERT_EQ(card.put(rows[i].path, zure::Object(-2147417598LL)).status, 200);
        EXPECT_EQ(read(card, rows[i].path), zure::Object(-2147417598LL));
        // A real number is refused and must leave the id written before in place.
        EXPECT_EQ(card.put(rows[i].path, zure::Object(1.0)).status, 400);
        EXPECT_EQ(read(card, rows[i].path), zure::Object(-2147417598LL));
    }
}

// The model itself loads without complaint, because an id depends on the card's name and the token
// is worked out for each card. That is why fromJson stands outside the check and the constructor
// inside it.
TEST(CardStreamIds, BadTokenIsRefusedWhenTheCardIsBuilt) {
    CardModel model = CardModel::fromJson(R"({"type": "t_1_0", "values": {"x/stream_id": "{stream_id:12z}"}})");
    EXPECT_THROW(Card("slot1_1", model), std::invalid_argument);
}

}  // namespace

namespace {

// Expected listings are compared as whole arrays, so the items must be given in the order the card
// lists them.
zure::Object names(std::initializer_list<const char*> items) {
    zure::Object array;
    array.resize(0);
    std::size_t i = 0;
    for (const char* item : items) array[i++] = zure::Object(item);
    return array;
}

// One text with commas and no spaces, in listing order, to match what joined makes of a directory.
const char kAnalogSampling[] = "clock_frequency,configure,downsampling_factor,filter_coefficients,filter_type,"
                               "group_delay,multipass,oversample,prescaler,record_size,sample_rate,span";

// The comma goes in front of each item except the first, so an empty listing gives an empty text.
std::string joined(const zure::Object& listing) {
    std::string out;
    for (const auto& item : listing.elements()) out += (out.empty() ? "" : ",") + item.stringRef();
    return out;
}

// The two digitizer models share one type and so the same paths; they differ in their channels,
// four against two. The rows also fix which directories have a "configure" record: the DIO
// sampling has one, the DAC sampling does not.
TEST(CardChannelTree, ListingsNameTheChannelsAndAllOfEachModel) {
    EXPECT_EQ(CardModel::builtinNames(), (std::vector<std::string>{"digitizer", "digitizer2", "mfunc"}));
    struct Row {
        const char* model;
        const char* dir;
        zure::Object listing;
    } rows[] = {
        {"digitizer", "digitizer_1_3/channels/", names({"CH1/", "CH2/", "CH3/", "CH4/", "ALL/"})},
        {"digitizer2", "digitizer_1_3/channels/", names({"CH1/", "CH2/", "ALL/"})},
        {"digitizer", "digitizer_1_3/channels/CH1/filter/", names({"bypass", "configure", "max_frequency", "min_frequency", "type"})},
        {"digitizer2", "digitizer_1_3/channels/ALL/overload/",
         names({"clear", "configure", "event_enabled", "indicator", "latch_enabled", "otd_enabled", "status",
                "user_limit_enabled", "user_lower_limit", "user_upper_limit"})},
        {"mfunc", "mfunc_1_2/dio/channels/DIO1/sampling/", names({"clock_frequency", "configure", "prescaler", "record_size", "sample_rate", "span"})},
        {"mfunc", "mfunc_1_2/dac/channels/DAC2/sampling/", names({"clock_frequency", "prescaler", "record_size", "sample_rate", "span"})},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].model << " " << rows[i].dir);
        Card card("slot1_1", CardModel::builtin(rows[i].model));
        EXPECT_EQ(read(card, rows[i].dir), rows[i].listing);
    }
    for (const char* model : {"digitizer", "digitizer2"}) {
        SCOPED_TRACE(model);
        Card card("slot1_1", CardModel::builtin(model));
        EXPECT_EQ(joined(read(card, "digitizer_1_3/channels/CH1/sampling/")), kAnalogSampling);
        EXPECT_EQ(joined(read(card, "digitizer_1_3/channels/ALL/sampling/")), kAnalogSampling);
    }
    Card mfunc("slot2_1", CardModel::builtin("mfunc"));
    // A DIO channel without sampling settings lists an empty "sampling/".
    const CardAnswer empty = mfunc.get("mfunc_1_2/dio/channels/DIO4/sampling/");
    // An existing directory without entries must answer with an empty array, which a client can
    // tell from the 404 of a directory that does not exist.
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.value.kind(), zure::Object::array);
    EXPECT_TRUE(empty.value.elements().empty());
    // A "." after the slash is looked up as an entry name and found nowhere, although the
    // directory itself exists.
    EXPECT_EQ(mfunc.get("mfunc_1_2/dio/channels/DIO4/sampling/.").status, 404);
    // The answer is 405 and not 404: the path is known but takes no writes.
    EXPECT_EQ(mfunc.put("mfunc_1_2/dio/channels/DIO4/width", zure::Object(4)).status, 405);
    Card four("slot1_1", CardModel::builtin("digitizer")), two("slot3_1", CardModel::builtin("digitizer2"));
    EXPECT_EQ(read(four, "common/model"), zure::Object("KMR-7710"));
    EXPECT_EQ(read(two, "common/model"), zure::Object("KMR-7702"));
    EXPECT_EQ(two.type(), four.type());
    // The second digitizer model derives its ids the same way: slot 3, instance 1 and channel 2
    // give 0x30102.
    EXPECT_EQ(read(two, "digitizer_1_3/channels/CH2/stream_id"), zure::Object(0x30102));
}

// The kinds the driver's typed reads require, on one channel and on ALL alike.
TEST(CardChannelTree, EveryChannelSettingHoldsTheKindTheDriverReads) {
    using K = zure::Object::Kind;
    // Integer and real are separate kinds here, so a model that wrote 10 where 10.0 is meant would
    // fail its row. Some settings that sound like switches, such as "overload/latch_enabled", are
    // integers.
    const std::pair<const char*, K> settings[] = {
        {"coupling", K::integer}, {"weighting", K::integer}, {"mode", K::integer}, {"function", K::integer},
        {"auto_range_mode", K::integer}, {"auto_range_direction", K::integer}, {"impedance", K::real},
        {"range", K::real}, {"iepe_current", K::real}, {"offset", K::real}, {"enabled", K::boolean},
        {"filter/bypass", K::boolean}, {"filter/max_frequency", K::real}, {"filter/min_frequency", K::real},
        {"filter/type", K::integer}, {"overload/status", K::integer}, {"overload/latch_enabled", K::integer},
        {"overload/indicator", K::integer}, {"overload/event_enabled", K::integer},
        {"overload/user_limit_enabled", K::boolean}, {"overload/otd_enabled", K::boolean},
        {"overload/user_upper_limit", K::real}, {"overload/user_lower_limit", K::real},
        {"sampling/clock_frequency", K::real}, {"sampling/sample_rate", K::real}, {"sampling/span", K::real},
        {"sampling/group_delay", K::real}, {"sampling/record_size", K::integer}, {"sampling/oversample", K::boolean},
        {"sampling/multipass", K::boolean}, {"sampling/prescaler", K::integer},
        {"sampling/downsampling_factor", K::integer}, {"sampling/filter_type", K::integer},
        {"sampling/filter_coefficients", K::array},
    };
    Card card("slot1_1", CardModel::builtin("digitizer2"));
    for (const char* channel : {"CH1/", "CH2/", "ALL/"})
        for (const auto& [key, kind] : settings) {
            const std::string path = std::string("digitizer_1_3/channels/") + channel + key;
            SCOPED_TRACE(path);
            CardAnswer answer = card.get(path);
            // Ends the test at the first path that gives no value, since the kind of a failed
            // answer says nothing.
            ASSERT_EQ(answer.status, 200) << answer.text;
            EXPECT_EQ(answer.value.kind(), kind);
        }
    // The kind check above accepts an array of any length, so the length is fixed separately.
    EXPECT_EQ(read(card, "digitizer_1_3/channels/CH1/sampling/filter_coefficients").size(), 64u);
    // Commands and records are written, never read.
    for (const char* key : {"configure", "auto_range_once", "auto_cal", "auto_zero", "filter/configure", "overload/clear",
                            "overload/configure", "sampling/configure"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(card.get(std::string("digitizer_1_3/channels/ALL/") + key).status, 405);
        // The write carries an empty value. Plain commands ignore what is written and give 200,
        // while the records, here all the names with "configure" in them, need an object with
        // members and give 400.
        EXPECT_EQ(card.put(std::string("digitizer_1_3/channels/CH1/") + key, zure::Object()).status,
                  std::string(key).find("configure") == std::string::npos ? 200 : 400);
    }
}

// Reading through ALL works as long as the channels agree. When they do not, the read fails with
// an instrument error, and the reason has to be fetched from the error queue, as from a real
// module.
TEST(CardChannelTree, AllAnswersTheCommonValueOrQueuesTheInconsistency) {
    Card card("slot1_1", CardModel::builtin("digitizer"));
    const std::string all = "digitizer_1_3/channels/ALL/sampling/sample_rate";
    EXPECT_EQ(read(card, all), zure::Object(51200.0));
    EXPECT_EQ(read(card, kCount), zure::Object(0));

    // One of the four channels is enough to leave ALL without a common value.
    card.setValue("digitizer_1_3/channels/CH4/sampling/sample_rate", zure::Object(100.0));
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(testing::Message() << "read " << i);
        CardAnswer answer = card.get(all);
        EXPECT_EQ(answer.status, halqsim::kInstrumentErrorStatus);
        EXPECT_EQ(answer.body, CardAnswer::Body::None);
        EXPECT_TRUE(answer.noCache);
        EXPECT_EQ(read(card, kCount), zure::Object(i));  // one entry per disagreeing read
    }
    // Takes one of the two entries off, which leaves the count at 1 for the last check.
    EXPECT_EQ(read(card, kEntry), entry(halqsim::kInconsistentError, {}));
    // A write through ALL brings the channels together again.
    ASSERT_EQ(card.put(all, zure::Object(25600.0)).status, 200);
    EXPECT_EQ(read(card, all), zure::Object(25600.0));
    // Still the one entry left from before: neither the write through ALL nor the agreeing read
    // added another.
    EXPECT_EQ(read(card, kCount), zure::Object(1));
}

// A restored configuration changes more entries than a reply names one by one: the directory that
// holds them all stands for them.
TEST(CardChannelTree, ARestoreOfManyEntriesNamesTheirDirectory) {
    Card card("slot1_1", CardModel::builtin("digitizer"));
    const std::string type = "digitizer_1_3/";
    // The configuration is stored before anything is changed, so that loading it later has to undo
    // every write below.
    ASSERT_EQ(card.put(type + "configuration/store_current", zure::Object(1)).status, 200);
    zure::Object channel, strain;
    channel["enabled"] = zure::Object(false);
    channel["coupling"] = zure::Object(0);
    channel["range"] = zure::Object(1.0);
    channel["mode"] = zure::Object(1001);
    channel["function"] = zure::Object(1003);
    strain["bridge_type"] = zure::Object(1002);
    strain["gauge_factor"] = zure::Object(2.1);
    strain["poisson_ratio"] = zure::Object(0.31);
    strain["excitation_type"] = zure::Object(1001);
    strain["excitation_level"] = zure::Object(2.5);
    strain["unstrained_voltage"] = zure::Object(0.001);
    strain["half_bridge_lead_wire_desensitization"] = zure::Object(0.9);
    strain["lead_wire_resistance"] = zure::Object(0.5);
    ASSERT_EQ(card.put(type + "channels/ALL/configure", channel).status, 200);
    // 4 channels x 8 members and the 8 fan-out entries: 40 named, fewer than the limit.
    CardAnswer strained = card.put(type + "channels/ALL/strain/configure", strain);
    ASSERT_EQ(strained.status, 200);
    EXPECT_EQ(strained.invalidate.size(), 40U);

    // Both records are undone at once: 5 members on 4 channels and on ALL make 25 entries, and the
    // strain record adds 40, so 65 paths are stale.
    CardAnswer restored = card.put(type + "configuration/load_stored", zure::Object(1));
    ASSERT_EQ(restored.status, 200);
    // Relative to "digitizer_1_3/configuration/", this is the channels directory.
    EXPECT_EQ(restored.invalidate, (std::vector<std::string>{"../channels"}));
    // Back from the written 2.1 to the value held when the configuration was stored.
    EXPECT_EQ(read(card, type + "channels/CH3/strain/gauge_factor"), zure::Object(2.0));
}

// One record written to ALL has to reach each channel, while a record written to one channel must
// leave the others and the members it does not name untouched.
TEST(CardChannelTree, RecordsSetTheirMembersOnEveryChannel) {
    Card card("slot1_1", CardModel::builtin("digitizer"));
    zure::Object configure;
    configure["enabled"] = zure::Object(false);
    configure["coupling"] = zure::Object(0);
    configure["range"] = zure::Object(1.0);
    configure["mode"] = zure::Object(1001);
    configure["function"] = zure::Object(1003);
    CardAnswer answer = card.put("digitizer_1_3/channels/ALL/configure", configure);
    ASSERT_EQ(answer.status, 200) << answer.text;
    // The first and the last channel stand for all four; the invalidation list below covers the
    // ones between.
    for (const char* channel : {"CH1", "CH4"})
        for (const auto& [member, value] : configure.members()) {
            SCOPED_TRACE(testing::Message() << channel << " " << member);
            EXPECT_EQ(read(card, std::string("digitizer_1_3/channels/") + channel + "/" + member), value);
        }
    // Each member changed on every channel and so on the fan-out.
    std::set<std::string> named;
    for (const auto& [member, value] : configure.members()) {
        // Names are relative to "channels/ALL/", so the bare member is the fan-out's own entry and
        // "../CH1/range" the channel's. Five members on ALL and four channels make 25 names.
        named.insert(member);
        for (const char* channel : {"CH1", "CH2", "CH3", "CH4"}) named.insert(std::string("../") + channel + "/" + member);
    }
    EXPECT_EQ(std::set<std::string>(answer.invalidate.begin(), answer.invalidate.end()), named);
    // The comparison as sets ignores order but would also hide a name listed twice; equal sizes
    // rule that out.
    EXPECT_EQ(answer.invalidate.size(), named.size());

    // The measurement's record carries two of the three sampling members.
    zure::Object sampling;
    sampling["record_size"] = zure::Object(4096);
    sampling["sample_rate"] = zure::Object(12800.0);
    ASSERT_EQ(card.put("digitizer_1_3/channels/CH2/sampling/configure", sampling).status, 200);
    EXPECT_EQ(read(card, "digitizer_1_3/channels/CH2/sampling/record_size"), zure::Object(4096));
    // Not named in the record, so it keeps its start value.
    EXPECT_EQ(read(card, "digitizer_1_3/channels/CH2/sampling/oversample"), zure::Object(false));
    // The write went to CH2 alone, so CH1 still has its start value.
    EXPECT_EQ(read(card, "digitizer_1_3/channels/CH1/sampling/record_size"), zure::Object(1024));
}

}  // namespace

namespace {

// A value of the right kind is still refused when the model's list does not have it, whether it
// comes by a direct write, through ALL or inside a record. Each row names a path to read back, so
// a refusal that stored something anyway is found too.
TEST(CardSupportedValues, SampleRatesAndRangesOutsideTheModelsListsAreRefused) {
    struct Row {
        const char* model;
        const char* path;
        zure::Object value;
        int status;
        const char* checked;  // the value read back afterwards there ("" = nothing to check)
        zure::Object stored;
    };
    // The record size is acceptable and the rate is not. The row that uses this reads the size
    // back as 1024, which shows that the good member was not stored either.
    zure::Object badRecord;
    badRecord["record_size"] = zure::Object(2048);
    badRecord["sample_rate"] = zure::Object(1e9);
    zure::Object goodRecord;
    goodRecord["sample_rate"] = zure::Object(12800.0);
    zure::Object badRange;
    badRange["range"] = zure::Object(3.0);
    // 51201.0 lies right beside the supported 51200.0 and is refused, so values are not rounded to
    // the nearest entry. The row written through ALL looks at CH4, the last channel, for a partly
    // applied write.
    const Row rows[] = {
        {"digitizer", "digitizer_1_3/channels/CH1/sampling/sample_rate", zure::Object(25600.0), 200,
         "digitizer_1_3/channels/CH1/sampling/sample_rate", zure::Object(25600.0)},
        {"digitizer", "digitizer_1_3/channels/CH1/sampling/sample_rate", zure::Object(1e9), 400,
         "digitizer_1_3/channels/CH1/sampling/sample_rate", zure::Object(51200.0)},
        {"digitizer", "digitizer_1_3/sampling/sample_rate", zure::Object(51201.0), 400,
         "digitizer_1_3/sampling/sample_rate", zure::Object(51200.0)},
        {"digitizer", "digitizer_1_3/channels/ALL/sampling/sample_rate", zure::Object(-51200.0), 400,
         "digitizer_1_3/channels/CH4/sampling/sample_rate", zure::Object(51200.0)},
        {"digitizer", "digitizer_1_3/channels/CH2/sampling/configure", badRecord, 400,
         "digitizer_1_3/channels/CH2/sampling/record_size", zure::Object(1024)},
        {"digitizer", "digitizer_1_3/channels/CH2/sampling/configure", goodRecord, 200,
         "digitizer_1_3/channels/CH2/sampling/sample_rate", zure::Object(12800.0)},
        {"digitizer", "digitizer_1_3/channels/CH3/range", zure::Object(2.5), 200, "digitizer_1_3/channels/CH3/range",
         zure::Object(2.5)},
        {"digitizer", "digitizer_1_3/channels/CH3/range", zure::Object(3.0), 400, "digitizer_1_3/channels/CH3/range",
         zure::Object(10.0)},
        {"digitizer", "digitizer_1_3/channels/CH3/configure", badRange, 400, "digitizer_1_3/channels/CH3/range",
         zure::Object(10.0)},
        // The kind check comes first, as before.
        {"digitizer", "digitizer_1_3/channels/CH3/range", zure::Object(3), 400, "digitizer_1_3/channels/CH3/range",
         zure::Object(10.0)},
        {"mfunc", "mfunc_1_2/dio/channels/DIO1/sampling/sample_rate", zure::Object(1e9), 400,
         "mfunc_1_2/dio/channels/DIO1/sampling/sample_rate", zure::Object(51200.0)},
        {"mfunc", "mfunc_1_2/dac/channels/DAC2/sampling/sample_rate", zure::Object(204800.0), 200,
         "mfunc_1_2/dac/channels/DAC2/sampling/sample_rate", zure::Object(204800.0)},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << " " << row.path);
        // A new card for each row, so the values expected after a refusal are the model's start
        // values and the rows do not depend on their order.
        Card card("slot1_1", CardModel::builtin(row.model));
        CardAnswer answer = card.put(row.path, row.value);
        EXPECT_EQ(answer.status, row.status) << answer.text;
        // The row that writes an integer to a real setting fails at the kind check, before the
        // list is looked at, and so gets a different text. Refused records are included, as their
        // value is an object.
        if (row.status == 400 && row.value.kind() != zure::Object::integer) {
            EXPECT_NE(answer.text.find("is not supported by this module ("), std::string::npos) << answer.text;
        }
        // Checked after accepted and refused writes alike: the new value for the first, the start
        // value for the second.
        EXPECT_EQ(read(card, row.checked), row.stored);
    }
}

}  // namespace

namespace {

// The multi-function card's DAC channels run from one sampling clock: the driver writes the clock
// to DAC1 alone and reads it from every DAC channel, so the other channel must follow.
TEST(CardSharedSettings, TheDacChannelsShareOneSamplingClock) {
    // A write to either channel has to show on both and on ALL; a disagreement would make the read
    // through ALL fail with an instrument error.
    Card card("slot2_1", CardModel::builtin("mfunc"));
    const std::string dac = "mfunc_1_2/dac/channels/";
    CardAnswer answer = card.put(dac + "DAC1/sampling/clock_frequency", zure::Object(6553600.0));
    ASSERT_EQ(answer.status, 200) << answer.text;
    for (const char* channel : {"DAC1", "DAC2", "ALL"})
        EXPECT_EQ(read(card, dac + channel + "/sampling/clock_frequency"), zure::Object(6553600.0)) << channel;
    // The reply has to name the other channel's clock, or a client would go on using its cached
    // value. The path climbs out of "DAC1/sampling/" by two levels. Only its presence is checked,
    // not the rest of the list.
    EXPECT_NE(std::find(answer.invalidate.begin(), answer.invalidate.end(), "../../DAC2/sampling/clock_frequency"),
              answer.invalidate.end());

    // Writing from the other side shows that the link works both ways and that DAC1 is not a
    // master.
    ASSERT_EQ(card.put(dac + "DAC2/sampling/clock_frequency", zure::Object(13107200.0)).status, 200);
    EXPECT_EQ(read(card, dac + "DAC1/sampling/clock_frequency"), zure::Object(13107200.0));
    // The other sampling settings stay each channel's own.
    ASSERT_EQ(card.put(dac + "DAC1/sampling/sample_rate", zure::Object(25600.0)).status, 200);
    // Still the start value, although DAC1 now runs at 25600: just the clock is shared.
    EXPECT_EQ(read(card, dac + "DAC2/sampling/sample_rate"), zure::Object(51200.0));
}

} // namespace
