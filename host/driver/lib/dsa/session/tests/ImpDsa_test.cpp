/*
 * Tests the session root without modules: a table of URLs stands in for them, answering reads from
 * `values` or `statuses` and recording writes in `puts`. Most tests skip `Initialize` and call one
 * root method directly, so they first add cards and, where the method depends on them, build the
 * card lists or create the groups by hand. They cover card sorting, the arithmetic and assignment
 * of stream ids, card numbering, the active-card cache, flush settings and channel counts.
 * Separate tests check the order in which the root deletes its capability objects and concurrent
 * reads of the enum texts.
 */
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/StreamManager.h"
#include "dsa/session/CardNames.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ImpDsaDriverOperation.h"
#include "dsa/session/ImpDsaIdentity.h"
#include "dsa/session/ImpDsaUtility.h"
#include "dsa/session/ImpHalqInherentPlatform.h"
#include "dsa/trigger/ImpDsaTrigger.h"
#include "dsa/tests/TestSession.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::Listing;
using halqtest::UrlClientManager;

namespace {

// The card base and the typed path below it are kept apart because the root uses both: common/
// resources hang off the base, while channels and measurements hang off the path with the module
// type.
const std::string kDigitizer = "10.0.0.1/card/slot1_2/";
const std::string kDigitizerPath = kDigitizer + "digitizer_1_3/";
const std::string kMultiFunction = "10.0.0.1/card/slot3_1/";
const std::string kMultiFunctionPath = kMultiFunction + "mfunc_1_2/";

// A root over a URL table instead of modules.
class RootTest : public ::testing::Test {
protected:
    RootTest()
    {
        // The raw pointer is taken before the move, since the unique_ptr is empty afterwards. The
        // root owns the manager, so `clients` stays valid only as long as the root keeps this one.
        auto manager = std::make_unique<UrlClientManager>(&root);
        clients = manager.get();
        root.clientManager = std::move(manager);
    }

    // Finds the earliest recorded write that includes this URL, or returns null if there is none.
    // The pointer goes into `clients->puts`, so it must not be used after that list is cleared or
    // grows.
    const UrlClientManager::Put* putTo(const std::string& url) const
    {
        for (const auto& put : clients->puts)
            for (const std::string& written : put.urls)
                if (written == url)
                    return &put;
        return nullptr;
    }
    // Relies on `urls` and `values` of a write running in parallel. It returns the oldest value
    // written to the URL, so a test that writes the same URL twice has to clear `puts` in between
    // or look at `clients->values`.
    zure::Object written(const std::string& url) const
    {
        for (const auto& put : clients->puts)
            for (size_t i = 0; i < put.urls.size(); ++i)
                if (put.urls[i] == url)
                    return put.values[i];
        // `ADD_FAILURE` marks the test as failed without ending it, so the function still has to
        // return something.
        ADD_FAILURE() << "nothing written to " << url;
        return {};
    }

    ImpDsa root;
    UrlClientManager* clients = nullptr;
};

// Checks the state a root has before any session: capability objects in place, both measurement
// groups at -1 for none, and the active-card list marked dirty so that the first request computes
// it.
TEST_F(RootTest, NewRootHasEveryCapabilityAndNoCards)
{
    const void* capabilities[] = {root.identity,  root.utility,   root.driverOperation, root.platform,
                                  root.alarms,    root.arm,       root.calibration,     root.channels,
                                  root.configuration, root.dac,   root.dio,             root.events,
                                  root.measurement, root.referenceOscillator, root.selfTest, root.start,
                                  root.storage,   root.streamingData, root.sync,        root.tach,
                                  root.boardTemperature, root.time, root.trigger};
    for (size_t i = 0; i < std::size(capabilities); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(capabilities[i], nullptr);
    }
    // The cast matters because the identity object stores a pointer to the base class, and the
    // comparison has to be made on that type.
    EXPECT_EQ(root.identity->root, static_cast<ImpHalqInherent*>(&root));
    // Begins as true, so the property getter must really write false; its return value 0 only says
    // that the call worked.
    bool initialized = true;
    EXPECT_TRUE(root.Initialized.readOnly());
    EXPECT_EQ(root.Initialized.get(initialized), 0);
    EXPECT_FALSE(initialized);
    EXPECT_TRUE(root.allCards.empty());
    EXPECT_EQ(root.digitizerMeasurementGroup, -1);
    EXPECT_EQ(root.multifunctionMeasurementGroup, -1);
    EXPECT_TRUE(root.activeCardsDirty);
    EXPECT_TRUE(root.SupportsDdsData());
    EXPECT_EQ(root.GetSupportedCardTypes(), (std::vector<std::string>{"mfunc_1_2", "digitizer_1_3"}));
}

// Every deletion is recorded; the root's shutdown throws first.
std::vector<std::string>* deletions = nullptr;

// Inheriting the constructors lets `Replace` build each recorder with the argument its base takes.
// The destructor body runs before the base class is torn down, so the recorded order is the order
// in which the root starts each deletion.
struct RecordedUtility : ImpDsaUtility {
    using ImpDsaUtility::ImpDsaUtility;
    ~RecordedUtility() override { deletions->push_back("utility"); }
};
struct RecordedIdentity : ImpDsaIdentity {
    using ImpDsaIdentity::ImpDsaIdentity;
    ~RecordedIdentity() override { deletions->push_back("identity"); }
};
struct RecordedDriverOperation : ImpHalqInherentCapabilityDriverOperation {
    using ImpHalqInherentCapabilityDriverOperation::ImpHalqInherentCapabilityDriverOperation;
    ~RecordedDriverOperation() override { deletions->push_back("driverOperation"); }
};
struct RecordedAlarms : ImpDsaAlarms {
    using ImpDsaAlarms::ImpDsaAlarms;
    ~RecordedAlarms() override { deletions->push_back("alarms"); }
};
struct RecordedTrigger : ImpDsaTrigger {
    using ImpDsaTrigger::ImpDsaTrigger;
    ~RecordedTrigger() override { deletions->push_back("trigger"); }
};

// Makes the root's shutdown fail half-way.
struct ThrowingChannels : ImpDsaChannels {
    using ImpDsaChannels::ImpDsaChannels;
    // Called during the root's shutdown; the exception must not keep the destructor from deleting
    // the remaining objects.
    void Clear() override { throw std::runtime_error("channel clear failed"); }
    ~ThrowingChannels() override { deletions->push_back("channels"); }
};

// Deletes the object in the slot and stores the recorder there, so the root owns it and deletes it
// later. `Slot` is deduced from the member, hence the recorder is held and deleted through its
// base pointer.
template <class Recorded, class Slot>
void Replace(ImpDsa& dsa, Slot*& slot)
{
    delete slot;
    // The utility takes an `ImpDsa` pointer while the others take the inherent base. With `if
    // constexpr` the branch that does not apply is not instantiated for the given type.
    if constexpr (std::is_same_v<Recorded, RecordedUtility>)
        slot = new Recorded(&dsa);
    else
        slot = new Recorded(static_cast<ImpHalqInherent*>(&dsa));
}

// The objects are replaced in a different order from the one expected at deletion, so the result
// reflects the destructor's own sequence. Channels still appear in it although their `Clear`
// threw.
TEST(RootLifetime, DestructorDeletesInItsOrderWhenShutdownThrows)
{
    std::vector<std::string> order;
    // Must point at a live vector before the root is deleted, because each recorder's destructor
    // writes through it.
    deletions = &order;
    auto* dsa = new ImpDsa;
    Replace<ThrowingChannels>(*dsa, dsa->channels);
    Replace<RecordedTrigger>(*dsa, dsa->trigger);
    Replace<RecordedIdentity>(*dsa, dsa->identity);
    Replace<RecordedAlarms>(*dsa, dsa->alarms);
    Replace<RecordedUtility>(*dsa, dsa->utility);
    Replace<RecordedDriverOperation>(*dsa, dsa->driverOperation);
    // Destructors are noexcept by default, so an exception escaping from this one would end the
    // whole test program. The root has to catch it inside.
    EXPECT_NO_THROW(delete dsa);
    EXPECT_EQ(order, (std::vector<std::string>{"utility", "identity", "driverOperation", "alarms", "channels", "trigger"}));
    // The vector is local and about to go, so the global pointer must not keep its address.
    deletions = nullptr;
}

// A card's type text decides its list: digitizer is looked for first, then the multi-function
// text, and a card matching neither appears in `allCards` only.
TEST_F(RootTest, CardListsSortByTypeText)
{
    struct Row {
        const char* type;
        bool digitizer;
        bool multifunction;
    };
    const Row rows[] = {
        {"digitizer_1_3", true, false},
        {"mfunc_1_2", false, true},
        {"digitizer_mfunc", true, false}, // "digitizer" wins
        {"", false, false},               // a protocol card: all cards only
        {"relay_1_0", false, false},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        clients->addCard("10.0.0.1/card/slot" + std::to_string(i + 1) + "_1/", rows[i].type,
                         static_cast<int32_t>(i + 1), 1);
    // Removes the type entry of the fourth card, the row with the empty type, so that
    // `BuildCardLists` meets a card with no entry at all and has to add an empty one.
    clients->cardTypes.erase("10.0.0.1/card/slot4_1/");

    root.BuildCardLists();

    ASSERT_EQ(root.allCards.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const std::string& path = root.allCards[i];
        // The type and a slash are appended even when the type is empty, so the fourth path ends
        // in two slashes: slot4_1//.
        EXPECT_EQ(path, clients->cards[i] + rows[i].type + "/");
        // The count is compared with a bool, so a listed card must appear exactly once; a
        // duplicate would give 2 and fail.
        EXPECT_EQ(std::count(root.digitizerCards.begin(), root.digitizerCards.end(), path), rows[i].digitizer);
        EXPECT_EQ(std::count(root.multifunctionCards.begin(), root.multifunctionCards.end(), path),
                  rows[i].multifunction);
    }
    EXPECT_EQ(clients->cardTypes.count("10.0.0.1/card/slot4_1/"), 1U) << "an untyped card gets the empty type";
}

// An analog id is slot shifted by 16 plus instance shifted by 8 plus the number; the DIO id is
// that sum plus 0x80000001. For slot 1, instance 2, number 1 this gives 0x10201 and 0x80010202.
TEST(StreamIds, NumberingWrapsInUnsigned32Bits)
{
    struct Row {
        int32_t slot, inst;
        uint32_t number;
        int32_t analog, dio;
    };
    // In the 300 row, 0x10200 plus 0x12C is 0x1032C, so the instance byte reads 3 in place of 2.
    // In the row with number 0xFFFFFFFF, 0xFFFF00 plus the number wraps to 0x00FFFEFF.
    const Row rows[] = {
        {1, 2, 1, 0x10201, static_cast<int32_t>(0x80010202U)},
        {1, 2, 12, 0x1020C, static_cast<int32_t>(0x8001020DU)},
        // A channel number above 255 carries into the instance byte.
        {1, 2, 300, 0x1032C, static_cast<int32_t>(0x8001032DU)},
        // Sums past 2^32 wrap instead of overflowing.
        {255, 255, 0xFFFFFFFFU, static_cast<int32_t>(0x00FFFEFFU), static_cast<int32_t>(0x80FFFF00U)},
        {255, 255, 0x7FFFFFFFU, static_cast<int32_t>(0x80FFFEFFU), static_cast<int32_t>(0x00FFFF00U)},
        {0x80, 0, 0, static_cast<int32_t>(0x00800000U), static_cast<int32_t>(0x80800001U)},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(AnalogStreamId(rows[i].slot, rows[i].inst, rows[i].number), rows[i].analog);
        EXPECT_EQ(DioStreamId(rows[i].slot, rows[i].inst, rows[i].number), rows[i].dio);
        // Every id, bit 31 and carried bytes included, is its own normal form.
        EXPECT_EQ(NormalizeStreamId(rows[i].analog), rows[i].analog);
        EXPECT_EQ(NormalizeStreamId(rows[i].dio), rows[i].dio);
    }
    // Slot 3 and instance 1 replace the upper bytes and the low byte 0x2B stays: 0x3012B is
    // 196907. Unlike the analog ids, a reported value cannot carry into the instance byte.
    EXPECT_EQ(ReportedStreamId(3, 1, 0x2B), 196907);
    EXPECT_EQ(ReportedStreamId(3, 1, -1), 0x301FF) << "only the reported low byte is kept";
    EXPECT_EQ(ChannelNumberOfName("CH12"), 12U);
    // The digits are gathered across the whole name, so A1B2 yields 12 and not 1 or 2. The next
    // line shows that a number too long for 32 bits wraps instead of failing.
    EXPECT_EQ(ChannelNumberOfName("A1B2/"), 12U);
    EXPECT_EQ(ChannelNumberOfName("CH99999999999"), static_cast<uint32_t>(99999999999ULL));
}

// The entries that qualify here have a name followed by a slash; a slash alone, an empty text and
// lower-case names without a slash do not. ALL/ is left out separately, by the code that walks the
// lists.
TEST(StreamIds, QualifyingEntries)
{
    const std::pair<const char*, bool> rows[] = {
        {"CH1/", true}, {"1/", true}, {"lower", false}, {"lower/", true}, {"/", false}, {"", false}, {"ab", false},
    };
    for (const auto& [entry, qualifies] : rows) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(IsQualifyingEntry(entry), qualifies);
    }
}

// Sets up a digitizer in slot 1, instance 2 and a multi-function card in slot 3, instance 1.
// Analog and DIO ids are computed from the names, whereas DAC, tach and measurement ids keep the
// low byte the module reports.
TEST_F(RootTest, AssignStreamIdsWritesEachListOnceAndSkipsAllAndEmptyLists)
{
    clients->addCard(kDigitizer, "digitizer_1_3", 1, 2);
    clients->addCard(kMultiFunction, "mfunc_1_2", 3, 1);
    auto& v = clients->values;
    // ALL/ is the fan-out entry and lower has no slash, so only CH1, CH2 and CH12 are to be
    // numbered.
    v[kDigitizerPath + "channels/"] = Listing({"ALL/", "CH1/", "CH2/", "CH12/", "lower"});
    v[kDigitizerPath + "dio/channels/"] = Listing({"DIO1/", "ALL/", "DIO2/"});
    v[kDigitizerPath + "tach/channels/"] = Listing({}); // listed but empty: nothing to write
    v[kDigitizerPath + "measurement/stream_id"] = zure::Object(0x140);
    v[kMultiFunctionPath + "dac/channels/"] = Listing({"ALL/", "DAC1/"});
    v[kMultiFunctionPath + "dac/channels/DAC1/stream_id"] = zure::Object(0x31);
    v[kMultiFunctionPath + "tach/channels/"] = Listing({"TACH1/", "ALL/"});
    v[kMultiFunctionPath + "tach/channels/TACH1/stream_id"] = zure::Object(0x2B);
    v[kMultiFunctionPath + "measurement/stream_id"] = zure::Object(0x40);

    ASSERT_NO_THROW(root.AssignStreamIds());

    // 66049 is 0x10201: slot 1, instance 2, channel 1. CH12 becomes 0x1020C, which shows that the
    // number comes from the name and not from the place in the list.
    EXPECT_EQ(written(kDigitizerPath + "channels/CH1/stream_id"), zure::Object(66049));
    EXPECT_EQ(written(kDigitizerPath + "channels/CH2/stream_id"), zure::Object(66050));
    EXPECT_EQ(written(kDigitizerPath + "channels/CH12/stream_id"), zure::Object(66060));
    // As a 32-bit pattern this is 0x80010201, which is what `DioStreamId(1, 2, 0)` gives, because
    // that function adds one itself. DIO2 follows with 0x80010202.
    EXPECT_EQ(written(kDigitizerPath + "dio/channels/DIO1/stream_id"), zure::Object(-2147417599LL));
    EXPECT_EQ(written(kDigitizerPath + "dio/channels/DIO2/stream_id"), zure::Object(-2147417598LL));
    // The module reported 0x140; its low byte 0x40 is kept and slot 1, instance 2 are put above
    // it, giving 0x10240.
    EXPECT_EQ(written(kDigitizerPath + "measurement/stream_id"), zure::Object(0x10240));
    EXPECT_EQ(written(kMultiFunctionPath + "tach/channels/TACH1/stream_id"), zure::Object(196907));
    EXPECT_EQ(written(kMultiFunctionPath + "dac/channels/DAC1/stream_id"), zure::Object(0x30131));
    EXPECT_EQ(written(kMultiFunctionPath + "measurement/stream_id"), zure::Object(0x30140));
    for (const auto& put : clients->puts)
        for (const std::string& url : put.urls)
            EXPECT_EQ(url.find("ALL"), std::string::npos) << url;
    // Merging the ids into one write is part of the contract, so the number of transfers does not
    // grow with the number of cards or lists.
    ASSERT_EQ(clients->puts.size(), 1U) << "every card's ids go out in one write";
    const std::string d = kDigitizerPath;
    const std::string m = kMultiFunctionPath;
    EXPECT_EQ(clients->puts.front().urls,
              (TextList{d + "channels/CH1/stream_id", d + "channels/CH2/stream_id", d + "channels/CH12/stream_id",
                        d + "dio/channels/DIO1/stream_id", d + "dio/channels/DIO2/stream_id",
                        d + "measurement/stream_id", m + "dac/channels/DAC1/stream_id",
                        m + "tach/channels/TACH1/stream_id", m + "measurement/stream_id"}))
        << "each list once, card after card";
}

// Three kinds of failure end differently: a DAC list that cannot be read throws, an id that is not
// an integer throws, and an id that is missing skips the card's whole DAC list without an error.
TEST_F(RootTest, AssignStreamIdsFailures)
{
    // A DAC list that cannot be read fails the assignment; a tach or DIO list does not.
    clients->addCard(kMultiFunction, "mfunc_1_2", 3, 1);
    clients->statuses[kMultiFunctionPath + "dac/channels/"] = 500;
    EXPECT_THROW(root.AssignStreamIds(), zure::BadTransfer);

    clients->statuses.clear();
    clients->values[kMultiFunctionPath + "dac/channels/"] = Listing({"DAC1/", "DAC2/"});
    clients->values[kMultiFunctionPath + "dac/channels/DAC1/stream_id"] = zure::Object(0x31);
    // DAC2's own id cannot be read: the card's DAC ids are left as they are.
    clients->values[kMultiFunctionPath + "dac/channels/DAC2/stream_id"] = zure::Object("x");
    EXPECT_THROW(root.AssignStreamIds(), zure::BadConversion) << "a reported id that is not an integer";
    // Now the id has no value at all. The assignment succeeds, but DAC1 is not written either,
    // although its own id is readable: the list is written as a whole or not at all.
    clients->values.erase(kMultiFunctionPath + "dac/channels/DAC2/stream_id");
    clients->puts.clear();
    EXPECT_NO_THROW(root.AssignStreamIds());
    EXPECT_EQ(putTo(kMultiFunctionPath + "dac/channels/DAC1/stream_id"), nullptr);
}

// A card's key is slot times 100 plus instance, so 0x030121 stands for slot 3, instance 1 and key
// 301. The stages cover matching numbers, swapped numbers, and two modules that keep the same
// number.
TEST_F(RootTest, UpdateCardNumbersNumbersTheModulesAsNamedAndRefusesSharedKeys)
{
    const std::string other = "10.0.0.2/card/slot1_1/";
    const std::string otherPath = other + "mfunc_1_2/";
    clients->addCard(kMultiFunction, "mfunc_1_2", 3, 1);
    clients->addCard(other, "mfunc_1_2", 1, 1);
    // The DAC lists are present but empty, since the assignment needs to read them and this test
    // is about the tach ids alone.
    for (const std::string& path : {kMultiFunctionPath, otherPath}) {
        clients->values[path + "dac/channels/"] = Listing({});
        clients->values[path + "tach/channels/"] = Listing({"TACH1/"});
    }
    // Numbered as the session names them: nothing to write.
    clients->values[kMultiFunctionPath + "tach/channels/TACH1/stream_id"] = zure::Object(0x030121);
    clients->values[otherPath + "tach/channels/TACH1/stream_id"] = zure::Object(0x010121);
    ASSERT_NO_THROW(root.UpdateCardNumbers());
    EXPECT_TRUE(clients->puts.empty());
    EXPECT_EQ(clients->cardsByKey, (std::map<int32_t, std::string>{{301, kMultiFunction}, {101, other}}));

    // The modules carry each other's numbers: each is given the ids of the card the session named
    // before they are read back.
    clients->values[kMultiFunctionPath + "tach/channels/TACH1/stream_id"] = zure::Object(0x010121);
    clients->values[otherPath + "tach/channels/TACH1/stream_id"] = zure::Object(0x030121);
    ASSERT_NO_THROW(root.UpdateCardNumbers());
    // The low byte 0x21 is kept and only slot and instance change: 0x010121 becomes 0x030121 on
    // the card the session named as slot 3.
    EXPECT_EQ(written(kMultiFunctionPath + "tach/channels/TACH1/stream_id"), zure::Object(0x030121));
    EXPECT_EQ(written(otherPath + "tach/channels/TACH1/stream_id"), zure::Object(0x010121));
    EXPECT_EQ(clients->cardEntries[kMultiFunction].key, 301);
    EXPECT_EQ(clients->cardEntries[other].key, 101);
    EXPECT_EQ(clients->cardsByKey, (std::map<int32_t, std::string>{{301, kMultiFunction}, {101, other}}));

    // Both still carry one number after their ids are written (the ids read back are of a stream
    // the assignment does not number): refused, and the session keeps its numbers and its map,
    // by which the next assignment numbers the cards.
    for (const std::string& path : {kMultiFunctionPath, otherPath}) {
        clients->values[path + "tach/channels/"] = Listing({"TACH2/"});
        clients->values[path + "tach/channels/TACH2/stream_id"] = zure::Object(0x010122);
    }
    clients->values[kMultiFunctionPath + "tach/channels/TACH1/stream_id"] = zure::Object(0x010121);
    clients->values[otherPath + "tach/channels/TACH1/stream_id"] = zure::Object(0x010121);
    // Caught by hand because both the code and the text of the exception are checked; `FAIL` is
    // reached only if nothing was thrown.
    try {
        root.UpdateCardNumbers();
        FAIL() << "two cards with key 101 accepted";
    } catch (const InternalException& e) {
        EXPECT_EQ(e.code, E_HALQDSA_INTERNAL);
        EXPECT_NE(e.message.find("101"), std::string::npos) << e.message;
    }
    // The refused call must leave entries and map untouched, so the new numbers may be stored only
    // after the check for duplicates has passed.
    EXPECT_EQ(clients->cardEntries[kMultiFunction].key, 301);
    EXPECT_EQ(clients->cardsByKey, (std::map<int32_t, std::string>{{301, kMultiFunction}, {101, other}}));
}

// The first digitizer has its channels off but one DIO port reporting, the second has neither, and
// the multi-function card has no lists in the table. The first and third are expected to be
// active.
TEST_F(RootTest, ActiveCardsAreCachedUntilMarkedDirty)
{
    clients->addCard(kDigitizer, "digitizer_1_3", 1, 2);
    clients->addCard("10.0.0.1/card/slot2_1/", "digitizer_1_3", 2, 1);
    clients->addCard(kMultiFunction, "mfunc_1_2", 3, 1);
    const std::string quiet = "10.0.0.1/card/slot2_1/digitizer_1_3/";
    auto& v = clients->values;
    v[kDigitizerPath + "channels/"] = Listing({"ALL/", "CH1/", "CH2/"});
    v[kDigitizerPath + "channels/CH1/enabled"] = zure::Object(false);
    v[kDigitizerPath + "channels/CH2/enabled"] = zure::Object(false);
    v[kDigitizerPath + "dio/channels/"] = Listing({"DIO1/"});
    v[kDigitizerPath + "dio/channels/DIO1/reporting_enabled"] = zure::Object(true);
    v[quiet + "channels/"] = Listing({"CH1/"});
    v[quiet + "channels/CH1/enabled"] = zure::Object(false); // and no DIO list at all
    // Must come before the first query, as the active cards are chosen from the lists built here.
    root.BuildCardLists();

    // The first digitizer is active through DIO1 alone. The multi-function card counts as active
    // without any channel being enabled.
    const TextList expected{kDigitizerPath, kMultiFunctionPath};
    EXPECT_EQ(root.GetActiveCards(), expected);
    // The fan-out entry is no channel of its own, so its enabled flag must not be asked for.
    EXPECT_EQ(std::count(clients->gets.begin(), clients->gets.end(), kDigitizerPath + "channels/ALL/enabled"), 0);
    const size_t reads = clients->gets.size();
    EXPECT_EQ(root.GetActiveCards(), expected);
    EXPECT_EQ(clients->gets.size(), reads) << "a clean list is answered without a transfer";

    v[quiet + "channels/CH1/enabled"] = zure::Object(true);
    // Changing a value on a module does not reach the cached list; whoever changes an enable has
    // to set this flag, or the old answer stays.
    root.activeCardsDirty = true;
    // The newly active card appears between the other two, so the result follows the order of the
    // cards and not the order in which they became active.
    EXPECT_EQ(root.GetActiveCards(), (TextList{kDigitizerPath, quiet, kMultiFunctionPath}));
}

// A digitizer listing no channel of its own (only the fan-out entry) has none enabled: its DIO
// ports decide, where the walk failed on the empty read of no channels.
TEST_F(RootTest, ACardListingNoChannelsIsActiveByItsDioPorts)
{
    struct Row {
        const char* name;
        bool dioListed;
        bool reporting;
        bool active;
    };
    const Row rows[] = {
        {"a reporting port", true, true, true},
        {"a port not reporting", true, false, false},
        {"no DIO list", false, false, false},
    };
    clients->addCard(kDigitizer, "digitizer_1_3", 1, 2);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the lists of the previous row, so that the last row really has no DIO list to
        // read.
        clients->values.clear();
        auto& v = clients->values;
        v[kDigitizerPath + "channels/"] = Listing({"ALL/"});
        if (row.dioListed) {
            v[kDigitizerPath + "dio/channels/"] = Listing({"DIO1/"});
            v[kDigitizerPath + "dio/channels/DIO1/reporting_enabled"] = zure::Object(row.reporting);
        }
        root.BuildCardLists();
        // Without the flag the answer cached for the previous row would be returned and the new
        // table never read.
        root.activeCardsDirty = true;
        TextList active;
        ASSERT_NO_THROW(active = root.GetActiveCards());
        EXPECT_EQ(active, row.active ? TextList{kDigitizerPath} : TextList{});
    }
}

// The flush value is -1 as soon as streaming is on or at least one storage device is enabled, and
// 0 otherwise. Digitizers receive it as flush_records and multi-function cards as flush_packets.
TEST_F(RootTest, FlushRecordsFollowStorageAndStreaming)
{
    clients->addCard(kDigitizer, "digitizer_1_3", 1, 2);
    clients->addCard(kMultiFunction, "mfunc_1_2", 3, 1);
    // `Initialize` does not run here, so the groups that `UpdateFlushRecords` writes to have to be
    // created by hand.
    root.digitizerMeasurementGroup = clients->createGroup({kDigitizerPath}, "measurement/");
    root.multifunctionMeasurementGroup = clients->createGroup({kMultiFunctionPath}, "measurement/");
    ImpDsaStorageDevices& devices = *root.storage->Devices;
    devices.group = clients->createGroup({kDigitizer}, "common/storage/devices/");
    const std::string listed = kDigitizer + "common/storage/devices/";

    struct Row {
        std::vector<bool> devices;
        bool streaming;
        int expected;
    };
    // The second row has its enabled device in last place, so looking at the first device alone
    // would give 0. The third has only a disabled device and gets its -1 from streaming.
    const Row rows[] = {{{}, false, 0}, {{false, true}, false, -1}, {{false}, true, -1}, {{false, false}, false, 0}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        zure::Object listing;
        listing.resize(0);
        for (size_t d = 0; d < rows[i].devices.size(); ++d) {
            const std::string entry = "D" + std::to_string(d);
            listing[d] = zure::Object(entry + "/");
            clients->values[listed + entry + "/enabled"] = zure::Object(static_cast<bool>(rows[i].devices[d]));
        }
        clients->values[listed] = listing;
        // Reads the listing just placed in the table, so it has to run after that and before the
        // update, once for each row.
        devices.Populate();
        root.streamingData->streamingEnabled = rows[i].streaming;
        // `written` returns the oldest match, so the writes of the previous row have to go first.
        clients->puts.clear();
        clients->readExchanges = 0;
        root.UpdateFlushRecords();
        // Without devices there is nothing to ask, hence no exchange at all.
        EXPECT_EQ(clients->readExchanges, rows[i].devices.empty() ? 0 : 1) << "every device asked in one exchange";
        EXPECT_EQ(written(kDigitizerPath + "measurement/flush_records"), zure::Object(rows[i].expected));
        EXPECT_EQ(written(kMultiFunctionPath + "measurement/flush_packets"), zure::Object(rows[i].expected));
    }

    // A group of -1 means no such cards, and the write to it must be left out and not sent to an
    // invalid group.
    root.multifunctionMeasurementGroup = -1;
    clients->puts.clear();
    root.UpdateFlushRecords();
    ASSERT_EQ(clients->puts.size(), 1U) << "no multi-function card: flush_records only";
}

// The stream switch sits below the card base at common/stream/enable, not below the typed path,
// and each call reaches only the cards of its own type.
TEST_F(RootTest, StreamEnablesAddressOnlyTheirCards)
{
    clients->addCard(kDigitizer, "digitizer_1_3", 1, 2);
    root.BuildCardLists();
    EXPECT_NO_THROW(root.EnableMultifunctionStreams()) << "no multi-function card: nothing sent, no error";
    EXPECT_TRUE(clients->puts.empty());
    root.EnableDigitizerStreams();
    EXPECT_EQ(written(kDigitizer + "common/stream/enable"), zure::Object(true));
    root.DisableDigitizerStreams();
    // Reads the table and not `written`, which would still return the true sent by the enable call
    // before it.
    EXPECT_EQ(clients->values[kDigitizer + "common/stream/enable"], zure::Object(false));
}

// Channels and DIO ports are added for a digitizer: CH1, CH2 and DIO1 make 3, with ALL/ and lower
// left out. Two tach channels plus one measurement stream make 3 for the multi-function card.
TEST_F(RootTest, CountCardChannelsLeavesOutAllAndAddsTheTachMeasurement)
{
    clients->addCard(kDigitizer, "digitizer_1_3", 1, 2);
    clients->addCard(kMultiFunction, "mfunc_1_2", 3, 1);
    clients->addCard("10.0.0.1/card/slot4_1/", "", 4, 1);
    auto& v = clients->values;
    v[kDigitizerPath + "channels/"] = Listing({"ALL/", "CH1/", "CH2/", "lower"});
    v[kDigitizerPath + "dio/channels/"] = Listing({"DIO1/"});
    v[kMultiFunctionPath + "tach/channels/"] = Listing({"TACH1/", "TACH2/", "ALL/"});

    root.CountCardChannels();
    // The card without a type still gets an entry, with 0, so every card can be looked up in the
    // map.
    EXPECT_EQ(root.channels_per_card, (std::map<std::string, int32_t>{
                                          {kDigitizer, 3}, {kMultiFunction, 3}, {"10.0.0.1/card/slot4_1/", 0}}));
}

// A card is present, so the early return depends on the session not being initialized and not on
// an empty card list.
TEST_F(RootTest, ConnectDataStreamsWaitsForTheSession)
{
    clients->addCard(kMultiFunction, "mfunc_1_2", 3, 1);
    root.ConnectDataStreams();
    EXPECT_FALSE(root.streamManager->isInitialized());
    EXPECT_TRUE(clients->gets.empty()) << "nothing is read before Initialize";
}

TEST_F(RootTest, ChannelListStreamIds)
{
    clients->addCard(kDigitizer, "digitizer_1_3", 1, 2);
    root.BuildCardLists();
    // The measurement object keeps its own group number, separate from the root's, and without
    // `Initialize` nobody sets it.
    root.measurement->digitizerGroup = clients->createGroup({kDigitizerPath}, "measurement/");
    clients->values[kDigitizerPath + "measurement/stream_id"] = zure::Object(0x10240);
    // An empty text selects the measurement streams, and the id is returned as the module reports
    // it, here 0x10240.
    EXPECT_EQ(root.GetChannelListStreamIds(""), StreamIdList{0x10240}) << "no names: the measurement streams";
    try {
        root.GetChannelListStreamIds("CH1");
        FAIL() << "a name no collection knows";
    } catch (const InternalException& e) {
        EXPECT_EQ(e.code, code(0x80047065U));
    }
}

// Eight threads ask a new root for the same text, so the first use of the table happens under
// contention. Each of them must see the complete table.
TEST(RootEnumTexts, TableIsBuiltOnceForConcurrentReaders)
{
    ImpDsa dsa;
    // Sized up front, so each thread writes to its own element and the vector never reallocates
    // while the threads run.
    std::vector<std::string> texts(8);
    std::vector<std::thread> readers;
    for (size_t i = 0; i < texts.size(); ++i)
        readers.emplace_back([&dsa, &texts, i] { texts[i] = dsa.GetEnumDisplayText("Data Format", 1102); });
    // All threads are joined before the texts are read, which makes the comparison free of races.
    for (std::thread& reader : readers)
        reader.join();
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i], "Voltage Real64");
    }
    // The enum name is matched with its case, and an unknown name gives an empty text, not an
    // exception. The same holds for a value the enum does not have, as the next line shows.
    EXPECT_EQ(dsa.GetEnumDisplayText("data format", 1102), "");
    EXPECT_EQ(dsa.GetEnumDisplayText("Data Format", 1003), "");
}

} // namespace
