// The driver object's alarm, internal-reference and storage-device collections and its system
// interfaces, called through their interfaces as a client calls them, against the simulator.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"
#include "COM/HalqDsa/tests/SystemInterfaceRows.h"
#include "COM/iface/Alarms.h"
#include "COM/iface/InternalReferences.h"
#include "COM/iface/Storage.h"
#include "COM/iface/System.h"
#include "platform/tests/TempDirectory.h"

namespace {

using namespace halqdsatest;

// The module set a session runs against. The table tests start a new Session whenever this value
// changes from one row to the next, so rows with the same value stand together in the tables.
enum class Cards { OneDigitizer, DigitizerAndMultiFunction, OneMultiFunction };

// Words for the failure trace only. The switch has no default, so a compiler that warns about
// unhandled enumerators can point at one added without its case; the return below it covers a
// value outside the enumeration.
const char* CardsName(Cards cards)
{
    switch (cards) {
    case Cards::OneDigitizer: return "one digitizer";
    case Cards::DigitizerAndMultiFunction: return "digitizer and multi-function";
    case Cards::OneMultiFunction: return "one multi-function card";
    }
    return "?";
}

// Two of the sets are layouts the fixture already knows. The lone multi-function card is built by
// hand from a one-module list, and it then takes the number 101 that the digitizer has in the
// other two sets.
halqsim::SimulatorConfig ConfigFor(Cards cards)
{
    switch (cards) {
    case Cards::OneDigitizer: return SimFixture::configFor(SimFixture::Layout::OneDigitizer);
    case Cards::DigitizerAndMultiFunction: return SimFixture::configFor(SimFixture::Layout::DigitizerAndMultiFunction);
    case Cards::OneMultiFunction: return halqsim::SimulatorConfig::make(1, {"mfunc"});
    }
    return SimFixture::configFor(SimFixture::Layout::OneDigitizer);
}

// Picks one of the session's three collection interfaces, so that one table of rows and one loop
// can cover them all. A new enumerator needs a case in Count, Name, Item, ItemIid, ClassOf and
// CollectionName.
enum class Collection { Alarms, InternalReferences, Devices };

const char* CollectionName(Collection collection)
{
    switch (collection) {
    case Collection::Alarms: return "alarms";
    case Collection::InternalReferences: return "internal references";
    case Collection::Devices: return "storage devices";
    }
    return "?";
}

// One session on a simulator of the given cards, and the driver object's three collections as a
// client holds them.
class Session {
public:
    // Every step that fails leaves initialized_ a failure and the interface pointers null, which
    // ready() then reports, since a constructor has no result to return. The options are appended
    // straight to "Cache=false", so a non-empty string must bring its own separator, as ",
    // DriverSetup=..." does.
    explicit Session(Cards cards, const std::string& options = "") : sim_(ConfigFor(cards))
    {
        if (!d_)
            return;
        initialized_ = Initialize(d_.object, Resource(sim_), "Cache=false" + options);
        if (FAILED(initialized_))
            return;
        alarms_ = Query<IHalqDsaAlarms>();
        references_ = Query<IHalqDsaInternalReferences>();
        devices_ = Query<IHalqDsaStorageDevices>();
    }
    // The body runs before any member is destroyed, so the driver closes its session while the
    // simulator is still there to answer.
    ~Session() { Close(); }
    // With no session open this does nothing and returns S_OK, so a test may close early to check
    // the result and the destructor's second call is harmless.
    HRESULT Close()
    {
        if (FAILED(initialized_))
            return S_OK;
        // Marked closed before the call, not after it, so a Close that fails is not tried again by
        // the destructor. From here on ready() is false as well.
        initialized_ = E_FAIL;
        return RunBody(d_.object, IID_IIviDriver, "IIviDriver", "Close", [&] { return d_->IIviDriver_Close(); });
    }

    // The driver object's interface I, as a client asks for it; null when the object lacks it.
    template <class I>
    ComPtr<I> Query()
    {
        // The HRESULT is dropped on purpose: a null pointer is the only sign of failure, so a
        // caller has to test the pointer, as ready() and the tests' ASSERT_TRUE lines do.
        ComPtr<I> pointer;
        d_.reference->QueryInterface(I::kIid, pointer.putVoid());
        return pointer;
    }

    // Assert this before using Count, Name or Item, which go through the interface pointers
    // without checking them for null.
    bool ready() const { return SUCCEEDED(initialized_) && alarms_ && references_ && devices_; }
    HalqDsa& driver() { return *d_.object; }
    IUnknown* unknown() { return d_.reference.get(); }
    SimFixture& sim() { return sim_; }

    // The collection's own HRESULT is passed on unchanged. E_FAIL comes from here only for a value
    // outside the enumeration.
    HRESULT Count(Collection collection, LONG* count)
    {
        switch (collection) {
        case Collection::Alarms: return alarms_->get_Count(count);
        case Collection::InternalReferences: return references_->get_Count(count);
        case Collection::Devices: return devices_->get_Count(count);
        }
        return E_FAIL;
    }
    // The index goes through as given, with no range check, so that a test can send 0, -1 or one
    // past the end and see the driver's own refusal.
    HRESULT Name(Collection collection, LONG index, BSTR* name)
    {
        switch (collection) {
        case Collection::Alarms: return alarms_->get_Name(index, name);
        case Collection::InternalReferences: return references_->get_Name(index, name);
        case Collection::Devices: return devices_->get_Name(index, name);
        }
        return E_FAIL;
    }
    // The object Item returns, as its IUnknown identity.
    HRESULT Item(Collection collection, BSTR name, ComPtr<IUnknown>* item)
    {
        HRESULT result = E_FAIL;
        // Starts null, so a lookup that fails without writing its result hands the caller an empty
        // pointer, which the tests check.
        IUnknown* found = nullptr;
        switch (collection) {
        case Collection::Alarms:
            // Every COM interface begins with the methods of IUnknown, so one IUnknown pointer can
            // receive whichever item interface the collection returns. What it holds is still the
            // item interface's pointer, so ExpectFound asks it for IID_IUnknown before comparing.
            result = alarms_->get_Item(name, reinterpret_cast<IHalqDsaAlarm**>(&found));
            break;
        case Collection::InternalReferences:
            result = references_->get_Item(name, reinterpret_cast<IHalqDsaInternalReference**>(&found));
            break;
        case Collection::Devices:
            result = devices_->get_Item(name, reinterpret_cast<IHalqDsaDevice**>(&found));
            break;
        }
        *item = ComPtr<IUnknown>::Attach(found);
        return result;
    }
    // The object at 1-based `position` of the collection's class, and the interface Item hands out.
    CNode* Object(Collection collection, LONG position)
    {
        // Goes to the driver's child list directly, bypassing the name lookup under test, so the
        // expectation does not depend on it. Position 1 is element 0; position 0 would turn into a
        // huge unsigned index, so rows that expect no object must not come here.
        return d_->children().at(ClassOf(collection)).at(static_cast<size_t>(position - 1));
    }
    // Must name the same interface that Item requests for the collection, because ExpectFound
    // compares the outcome of this query with the outcome of the lookup.
    static const IID& ItemIid(Collection collection)
    {
        switch (collection) {
        case Collection::Alarms: return IHalqDsaAlarm::kIid;
        case Collection::InternalReferences: return IHalqDsaInternalReference::kIid;
        case Collection::Devices: return IHalqDsaDevice::kIid;
        }
        return IID_IUnknown;
    }

private:
    // The key of the collection's objects in the driver's children(), which are grouped by class
    // name.
    static std::string ClassOf(Collection collection)
    {
        switch (collection) {
        case Collection::Alarms: return "HalqDsaAlarm";
        case Collection::InternalReferences: return "HalqDsaInternalReference";
        case Collection::Devices: return "HalqDsaDevice";
        }
        return {};
    }

    // The order of these members matters. They are built from the top and destroyed from the
    // bottom: COM is set up before the driver object exists, and the interface pointers are
    // released before the object, the simulator and COM itself go.
    halqdsatest::ScopedComInit com_;
    SimFixture sim_;
    halqdsatest::HeldHalqDsa d_ = MakeHalqDsa();
    // Any failure code here means that no session is open: before Initialize has succeeded, after
    // it has failed, and after Close.
    HRESULT initialized_ = E_FAIL;
    ComPtr<IHalqDsaAlarms> alarms_;
    ComPtr<IHalqDsaInternalReferences> references_;
    ComPtr<IHalqDsaStorageDevices> devices_;
};

// Item found the object at `position`: the same object, when its class answers the item interface;
// until then the lookup's QueryInterface on it is what fails.
void ExpectFound(Session& session, Collection collection, HRESULT result, const ComPtr<IUnknown>& item,
                 LONG position)
{
    ComPtr<IUnknown> expected;
    // The object is asked for the item interface first, because its answer decides which outcome
    // is right. If it refuses, the lookup must return that same HRESULT and no pointer.
    const HRESULT answers = session.Object(collection, position)->QueryInterface(Session::ItemIid(collection),
                                                                                  expected.putVoid());
    if (FAILED(answers)) {
        EXPECT_EQ(result, answers);
        EXPECT_EQ(item.get(), nullptr);
        return;
    }
    // A fatal assertion leaves only this helper, not the test that called it, so the caller's loop
    // goes on to its next row.
    ASSERT_EQ(result, S_OK);
    ComPtr<IUnknown> identity;
    ComPtr<IUnknown> expectedIdentity;
    // COM promises equal pointers only for IUnknown: two pointers to other interfaces of one
    // object may differ. Both sides are therefore reduced to IUnknown before they are compared.
    ASSERT_EQ(item->QueryInterface(IID_IUnknown, identity.putVoid()), S_OK);
    ASSERT_EQ(expected->QueryInterface(IID_IUnknown, expectedIdentity.putVoid()), S_OK);
    EXPECT_EQ(identity.get(), expectedIdentity.get());
}

TEST(SystemCollectionsE2e, ItemFindsAnObjectByCaseBlanksAndOneCardsShortNameOrReportsItsCollectionsMessage)
{
    // The simulator's objects: one digitizer (card 101) has alarms ALARM0 and ALARM1, references
    // REF1 and REF2 and devices SD0 and usb0; the multi-function card (201) adds REF1 and SD0 and
    // no alarm; alone, it is card 101.
    const struct Row {
        Cards cards;
        Collection collection;
        const char* name; // null: a null BSTR
        // Counted across all cards, not within one: with two cards "201!ref1" is 3, because the
        // two references of card 101 come first.
        LONG position;    // of the object found, from 1; 0 when none is
        // Read only when position is 0. Alarms and devices report an unknown name with one code,
        // internal references with another.
        HRESULT error;
    } rows[] = {
        {Cards::OneDigitizer, Collection::Alarms, "101!ALARM1", 2, S_OK},
        {Cards::OneDigitizer, Collection::Alarms, "101!alarm1", 2, S_OK},
        {Cards::OneDigitizer, Collection::Alarms, " \t101!ALARM0  ", 1, S_OK},
        {Cards::OneDigitizer, Collection::Alarms, "ALARM1", 2, S_OK},
        {Cards::OneDigitizer, Collection::Alarms, "  alarm0 ", 1, S_OK},
        {Cards::OneDigitizer, Collection::Alarms, "", 0, kUnknownPhysical},
        {Cards::OneDigitizer, Collection::Alarms, "ALARM2", 0, kUnknownPhysical},
        {Cards::OneDigitizer, Collection::InternalReferences, "101!REF2", 2, S_OK},
        {Cards::OneDigitizer, Collection::InternalReferences, "ref2", 2, S_OK},
        {Cards::OneDigitizer, Collection::InternalReferences, " 101!Ref1 ", 1, S_OK},
        {Cards::OneDigitizer, Collection::InternalReferences, "REF3", 0, kUnknownName},
        {Cards::OneDigitizer, Collection::InternalReferences, nullptr, 0, kUnknownName},
        {Cards::OneDigitizer, Collection::Devices, "usb0", 2, S_OK},
        {Cards::OneDigitizer, Collection::Devices, "101!SD0", 1, S_OK},
        {Cards::OneDigitizer, Collection::Devices, "101!USB0 ", 2, S_OK},
        {Cards::OneDigitizer, Collection::Devices, "sd1", 0, kUnknownPhysical},
        // Two cards: a short name is no card's.
        {Cards::DigitizerAndMultiFunction, Collection::Alarms, "ALARM0", 0, kUnknownPhysical},
        {Cards::DigitizerAndMultiFunction, Collection::Alarms, "101!ALARM0", 1, S_OK},
        {Cards::DigitizerAndMultiFunction, Collection::InternalReferences, "REF1", 0, kUnknownName},
        {Cards::DigitizerAndMultiFunction, Collection::InternalReferences, "201!ref1", 3, S_OK},
        {Cards::DigitizerAndMultiFunction, Collection::InternalReferences, "", 0, kUnknownName},
        {Cards::DigitizerAndMultiFunction, Collection::Devices, "SD0", 0, kUnknownPhysical},
        {Cards::DigitizerAndMultiFunction, Collection::Devices, "201!SD0", 3, S_OK},
        {Cards::DigitizerAndMultiFunction, Collection::Devices, nullptr, 0, kUnknownPhysical},
        // One object: an empty or null name is that object, whatever its name.
        {Cards::OneMultiFunction, Collection::InternalReferences, "", 1, S_OK},
        {Cards::OneMultiFunction, Collection::InternalReferences, nullptr, 1, S_OK},
        {Cards::OneMultiFunction, Collection::Devices, "   ", 1, S_OK},
        {Cards::OneMultiFunction, Collection::Devices, nullptr, 1, S_OK},
        {Cards::OneMultiFunction, Collection::InternalReferences, "REF2", 0, kUnknownName},
        // No object at all.
        {Cards::OneMultiFunction, Collection::Alarms, "ALARM0", 0, kUnknownPhysical},
        {Cards::OneMultiFunction, Collection::Alarms, "", 0, kUnknownPhysical},
    };
    // Kept from row to row, so each run of rows with the same cards shares one simulator and one
    // driver session.
    std::unique_ptr<Session> session;
    Cards started = Cards::OneDigitizer;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        // A null name is spelled out separately, because a std::string cannot be built from a null
        // pointer.
        SCOPED_TRACE("row " + std::to_string(i) + ": " + CardsName(row.cards) + ", " +
                     CollectionName(row.collection) + ", name " +
                     (row.name != nullptr ? "'" + std::string(row.name) + "'" : std::string("null")));
        if (!session || started != row.cards) {
            // The old session goes first. Assigning the new one directly would build its simulator
            // and driver while the old pair was still alive.
            session.reset();
            session = std::make_unique<Session>(row.cards);
            started = row.cards;
            ASSERT_TRUE(session->ready()) << TakeErrorInfo().description;
        }
        Text name(row.name);
        ComPtr<IUnknown> item;
        const HRESULT result = session->Item(row.collection, name.value, &item);
        if (row.position > 0) {
            ExpectFound(*session, row.collection, result, item, row.position);
        } else {
            EXPECT_EQ(result, row.error);
            EXPECT_EQ(item.get(), nullptr);
        }
        // Drops the error information this row may have left on the thread, so that it cannot be
        // taken for a later row's.
        TakeErrorInfo();
    }
}

TEST(SystemCollectionsE2e, NameCountsFromOneAndReportsAnIndexOutsideTheCollection)
{
    const struct Row {
        Cards cards;
        Collection collection;
        // In collection order, so the name at index n is element n - 1. An empty list expects a
        // count of 0 and leaves only the out-of-range checks to run.
        std::vector<std::string> names;
    } rows[] = {
        {Cards::OneDigitizer, Collection::Alarms, {"101!ALARM0", "101!ALARM1"}},
        {Cards::OneDigitizer, Collection::InternalReferences, {"101!REF1", "101!REF2"}},
        {Cards::OneDigitizer, Collection::Devices, {"101!SD0", "101!usb0"}},
        {Cards::DigitizerAndMultiFunction, Collection::InternalReferences, {"101!REF1", "101!REF2", "201!REF1"}},
        {Cards::DigitizerAndMultiFunction, Collection::Devices, {"101!SD0", "101!usb0", "201!SD0"}},
        {Cards::OneMultiFunction, Collection::Alarms, {}},
        {Cards::OneMultiFunction, Collection::Devices, {"101!SD0"}},
    };
    std::unique_ptr<Session> session;
    Cards started = Cards::OneDigitizer;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + CardsName(row.cards) + ", " +
                     CollectionName(row.collection));
        if (!session || started != row.cards) {
            session.reset();
            session = std::make_unique<Session>(row.cards);
            started = row.cards;
            ASSERT_TRUE(session->ready()) << TakeErrorInfo().description;
        }
        // Starts at a value no list size can equal, so a count that is never written fails even
        // for an empty collection.
        LONG count = -1;
        ASSERT_EQ(session->Count(row.collection, &count), S_OK);
        ASSERT_EQ(count, static_cast<LONG>(row.names.size()));
        for (LONG index = 1; index <= count; ++index) {
            SCOPED_TRACE("index " + std::to_string(index));
            BSTR name = nullptr;
            ASSERT_EQ(session->Name(row.collection, index, &name), S_OK);
            ASSERT_NE(name, nullptr);
            const std::string text = TakeText(name);
            EXPECT_EQ(text, row.names[static_cast<size_t>(index - 1)]);
            // A name Name gave back is one Item accepts, for the object at that position.
            Text again(text.c_str());
            ComPtr<IUnknown> item;
            // The item is passed by reference and read only inside ExpectFound, after Item has
            // filled it, so the order in which the arguments are evaluated does not matter.
            ExpectFound(*session, row.collection, session->Item(row.collection, again.value, &item), item, index);
            TakeErrorInfo();
        }
        // The values just outside either end, and a negative one: 0, -1 and 3 for a collection of
        // two, 0, -1 and 1 for an empty one. The first two are typed LONG because a braced list
        // needs a single element type.
        for (const LONG index : {LONG{0}, LONG{-1}, count + 1}) {
            SCOPED_TRACE("index " + std::to_string(index));
            BSTR name = nullptr;
            EXPECT_EQ(session->Name(row.collection, index, &name), kInvalidValue);
            EXPECT_EQ(name, nullptr);
            // The message must quote the index as it was passed, not a zero-based or clamped one.
            EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Invalid value '" + std::to_string(index) +
                                                       "' for method 'get_Name', parameter 'Index'.");
        }
    }
}

TEST(SystemCollectionsE2e, UpdateListsTheDevicesAgainAndLeavesTheCollectionAsItWasBuilt)
{
    Session session(Cards::OneDigitizer);
    ASSERT_TRUE(session.ready()) << TakeErrorInfo().description;
    const ComPtr<IHalqDsaStorageDevices> devices = session.Query<IHalqDsaStorageDevices>();
    ASSERT_TRUE(devices);
    // Asks the interface afresh on each call, so the lists before and after Update can be
    // compared. The checks inside are EXPECT because a fatal assertion cannot be used in a
    // function that returns a value.
    auto names = [&] {
        std::vector<std::string> listed;
        LONG count = 0;
        EXPECT_EQ(devices->get_Count(&count), S_OK);
        for (LONG index = 1; index <= count; ++index) {
            BSTR name = nullptr;
            EXPECT_EQ(devices->get_Name(index, &name), S_OK);
            listed.push_back(TakeText(name));
        }
        return listed;
    };
    const std::vector<std::string> before = names();
    // The device appears in the simulator only after the first listing, so Update has something
    // new to find.
    session.sim()->setValue(0, "slot1_1", "common/storage/devices/usb1/enabled", zure::Object(true));
    ASSERT_EQ(devices->Update(), S_OK) << TakeErrorInfo().description;
    int32_t listed = 0;
    // Read from the model, not from the collection. Without this check an Update that did nothing
    // at all would pass the comparison below, since the names would be unchanged then too.
    session.driver().root()->storage->Devices->Count.get(listed);
    ASSERT_EQ(listed, 3) << "the model lists the new device";
    EXPECT_EQ(names(), before);
    EXPECT_EQ(before, (std::vector<std::string>{"101!SD0", "101!usb0"}));
    Text added("101!usb1");
    ComPtr<IUnknown> item;
    // The new device cannot be reached by name either: lookup, like the listing, covers only the
    // objects built with the collection.
    EXPECT_EQ(session.Item(Collection::Devices, added.value, &item), kUnknownPhysical);
    TakeErrorInfo();
}

// Fixed answers while simulating: the three getters answer without the model, the other
// members still reach it.
TEST(SystemCollectionsE2e, WhileSimulatingListOfSourcesReportAndIsMasterAnswerWithoutTheModules)
{
    Session session(Cards::OneDigitizer);
    ASSERT_TRUE(session.ready()) << TakeErrorInfo().description;
    HalqDsa& d = session.driver();
    const ComPtr<IHalqDsaSync> sync = session.Query<IHalqDsaSync>();
    const ComPtr<IHalqDsaSelfTest> selfTest = session.Query<IHalqDsaSelfTest>();
    const ComPtr<IHalqDsaTime> time = session.Query<IHalqDsaTime>();
    ASSERT_TRUE(sync && selfTest && time);
    // The module says it is no time master, so the fixed answer shows.
    session.sim()->setValue(0, "slot1_1", "platform/time/is_master", zure::Object(false));

    // First the answers with simulation off: both texts have content and the module's false comes
    // through. This shows that the fixed answers further down differ from what the module gives.
    BSTR text = nullptr;
    ASSERT_EQ(sync->get_ListOfSources(&text), S_OK) << TakeErrorInfo().description;
    EXPECT_NE(TakeText(text), "");
    text = nullptr;
    ASSERT_EQ(selfTest->get_Report(&text), S_OK) << TakeErrorInfo().description;
    EXPECT_NE(TakeText(text), "");
    // Preset to the opposite of the expected answer, here and again below, so a getter that
    // returns S_OK without writing is caught.
    VARIANT_BOOL master = VARIANT_TRUE;
    ASSERT_EQ(time->get_IsMaster(&master), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(master, VARIANT_FALSE);

    // Simulation is switched on within a session that is already connected, so a getter that still
    // asked the module would show up in the simulator's log.
    ASSERT_EQ(RunBody(&d, IID_IIviDriverOperation, "IIviDriverOperation", "put_Simulate",
                      [&] { return d.IIviDriverOperation_put_Simulate(VARIANT_TRUE); }),
              S_OK)
        << TakeErrorInfo().description;
    // The reads above have already logged requests for these same paths, so the log is emptied
    // before the simulated reads.
    session.sim()->clearRequests();
    text = nullptr;
    ASSERT_EQ(sync->get_ListOfSources(&text), S_OK);
    // The simulated answer is an empty string that was really handed out, not a null BSTR, so the
    // pointer is checked before its text.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(TakeText(text), "");
    text = nullptr;
    ASSERT_EQ(selfTest->get_Report(&text), S_OK);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(TakeText(text), "");
    master = VARIANT_FALSE;
    ASSERT_EQ(time->get_IsMaster(&master), S_OK);
    EXPECT_EQ(master, VARIANT_TRUE);
    // Only these three paths are forbidden; other requests may appear in the log.
    for (const halqsim::LoggedRequest& request : session.sim()->requests())
        for (const char* path : {"list_of_sources", "self_test", "is_master"})
            EXPECT_EQ(request.path.find(path), std::string::npos) << request.method << " " << request.target;
}

// On an initialized session, each pointer of every driver-object member given null in turn (and
// all of them at once) is message 22 naming the member and that parameter (the first one), before
// anything is written or traced.
TEST(SystemCollectionsE2e, EachNullPointerInTurnIsMessage22NamingItsParameterAndLeavesNoRecord)
{
    // Declared before the session, so it is destroyed after it and the directory still exists
    // while the driver writes its trace.
    platform::testing::TempDirectory dir;
    const std::string trace = dir.file("nulls");
    Session session(Cards::OneDigitizer, ", DriverSetup=Trace=true, TraceName=" + trace);
    ASSERT_TRUE(session.ready()) << TakeErrorInfo().description;
    int refusals = 0;
    for (const systemrows::Interface& expected : systemrows::Interfaces()) {
        // Members of an interface the driver object does not carry cannot be called through its
        // IUnknown.
        if (!expected.onDriver)
            continue;
        for (const systemrows::Member& member : expected.members) {
            // Each case is a bit mask of the parameters to pass as null, with the name the message
            // must give. With checked parameters at positions 0 and 2 the masks are 1 and 4, then
            // 5 for both together, which must name the parameter at position 0.
            std::vector<std::pair<unsigned, const char*>> cases;
            unsigned all = 0;
            for (std::size_t i = 0; i < member.parameters.size(); ++i)
                if (member.parameters[i].checked) {
                    cases.emplace_back(1U << i, member.parameters[i].name);
                    all |= 1U << i;
                }
            // With a single checked parameter the combined mask would only repeat the case already
            // listed, and with none there is no first name to take.
            if (cases.size() > 1)
                cases.emplace_back(all, cases.front().second);
            for (const auto& [mask, parameter] : cases) {
                SCOPED_TRACE(std::string(expected.name) + "::" + member.name + ", null mask " + std::to_string(mask));
                const systemrows::Outcome outcome = member.call(session.unknown(), mask);
                // Taken right after the call, before another COM call can replace the thread's
                // error information.
                const ErrorInfoFields error = TakeErrorInfo();
                EXPECT_EQ(outcome.result, kNullPointer);
                EXPECT_TRUE(outcome.untouched);
                EXPECT_EQ(error.description, std::string("HalqDsa: Null pointer passed for method '") + member.name +
                                                 "', parameter '" + parameter + "'.");
                EXPECT_EQ(error.iid, expected.iid);
                ++refusals;
            }
        }
    }
    // A fixed total, so that rows lost from the table, or an interface skipped by mistake, fail
    // the test and do not just shorten it. It changes whenever a member with checked pointers is
    // added or removed.
    EXPECT_EQ(refusals, 30);
    // Closed here and not left to the destructor, because the trace is read next and has to
    // contain the record of Close.
    ASSERT_EQ(session.Close(), S_OK);
    const std::vector<std::string> names = RecordNames(platform::testing::ReadWholeFile(trace + ".xml"));
    // Close being the only record shows two things: tracing was on, and none of the refused calls
    // was recorded.
    EXPECT_EQ(names, std::vector<std::string>{"Close"});
}

} // namespace
