/*
 * Drives the DIO port list and single ports against a table of URLs in place of a module: a test
 * sets replies in `values`, HTTP statuses in `statuses` or inline driver errors in `raised`, then
 * checks the result and what was sent in `gets` and `puts`. Tests of the list go through the root
 * and call Populate after they set a listing, which is when the ports are made. Tests of a single
 * port build it directly on a base URL and need no list. Properties and Configure report failures
 * as HalqException, while GetStreamId and IsReportingEnabled let InternalException and conversion
 * errors through.
 */
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/ImpDsa.h"
#include "dsa/tach_dio/ImpDsaDioChannel.h"
#include "dsa/tach_dio/ImpDsaDioChannels.h"
#include "dsa/tests/PropertyRowFixture.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "transport/HalqException.h"
#include "transport/InternalException.h"

using halqtest::code;
using halqtest::failure;
using halqtest::InstallClientManager;
using halqtest::Listing;
using halqtest::PropertyRow;
using halqtest::UrlClientManager;

namespace {

// Each base ends in a slash because the URLs are made by plain concatenation; the table is looked
// up by the full text, so a missing slash would name another entry.
const std::string card3 = "http://127.0.0.1/card/slot0_3/";
const std::string card5 = "http://127.0.0.1/card/slot0_5/";
const std::string dio3 = card3 + "mfunc_1_2/dio/";
const std::string list3 = dio3 + "channels/";

// The URL table with the multi-path write the DIO Configure makes, recorded like the others.
class DioClientManager : public UrlClientManager {
public:
    using UrlClientManager::UrlClientManager;
    // Uses only the first address of the group, which must therefore not be empty. Values pair
    // with paths by position, and the single putUrls call is what makes one exchange show as one
    // entry in `puts`.
    void putGroupPaths(int32_t group, const TextList& paths, const ValueList& values) override
    {
        TextList urls;
        for (const std::string& path : paths)
            urls.push_back(getAddressGroup(group).front() + path);
        putUrls(urls, values);
    }
    // A read of a URL in `raised` throws that driver error, as a module's inline report does.
    void getGroup(int32_t group, const std::string& path, ValueList& out) override
    {
        // All addresses are checked before the base class is called, so one raised URL fails the
        // whole group read, and neither its reply nor its status in the table is looked at.
        for (const std::string& base : getAddressGroup(group))
            if (auto found = raised.find(base + path); found != raised.end())
                throw InternalException(found->second, "raised");
        UrlClientManager::getGroup(group, path, out);
    }
    // Keyed by the full URL. An entry stays in force until it is removed, so a test clears the map
    // before it gives the same URL another reply.
    std::map<std::string, int32_t> raised;
};

// A DIO port that counts its invalidations instead of making them.
class CountingDioChannel : public ImpDsaDioChannel {
public:
    using ImpDsaDioChannel::ImpDsaDioChannel;
    // Keeps the root's flags untouched, so a test can tell how often a write marks the cards and
    // not just that it did.
    void InvalidateActiveCards() override { ++invalidations; }
    int invalidations = 0;
};

// A connected model root with one multi-function card (card number 3) whose "dio/" answers.
class DioChannelsTest : public ::testing::Test {
protected:
    DioChannelsTest() : clients(InstallClientManager<DioClientManager>(root))
    {
        // Set by hand because no Initialize runs here; without it the property calls fail with
        // 0x8004701D.
        root.state->initialized = true;
        // The last argument is the card number that becomes the prefix of the port names, as in
        // "3!DIO1".
        clients->addCard(card3, "mfunc_1_2", 0, 3);
        // Only "dio/" answers so far; each test that needs ports adds the reply of "channels/"
        // itself.
        clients->values[dio3] = Listing({"channels/"});
    }

    // The names come in list order, so comparing them checks the order of the ports too.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const ImpDsaDioChannel* channel : root.dio->channels->Channels())
            names.push_back(channel->GetName());
        return names;
    }

    // Each port must have a group of exactly one address. A wrong size is only noted, because a
    // helper that returns a value cannot use ASSERT, and all addresses are still returned for the
    // comparison.
    TextList BaseAddresses()
    {
        TextList bases;
        for (const ImpDsaDioChannel* channel : root.dio->channels->Channels()) {
            const TextList group = clients->getAddressGroup(channel->groupIndex);
            EXPECT_EQ(group.size(), 1u) << channel->GetName();
            bases.insert(bases.end(), group.begin(), group.end());
        }
        return bases;
    }

    // Declared before `clients`, whose initializer installs the manager into it; members are
    // initialized in the order of declaration.
    ImpDsa root;
    DioClientManager* clients;
};

TEST_F(DioChannelsTest, ListingEntriesBecomePortsAndTheSamplingListHoldsThoseWithSettings)
{
    // The slash at the end of an entry is optional: "DIO1" and "DIO2/" both become bases that end
    // in one. "out", the empty entry, "../" and "a?b/" give no port.
    clients->values[list3] = Listing({"DIO1", "DIO2/", "7", "out", "", "../", "a?b/"});
    clients->values[list3 + "DIO1/sampling/"] = Listing({"span"});
    // An empty listing counts as having no settings: DIO2 becomes a port but stays out of the
    // sampling paths.
    clients->values[list3 + "DIO2/sampling/"] = Listing({});
    // "7/sampling/" is not there: a failed read leaves the port out as well.
    for (int rebuild = 0; rebuild < 2; ++rebuild) {
        SCOPED_TRACE("rebuild " + std::to_string(rebuild));
        // Limits the URL check at the end of the loop to the requests of this rebuild.
        clients->gets.clear();
        // The second pass must replace the ports and not append to them: three names are expected
        // both times, not six.
        root.dio->channels->Populate();
        EXPECT_EQ(Names(), (std::vector<std::string>{"3!DIO1", "3!DIO2", "3!7"}));
        EXPECT_EQ(BaseAddresses(), (TextList{list3 + "DIO1/", list3 + "DIO2/", list3 + "7/"}));
        EXPECT_EQ(root.dio->channels->GetSamplingChannelPaths(), TextList{list3 + "DIO1/"});
        // Entries the rules refuse are never turned into a request.
        for (const std::string& url : clients->gets)
            EXPECT_TRUE(url.find("..") == std::string::npos && url.find('?') == std::string::npos) << url;
    }

    // A "sampling/" that is not a listing ends the rebuild.
    clients->values[list3 + "DIO2/sampling/"] = zure::Object(1.0);
    EXPECT_THROW(root.dio->channels->Populate(), zure::BadAccess);
}

TEST_F(DioChannelsTest, ACardWithoutDioHasNoPortAndOneWithoutAListHasItsDioPort)
{
    clients->addCard(card5, "mfunc_1_2", 0, 5);
    // The place of the 404 decides the result. Card 3 fails at "dio/" itself and has no port; card
    // 5 answers there and fails only at "channels/", so it gets one port whose base is "dio/".
    clients->statuses[dio3] = 404;
    clients->values[card5 + "mfunc_1_2/dio/"] = Listing({"channels/"});
    clients->statuses[card5 + "mfunc_1_2/dio/channels/"] = 404;
    root.dio->channels->Populate();
    EXPECT_EQ(Names(), std::vector<std::string>{"5!DIO"});
    EXPECT_EQ(BaseAddresses(), TextList{card5 + "mfunc_1_2/dio/"});
    EXPECT_TRUE(root.dio->channels->GetSamplingChannelPaths().empty());

    // Two cards: a bare name finds nothing; the qualified one in any case does.
    EXPECT_EQ(failure([&] { root.dio->channels->Item.get("DIO"); }).code, code(0x80047065U));
    // The lookup gives the very object held in the list, not a copy.
    EXPECT_EQ(root.dio->channels->Item.get("5!dio"), root.dio->channels->Channels()[0]);
    // Names are numbered from 1, so 0 is refused and 1 below is the first port.
    const Corvane::HalqException zero = failure([&] { root.dio->channels->Name.get(0); });
    EXPECT_EQ(zero.code, code(0x80047010U));
    EXPECT_NE(zero.message.find("Invalid value (0) for method get_Name, parameter index."), std::string::npos);
    // Name still succeeds with an error queued for the thread and does not take it: the Count call
    // after it is the one that fails, with 0x80044011.
    root.errorStore.queueThreadError(E_HALQDSA_FIFO_OVERFLOW);
    EXPECT_EQ(root.dio->channels->Name.get(1), "5!DIO");
    int32_t count = -1;
    EXPECT_EQ(failure([&] { root.dio->channels->Count.get(count); }).code, code(0x80044011U));
}

TEST_F(DioChannelsTest, StreamIdsKeepUnreadableIdsAndLeaveOutPortsWithoutOne)
{
    clients->values[list3] = Listing({"DIO1/", "DIO2/", "DIO3/"});
    root.dio->channels->Populate();
    // These replies are set after Populate and still show up below: ids and reporting flags are
    // read on each call, not kept from the rebuild.
    clients->values[list3 + "DIO1/stream_id"] = zure::Object(int64_t{2147483647});
    clients->statuses[list3 + "DIO2/stream_id"] = 404;
    clients->values[list3 + "DIO3/stream_id"] = zure::Object(int64_t{-2147352317});
    clients->values[list3 + "DIO2/reporting_enabled"] = zure::Object(true);
    clients->statuses[list3 + "DIO3/reporting_enabled"] = 500;
    clients->values[list3 + "DIO1/reporting_enabled"] = zure::Object(true);

    StreamIdList all;
    root.dio->channels->GetStreamIds(all);
    // DIO1 is left out because its id is 2147483647, the largest int32_t, which stands for a port
    // without a stream. DIO2's failed read stays in as -1, and DIO3's id is kept although it is
    // negative.
    EXPECT_EQ(all, (StreamIdList{-1, -2147352317}));
    StreamIdList reporting;
    root.dio->channels->GetEnabledStreamIds(reporting);
    // Here the reporting flag alone decides. DIO1 reports, so its 2147483647 is handed out; DIO2
    // reports but its id cannot be read, which gives -1; DIO3's flag fails with 500, counts as
    // false and leaves the port out.
    EXPECT_EQ(reporting, (StreamIdList{2147483647, -1}));

    // Transfer failures become -1 and false without a log line; a reply of another kind passes.
    for (int status : {404, 500, 202}) {
        // The table still holds an id and true for DIO1, so -1 and false come from the status
        // alone. 202 counts as a failure too, although HTTP classes it as a success.
        clients->statuses[list3 + "DIO1/stream_id"] = status;
        clients->statuses[list3 + "DIO1/reporting_enabled"] = status;
        EXPECT_EQ(root.dio->channels->Channels()[0]->GetStreamId(), -1) << status;
        EXPECT_FALSE(root.dio->channels->Channels()[0]->IsReportingEnabled()) << status;
    }
    clients->statuses.clear();

    // A fan-out port whose ports disagree answers "not consistent" inline (DDS) where HTTP fails the
    // transfer: the same -1 and false. Other driver errors pass.
    struct Raised {
        // Unsigned because a literal such as 0x80044050 does not fit an int32_t; code() gives the
        // signed form that the exceptions carry.
        uint32_t code;
        // True when the error must leave both getters with its code unchanged, false when they
        // must turn it into -1 and false.
        bool passes;
    };
    for (const Raised row : {Raised{0x80044050U, false}, Raised{0x80044001U, true}, Raised{0x8004701DU, true}}) {
        clients->raised[list3 + "DIO1/stream_id"] = code(row.code);
        clients->raised[list3 + "DIO1/reporting_enabled"] = code(row.code);
        ImpDsaDioChannel& port = *root.dio->channels->Channels()[0];
        if (row.passes) {
            // Written out as a try block because the getters throw InternalException here, while
            // failure() hands back a HalqException.
            try {
                port.GetStreamId();
                ADD_FAILURE() << std::hex << row.code << " did not pass";
            } catch (const InternalException& e) {
                EXPECT_EQ(e.code, code(row.code));
            }
            try {
                port.IsReportingEnabled();
                ADD_FAILURE() << std::hex << row.code << " did not pass";
            } catch (const InternalException& e) {
                EXPECT_EQ(e.code, code(row.code));
            }
        } else {
            EXPECT_EQ(port.GetStreamId(), -1) << std::hex << row.code;
            EXPECT_FALSE(port.IsReportingEnabled()) << std::hex << row.code;
        }
    }
    clients->raised.clear();
    // Text is not parsed, even when it spells a number. The conversion error leaves GetStreamId,
    // and one such port makes the whole GetStreamIds fail instead of adding a -1.
    clients->values[list3 + "DIO1/stream_id"] = zure::Object("7");
    EXPECT_THROW(root.dio->channels->Channels()[0]->GetStreamId(), zure::BadConversion);
    EXPECT_THROW(root.dio->channels->GetStreamIds(all), zure::BadConversion);
}

// Every property of the port and of its sampling object: one read or write of its key with its
// kind, and the frame's failures with the name the not-supported report gives.
TEST_F(DioChannelsTest, PortAndSamplingPropertiesAreOneRequestOfTheirKey)
{
    ImpDsaDioChannel port(&root, "3!DIO1", list3 + "DIO1/");
    LibDsaDioChannel& lib = port;
    using P = LibDsaDioChannel;
    using S = LibDsaDioChannelSampling;
    // The second argument is the part of the path before the key: State is requested at the port's
    // base + "state", Span at the base + "sampling/span".
    const halqtest::PropertyRows<P> own(lib, "");
    const halqtest::PropertyRows<S> sampling(*lib.Sampling, "sampling/");
    // Replies of the wrong kind for the rows. Numbers are not converted between kinds: an integer
    // 3 for ClockFrequency or a real 2.5 for State is refused with 0x80044000.
    const zure::Object aReal(2.5), anInt(int64_t{3}), aBool(true);
    // Sentinels of zero: the cases look at the variable only after a read that succeeds.
    const std::vector<PropertyRow> rows = {
        own.Row<int32_t>(&P::OutputMask, "OutputMask", "output_mask", "", -1, 0, {.otherKind = aReal}),
        own.Row<int32_t>(&P::State, "State", "state", "", 3, 0, {.otherKind = aReal}),
        own.Row<int32_t>(&P::Width, "Width", "width", "", 8, 0, {.otherKind = aReal}),
        own.Row<bool>(&P::ReportingEnabled, "ReportingEnabled", "reporting_enabled", "", true, false,
                      {.notSupportedName = "ReportingEnabled", .otherKind = anInt}),
        sampling.Row<double>(&S::ClockFrequency, "ClockFrequency", "clock_frequency", "", 13107200.0, 0.0,
                             {.notSupportedName = "ClockFrequency", .otherKind = anInt}),
        sampling.Row<int64_t>(&S::RecordSize, "RecordSize", "record_size", "", 4096, 0,
                              {.notSupportedName = "RecordSize", .otherKind = aReal}),
        sampling.Row<double>(&S::SampleRate, "SampleRate", "sample_rate", "", 51200.0, 0.0,
                             {.notSupportedName = "SampleRate", .otherKind = anInt}),
        sampling.Row<double>(&S::Span, "Span", "span", "", 20000.0, 0.0,
                             {.notSupportedName = "Span", .otherKind = anInt}),
        sampling.Row<int32_t>(&S::Prescaler, "Prescaler", "prescaler", "", 2, 0,
                              {.notSupportedName = "Prescaler", .otherKind = aReal}),
    };
    const std::string base = list3 + "DIO1/";
    for (size_t i = 0; i < rows.size(); ++i) {
        const PropertyRow& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.path);
        const std::string url = base + row.path;
        // Width is the one property here without a write; a row that gains or loses its write
        // fails at this check.
        EXPECT_EQ(row.put == nullptr, row.key == "width");
        if (row.put) {
            const size_t before = clients->puts.size();
            ASSERT_EQ(row.put(), 0);
            // Exactly one more entry, so back() below is the write of this row.
            ASSERT_EQ(clients->puts.size(), before + 1);
            EXPECT_EQ(clients->puts.back().urls, TextList{url});
            EXPECT_TRUE(clients->puts.back().values[0] == row.sample);
        } else {
            // Width cannot be written, so its reply is placed in the table; for the other rows the
            // write above has already stored the sample there.
            clients->values[url] = row.sample;
        }
        zure::Object read;
        const size_t gets = clients->gets.size();
        ASSERT_EQ(row.get(read), 0);
        EXPECT_EQ(clients->gets.size(), gets + 1) << "nothing is cached";
        EXPECT_TRUE(read == row.sample) << read.kindName();

        clients->values[url] = row.otherKind;
        EXPECT_EQ(failure([&] { row.get(read); }).code, code(0x80044000U));
        // Both statuses mean that the module lacks the property, for reads and writes alike, and
        // the message names it. A 500 further down is a plain transfer failure with another code.
        for (int status : {404, 405}) {
            clients->statuses[url] = status;
            const Corvane::HalqException unsupported = failure([&] { row.get(read); });
            EXPECT_EQ(unsupported.code, code(0x80047012U)) << status;
            EXPECT_NE(unsupported.message.find("property " + row.notSupportedName), std::string::npos)
                << unsupported.message;
            if (row.put) {
                EXPECT_EQ(failure([&] { row.put(); }).code, code(0x80047012U)) << status;
            }
        }
        clients->statuses[url] = 500;
        EXPECT_EQ(failure([&] { row.get(read); }).code, code(0x80044001U));
        // The URL has to answer again before the session flag is cleared, so that the last failure
        // can only come from the flag.
        clients->statuses.erase(url);
        clients->values[url] = row.sample;

        root.state->initialized = false;
        EXPECT_EQ(failure([&] { row.get(read); }).code, code(0x8004701DU));
        // The rows share one root, so the next one would fail at its first write without this.
        root.state->initialized = true;
    }
}

TEST_F(DioChannelsTest, ConfigureWritesBothValuesInOneExchange)
{
    ImpDsaDioChannel port(&root, "3!DIO1", list3 + "DIO1/");
    LibDsaDioChannel& lib = port;
    ASSERT_EQ(lib.Configure(-1, 3), 0);
    ASSERT_EQ(clients->puts.size(), 1u);
    EXPECT_EQ(clients->puts[0].urls, (TextList{list3 + "DIO1/output_mask", list3 + "DIO1/state"}));
    // The mask travels as a signed number: with all 32 bits set it goes out as -1, not as
    // 4294967295.
    EXPECT_TRUE(clients->puts[0].values[0] == zure::Object(int64_t{-1}));
    EXPECT_TRUE(clients->puts[0].values[1] == zure::Object(int64_t{3}));

    // One refused path fails the whole call. The code is the one for a method, 0x80047011, where a
    // property with the same status gives 0x80047012.
    clients->statuses[list3 + "DIO1/output_mask"] = 404;
    const Corvane::HalqException refused = failure([&] { lib.Configure(0, 0); });
    EXPECT_EQ(refused.code, code(0x80047011U));
    EXPECT_NE(refused.message.find("method Configure"), std::string::npos) << refused.message;
}

// Only the active cards have an entry in the data-file attributes, and only a reporting port of
// an active card adds its stream to one.
TEST_F(DioChannelsTest, SamplingAttributesHoldTheReportingPortsOfTheActiveCardsOnly)
{
    const std::string list5 = card5 + "mfunc_1_2/dio/channels/";
    clients->addCard(card5, "mfunc_1_2", 0, 5);
    // The fixture makes "dio/" answer for card 3 only, so the second card needs its own entry.
    clients->values[card5 + "mfunc_1_2/dio/"] = Listing({"channels/"});
    clients->values[list3] = Listing({"DIO1/", "DIO2/"});
    clients->values[list5] = Listing({"DIO1/"});
    root.dio->channels->Populate();
    ASSERT_EQ(Names(), (std::vector<std::string>{"3!DIO1", "3!DIO2", "5!DIO1"}));
    const std::vector<std::string> ports = {list3 + "DIO1/", list3 + "DIO2/", list5 + "DIO1/"};
    const std::vector<bool> reporting = {true, false, true};
    for (size_t i = 0; i < ports.size(); ++i) {
        // The ids are 0x301, 0x302 and 0x303 in port order. 0x302 belongs to the port that does
        // not report, so it must not turn up in any row.
        clients->values[ports[i] + "stream_id"] = zure::Object(int64_t{0x301 + static_cast<int64_t>(i)});
        clients->values[ports[i] + "reporting_enabled"] = zure::Object(static_cast<bool>(reporting[i]));
    }
    // The attributes and the active cards are keyed by the card's path with "mfunc_1_2/" added,
    // not by the card's path alone.
    const std::string key3 = card3 + "mfunc_1_2/";
    const std::string key5 = card5 + "mfunc_1_2/";

    struct Row {
        TextList active;
        std::map<std::string, std::set<int32_t>> streams;
    };
    // With card 3 alone active, 0x303 is missing although its port reports. With no active card
    // the map must be empty, not hold cards without streams.
    const std::vector<Row> rows = {
        {{key3, key5}, {{key3, {0x301}}, {key5, {0x303}}}},
        {{key3}, {{key3, {0x301}}}},
        {{key5}, {{key5, {0x303}}}},
        {{}, {}},
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        root.activeCards = rows[r].active;
        // The active list is set by hand, so it must not be marked stale, or it could be worked
        // out afresh and replaced.
        root.activeCardsDirty = false;
        std::map<std::string, std::set<int32_t>> streams;
        for (const auto& [card, channels] : root.dio->channels->GetSamplingAttributes()) {
            // Taking the reference adds the card even when it has no streams, so an entry that
            // should not be there shows up as a difference.
            std::set<int32_t>& ids = streams[card];
            for (const auto& entry : channels)
                ids.insert(entry.first);
        }
        EXPECT_EQ(streams, rows[r].streams);
    }
}

TEST_F(DioChannelsTest, WritingReportingEnabledMarksTheActiveCardsAfterEachAcceptedWrite)
{
    const std::string url = list3 + "DIO1/reporting_enabled";
    CountingDioChannel counting(&root, "3!DIO1", list3 + "DIO1/");
    LibDsaDioChannel& lib = counting;
    ASSERT_EQ(lib.ReportingEnabled.put(true), 0);
    ASSERT_EQ(lib.ReportingEnabled.put(true), 0);
    EXPECT_EQ(counting.invalidations, 2) << "every accepted write marks, changed or not";
    // The mark comes only after the request has succeeded: neither this 500 nor the refusal
    // without a session raises the count above 2.
    clients->statuses[url] = 500;
    EXPECT_EQ(failure([&] { lib.ReportingEnabled.put(false); }).code, code(0x80044001U));
    root.state->initialized = false;
    EXPECT_EQ(failure([&] { lib.ReportingEnabled.put(false); }).code, code(0x8004701DU));
    EXPECT_EQ(counting.invalidations, 2);
    root.state->initialized = true;
    clients->statuses.clear();

    // The port itself marks the root's active cards and the measurement's and sync object's
    // card groups.
    ImpDsaDioChannel port(&root, "3!DIO1", list3 + "DIO1/");
    // All three flags are cleared first; one left set from construction would make the checks
    // below pass without the write.
    root.activeCardsDirty = false;
    root.measurement->cardsChanged = false;
    root.sync->groupsStale = false;
    ASSERT_EQ(static_cast<LibDsaDioChannel&>(port).ReportingEnabled.put(true), 0);
    EXPECT_TRUE(root.activeCardsDirty);
    EXPECT_TRUE(root.measurement->cardsChanged);
    EXPECT_TRUE(root.sync->groupsStale);
}

} // namespace
