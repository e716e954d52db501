// The fifteen repeated-capability classes: the registry's order and names, each class's interface
// row, and the objects' life on the simulator from Initialize to the last release.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "COM/repcap/tests/RepCapTestSupport.h"
#include "COM/tests/ErrorInfoReader.h"
#include "dsa/channels/ImpDsaChannels.h"

namespace {

using platform::com::ComPtr;
using repcaptest::Session;

// The one refusal code expected from a detached object, both while the closed driver still exists
// and after it is gone.
constexpr HRESULT kNotInitialized = halqdsatest::kNotConnected;

// What the tests expect of one class, typed by hand so that the registry and the class traits are
// both compared with something independent of them. The order of the IIDs in a row does not
// matter, since they are only searched; the order of the rows does.
struct ClassRow {
    const char* className;
    const char* repCapName;
    const char* progId;
    std::vector<IID> row; // the interfaces of the class besides ISupportErrorInfo
};

// In the registry's order; rows as far as the classes carry them today.
const std::vector<ClassRow>& Classes()
{
    // Built on the first call and kept for the run, so references to its rows stay valid. A row's
    // position is its expected registry index: moving one here without moving it in the registry
    // fails the table test.
    static const std::vector<ClassRow> rows = {
        {"HalqDsaArmAlarm", "ArmAlarm", "HalqDsa.ArmAlarm.1", {IID_IIviLxiSyncArmAlarm}},
        {"HalqDsaArmSource", "ArmSource", "HalqDsa.ArmSource.1",
         {IID_IHalqDsaArmSource, IID_IIviLxiSyncArmSource, IID_IHalqDsaArmSourceRPM}},
        {"HalqDsaTriggerAlarm", "TriggerAlarm", "HalqDsa.TriggerAlarm.1", {IID_IIviLxiSyncTriggerAlarm}},
        {"HalqDsaTriggerSource", "TriggerSource", "HalqDsa.TriggerSource.1",
         {IID_IHalqDsaTriggerSource, IID_IIviLxiSyncTriggerSource}},
        {"HalqDsaEvent", "Event", "HalqDsa.Event.1", {IID_IHalqDsaEvent, IID_IIviLxiSyncEvent}},
        {"HalqDsaChannel", "Channel", "HalqDsa.Channel.1",
         {IID_IHalqDsaChannel, IID_IIviDigitizerChannel, IID_IIviDigitizerChannelFilter,
          IID_IIviDigitizerChannelMeasurement, IID_IIviDigitizerChannelDownconversion,
          IID_IIviDigitizerChannelMultiRecordMeasurement, IID_IHalqDsaChannelFilter, IID_IHalqDsaChannelMeasurement,
          IID_IHalqDsaChannelOverload, IID_IHalqDsaChannelStrain, IID_IHalqDsaChannelTEDS,
          IID_IHalqDsaChannelTemperature, IID_IHalqDsaChannelTemperatureRTD,
          IID_IHalqDsaChannelTemperatureThermocouple, IID_IHalqDsaChannelTemperatureThermistor,
          IID_IHalqDsaChannelTransducer, IID_IHalqDsaChannelSampling}},
        {"HalqDsaIviDigitizerTriggerSource", "IviDigitizerTriggerSource", "HalqDsa.IviDigitizerTriggerSource.1",
         {IID_IIviDigitizerTriggerEdge, IID_IIviDigitizerTriggerGlitch, IID_IIviDigitizerTriggerRunt,
          IID_IIviDigitizerTriggerTV, IID_IIviDigitizerTriggerWidth, IID_IIviDigitizerTriggerWindow,
          IID_IIviDigitizerTriggerSource}},
        {"HalqDsaIviDigitizerArmSource", "IviDigitizerArmSource", "HalqDsa.IviDigitizerArmSource.1",
         {IID_IIviDigitizerArmEdge, IID_IIviDigitizerArmGlitch, IID_IIviDigitizerArmRunt, IID_IIviDigitizerArmTV,
          IID_IIviDigitizerArmWidth, IID_IIviDigitizerArmWindow, IID_IIviDigitizerArmSource}},
        {"HalqDsaIviScopeChannel", "IviScopeChannel", "HalqDsa.IviScopeChannel.1", {IID_IIviScopeMeasurement, IID_IIviScopeChannel}},
        {"HalqDsaDacChannel", "DacChannel", "HalqDsa.DacChannel.1",
         {IID_IHalqDsaDacChannel, IID_IHalqDsaDacChannelArbitrary, IID_IHalqDsaDacChannelSampling,
          IID_IHalqDsaDacChannelStandardWaveform, IID_IHalqDsaDacChannelStandardWaveformRandom,
          IID_IHalqDsaDacChannelStandardWaveformChirp}},
        {"HalqDsaTachChannel", "TachChannel", "HalqDsa.TachChannel.1",
         {IID_IHalqDsaTachChannel, IID_IHalqDsaTachChannelPulses, IID_IHalqDsaTachChannelFIFO}},
        {"HalqDsaDioChannel", "DioChannel", "HalqDsa.DioChannel.1", {IID_IHalqDsaDioChannel, IID_IHalqDsaDioChannelSampling}},
        {"HalqDsaInternalReference", "InternalReference", "HalqDsa.InternalReference.1", {IID_IHalqDsaInternalReference}},
        {"HalqDsaAlarm", "Alarm", "HalqDsa.Alarm.1", {IID_IHalqDsaAlarm}},
        {"HalqDsaDevice", "Device", "HalqDsa.Device.1", {IID_IHalqDsaDevice}},
    };
    return rows;
}

// Walks the registry, the traits and Classes() by one shared index, makes an object of each class
// through its factory, then asks that object for the interfaces of all the rows. No instrument
// session is opened, so this covers what an object answers before it is connected.
TEST(RepCapClassTable, RegistryOrderNamesInterfacesAndErrorInfoOfEveryClass)
{
    // Declared before the driver, so it is destroyed after it and COM stays initialized until the
    // driver is released.
    halqdsatest::ScopedComInit com;
    halqdsatest::HeldHalqDsa driver = halqdsatest::MakeHalqDsa();
    ASSERT_TRUE(driver);
    // The table has no count; an entry with a null className ends it.
    const RepCapClassEntry* registry = driver->GetRepCapClasses();
    // Every interface some class carries: a class answers those of its own row only.
    std::vector<IID> others;
    // Collects the union of all rows without duplicates, so each IID is asked once per object.
    for (const ClassRow& row : Classes())
        for (const IID& iid : row.row)
            if (std::find(others.begin(), others.end(), iid) == others.end())
                others.push_back(iid);
    // The traits of each class, in the registry's order.
    struct Traits {
        const std::string& className;
        const std::string& repCapName;
        const char* progId;
        const char* versionIndependentProgId;
    };
// Pastes the short name onto the prefix: Event yields a Traits built from
// HalqDsaEvent::ClassName() and its siblings. The trailing comma separates the array elements, as
// the list macro expands this once per class.
#define HALQ_TEST_TRAITS(Short)                                                                       \
    Traits{HalqDsa##Short::ClassName(), HalqDsa##Short::RepCapName(), HalqDsa##Short::ProgId(), \
           HalqDsa##Short::VersionIndependentProgId()},
    const Traits traits[] = {HALQDSA_REPCAP_CLASSES(HALQ_TEST_TRAITS)};
#undef HALQ_TEST_TRAITS
    // Must stop the test on a mismatch: the loop below indexes traits with a bound checked only
    // against Classes().
    ASSERT_EQ(std::size(traits), Classes().size());

    // Declared outside the loop because its final value is checked afterwards.
    std::size_t i = 0;
    for (; registry[i].className != nullptr; ++i) {
        // Ends the test before a registry longer than the table would index past Classes() and
        // traits.
        ASSERT_LT(i, Classes().size());
        const ClassRow& expected = Classes()[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + expected.className);
        EXPECT_STREQ(registry[i].className, expected.className);
        EXPECT_EQ(traits[i].className, expected.className);
        EXPECT_EQ(traits[i].repCapName, expected.repCapName);
        EXPECT_STREQ(traits[i].progId, expected.progId);
        // The versioned ProgID is the independent one plus ".1", so for Event "HalqDsa.Event" must
        // give "HalqDsa.Event.1".
        EXPECT_EQ(traits[i].versionIndependentProgId + std::string(".1"), expected.progId);
        CNode* made = registry[i].factory();
        ASSERT_NE(made, nullptr);
        // The test's own reference, which keeps the object alive through the queries below until
        // the matching Release at the end of the loop body.
        made->AddRef();
        auto* object = dynamic_cast<CRepCap*>(made);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetClassName(), expected.className);
        EXPECT_STREQ(registry[i].staticNames(made, registry[i])[0], "");

        const ComPtr<ISupportErrorInfo> errorInfo = repcaptest::InterfaceOf<ISupportErrorInfo>(made);
        ASSERT_TRUE(errorInfo);
        // Starts as a non-null junk pointer, so the null check below proves that a refused query
        // clears its output.
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(made->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
        // The object does implement these two, yet reports no error info for them; only the
        // interfaces in its row get S_OK.
        EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_ISupportErrorInfo), S_FALSE);
        EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
        // Both answers must agree for each IID: IID_IHalqDsaAlarm gives S_OK twice on the Alarm
        // object, but E_NOINTERFACE and S_FALSE on a Device.
        for (const IID& iid : others) {
            const bool own = std::find(expected.row.begin(), expected.row.end(), iid) != expected.row.end();
            void* out = nullptr;
            EXPECT_EQ(made->QueryInterface(iid, &out), own ? S_OK : E_NOINTERFACE);
            // A successful query added a reference, which must be given back. The cast from void*
            // holds because every COM interface starts with IUnknown.
            if (out != nullptr)
                static_cast<IUnknown*>(out)->Release();
            EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(iid), own ? S_OK : S_FALSE);
        }
        made->Release();
    }
    // Catches a registry shorter than the table, which the loop would pass without a failure.
    EXPECT_EQ(i, Classes().size());
}

// The model's channel names, in the collection's order.
std::vector<std::string> ChannelNames(HalqDsa* driver)
{
    // Reads the model directly instead of the COM objects, giving the test a separate source to
    // compare with. Names are indexed from 1 to count inclusive, unlike the objects' index(),
    // which starts at 0.
    LibDsaChannels& channels = *driver->root()->channels;
    int32_t count = 0;
    channels.Count.get(count);
    std::vector<std::string> names;
    for (int32_t i = 1; i <= count; ++i)
        names.push_back(channels.Name.get(i));
    return names;
}

TEST(RepCapLifecycle, InitializeMakesOneObjectPerNameAndCloseDetachesTheKeptOnes)
{
    // Outlives the session block below, so one object can be tried in three states: connected,
    // closed, and with its driver gone.
    ComPtr<IIviScopeChannel> kept;
    {
        Session session(halqtest::SimFixture::Layout::DigitizerAndMultiFunction);
        ASSERT_EQ(session.initialized(), S_OK);
        for (const ClassRow& row : Classes()) {
            SCOPED_TRACE(row.className);
            const std::vector<CNode*> objects = repcaptest::ObjectsOf(session.driver(), row.className);
            for (std::size_t i = 0; i < objects.size(); ++i)
                EXPECT_EQ(dynamic_cast<CRepCap*>(objects[i])->index(), static_cast<LONG>(i));
            // The entry must exist even for a class with no objects, where the loop above checks
            // nothing.
            EXPECT_TRUE(session.driver()->children().count(row.className) == 1);
        }
        std::vector<std::string> scopeNames;
        for (CNode* object : repcaptest::ObjectsOf(session.driver(), "HalqDsaIviScopeChannel"))
            scopeNames.push_back(repcaptest::PhysicalName(object));
        EXPECT_EQ(scopeNames, ChannelNames(session.driver()));
        // Two empty lists would also compare equal, and there would be no object to keep.
        ASSERT_FALSE(scopeNames.empty());

        kept = session.Get<IIviScopeChannel>("HalqDsaIviScopeChannel");
        ASSERT_TRUE(kept);
        double range = 0;
        // Succeeds while connected, so the refusals below are the effect of Close.
        ASSERT_EQ(kept->get_Range(&range), S_OK);

        ASSERT_EQ(session.Close(), S_OK);
        // Close may drop the whole map or just empty the class's list; the list is looked up only
        // if the map still has entries.
        EXPECT_TRUE(session.driver()->children().empty() ||
                    repcaptest::ObjectsOf(session.driver(), "HalqDsaIviScopeChannel").empty());

        // Every member of a kept object is refused, those without any model call too.
        struct Call {
            const char* name;
            HRESULT (*run)(IIviScopeChannel&);
        };
        const Call calls[] = {
            {"get_Range", [](IIviScopeChannel& s) { double v = 0; return s.get_Range(&v); }},
            {"put_Coupling", [](IIviScopeChannel& s) { return s.put_Coupling(1); }},
            {"get_Offset", [](IIviScopeChannel& s) { double v = 0; return s.get_Offset(&v); }},
            {"put_ProbeAttenuation", [](IIviScopeChannel& s) { return s.put_ProbeAttenuation(1.0); }},
            {"get_ProbeSense", [](IIviScopeChannel& s) { double v = 0; return s.get_ProbeSense(&v); }},
            {"Configure", [](IIviScopeChannel& s) { return s.Configure(1, 0, 1, 1, VARIANT_TRUE); }},
        };
        for (const Call& call : calls) {
            SCOPED_TRACE(call.name);
            // Discards any earlier error info, so the description compared below belongs to this
            // call.
            TakeErrorInfo();
            EXPECT_EQ(call.run(*kept.get()), kNotInitialized);
            EXPECT_EQ(TakeErrorInfo().description,
                      "HalqDsa: A connection to the instrument has not been established.");
        }
        // The session's driver is still alive here as well; the same check after the block rests
        // on the kept object alone.
        EXPECT_EQ(CNode::Module().CanUnloadNow(), S_FALSE);
    }
    // The driver went with the session; the detached object still answers, refusing.
    double range = 0;
    // Works only if the detached object no longer reaches for the destroyed driver.
    EXPECT_EQ(kept->get_Range(&range), kNotInitialized);
    EXPECT_EQ(CNode::Module().CanUnloadNow(), S_FALSE);
    // Drops the last reference, after which nothing may hold the module; an object leaked anywhere
    // above would keep the answer at S_FALSE.
    kept.reset();
    EXPECT_EQ(CNode::Module().CanUnloadNow(), S_OK);
}

} // namespace
