// The fifteen repeated-capability classes: the registry's order and names, each class's interface
// row, and the objects' life on the simulator from Initialize to the last release.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COM/repcap/tests/RepCapTestSupport.h"
#include "COM/tests/ErrorInfoReader.h"
#include "dsa/channels/ImpDsaChannels.h"

namespace {

using platform::com::ComPtr;
using repcaptest::Session;

constexpr HRESULT kNotInitialized = static_cast<HRESULT>(0x8004701DU); // message 12

struct ClassRow {
    const char* className;
    const char* repCapName;
    std::vector<IID> row; // the interfaces of the class besides ISupportErrorInfo
};

// In the registry's order; rows as far as the classes carry them today.
const std::vector<ClassRow>& Classes()
{
    static const std::vector<ClassRow> rows = {
        {"HalqDsaArmAlarm", "ArmAlarm", {}},
        {"HalqDsaArmSource", "ArmSource", {}},
        {"HalqDsaTriggerAlarm", "TriggerAlarm", {}},
        {"HalqDsaTriggerSource", "TriggerSource", {}},
        {"HalqDsaEvent", "Event", {}},
        {"HalqDsaChannel", "Channel", {}},
        {"HalqDsaIviDigitizerTriggerSource", "IviDigitizerTriggerSource", {}},
        {"HalqDsaIviDigitizerArmSource", "IviDigitizerArmSource", {}},
        {"HalqDsaIviScopeChannel", "IviScopeChannel", {IID_IIviScopeMeasurement, IID_IIviScopeChannel}},
        {"HalqDsaDacChannel",
         "DacChannel",
         {IID_IHalqDsaDacChannel, IID_IHalqDsaDacChannelArbitrary, IID_IHalqDsaDacChannelSampling,
          IID_IHalqDsaDacChannelStandardWaveform, IID_IHalqDsaDacChannelStandardWaveformRandom,
          IID_IHalqDsaDacChannelStandardWaveformChirp}},
        {"HalqDsaTachChannel",
         "TachChannel",
         {IID_IHalqDsaTachChannel, IID_IHalqDsaTachChannelPulses, IID_IHalqDsaTachChannelFIFO}},
        {"HalqDsaDioChannel", "DioChannel", {IID_IHalqDsaDioChannel, IID_IHalqDsaDioChannelSampling}},
        {"HalqDsaInternalReference", "InternalReference", {}},
        {"HalqDsaAlarm", "Alarm", {}},
        {"HalqDsaDevice", "Device", {}},
    };
    return rows;
}

TEST(RepCapClassTable, RegistryOrderNamesInterfacesAndErrorInfoOfEveryClass)
{
    halqdsatest::ScopedComInit com;
    halqdsatest::HeldHalqDsa driver = halqdsatest::MakeHalqDsa();
    ASSERT_TRUE(driver);
    const RepCapClassEntry* registry = driver->GetRepCapClasses();
    // Every interface some class carries: a class answers those of its own row only.
    const IID others[] = {IID_IIviScopeMeasurement,
                          IID_IIviScopeChannel,
                          IID_IHalqDsaDacChannel,
                          IID_IHalqDsaDacChannelArbitrary,
                          IID_IHalqDsaDacChannelSampling,
                          IID_IHalqDsaDacChannelStandardWaveform,
                          IID_IHalqDsaDacChannelStandardWaveformRandom,
                          IID_IHalqDsaDacChannelStandardWaveformChirp,
                          IID_IHalqDsaTachChannel,
                          IID_IHalqDsaTachChannelPulses,
                          IID_IHalqDsaTachChannelFIFO,
                          IID_IHalqDsaDioChannel,
                          IID_IHalqDsaDioChannelSampling};

    std::size_t i = 0;
    for (; registry[i].className != nullptr; ++i) {
        ASSERT_LT(i, Classes().size());
        const ClassRow& expected = Classes()[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + expected.className);
        EXPECT_STREQ(registry[i].className, expected.className);
        CNode* made = registry[i].factory();
        ASSERT_NE(made, nullptr);
        made->AddRef();
        auto* object = dynamic_cast<CRepCap*>(made);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetClassName(), expected.className);
        EXPECT_STREQ(registry[i].staticNames(made, registry[i])[0], "");

        const ComPtr<ISupportErrorInfo> errorInfo = repcaptest::InterfaceOf<ISupportErrorInfo>(made);
        ASSERT_TRUE(errorInfo);
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(made->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_ISupportErrorInfo), S_FALSE);
        EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
        for (const IID& iid : others) {
            const bool own = std::find(expected.row.begin(), expected.row.end(), iid) != expected.row.end();
            void* out = nullptr;
            EXPECT_EQ(made->QueryInterface(iid, &out), own ? S_OK : E_NOINTERFACE);
            if (out != nullptr)
                static_cast<IUnknown*>(out)->Release();
            EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(iid), own ? S_OK : S_FALSE);
        }
        made->Release();
    }
    EXPECT_EQ(i, Classes().size());
}

// The model's channel names, in the collection's order.
std::vector<std::string> ChannelNames(HalqDsa* driver)
{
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
    ComPtr<IIviScopeChannel> kept;
    {
        Session session(halqtest::SimFixture::Layout::DigitizerAndMultiFunction);
        ASSERT_EQ(session.initialized(), S_OK);
        for (const ClassRow& row : Classes()) {
            SCOPED_TRACE(row.className);
            const std::vector<CNode*> objects = repcaptest::ObjectsOf(session.driver(), row.className);
            for (std::size_t i = 0; i < objects.size(); ++i)
                EXPECT_EQ(dynamic_cast<CRepCap*>(objects[i])->index(), static_cast<LONG>(i));
            EXPECT_TRUE(session.driver()->children().count(row.className) == 1);
        }
        std::vector<std::string> scopeNames;
        for (CNode* object : repcaptest::ObjectsOf(session.driver(), "HalqDsaIviScopeChannel"))
            scopeNames.push_back(repcaptest::PhysicalName(object));
        EXPECT_EQ(scopeNames, ChannelNames(session.driver()));
        ASSERT_FALSE(scopeNames.empty());

        kept = session.Get<IIviScopeChannel>("HalqDsaIviScopeChannel");
        ASSERT_TRUE(kept);
        double range = 0;
        ASSERT_EQ(kept->get_Range(&range), S_OK);

        ASSERT_EQ(session.Close(), S_OK);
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
            TakeErrorInfo();
            EXPECT_EQ(call.run(*kept.get()), kNotInitialized);
            EXPECT_EQ(TakeErrorInfo().description,
                      "HalqDsa: A connection to the instrument has not been established.");
        }
        EXPECT_EQ(CNode::Module().CanUnloadNow(), S_FALSE);
    }
    // The driver went with the session; the detached object still answers, refusing.
    double range = 0;
    EXPECT_EQ(kept->get_Range(&range), kNotInitialized);
    EXPECT_EQ(CNode::Module().CanUnloadNow(), S_FALSE);
    kept.reset();
    EXPECT_EQ(CNode::Module().CanUnloadNow(), S_OK);
}

} // namespace
