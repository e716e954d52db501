// The analog channel object's frame against the simulator: its interfaces and their navigation,
// the body kinds' conversions and refusals, the simulated members, and a kept object after Close.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "COM/repcap/tests/RepCapTestSupport.h"
#include "COM/tests/ErrorInfoReader.h"

namespace {

using platform::com::ComPtr;
using repcaptest::Session;
using repcaptest::Text;

using halqdsatest::kMethodNotSupported;
// The unsigned literal has its top bit set, which marks a failure in an HRESULT, so it needs the
// cast to the signed type.
constexpr HRESULT kMultiRecordNeeded = static_cast<HRESULT>(0x80042004U);
using halqdsatest::kNotConnected;
using halqdsatest::kUnknownName;
constexpr HRESULT kInconsistent = static_cast<HRESULT>(0x80044050U);

// Each entry has to be answered both by QueryInterface and by InterfaceSupportsErrorInfo. A
// failure's trace gives the zero-based position here, so "interface 6" is IHalqDsaChannelFilter;
// inserting an entry in the middle shifts the numbers after it.
const IID* const kRow[] = {
    &IHalqDsaChannel::kIid,
    &IIviDigitizerChannel::kIid,
    &IIviDigitizerChannelFilter::kIid,
    &IIviDigitizerChannelMeasurement::kIid,
    &IIviDigitizerChannelDownconversion::kIid,
    &IIviDigitizerChannelMultiRecordMeasurement::kIid,
    &IHalqDsaChannelFilter::kIid,
    &IHalqDsaChannelMeasurement::kIid,
    &IHalqDsaChannelOverload::kIid,
    &IHalqDsaChannelStrain::kIid,
    &IHalqDsaChannelTEDS::kIid,
    &IHalqDsaChannelTemperature::kIid,
    &IHalqDsaChannelTemperatureRTD::kIid,
    &IHalqDsaChannelTemperatureThermocouple::kIid,
    &IHalqDsaChannelTemperatureThermistor::kIid,
    &IHalqDsaChannelTransducer::kIid,
    &IHalqDsaChannelSampling::kIid,
};

// Calls the driver's method body through RunBody under the interface and member name given, and
// returns its result, so a caller can read the error text after a failure. Both texts are locals
// that the lambda captures by reference, so they must outlive the RunBody call.
HRESULT AddGroup(HalqDsa* driver, const char* name, const char* channels)
{
    Text groupName(name);
    Text list(channels);
    return halqdsatest::RunBody(driver, IID_IHalqDsaChannels, "IHalqDsaChannels", "AddChannelGroup", [&] {
        return driver->IHalqDsaChannels_AddChannelGroup(groupName.value, list.value);
    });
}

TEST(ChannelFrame, EveryInterfaceOfTheRowAnswersAndNavigatesToTheSameObject)
{
    Session session;
    ASSERT_EQ(session.initialized(), S_OK);
    ComPtr<IHalqDsaChannel> channel = session.Get<IHalqDsaChannel>("HalqDsaChannel");
    ASSERT_TRUE(channel);
    ComPtr<IUnknown> identity;
    // COM guarantees one IUnknown pointer per object whichever interface is asked, so this pointer
    // is the one to compare for identity; pointers to other interfaces of the same object may
    // differ.
    ASSERT_EQ(channel->QueryInterface(IID_IUnknown, identity.putVoid()), S_OK);
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(channel->QueryInterface(IID_ISupportErrorInfo, support.putVoid()), S_OK);
    // One channel object is asked for the whole table, so a single missing interface shows up
    // without hiding the others: the checks are EXPECTs and the loop goes on.
    for (std::size_t i = 0; i < std::size(kRow); ++i) {
        SCOPED_TRACE("interface " + std::to_string(i));
        ComPtr<IUnknown> answered;
        EXPECT_EQ(channel->QueryInterface(*kRow[i], answered.putVoid()), S_OK);
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(*kRow[i]), S_OK);
    }
    ComPtr<IUnknown> none;
    EXPECT_EQ(channel->QueryInterface(IID_IDispatch, none.putVoid()), E_NOINTERFACE);
    // S_FALSE is a success code, so the exact value is compared; SUCCEEDED could not tell it from
    // S_OK. Both interfaces are answered by QueryInterface, yet neither is reported as a source of
    // error information.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ISupportErrorInfo), S_FALSE);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);

    // The navigation getters hand out interfaces of this same object without a request.
    session.sim()->clearRequests();
    // The getters differ in the type of their out parameter. The casts to IUnknown** give them one
    // signature, which works because every COM interface begins with IUnknown's methods.
    const std::function<HRESULT(IUnknown**)> getters[] = {
        [&](IUnknown** v) { return channel->get_Filter(reinterpret_cast<IHalqDsaChannelFilter**>(v)); },
        [&](IUnknown** v) { return channel->get_Measurement(reinterpret_cast<IHalqDsaChannelMeasurement**>(v)); },
        [&](IUnknown** v) { return channel->get_Overload(reinterpret_cast<IHalqDsaChannelOverload**>(v)); },
        [&](IUnknown** v) { return channel->get_Strain(reinterpret_cast<IHalqDsaChannelStrain**>(v)); },
        [&](IUnknown** v) { return channel->get_TEDS(reinterpret_cast<IHalqDsaChannelTEDS**>(v)); },
        [&](IUnknown** v) { return channel->get_Temperature(reinterpret_cast<IHalqDsaChannelTemperature**>(v)); },
        [&](IUnknown** v) { return channel->get_Transducer(reinterpret_cast<IHalqDsaChannelTransducer**>(v)); },
        [&](IUnknown** v) { return channel->get_Sampling(reinterpret_cast<IHalqDsaChannelSampling**>(v)); },
    };
    for (std::size_t i = 0; i < std::size(getters); ++i) {
        SCOPED_TRACE("getter " + std::to_string(i));
        // A raw pointer, because the getter hands out a reference of its own; the Release at the
        // end of the loop body gives it back.
        IUnknown* got = nullptr;
        ASSERT_EQ(getters[i](&got), S_OK);
        ASSERT_NE(got, nullptr);
        ComPtr<IUnknown> same;
        got->QueryInterface(IID_IUnknown, same.putVoid());
        // Equal IUnknown pointers prove that the getter returned this object and not a helper
        // object beside it.
        EXPECT_EQ(same.get(), identity.get());
        got->Release();
    }
    EXPECT_TRUE(session.sim()->requests().empty());
}

// A driver on a simulator of two digitizer modules.
struct TwoDigitizers {
    // The members are built before this body runs, so the simulator and the driver exist here.
    // Without a driver, initialized keeps E_FAIL and the test stops at its first assertion.
    TwoDigitizers()
    {
        if (driver)
            initialized = halqdsatest::Initialize(driver.object, halqdsatest::Resource(sim), "Cache=false");
    }
    // Lists the driver's channel objects anew at each call, so an index counts in the list as it
    // stands then, added groups included. An index past the end gives an empty pointer, which the
    // tests assert against.
    template <class I>
    ComPtr<I> Get(std::size_t index)
    {
        const std::vector<CNode*> objects = repcaptest::ObjectsOf(driver.object, "HalqDsaChannel");
        return index < objects.size() ? repcaptest::InterfaceOf<I>(objects[index]) : ComPtr<I>();
    }
    // The order of these members matters: they are built downwards and destroyed upwards, so COM
    // is initialized before the driver is made and left after it is gone, and the simulator
    // outlives the driver.
    halqdsatest::ScopedComInit com;
    halqtest::SimFixture sim{halqsim::SimulatorConfig::make(1, {"digitizer", "digitizer2"})};
    halqdsatest::HeldHalqDsa driver = halqdsatest::MakeHalqDsa();
    HRESULT initialized = E_FAIL;
};

TEST(ChannelFrame, FailuresCarryTheDriversTextAndLeaveWhatTheWrapperCleared)
{
    TwoDigitizers session;
    ASSERT_EQ(session.initialized, S_OK) << TakeErrorInfo().description;
    ComPtr<IHalqDsaChannel> first = session.Get<IHalqDsaChannel>(0);
    ASSERT_TRUE(first);
    session.sim->clearRequests();
    // Written only to learn from the log which path a channel's range has.
    ASSERT_EQ(first->put_Range(10.0), S_OK);
    const std::vector<halqsim::LoggedRequest> log = session.sim->requests();
    ASSERT_FALSE(log.empty());
    // Cuts the five characters of "range" off the logged path: "a/b/range" would leave "a/b/".
    // This relies on the range write being the last request logged.
    const std::string prefix = log.back().path.substr(0, log.back().path.size() - 5);
    const std::vector<std::string> cards = session.sim->cardNames(0);

    // A group over a channel of each card, whose cards then disagree on the range.
    const std::size_t before = repcaptest::ObjectsOf(session.driver.object, "HalqDsaChannel").size();
    ASSERT_EQ(AddGroup(session.driver.object, "pair", "101!CH1,201!CH1"), S_OK) << TakeErrorInfo().description;
    // The count taken before the group was added is the index of the object the group appended:
    // with n objects before, they had indexes 0 to n-1 and the new one has n.
    ComPtr<IHalqDsaChannel> group = session.Get<IHalqDsaChannel>(before);
    ASSERT_TRUE(group);
    // Sets the simulator directly, past the driver, to a different value for each card: 1.0 for
    // the first, 2.0 for the second.
    for (std::size_t i = 0; i < cards.size(); ++i)
        session.sim->setValue(0, cards[i], prefix + "range", 1.0 + static_cast<double>(i));
    ComPtr<IHalqDsaChannelMeasurement> groupMeasurement;
    ASSERT_EQ(group->QueryInterface(IHalqDsaChannelMeasurement::kIid, groupMeasurement.putVoid()), S_OK);
    ComPtr<IHalqDsaChannelMeasurement> measurement;
    ASSERT_EQ(first->QueryInterface(IHalqDsaChannelMeasurement::kIid, measurement.putVoid()), S_OK);

    // The array, 77 and 7.5 are marks that a cleared or filled output would not keep. The second
    // pointer remembers the array, so it can be compared and destroyed even if a call replaced the
    // first.
    SAFEARRAY* const held = SafeArrayCreateVector(VT_R8, 0, 2);
    SAFEARRAY* waveform = held;
    LONGLONG points = 77;
    double x = 7.5;
    const struct {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
        const char* text;
    } rows[] = {
        {"cards disagree", [&] {
             // Starts from 9.0 so that a cleared output is visible. Both conditions are folded
             // into the result: if the range is anything but 0.0 the lambda returns E_FAIL, which
             // fails the row's comparison.
             double range = 9.0;
             const HRESULT r = group->get_Range(&range);
             return r == kInconsistent && range == 0.0 ? r : E_FAIL; // cleared by the wrapper, not written
         },
         kInconsistent, "HalqDsa: Virtual instrument not consistent across slots."},
        {"FetchWaveform, one channel",
         [&] { return measurement->FetchWaveform(&waveform, &points, &points, &x, &x, &x, &x); }, kMethodNotSupported,
         "HalqDsa: Does not support this class-compliant feature: method FetchWaveform."},
        {"ReadWaveform, one channel",
         [&] { return measurement->ReadWaveform(100, &waveform, &points, &points, &x, &x, &x, &x); },
         kMethodNotSupported, "HalqDsa: Does not support this class-compliant feature: method ReadWaveform."},
        {"FetchWaveform, a group",
         [&] { return groupMeasurement->FetchWaveform(&waveform, &points, &points, &x, &x, &x, &x); },
         kMultiRecordNeeded,
         "HalqDsa: The multi-record acquisition fetch functions must be used if the number of records to acquire is "
         "greater than 1."},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].name);
        // The error text is taken straight after its call, before the next row's call can replace
        // it.
        EXPECT_EQ(rows[i].call(), rows[i].expected);
        EXPECT_EQ(TakeErrorInfo().description, rows[i].text);
    }
    // The refused calls shared these variables for all their outputs, so one comparison each
    // covers every output of the three waveform rows. Unlike the range above, they are left as the
    // caller set them.
    EXPECT_EQ(waveform, held);
    EXPECT_EQ(points, 77);
    EXPECT_EQ(x, 7.5);
    SafeArrayDestroy(held);

    // The group removed in the model behind the object's back: its name is unknown there.
    Channels(session.driver->Model()).RemoveChannelGroup("pair");
    double range = 3.0;
    // The test's reference keeps the group object alive after the removal, so the call still runs
    // and fails on the name instead of on a dead pointer.
    EXPECT_EQ(group->get_Range(&range), kUnknownName);
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Unknown name in selector.");

    // Members of a physical channel: its own name, a new text.
    BSTR members = nullptr;
    ASSERT_EQ(first->get_Members(&members), S_OK);
    EXPECT_EQ(halqdsatest::TakeText(members), "101!CH1");
}

TEST(ChannelFrame, SimulatedMembersAnswerFromTheObjectsStoreOthersReachTheModule)
{
    Session session(halqtest::SimFixture::Layout::OneDigitizer, "Cache=false");
    ASSERT_EQ(session.initialized(), S_OK);
    // Simulation is switched on only after Initialize, so the session is connected to the
    // simulator and a request that does go out can be seen in its log.
    ASSERT_EQ(halqdsatest::RunBody(session.driver(), IID_IIviDriverOperation, "IIviDriverOperation", "put_Simulate",
                                   [&] { return session.driver()->IIviDriverOperation_put_Simulate(VARIANT_TRUE); }),
              S_OK)
        << TakeErrorInfo().description;
    ComPtr<IHalqDsaChannelStrain> strain = session.Get<IHalqDsaChannelStrain>("HalqDsaChannel");
    ComPtr<IHalqDsaChannelStrain> other = session.Get<IHalqDsaChannelStrain>("HalqDsaChannel", 1);
    ASSERT_TRUE(strain && other);
    session.sim()->clearRequests();
    ASSERT_EQ(strain->put_ExcitationPin(42), S_OK);
    LONG pin = 0;
    ASSERT_EQ(strain->get_ExcitationPin(&pin), S_OK);
    EXPECT_EQ(pin, 42);
    ASSERT_EQ(other->get_ExcitationPin(&pin), S_OK);
    // The pin still held 42 from the first object, so 0 was written by this getter.
    EXPECT_EQ(pin, 0) << "each object keeps its own";
    VARIANT_BOOL flag = 0;
    ASSERT_EQ(strain->get_RemoteShuntEnabled(&flag), S_OK);
    // Nothing has written this property, so VARIANT_TRUE is the value the store starts with; the
    // flag began as 0 to show that the getter filled it.
    EXPECT_EQ(flag, VARIANT_TRUE);
    // Covers the write and the three reads since the log was cleared.
    EXPECT_TRUE(session.sim()->requests().empty());

    // The counterpart: this member still goes to the module while simulation is on.
    ASSERT_EQ(strain->put_GaugeFactor(2.2), S_OK) << TakeErrorInfo().description;
    bool reached = false;
    // Looks for the write anywhere in the log and by the end of its path, so other requests around
    // it and the card's part of the path do not matter.
    for (const halqsim::LoggedRequest& request : session.sim()->requests())
        reached = reached || (request.method == "PUT" && request.path.ends_with("strain/gauge_factor"));
    EXPECT_TRUE(reached);
}

// A range written through the scope view of a channel is the channel's own.
TEST(ChannelFrame, TheScopeViewWritesTheChannelsRange)
{
    Session session;
    ASSERT_EQ(session.initialized(), S_OK);
    // Index 1 is used on both sides, so the view and the channel object are the second of their
    // kind and a view tied to the first channel would fail.
    ComPtr<IIviScopeChannel> scope = session.Get<IIviScopeChannel>("HalqDsaIviScopeChannel", 1);
    ComPtr<IHalqDsaChannel> channel = session.Get<IHalqDsaChannel>("HalqDsaChannel", 1);
    ASSERT_TRUE(scope && channel);
    ASSERT_EQ(scope->put_Range(5.0), S_OK);
    double range = 0;
    ASSERT_EQ(channel->get_Range(&range), S_OK);
    EXPECT_EQ(range, 5.0);
}

// After Close a kept object refuses every member, the navigation getters too, without a request.
TEST(ChannelFrame, AKeptObjectRefusesEveryMemberAfterClose)
{
    Session session;
    ASSERT_EQ(session.initialized(), S_OK);
    ComPtr<IHalqDsaChannel> channel = session.Get<IHalqDsaChannel>("HalqDsaChannel");
    ComPtr<IIviDigitizerChannel> ivi = session.Get<IIviDigitizerChannel>("HalqDsaChannel");
    ComPtr<IHalqDsaChannelTemperature> temperature = session.Get<IHalqDsaChannelTemperature>("HalqDsaChannel");
    ASSERT_TRUE(channel && ivi && temperature);
    ASSERT_EQ(session.Close(), S_OK);
    // Cleared after Close, so requests that Close itself sends do not count against the refused
    // calls.
    session.sim()->clearRequests();
    double d = 4.0;
    IUnknown* object = nullptr;
    // Mixes writes, reads, a method and navigation over three interfaces of the object, since the
    // refusal has to hold for each kind.
    const std::function<HRESULT()> calls[] = {
        [&] { return channel->put_Range(1.0); },
        [&] { return channel->get_Range(&d); },
        [&] { return channel->AutoCal(); },
        [&] { return channel->get_Filter(reinterpret_cast<IHalqDsaChannelFilter**>(&object)); },
        [&] { return temperature->get_RTD(reinterpret_cast<IHalqDsaChannelTemperatureRTD**>(&object)); },
        [&] { return temperature->get_Units(reinterpret_cast<HalqDsaTemperatureUnitsEnum*>(&d)); },
        [&] { return ivi->Configure(1.0, 0.0, 1, VARIANT_TRUE); },
        [&] { return ivi->get_Downconversion(reinterpret_cast<IIviDigitizerChannelDownconversion**>(&object)); },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        EXPECT_EQ(calls[i](), kNotConnected);
        // Drops the call's error information so that it does not linger on the thread into the
        // next call or test.
        TakeErrorInfo();
    }
    // No getter handed out a reference, so there is nothing to release.
    EXPECT_EQ(object, nullptr);
    // After Close the refusal leaves the output alone, whereas a failing get_Range on a connected
    // session sets it to 0.0, as the "cards disagree" row shows.
    EXPECT_EQ(d, 4.0);
    EXPECT_TRUE(session.sim()->requests().empty());
}

} // namespace
