// The driver object's collection, measurement, calibration and class-compliant members against the
// simulator. Until the repeated-capability classes carry their interfaces, an Item that finds its
// object answers E_NOINTERFACE (the shell answers ISupportErrorInfo alone; the channel objects
// carry theirs); a name it does not find answers message 34 or 36.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>

#include "COM/HalqDsa/ModelParts.h"
#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"
#include "COM/framework/Collections.h"
#include "COM/repcap/RepCapClasses.h"
#include "dsa/trigger/ImpDsaTriggerSource.h"

namespace {

using namespace halqdsatest;

constexpr HRESULT kFound = E_NOINTERFACE;
// A row that expects this value also owns a reference afterwards, so the item test compares with
// S_OK to decide whether it has something to release.
constexpr HRESULT kFoundChannel = S_OK; // the channel objects carry their interfaces

// Holds one driver object and, once Start has run, the simulator it is connected to. A test calls
// members through Run and then looks at the same state through model(), so that an answer from the
// COM side is checked against the model itself and not against another COM member.
class HalqDsaMembersE2e : public ::testing::Test {
protected:
    // Called by each test and not from a SetUp, because the number of cards differs between tests.
    // It returns void since gtest's ASSERT macros leave the function with a plain return.
    void Start(SimFixture::Layout layout)
    {
        sim = std::make_unique<SimFixture>(layout);
        sim->speedUpMeasurement({"slot1_1"});
        ASSERT_TRUE(d);
        // The error text is taken only when the comparison fails: gtest evaluates what is streamed
        // after an assertion in the failing branch alone. The same holds for the other assertions
        // that stream TakeErrorInfo().
        ASSERT_EQ(Initialize(d.object, Resource(*sim), "Cache=false"), S_OK) << TakeErrorInfo().description;
    }
    // Runs `body` as member `member` of the driver object (the interface only names the record).
    HRESULT Run(const char* member, const std::function<HRESULT()>& body)
    {
        // Leaves out the Exemption argument, which the tests on an object without a session pass
        // explicitly. The interface stays the same for members of other interfaces, since the body
        // is a lambda that already knows what to call.
        return RunBody(d.object, IID_IHalqDsa, "IHalqDsa", member, body);
    }
    // The model belongs to the driver object, so the reference is good only while d holds that
    // object. Writing through it passes by the COM members and their conversions.
    LibDsa& model() { return *d->root(); }
    std::vector<std::string> TriggerSourceNames()
    {
        // The sources come back in collection order, which the scope trigger test relies on when
        // it expects a source list to name the first source before the third.
        LibDsaTriggerSources& sources = *Trigger(model()).Sources;
        int32_t count = 0;
        sources.Count.get(count);
        std::vector<std::string> names;
        // The model numbers its names from 1 up to and including the count.
        for (int32_t i = 1; i <= count; ++i)
            names.push_back(sources.Name.get(i));
        return names;
    }
    bool Enabled(const std::string& source)
    {
        bool enabled = false;
        Trigger(model()).Sources->Item.get(source)->get_Enabled(enabled);
        return enabled;
    }
    // Sets one source without touching the others, unlike the scope member put_Source, so a test
    // can build any starting combination.
    void SetEnabled(const std::string& source, bool enabled)
    {
        Trigger(model()).Sources->Item.get(source)->put_Enabled(enabled);
    }

    // The order of these three matters, because members are destroyed in reverse: the driver
    // object goes first, while the simulator still answers, and COM is left last. The simulator
    // pointer stays null until Start.
    halqdsatest::ScopedComInit com;
    std::unique_ptr<SimFixture> sim;
    halqdsatest::HeldHalqDsa d = MakeHalqDsa();
};

// Each row turns what its getter read into text, so that one comparison serves flags, numbers and
// strings alike. A row that reads two properties joins them with a slash.
TEST_F(HalqDsaMembersE2e, PropertyRowsCarryTheirValuesThroughTheModelByTheConversionRules)
{
    Start(SimFixture::Layout::OneDigitizer);
    // put, then get: each row's value goes to the model and back through its conversion.
    const struct {
        const char* name;
        std::function<HRESULT()> put;
        std::function<HRESULT(std::string*)> get;
        const char* expected;
    } rows[] = {
        {"Multipass true", [&] { return d->IHalqDsaMeasurementSampling_put_Multipass(1); },
         [&](std::string* v) {
             // Oversample is read along with Multipass to show that switching one on does not
             // switch on the other: the expected text is -1 for the first and 0 for the second.
             // The second getter runs only if the first succeeded, so r keeps the earliest
             // failure.
             VARIANT_BOOL b = 0, o = 0;
             HRESULT r = d->IHalqDsaMeasurementSampling_get_Multipass(&b);
             if (SUCCEEDED(r))
                 r = d->IHalqDsaMeasurementSampling_get_Oversample(&o);
             *v = std::to_string(b) + "/" + std::to_string(o);
             return r;
         },
         "-1/0"},
        {"NumRecordsPerTrigger 0", [&] { return d->IHalqDsaMeasurement_put_NumRecordsPerTrigger(0); },
         [&](std::string* v) {
             // Starts at -1 because the expected value is 0, which an untouched variable must not
             // be able to imitate.
             LONGLONG n = -1;
             const HRESULT r = d->IHalqDsaMeasurement_get_NumRecordsPerTrigger(&n);
             *v = std::to_string(n);
             return r;
         },
         "0"},
        {"QueueEnabled false keeps MaxQueueSize", [&] {
             // The size is set first and the queue switched off afterwards. Reading back 0 and 7
             // shows that disabling the queue does not reset its size.
             HRESULT r = d->IHalqDsaTrigger_put_MaxQueueSize(7);
             return SUCCEEDED(r) ? d->IHalqDsaTrigger_put_QueueEnabled(VARIANT_FALSE) : r;
         },
         [&](std::string* v) {
             // Starts as true, since the row expects false and the getter has to write it.
             VARIANT_BOOL b = -1;
             LONG size = 0;
             HRESULT r = d->IHalqDsaTrigger_get_QueueEnabled(&b);
             if (SUCCEEDED(r))
                 r = d->IHalqDsaTrigger_get_MaxQueueSize(&size);
             *v = std::to_string(b) + "/" + std::to_string(size);
             return r;
         },
         "0/7"},
        {"LoadByDefault 1", [&] { return d->IHalqDsaCalibrationFull_put_LoadByDefault(1); },
         [&](std::string* v) {
             // The row puts 1, which is not VARIANT_TRUE, and expects -1: a nonzero flag counts as
             // true on the way in, and true goes out as VARIANT_TRUE.
             VARIANT_BOOL b = 0;
             const HRESULT r = d->IHalqDsaCalibrationFull_get_LoadByDefault(&b);
             *v = std::to_string(b);
             return r;
         },
         "-1"},
        {"Filename text", [&] {
             // The text object has to live until the member returns, because the member is handed
             // the BSTR it holds.
             Text name("stream.h5");
             return d->IHalqDsaStreamingData_put_Filename(name.value);
         },
         [&](std::string* v) {
             BSTR text = nullptr;
             const HRESULT r = d->IHalqDsaStreamingData_get_Filename(&text);
             *v = TakeText(text);
             return r;
         },
         "stream.h5"},
    };
    // All rows run on the same connected object, so a setting from an earlier row is still in
    // force in the later ones.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(Run("put", row.put), S_OK) << TakeErrorInfo().description;
        std::string value;
        ASSERT_EQ(Run("get", [&] { return row.get(&value); }), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(value, row.expected);
    }
}

// Looks up names with two cards present. Two refusals are told apart: the channel, DIO and event
// collections answer kUnknownName, while the others in the table answer kUnknownPhysical. The last
// row asks for the same short name as the second but through the digitizer class, and gets the
// other code.
TEST_F(HalqDsaMembersE2e, ItemsRetryUnderTheNormalisedNameAsEachCollectionSays)
{
    Start(SimFixture::Layout::DigitizerAndMultiFunction);
    // Shared by all the row lambdas, which capture it by reference. It must be null when a row
    // starts, or the check at the end of the loop could not tell whether a failed lookup wrote to
    // it.
    void* item = nullptr;
    const struct {
        const char* collection;
        const char* name;
        std::function<HRESULT(BSTR)> item;
        HRESULT expected;
    } rows[] = {
        {"channels", "101!CH1", [&](BSTR n) { return d->IHalqDsaChannels_get_Item(n, reinterpret_cast<IHalqDsaChannel**>(&item)); }, kFoundChannel},
        // Two cards: no card prefix can be assumed.
        {"channels", "CH1", [&](BSTR n) { return d->IHalqDsaChannels_get_Item(n, reinterpret_cast<IHalqDsaChannel**>(&item)); }, kUnknownName},
        {"DIO channels", "nosuch", [&](BSTR n) { return d->IHalqDsaDioChannels_get_Item(n, reinterpret_cast<IHalqDsaDioChannel**>(&item)); }, kUnknownName},
        {"events", "nosuch", [&](BSTR n) { return d->IHalqDsaEvents_get_Item(n, reinterpret_cast<IHalqDsaEvent**>(&item)); }, kUnknownName},
        {"DAC channels", "nosuch", [&](BSTR n) { return d->IHalqDsaDacChannels_get_Item(n, reinterpret_cast<IHalqDsaDacChannel**>(&item)); }, kUnknownPhysical},
        {"tach channels", "nosuch", [&](BSTR n) { return d->IHalqDsaTachChannels_get_Item(n, reinterpret_cast<IHalqDsaTachChannel**>(&item)); }, kUnknownPhysical},
        {"devices", "nosuch", [&](BSTR n) { return d->IHalqDsaStorageDevices_get_Item(n, reinterpret_cast<IHalqDsaDevice**>(&item)); }, kUnknownPhysical},
        {"arm sources", "nosuch", [&](BSTR n) { return d->IHalqDsaArmSources_get_Item(n, reinterpret_cast<IHalqDsaArmSource**>(&item)); }, kUnknownPhysical},
        {"trigger sources", "nosuch", [&](BSTR n) { return d->IHalqDsaTriggerSources_get_Item(n, reinterpret_cast<IHalqDsaTriggerSource**>(&item)); }, kUnknownPhysical},
        {"digitizer channels, once", "CH1", [&](BSTR n) { return d->IIviDigitizerChannels_get_Item(n, reinterpret_cast<IIviDigitizerChannel**>(&item)); }, kUnknownPhysical},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.collection) + " " + row.name);
        Text name(row.name);
        EXPECT_EQ(Run("get_Item", [&] { return row.item(name.value); }), row.expected);
        // A found item carries a reference for the caller, which is released here. Clearing the
        // pointer afterwards lets the null check below hold for found and unknown names alike.
        if (row.expected == S_OK) {
            ASSERT_NE(item, nullptr);
            static_cast<IUnknown*>(item)->Release();
            item = nullptr;
        }
        EXPECT_EQ(item, nullptr);
    }

    // The COM count is compared with the model's own count and not with a fixed number, so the
    // test does not depend on how many channels the simulated cards have.
    LONG count = 0;
    ASSERT_EQ(Run("get_Count", [&] { return d->IHalqDsaChannels_get_Count(&count); }), S_OK);
    int32_t modelCount = 0;
    Channels(model()).Count.get(modelCount);
    EXPECT_EQ(count, modelCount);
    BSTR text = nullptr;
    // Names are numbered from 1, so 0 lies just below the range. The refusal must leave the
    // caller's string pointer null.
    EXPECT_EQ(Run("get_Name", [&] { return d->IHalqDsaChannels_get_Name(0, &text); }), kInvalidValue);
    EXPECT_EQ(text, nullptr);
}

// Ties three things together after Initialize: the registry's classes, the names the model gives
// for each class, and the child objects built from those names. A class with no names must still
// have an entry in children().
TEST_F(HalqDsaMembersE2e, InitializeBuildsEachRegistryClassFromTheModelsNames)
{
    Start(SimFixture::Layout::DigitizerAndMultiFunction);
    std::vector<std::string> channels, scopeChannels;
    ASSERT_EQ(d->GetRepCapNames("HalqDsaChannel", &channels), S_OK);
    ASSERT_EQ(d->GetRepCapNames("HalqDsaIviScopeChannel", &scopeChannels), S_OK);
    EXPECT_FALSE(channels.empty());
    // The vectors are compared whole, so the scope channels must have the same names in the same
    // order as the channels.
    EXPECT_EQ(scopeChannels, channels);
    const RepCapClassEntry* registry = d->GetRepCapClasses();
    // The registry has no separate length; an entry with a null class name ends it.
    for (const RepCapClassEntry* entry = registry; entry->className != nullptr; ++entry) {
        SCOPED_TRACE(entry->className);
        std::vector<std::string> names;
        ASSERT_EQ(d->GetRepCapNames(entry->className, &names), S_OK);
        auto found = d->children().find(entry->className);
        // Has to be a fatal check, because the next line reads through the iterator.
        ASSERT_NE(found, d->children().end());
        EXPECT_EQ(found->second.size(), names.size());
    }
}

// The counterpart of the two-card lookup: the same short name that is refused there succeeds here,
// since with a single card the prefix can only be that card's.
TEST_F(HalqDsaMembersE2e, WithOneCardAChannelNameWithoutItsCardIsFound)
{
    Start(SimFixture::Layout::OneDigitizer);
    Text name("CH1");
    void* item = nullptr;
    ASSERT_EQ(Run("get_Item", [&] { return d->IHalqDsaChannels_get_Item(name.value, reinterpret_cast<IHalqDsaChannel**>(&item)); }),
              kFoundChannel);
    ASSERT_NE(item, nullptr);
    BSTR members = nullptr;
    // The members text shows which channel was found. The caller asked for CH1 and gets 101!CH1,
    // so the prefix was supplied by the lookup.
    EXPECT_EQ(static_cast<IHalqDsaChannel*>(item)->get_Members(&members), S_OK);
    EXPECT_EQ(TakeText(members), "101!CH1");
    static_cast<IUnknown*>(item)->Release();
}

// Follows the counts through adding and removing two groups. The collection's count includes
// groups, while NumChannels does not, and the scope channel class has to grow and shrink in step
// with the channel class.
TEST_F(HalqDsaMembersE2e, ChannelGroupsJoinAndLeaveTheCollectionAndEventsCannotBeAdded)
{
    Start(SimFixture::Layout::OneDigitizer);
    LONG before = 0, numChannels = 0, after = 0;
    ASSERT_EQ(Run("get_Count", [&] { return d->IHalqDsaChannels_get_Count(&before); }), S_OK);
    ASSERT_EQ(Run("get_NumChannels", [&] { return d->IHalqDsaChannels_get_NumChannels(&numChannels); }), S_OK);
    for (const char* group : {"GroupA", "GroupB"}) {
        // Both groups name the same two channels, so a channel may belong to more than one group.
        Text name(group), members("101!CH1,101!CH2");
        ASSERT_EQ(Run("AddChannelGroup", [&] { return d->IHalqDsaChannels_AddChannelGroup(name.value, members.value); }),
                  S_OK)
            << TakeErrorInfo().description;
    }
    ASSERT_EQ(Run("get_Count", [&] { return d->IHalqDsaChannels_get_Count(&after); }), S_OK);
    // With n entries before, the two groups make n + 2.
    EXPECT_EQ(after, before + 2);
    LONG scopeChannels = 0;
    ASSERT_EQ(d->CollectionCount<HalqDsaIviScopeChannel>(&scopeChannels), S_OK);
    EXPECT_EQ(scopeChannels, after) << "each group is a scope channel too";
    BSTR last = nullptr;
    // Since numbering starts at 1, the count is also the last valid index. Finding GroupB there
    // shows that new groups go to the end, in the order they were added.
    ASSERT_EQ(Run("get_Name", [&] { return d->IHalqDsaChannels_get_Name(after, &last); }), S_OK);
    EXPECT_EQ(TakeText(last), "GroupB");
    LONG physical = 0;
    ASSERT_EQ(Run("get_NumChannels", [&] { return d->IHalqDsaChannels_get_NumChannels(&physical); }), S_OK);
    EXPECT_EQ(physical, numChannels);

    Text groupA("GroupA");
    // One group is removed by name and the remaining one by the call for all groups, so both ways
    // out of the collection are used before the count is compared with its starting value.
    ASSERT_EQ(Run("RemoveChannelGroup", [&] { return d->IHalqDsaChannels_RemoveChannelGroup(groupA.value); }), S_OK);
    ASSERT_EQ(Run("RemoveAllChannelGroups", [&] { return d->IHalqDsaChannels_RemoveAllChannelGroups(); }), S_OK);
    ASSERT_EQ(Run("get_Count", [&] { return d->IHalqDsaChannels_get_Count(&after); }), S_OK);
    EXPECT_EQ(after, before);
    ASSERT_EQ(d->CollectionCount<HalqDsaIviScopeChannel>(&scopeChannels), S_OK);
    EXPECT_EQ(scopeChannels, before);

    // The count is taken before and after, because the refusal code alone would not show that the
    // event collection was left as it was.
    LONG events = 0, eventsAfter = 0;
    ASSERT_EQ(Run("get_Count", [&] { return d->IHalqDsaEvents_get_Count(&events); }), S_OK);
    Text event("LAN0");
    EXPECT_EQ(Run("Add", [&] { return d->IHalqDsaEvents_Add(event.value); }), kMethodNotSupported);
    EXPECT_EQ(Run("Remove", [&] { return d->IHalqDsaEvents_Remove(event.value); }), kMethodNotSupported);
    ASSERT_EQ(Run("get_Count", [&] { return d->IHalqDsaEvents_get_Count(&eventsAfter); }), S_OK);
    EXPECT_EQ(eventsAfter, events);
}

// Reads one record into an array of the right kind but the wrong size, then a second into an array
// of another kind. The first must be resized and kept, the second refused.
TEST_F(HalqDsaMembersE2e, ReadReusesTheCallersArraysAndRefusesAnArrayOfAnotherKind)
{
    Start(SimFixture::Layout::OneDigitizer);
    LibDsaMeasurementSampling& sampling = Sampling(model());
    // One record of 256 samples, which the size check on the returned array relies on.
    ASSERT_EQ(sampling.RecordSize.put(256), 0);
    ASSERT_EQ(model().measurement->put_NumRecordsPerTrigger(1), 0);
    ASSERT_EQ(Run("Initiate", [&] { return d->IHalqDsaMeasurement_Initiate(); }), S_OK) << TakeErrorInfo().description;

    SAFEARRAY* data = SafeArrayCreateVector(VT_R8, 0, 3);
    // Remembers the descriptor, so that the test can tell an array resized in place from a new one
    // put in its stead. The array starts with 3 elements and must end with 256 for each time
    // stamp.
    SAFEARRAY* const given = data;
    // The time stamp arrays start as null, so this call also covers arrays the member has to
    // create itself.
    SAFEARRAY* seconds = nullptr;
    SAFEARRAY* fractions = nullptr;
    BSTR channel = nullptr, context = nullptr;
    LONG actual = -1;
    ASSERT_EQ(Run("Read",
                  [&] {
                      return d->IHalqDsaMeasurement_Read(10000, 1, &actual, &channel, &data, &seconds, &fractions,
                                                         &context);
                  }),
              S_OK)
        << TakeErrorInfo().description;
    EXPECT_EQ(actual, 1);
    EXPECT_EQ(data, given);
    ASSERT_NE(seconds, nullptr);
    EXPECT_EQ(data->rgsabound[0].cElements, 256U * seconds->rgsabound[0].cElements);

    // A second record, read into an array of integers.
    ASSERT_EQ(Run("Initiate", [&] { return d->IHalqDsaMeasurement_Initiate(); }), S_OK) << TakeErrorInfo().description;
    SAFEARRAY* longs = SafeArrayCreateVector(VT_I4, 0, 3);
    // Set to a value no single-record read returns, because the failing call is expected to write
    // 0: the caller must not take an old count for data that did not arrive.
    actual = 7;
    EXPECT_EQ(Run("Read",
                  [&] {
                      return d->IHalqDsaMeasurement_Read(10000, 1, &actual, &channel, &longs, &seconds, &fractions,
                                                         &context);
                  }),
              E_INVALIDARG);
    EXPECT_EQ(actual, 0);
    // The arrays and strings belong to the caller after both calls, including the array that was
    // refused.
    for (SAFEARRAY* array : {data, seconds, fractions, longs})
        SafeArrayDestroy(array);
    SysFreeString(channel);
    SysFreeString(context);

    // The coefficients come back in a new array in place of the caller's.
    SAFEARRAY* coefficients = SafeArrayCreateVector(VT_R8, 0, 2);
    ASSERT_EQ(Run("GetFilterCoefficients",
                  [&] { return d->IHalqDsaMeasurementSampling_GetFilterCoefficients(&coefficients); }),
              S_OK)
        << TakeErrorInfo().description;
    ASSERT_NE(coefficients, nullptr);
    // Starts as VT_EMPTY, so a query that wrote nothing could not pass for VT_R8. The element kind
    // matters because the same array is handed straight back to SetFilterCoefficients.
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(coefficients, &vt);
    EXPECT_EQ(vt, VT_R8);
    ASSERT_EQ(Run("SetFilterCoefficients",
                  [&] { return d->IHalqDsaMeasurementSampling_SetFilterCoefficients(&coefficients); }),
              S_OK)
        << TakeErrorInfo().description;
    SafeArrayDestroy(coefficients);
}

// Makes the simulator claim that a measurement is still running for a chosen number of readings,
// then checks the result, the time taken and the number of state requests together. Time alone
// would not show a loop that reads without pausing.
TEST_F(HalqDsaMembersE2e, WaitForAcquisitionCompletePausesBetweenReadingsUntilItsDeadline)
{
    Start(SimFixture::Layout::OneDigitizer);
    // Replaces the answer to the next `count` state requests; later ones get the simulator's own
    // answer again.
    auto measuring = [&](int count) {
        halqsim::Fault fault;
        fault.path = "digitizer_1_3/measurement/state";
        fault.method = "GET";
        fault.action = halqsim::FaultAction::ReplaceValue;
        fault.value = zure::Object(1006);
        fault.count = count;
        sim->sim().addFault(0, fault);
    };
    // Counts the state requests logged from index `from` onwards, so requests made by Start or by
    // earlier rows are left out.
    auto stateReads = [&](size_t from) {
        size_t reads = 0;
        const auto log = sim->sim().requests();
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].method == "GET" && log[i].path.find("measurement/state") != std::string::npos)
                ++reads;
        return reads;
    };
    // For the first row, three replaced readings are followed by a fourth that ends the wait, so
    // at least 4 reads and three pauses are expected; 30 ms over three pauses is 10 ms each. A
    // limit of -1 waits without end, and 0 still allows one reading before the time is up.
    const struct {
        const char* name;
        int measuringReads; // -1: measuring for good
        LONG maxTime;
        HRESULT expected;
        size_t minReads;
        std::chrono::milliseconds minElapsed;
    } rows[] = {
        {"measuring thrice, no limit", 3, -1, S_OK, 4, std::chrono::milliseconds(30)},
        {"measuring, no time", -1, 0, kMaxTimeExceeded, 1, std::chrono::milliseconds(0)},
        {"measuring, 100 ms", -1, 100, kMaxTimeExceeded, 2, std::chrono::milliseconds(100)},
        {"below -1", -1, -2, kInvalidValue, 0, std::chrono::milliseconds(0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fault set for good would otherwise outlive its row and stand before the next one.
        sim->sim().clearFaults();
        measuring(row.measuringReads);
        // Taken just before the call, so that everything logged from here on belongs to this row.
        const size_t from = sim->sim().requests().size();
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(Run("WaitForAcquisitionComplete",
                      [&] { return d->IIviDigitizerAcquisition_WaitForAcquisitionComplete(row.maxTime); }),
                  row.expected);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        EXPECT_GE(elapsed, row.minElapsed);
        const size_t reads = stateReads(from);
        EXPECT_GE(reads, row.minReads);
        // Paused between readings: far fewer than a read loop without pause would make.
        if (row.maxTime == 100) {
            // With pauses of 10 ms or more, 100 ms has room for ten pauses and about eleven
            // readings; the bound allows one more.
            EXPECT_LE(reads, 12U);
        }
    }
    // The last row also set a fault for good, and none should be left when the fixture closes the
    // driver.
    sim->sim().clearFaults();
}

TEST_F(HalqDsaMembersE2e, PretriggerSamplesAreTheNegativeTriggerCountWithin32Bits)
{
    Start(SimFixture::Layout::OneDigitizer);
    LibDsaTrigger& trigger = Trigger(model());
    // The rows depend on their order, since a refused put must leave the previous count. Putting
    // 100 stores -100; putting -5 stores 5, which means no samples before the trigger and reads
    // back as 0. The smallest 32-bit value is refused because its negative, 2147483648, does not
    // fit, and 2^32 + 100 must not be cut down to 100. The last row still finds the 5.
    const struct {
        LONGLONG put;
        HRESULT result;
        int32_t triggerCount; // after the put
        LONGLONG readBack;
    } rows[] = {
        {100, S_OK, -100, 100},
        {0, S_OK, 0, 0},
        {std::numeric_limits<int32_t>::min(), kInvalidValue, 0, 0},
        {(LONGLONG(1) << 32) + 100, kInvalidValue, 0, 0},
        {-5, S_OK, 5, 0},
        {std::numeric_limits<LONGLONG>::min(), kInvalidValue, 5, 0},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(Run("put_PretriggerSamples", [&] { return d->IIviDigitizerTrigger_put_PretriggerSamples(rows[i].put); }),
                  rows[i].result);
        // An arbitrary start value that no row expects, so the model's getter must have written
        // the count.
        int32_t count = 12345;
        ASSERT_EQ(trigger.TriggerCount.get(count), 0);
        EXPECT_EQ(count, rows[i].triggerCount);
        LONGLONG samples = -1;
        ASSERT_EQ(Run("get_PretriggerSamples", [&] { return d->IIviDigitizerTrigger_get_PretriggerSamples(&samples); }), S_OK);
        EXPECT_EQ(samples, rows[i].readBack);
    }

    LONG length = 0;
    ASSERT_EQ(Sampling(model()).RecordSize.put(4096), 0);
    ASSERT_EQ(Run("get_RecordLength", [&] { return d->IIviScopeAcquisition_get_RecordLength(&length); }), S_OK);
    // A length that fits is passed on unchanged; the next one does not fit in a LONG.
    EXPECT_EQ(length, 4096);
    // A record longer than 32 bits can count reads as the longest length the class can name.
    ASSERT_EQ(Sampling(model()).RecordSize.put((LONGLONG(1) << 32) + 4096), 0);
    ASSERT_EQ(Run("get_RecordLength", [&] { return d->IIviScopeAcquisition_get_RecordLength(&length); }), S_OK);
    // Keeping only the low 32 bits would give 4096 again, the same answer as before. The expected
    // 2147483647 shows that the length is limited and not cut.
    EXPECT_EQ(length, std::numeric_limits<LONG>::max());
}

// Compares two ways of choosing trigger sources. The scope member selects one source and switches
// off the rest, and checks the name first; the digitizer's list works through its names one after
// another.
TEST_F(HalqDsaMembersE2e, TheScopeTriggerSourceIsLookedUpBeforeAnySourceChanges)
{
    Start(SimFixture::Layout::OneDigitizer);
    const std::vector<std::string> names = TriggerSourceNames();
    // The test uses the first three sources by index.
    ASSERT_GE(names.size(), 3U);
    for (const std::string& name : names)
        SetEnabled(name, false);

    BSTR text = nullptr;
    ASSERT_EQ(Run("get_Source", [&] { return d->IIviScopeTrigger_get_Source(&text); }), S_OK);
    // With every source off, the member answers this word and not an empty text.
    EXPECT_EQ(TakeText(text), "None");

    // A different source is enabled beforehand, so the put has something to switch off as well as
    // something to switch on.
    SetEnabled(names[0], true);
    Text second(names[1]);
    ASSERT_EQ(Run("put_Source", [&] { return d->IIviScopeTrigger_put_Source(second.value); }), S_OK)
        << TakeErrorInfo().description;
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(Enabled(names[i]), i == 1) << names[i];
    ASSERT_EQ(Run("get_Source", [&] { return d->IIviScopeTrigger_get_Source(&text); }), S_OK);
    EXPECT_EQ(TakeText(text), names[1]);

    // If the sources were switched off before the lookup, this failed call would leave none
    // enabled.
    Text unknown("nosuch");
    EXPECT_EQ(Run("put_Source", [&] { return d->IIviScopeTrigger_put_Source(unknown.value); }), kUnknownPhysical);
    EXPECT_TRUE(Enabled(names[1])) << "an unknown name changes nothing";

    // A source list enables the named sources and leaves the others; an unknown name stops it.
    SetEnabled(names[1], false);
    // The leading, doubled and trailing commas produce empty pieces, which must be skipped and not
    // looked up as names.
    Text list("," + names[0] + ",," + names[2] + ",");
    ASSERT_EQ(Run("put_SourceList", [&] { return d->IIviDigitizerMultiTrigger_put_SourceList(list.value); }), S_OK)
        << TakeErrorInfo().description;
    ASSERT_EQ(Run("get_SourceList", [&] { return d->IIviDigitizerMultiTrigger_get_SourceList(&text); }), S_OK);
    EXPECT_EQ(TakeText(text), names[0] + "," + names[2]);
    // Both are switched off again, or the checks after the broken list could not tell what that
    // call enabled.
    SetEnabled(names[0], false);
    SetEnabled(names[2], false);
    // The unknown name stands in the middle on purpose: the source before it is already enabled
    // when the call fails and stays so, and the one after it is not reached.
    Text broken(names[0] + ",nosuch," + names[2]);
    EXPECT_EQ(Run("put_SourceList", [&] { return d->IIviDigitizerMultiTrigger_put_SourceList(broken.value); }),
              kUnknownPhysical);
    EXPECT_TRUE(Enabled(names[0]));
    EXPECT_FALSE(Enabled(names[2]));
}

TEST_F(HalqDsaMembersE2e, SelfCalibrationReportsRunningThenSuccessAndAPasswordStaysOutOfTheErrorText)
{
    using namespace std::chrono_literals;
    Start(SimFixture::Layout::OneDigitizer);
    // An hour is far longer than the test runs, so the first status query is sure to find the
    // calibration still going.
    sim->sim().setSelfCalibration(0, "", 1h, false);
    ASSERT_EQ(Run("Initiate", [&] { return d->IHalqDsaCalibrationSelf_Initiate(); }), S_OK) << TakeErrorInfo().description;
    // Starts at a value that neither status check expects.
    HalqDsaCalibrationStatusEnum status = HalqDsaCalibrationStatusNotStarted;
    BSTR message = nullptr;
    ASSERT_EQ(Run("GetStatus", [&] { return d->IHalqDsaCalibrationSelf_GetStatus(&status, &message); }), S_OK);
    EXPECT_EQ(status, HalqDsaCalibrationStatusRunning);
    EXPECT_NE(TakeText(message).find("running"), std::string::npos);
    message = nullptr;
    // Shortening the duration to nothing lets the calibration already begun count as finished at
    // the next query, without waiting and without a second Initiate.
    sim->sim().setSelfCalibration(0, "", 0ms, false);
    ASSERT_EQ(Run("GetStatus", [&] { return d->IHalqDsaCalibrationSelf_GetStatus(&status, &message); }), S_OK);
    EXPECT_EQ(status, HalqDsaCalibrationStatusSuccess);
    SysFreeString(message);

    // Starts as true, so the expected false must come from the getter.
    VARIANT_BOOL saved = VARIANT_TRUE;
    ASSERT_EQ(Run("get_IsSaved", [&] { return d->IHalqDsaCalibrationSelf_get_IsSaved(&saved); }), S_OK);
    EXPECT_EQ(saved, VARIANT_FALSE);

    sim->sim().setFactoryPassword(0, "", std::string("right-password"));
    Text wrong("Wrong-Secret-42");
    // Any failure code will do here; what matters is that the text the client can read does not
    // repeat the password it passed in.
    EXPECT_TRUE(FAILED(Run("Replace", [&] { return d->IHalqDsaCalibrationFactory_Replace(wrong.value); })));
    const std::string text = TakeErrorInfo().description;
    EXPECT_EQ(text.find("Wrong-Secret-42"), std::string::npos) << text;
}

} // namespace
