/*
 * Drives the tach channel collection, its channels and the tach FIFO against a scripted client,
 * with no module behind it. A test sets replies in `values` and status codes in `statuses`, both
 * keyed by full address, then calls Populate to turn the cards' listings into channels. Property
 * calls on those channels are then checked by what they return or throw and by what the client
 * recorded in `puts` and `gets`. Replies have to be in place before Populate or the property call
 * that asks for them, and a channel pointer is taken after the Populate that made it. The last
 * test needs no session: it checks the read time-out arithmetic alone.
 */
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/ClientQueue.h"
#include "dsa/tach_dio/ImpDsaTachChannel.h"
#include "dsa/tach_dio/ImpDsaTachChannels.h"
#include "dsa/tach_dio/ImpDsaTachFifo.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::failure;
using halqtest::InstallClientManager;
using halqtest::Listing;
using halqtest::TestSession;
using halqtest::UrlClientManager;

namespace {

// The two numbers in a card's address come back in its channel names: slot1_2 appears as the
// prefix 102 and slot3_1 as 301. The trailing slashes matter, because the tests build every longer
// address by plain concatenation, as in tach102 + "TACH1/" + "enabled".
const std::string card102 = "http://127.0.0.1/card/slot1_2/";
const std::string card301 = "http://127.0.0.1/card/slot3_1/";
const std::string tach102 = card102 + "mfunc_1_2/tach/channels/";
const std::string tach301 = card301 + "mfunc_1_2/tach/channels/";

// A connected session with one multi-function card (card number 102) and the tach capability.
class TachChannelsTest : public ::testing::Test {
protected:
    TachChannelsTest() : clients(InstallClientManager<UrlClientManager>(session)), tach(&session)
    {
        // No Initialize call runs here, so the flag is set by hand. While it is false, property
        // calls are refused with 0x8004701D.
        session.state->initialized = true;
        clients->addCard(card102, "mfunc_1_2", 1, 2);
    }

    // Rebuilds the channels from one listing address per card. Each call registers a new address
    // group, so a test may change the set or order of cards between calls. Whatever reading the
    // lists throws passes through to the caller.
    void Populate(const TextList& addresses)
    {
        tach.channels->group = clients->addAddressGroup(addresses);
        tach.channels->Populate();
    }

    // Keeps the collection's own order, so comparing the result checks the order of the channels
    // as well as their names.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const ImpDsaTachChannel* channel : tach.channels->Channels())
            names.push_back(channel->GetName());
        return names;
    }

    // Resolves each channel's groupIndex back to the address its requests go to. A channel should
    // have exactly one; if not, the failure is recorded and all its addresses are still added, so
    // the caller's comparison shows them too.
    TextList BaseAddresses()
    {
        TextList bases;
        for (const ImpDsaTachChannel* channel : tach.channels->Channels()) {
            const TextList group = clients->getAddressGroup(channel->groupIndex);
            EXPECT_EQ(group.size(), 1u) << channel->GetName();
            bases.insert(bases.end(), group.begin(), group.end());
        }
        return bases;
    }

    // Members are built in the order declared here: both the client manager and the tach object
    // are made from the session, so it has to stay first. Destruction runs the other way, and the
    // session outlives the tach object.
    TestSession session;
    UrlClientManager* clients;
    ImpDsaTach tach;
};

TEST_F(TachChannelsTest, ListingEntriesBecomeChannelsByTheNameRules)
{
    struct Row {
        zure::Object listing;
        std::vector<std::string> names;
        TextList bases;
    };
    // In the first row seven entries give four channels. "TACH1" and "TACH2/" both end with one
    // slash in the address and none in the name, the case of "tach3" is kept and "1" is accepted
    // as a name, while "count", "/" and the empty entry are skipped.
    const std::vector<Row> rows = {
        {Listing({"TACH1", "TACH2/", "tach3/", "1", "count", "/", ""}),
         {"102!TACH1", "102!TACH2", "102!tach3", "102!1"},
         {tach102 + "TACH1/", tach102 + "TACH2/", tach102 + "tach3/", tach102 + "1/"}},
        // Entries that would change what a request addresses name no channel.
        {Listing({"../", "a?b/", "A/B/", "./", "TACH 3/", "TACH4/"}), {"102!TACH4"}, {tach102 + "TACH4/"}},
        {Listing({}), {}, {}},
    };
    // The rows share one collection, so the last row, an empty listing, also shows that TACH4 from
    // the row before is gone.
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        clients->values[tach102] = rows[i].listing;
        Populate({tach102});
        EXPECT_EQ(Names(), rows[i].names);
        EXPECT_EQ(BaseAddresses(), rows[i].bases);
    }
}

TEST_F(TachChannelsTest, ACardWhoseListCannotBeReadHasNoChannelAndRebuildsStartAfresh)
{
    clients->addCard(card301, "mfunc_1_2", 3, 1);
    clients->values[tach102] = Listing({"TACH1/", "TACH2/"});
    // The unreadable card is put first in the group below, so the test shows that its failure does
    // not keep the next card's list from being read.
    clients->statuses[tach301] = 500;
    Populate({tach301, tach102});
    EXPECT_EQ(Names(), (std::vector<std::string>{"102!TACH1", "102!TACH2"}));

    // A second rebuild replaces the channels; it does not add to them.
    clients->statuses.clear();
    clients->values[tach301] = Listing({"TACH1/"});
    // Channels follow the order of the address group, not the card numbers: 301 comes before 102
    // because its address is given first.
    Populate({tach301, tach102});
    EXPECT_EQ(Names(), (std::vector<std::string>{"301!TACH1", "102!TACH1", "102!TACH2"}));
    Populate({tach301, tach102});
    EXPECT_EQ(Names(), (std::vector<std::string>{"301!TACH1", "102!TACH1", "102!TACH2"}));

    // A malformed list ends the rebuild with the reading's own failure.
    clients->values[tach102] = zure::Object("TACH1/");
    // The two malformed replies fail differently: a bare text where a list belongs gives
    // BadAccess, while a list holding the integer 7 where a name belongs gives BadConversion.
    EXPECT_THROW(Populate({tach102}), zure::BadAccess);
    clients->values[tach102] = Listing({"TACH1/"});
    clients->values[tach102][1] = zure::Object(int64_t{7});
    EXPECT_THROW(Populate({tach102}), zure::BadConversion);
}

TEST_F(TachChannelsTest, ItemNameAndCountFindTheChannels)
{
    clients->values[tach102] = Listing({"TACH1/", "TACH2/"});
    Populate({tach102});
    // Lookups are compared with this pointer, so they have to return the collection's own object
    // and not an equal copy. It belongs to the Populate above; a rebuild would replace the
    // channel.
    LibDsaTachChannel* first = tach.channels->Channels()[0];

    struct ItemRow {
        const char* name;
        LibDsaTachChannel* found; // null: 0x80047065
    };
    // With a single card in the session, a lookup ignores case and surrounding spaces and
    // completes a bare name with the card's prefix: "  TACH1 " finds 102!TACH1. "301!TACH1"
    // already carries a prefix, is taken as it stands and matches nothing.
    const std::vector<ItemRow> oneCard = {
        {"102!TACH1", first}, {"102!tach1", first}, {"  TACH1 ", first}, {"tach1", first}, {"TACH9", nullptr},
        {"301!TACH1", nullptr},
    };
    for (const ItemRow& row : oneCard) {
        SCOPED_TRACE(row.name);
        if (row.found)
            EXPECT_EQ(tach.channels->Item.get(row.name), row.found);
        else
            EXPECT_EQ(failure([&] { tach.channels->Item.get(row.name); }).code, code(0x80047065U));
    }

    struct NameRow {
        int32_t index;
        std::string name; // empty: 0x80047010 naming the index
    };
    // Indexes count from 1, so two channels make 1 and 2 valid; 0, -1 and 3 lie just outside and
    // are refused.
    for (const NameRow& row : std::vector<NameRow>{{1, "102!TACH1"}, {2, "102!TACH2"}, {0, ""}, {-1, ""}, {3, ""}}) {
        SCOPED_TRACE(row.index);
        if (!row.name.empty()) {
            EXPECT_EQ(tach.channels->Name.get(row.index), row.name);
            continue;
        }
        const Corvane::HalqException refused = failure([&] { tach.channels->Name.get(row.index); });
        EXPECT_EQ(refused.code, code(0x80047010U));
        EXPECT_NE(refused.message.find("Invalid value (" + std::to_string(row.index) + ") for method get_Name, "
                                       "parameter index."),
                  std::string::npos)
            << refused.message;
    }

    // With a second card no prefix is added: a bare name finds nothing.
    clients->addCard(card301, "mfunc_1_2", 3, 1);
    // Populate is not run again after the card is added, and the same bare name was found before.
    // The number of cards is therefore looked at during the lookup, not remembered from the
    // rebuild.
    EXPECT_EQ(failure([&] { tach.channels->Item.get("TACH1"); }).code, code(0x80047065U));

    // A thread error fails Count only.
    session.errorStore.queueThreadError(E_HALQDSA_FIFO_OVERFLOW);
    // Item and Name run first on purpose: they succeed with the error queued and leave it there,
    // so Count still finds it to report.
    EXPECT_EQ(tach.channels->Item.get("102!TACH2"), tach.channels->Channels()[1]);
    EXPECT_EQ(tach.channels->Name.get(1), "102!TACH1");
    int32_t count = -1;
    EXPECT_EQ(failure([&] { tach.channels->Count.get(count); }).code, code(0x80044011U));

    session.state->initialized = false;
    EXPECT_EQ(failure([&] { tach.channels->Name.get(1); }).code, code(0x8004701DU));
}

TEST_F(TachChannelsTest, StreamIdWalksEndQuietlyAtATransferFailure)
{
    clients->values[tach102] = Listing({"TACH1/", "TACH2/", "TACH3/"});
    Populate({tach102});
    // Two channels deliberately share the id 0x121, while TACH2 between them has its own id and an
    // "enabled" key that cannot be read.
    for (const char* entry : {"TACH1/", "TACH3/"}) {
        clients->values[tach102 + entry + "enabled"] = zure::Object(true);
        clients->values[tach102 + entry + "stream_id"] = zure::Object(int64_t{0x121});
    }
    clients->values[tach102 + "TACH2/stream_id"] = zure::Object(int64_t{0x122});
    clients->statuses[tach102 + "TACH2/enabled"] = 500;

    // The list starts with a 7 to show that ids are added to what the caller passed in. TACH1 then
    // adds 0x121, and the 500 on TACH2's "enabled" ends the walk without an exception, keeping
    // what was gathered.
    StreamIdList enabled{7};
    tach.channels->GetEnabledStreamIds(enabled);
    EXPECT_EQ(enabled, (StreamIdList{7, 0x121}));

    // TACH2's "enabled" still answers 500 here, yet its 0x122 is listed: this walk does not depend
    // on that key. It ends at TACH3, whose stream id now answers 404.
    clients->statuses[tach102 + "TACH3/stream_id"] = 404;
    StreamIdList all;
    tach.channels->GetStreamIds(all);
    EXPECT_EQ(all, (StreamIdList{0x121, 0x122}));

    // A reply of the wrong kind is no transfer failure: it passes.
    clients->values[tach102 + "TACH1/stream_id"] = zure::Object(1.5);
    EXPECT_THROW(tach.channels->GetStreamIds(all), zure::BadConversion);
}

// Every property of the channel and its pulses: one read or write of its key with its kind, and
// the frame's failures with the key the not-supported report names.
TEST_F(TachChannelsTest, ChannelAndPulsesPropertiesAreOneRequestOfTheirKey)
{
    clients->values[tach102] = Listing({"TACH1/"});
    Populate({tach102});
    ImpDsaTachChannel& channel = *tach.channels->Channels()[0];
    LibDsaTachPulses& pulses = *channel.Pulses;

    struct Row {
        std::string key;              // path under the channel's base address
        std::string notSupportedName; // in 0x80047012's text
        zure::Object sample;          // of the kind the module holds
        zure::Object wrongKind;
        std::function<int32_t(zure::Object&)> get;
        std::function<int32_t(const zure::Object&)> put; // empty: read-only
    };
    // Wraps a typed property in a getter and a setter on zure::Object, so that one loop can run
    // every row. The getter assigns its argument after the typed read has returned, so a read that
    // throws leaves the argument as it was. A read-only property gets an empty setter, which the
    // loop takes as the sign not to write.
    auto real = [](PropertyDelegate<LibDsaTachChannel, double> p) {
        return std::make_pair(std::function<int32_t(zure::Object&)>([p](zure::Object& v) {
                                  double d = -99;
                                  const int32_t s = p.get(d);
                                  v = zure::Object(d);
                                  return s;
                              }),
                              p.readOnly() ? std::function<int32_t(const zure::Object&)>()
                                           : [p](const zure::Object& v) { return p.put(v.toDouble()); });
    };
    // Takes its parameter as auto because Coupling and Slope are properties of the channel, while
    // Multiplier and Divider are properties of its pulses object. Values are 32 bits wide in the
    // property and widened to 64 for the zure::Object, which is what the samples hold.
    auto integer = [](auto p) {
        return std::make_pair(std::function<int32_t(zure::Object&)>([p](zure::Object& v) {
                                  int32_t i = -99;
                                  const int32_t s = p.get(i);
                                  v = zure::Object(int64_t{i});
                                  return s;
                              }),
                              std::function<int32_t(const zure::Object&)>([p](const zure::Object& v) {
                                  return p.put(static_cast<int32_t>(v.toInt64()));
                              }));
    };
    auto boolean = [](PropertyDelegate<LibDsaTachChannel, bool> p) {
        return std::make_pair(std::function<int32_t(zure::Object&)>([p](zure::Object& v) {
                                  bool b = false;
                                  const int32_t s = p.get(b);
                                  v = zure::Object(b);
                                  return s;
                              }),
                              std::function<int32_t(const zure::Object&)>(
                                  [p](const zure::Object& v) { return p.put(v.toBool()); }));
    };
    // Besides serving as samples, these are the wrong kinds: integer properties are answered with
    // the real 2.5, real and boolean ones with the integer 1001.
    const zure::Object aReal(2.5), anInt(int64_t{1001}), aBool(true);
    std::vector<Row> rows;
    auto add = [&](std::string key, std::string name, zure::Object sample, zure::Object wrong, auto access) {
        rows.push_back({std::move(key), std::move(name), std::move(sample), std::move(wrong), access.first,
                        access.second});
    };
    add("coupling", "coupling", zure::Object(int64_t{2}), aReal, integer(channel.Coupling));
    add("enabled", "enabled", aBool, anInt, boolean(channel.Enabled));
    add("impedance", "impedance", zure::Object(1e5), anInt, real(channel.Impedance));
    add("level", "level", aReal, anInt, real(channel.Level));
    add("hysteresis", "hysteresis", zure::Object(0.25), anInt, real(channel.Hysteresis));
    add("slope", "slope", anInt, aReal, integer(channel.Slope));
    add("range", "range", zure::Object(10.0), anInt, real(channel.Range));
    add("max_frequency", "max_frequency", zure::Object(5e4), anInt, real(channel.MaxFrequency));
    add("min_frequency", "min_frequency", zure::Object(0.5), anInt, real(channel.MinFrequency));
    add("pulses_per_revolution", "pulses_per_revolution", zure::Object(2.5), anInt,
        real(channel.PulsesPerRevolution));
    // Key and reported name differ from here on: "rpm" is reported as "RPM", and the two pulse
    // settings are reported without their "ratio_synthesis/" part.
    add("rpm", "RPM", zure::Object(1500.0), anInt, real(channel.RPM));
    add("ratio_synthesis/multiplier", "multiplier", zure::Object(int64_t{3}), aReal, integer(pulses.Multiplier));
    // A divider of 0 is written and read back like other values; the property does not refuse it.
    add("ratio_synthesis/divider", "divider", zure::Object(int64_t{0}), aReal, integer(pulses.Divider));

    const std::string base = tach102 + "TACH1/";
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.key);
        const std::string url = base + row.key;
        clients->statuses.erase(url);
        // Guards the table itself. An empty setter would skip the write checks unnoticed, so
        // exactly the impedance and rpm rows are allowed to have one.
        EXPECT_EQ(row.put == nullptr, row.key == "impedance" || row.key == "rpm");
        if (row.put) {
            // Earlier rows have left their writes in the record, so the check is on growth: one
            // put adds exactly one request. It is an ASSERT because the lines after it look at the
            // last entry.
            const size_t before = clients->puts.size();
            ASSERT_EQ(row.put(row.sample), 0);
            ASSERT_EQ(clients->puts.size(), before + 1);
            EXPECT_EQ(clients->puts.back().urls, TextList{url});
            EXPECT_TRUE(clients->puts.back().values[0] == row.sample);
        } else {
            // A writable property needs no seeding, as the client answers the read below with the
            // value just put. A read-only one has its reply placed here.
            clients->values[url] = row.sample;
        }
        zure::Object read;
        ASSERT_EQ(row.get(read), 0);
        EXPECT_TRUE(read == row.sample) << read.kindName();

        // Kinds are never converted, and a failed read leaves the caller's variable alone.
        clients->values[url] = row.wrongKind;
        EXPECT_EQ(failure([&] { row.get(read); }).code, code(0x80044000U));

        // The reply is still of the wrong kind, yet the codes below are not 0x80044000: the status
        // is judged before the value. 404 means not supported and names the property, 500 gives
        // 0x80044001, and 202 is a failure too, with 0x80047001.
        clients->statuses[url] = 404;
        const Corvane::HalqException unsupported = failure([&] { row.get(read); });
        EXPECT_EQ(unsupported.code, code(0x80047012U));
        EXPECT_NE(unsupported.message.find("property " + row.notSupportedName), std::string::npos)
            << unsupported.message;
        clients->statuses[url] = 500;
        EXPECT_EQ(failure([&] { row.get(read); }).code, code(0x80044001U));
        clients->statuses[url] = 202;
        EXPECT_EQ(failure([&] { row.get(read); }).code, code(0x80047001U));
        clients->statuses.erase(url);

        session.state->initialized = false;
        // An uninitialized session is refused before a request goes out, so the number of gets
        // must stay the same.
        const size_t gets = clients->gets.size();
        EXPECT_EQ(failure([&] { row.get(read); }).code, code(0x8004701DU));
        EXPECT_EQ(clients->gets.size(), gets);
        // Has to be set back, or the next row's calls would meet the uninitialized session instead
        // of their own case.
        session.state->initialized = true;
    }
}

TEST_F(TachChannelsTest, ConfigureWritesOneRecordOfTheNineSettings)
{
    clients->values[tach102] = Listing({"TACH1/"});
    Populate({tach102});
    LibDsaTachChannel& channel = *tach.channels->Channels()[0];
    const std::string url = tach102 + "TACH1/configure";

    // The arguments are enabled, range, coupling, level, slope, hysteresis, maximum frequency,
    // minimum frequency and pulses per revolution. Several neighbours are plain numbers, so a
    // swapped pair would still compile; distinct values let the record below expose it. The ground
    // coupling is sent as 2 and the negative slope as 1001.
    ASSERT_EQ(channel.Configure(false, 10.0, HalqDsaCouplingGnd, 1.5, HalqDsaTachSlopeNegative, 0.2, 5e4, 0.5, 2.5), 0);
    // All nine settings travel in a single put, not in one request each.
    ASSERT_EQ(clients->puts.size(), 1u);
    EXPECT_EQ(clients->puts[0].urls, TextList{url});
    zure::Object expected;
    expected["enabled"] = zure::Object(false);
    expected["range"] = zure::Object(10.0);
    expected["coupling"] = zure::Object(int64_t{2});
    expected["level"] = zure::Object(1.5);
    expected["slope"] = zure::Object(int64_t{1001});
    expected["hysteresis"] = zure::Object(0.2);
    expected["max_frequency"] = zure::Object(5e4);
    expected["min_frequency"] = zure::Object(0.5);
    expected["pulses_per_revolution"] = zure::Object(2.5);
    EXPECT_TRUE(clients->puts[0].values[0] == expected);

    // For a method both 404 and 405 mean not supported, reported as 0x80047011 with the method's
    // name, where a property gives 0x80047012.
    for (int status : {404, 405}) {
        clients->statuses[url] = status;
        const Corvane::HalqException refused =
            failure([&] { channel.Configure(true, 1, 0, 0, 1000, 0, 1, 0, 1); });
        EXPECT_EQ(refused.code, code(0x80047011U)) << status;
        EXPECT_NE(refused.message.find("method Configure"), std::string::npos) << refused.message;
    }
}

// The card entries of the data-file attributes: one per card with a tach channel, empty unless a
// channel of it is enabled, and then keyed by that channel's stream id.
TEST_F(TachChannelsTest, AttributeMapsHaveAnEntryPerCardAndTheEnabledChannelsUnderIt)
{
    clients->addCard(card301, "mfunc_1_2", 3, 1);
    clients->values[tach102] = Listing({"TACH1/", "TACH2/"});
    clients->values[tach301] = Listing({"TACH1/"});
    Populate({tach102, tach301});
    const std::vector<std::string> entries = {tach102 + "TACH1/", tach102 + "TACH2/", tach301 + "TACH1/"};
    // Ids follow the order of the entries: 0x121 and 0x122 on card 102, 0x123 on card 301. In the
    // second row below, only the third entry is enabled, so 0x123 stands alone under card 301.
    for (size_t i = 0; i < entries.size(); ++i) {
        clients->values[entries[i] + "stream_id"] = zure::Object(int64_t{0x121 + static_cast<int64_t>(i)});
    }
    // The attribute map is keyed by the module's address under the card, without the
    // "tach/channels/" part that the listing address has.
    const std::string key102 = card102 + "mfunc_1_2/";
    const std::string key301 = card301 + "mfunc_1_2/";

    struct Row {
        std::vector<bool> enabled; // per entry above
        std::map<std::string, std::set<int32_t>> streams;
    };
    const std::vector<Row> rows = {
        {{false, false, false}, {{key102, {}}, {key301, {}}}},
        {{false, false, true}, {{key102, {}}, {key301, {0x123}}}},
        {{true, true, false}, {{key102, {0x121, 0x122}}, {key301, {}}}},
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        for (size_t i = 0; i < entries.size(); ++i)
            clients->values[entries[i] + "enabled"] = zure::Object(static_cast<bool>(rows[r].enabled[i]));
        std::map<std::string, std::set<int32_t>> streams;
        for (const auto& [card, channels] : tach.channels->GetChannelAttributes()) {
            // The set is created before the inner loop, so a card without an enabled channel still
            // leaves an empty entry. The expected maps rely on that to tell an empty card from an
            // absent one.
            std::set<int32_t>& ids = streams[card];
            for (const auto& entry : channels)
                ids.insert(entry.first);
        }
        EXPECT_EQ(streams, rows[r].streams);
    }
}

// A FIFO whose client queue cannot be made: the stream manager throws, or gives none.
class RefusingFifo : public ImpDsaTachFifo {
public:
    enum class Queue { Throws, Missing, Made };
    using ImpDsaTachFifo::ImpDsaTachFifo;

    Queue queue = Queue::Made;

protected:
    // `queue` is looked at on each call, so a test can change it between two enables of the same
    // FIFO and see the second succeed after the first failed.
    boost::intrusive_ptr<TachClient> CreateClient() override
    {
        if (queue == Queue::Throws)
            throw std::bad_alloc();
        if (queue == Queue::Missing)
            return nullptr;
        return ImpDsaTachFifo::CreateClient();
    }
};

TEST_F(TachChannelsTest, AnEnableWhoseQueueCannotBeMadeFailsAndLeavesStreamingOff)
{
    const std::string base = tach102 + "TACH1/";
    clients->values[base + "stream_id"] = zure::Object(int64_t{0x121});
    // The module's own count is 4 while a new queue holds 0, so the value Count returns shows
    // which of the two it asked.
    clients->values[base + "fifo/count"] = zure::Object(int64_t{4});
    RefusingFifo fifo(clients->addAddressGroup({base}), &session);
    LibDsaTachFifo& lib = fifo;
    // Counts the writes of -1 to "flush", the request that starts the module streaming. It scans
    // the whole record, so the total covers the test from its beginning.
    const auto flushes = [&] {
        size_t n = 0;
        for (const UrlClientManager::Put& put : clients->puts)
            n += put.urls == TextList{base + "flush"} && put.values[0] == zure::Object(int64_t{-1});
        return n;
    };

    // A client that throws and one that is null have to look the same from outside: the same
    // 0x80047056, and streaming off.
    for (const RefusingFifo::Queue queue : {RefusingFifo::Queue::Throws, RefusingFifo::Queue::Missing}) {
        SCOPED_TRACE(queue == RefusingFifo::Queue::Throws ? "throws" : "missing");
        fifo.queue = queue;
        EXPECT_EQ(failure([&] { lib.StreamingEnabled.put(true); }).code, code(0x80047056U));
        // Starts as the opposite of the expected answer, so a getter that left it untouched would
        // be noticed.
        bool streaming = true;
        ASSERT_EQ(lib.StreamingEnabled.get(streaming), 0);
        EXPECT_FALSE(streaming);
        EXPECT_EQ(flushes(), 0u) << "the module is not asked to stream";
        // With streaming off neither call looks for the queue: Read is refused as not streaming
        // and Count is the module's.
        int32_t actual = 77;
        // The vector and `actual` are filled beforehand to show that a refused Read changes
        // neither.
        std::vector<double> seconds{1.5}, fractions;
        EXPECT_EQ(failure([&] { lib.Read(-1, -1, actual, seconds, fractions); }).code, code(0x80044014U));
        EXPECT_EQ(actual, 77);
        EXPECT_EQ(seconds, std::vector<double>{1.5});
        int32_t count = -1;
        ASSERT_EQ(lib.Count.get(count), 0);
        EXPECT_EQ(count, 4);
    }

    // Once a queue can be made the same FIFO streams: Count is the (empty) queue's.
    fifo.queue = RefusingFifo::Queue::Made;
    ASSERT_EQ(lib.StreamingEnabled.put(true), 0);
    bool streaming = false;
    ASSERT_EQ(lib.StreamingEnabled.get(streaming), 0);
    EXPECT_TRUE(streaming);
    // Exactly one over the whole test: the two failed enables added none and the successful one
    // asked once.
    EXPECT_EQ(flushes(), 1u);
    int32_t count = -1;
    ASSERT_EQ(lib.Count.get(count), 0);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(lib.StreamingEnabled.put(false), 0);
}

TEST(TachReadTimeoutTest, TwoHundredMillisecondsPerCountWithinTheCallersLimitAndAtLeastASecond)
{
    // `wanted` is a number of counts and the other two are milliseconds. A `maxTime` of -1 sets no
    // limit; other negative values act like a limit of 0, which the one-second minimum then raises
    // to 1000.
    struct Row {
        int64_t wanted;
        int32_t maxTime;
        uint32_t timeout;
    };
    // 3 counts make 600 ms, raised to 1000. 20 counts make 4000, cut to 1500 by that limit; with a
    // limit of 0 the minimum wins, so it is applied after the limit. The last two rows sit on
    // either side of the 32-bit maximum of 4294967295: 21474836 x 200 is 4294967200 and fits,
    // while 21474837 x 200 is 4294967400 and is capped.
    const std::vector<Row> rows = {
        {3, -1, 1000},
        {20, -1, 4000},
        {20, 1500, 1500},
        {20, 0, 1000},
        {20, -7, 1000},
        {-5, -1, 1000},
        {0, -1, 1000},
        // Near 2^31 counts the product needs 64 bits; it is capped, not wrapped.
        {2147483647, -1, std::numeric_limits<uint32_t>::max()},
        {2147483647, 2147483647, 2147483647},
        {4294967295LL, -1, std::numeric_limits<uint32_t>::max()},
        {21474837, -1, std::numeric_limits<uint32_t>::max()},
        {21474836, -1, 4294967200U},
    };
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(TachReadTimeout(rows[i].wanted, rows[i].maxTime), rows[i].timeout)
            << "row " << i << ": wanted " << rows[i].wanted << ", max " << rows[i].maxTime;
}

} // namespace
