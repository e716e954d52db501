// The channel collection through IHalqDsaChannels against the simulator: groups added and removed
// keep the channel list and the scope's list of the same channels in step with the model, a group
// named like a virtual channel name goes without touching the channel that name maps to, and an add
// the collection cannot complete leaves no group behind in the model.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"
#include "COM/iface/Channel.h"
#include "COM/repcap/RepCapClasses.h"
#include "platform/ivi/ConfigStore.h"
#include "platform/tests/TempDirectory.h"

namespace {

using namespace halqdsatest;

// Which class's factory fails, and whether it fails now.
const char* failingClass = nullptr;

template <class X>
CNode* FactoryThatMayFail()
{
    if (failingClass != nullptr && X::ClassName() == failingClass)
        return nullptr;
    return _RepCap<X>::Factory();
}

// The driver object with the channel classes made by factories a test can make fail.
class FactoryFailingHalqDsa : public HalqDsa {
public:
    const RepCapClassEntry* GetRepCapClasses() override
    {
        static const std::vector<RepCapClassEntry> registry = [this] {
            std::vector<RepCapClassEntry> rows;
            for (const RepCapClassEntry* row = HalqDsa::GetRepCapClasses(); row->className != nullptr; ++row) {
                RepCapClassEntry copy = *row;
                if (HalqDsaChannel::ClassName() == row->className)
                    copy.factory = &FactoryThatMayFail<HalqDsaChannel>;
                if (HalqDsaIviScopeChannel::ClassName() == row->className)
                    copy.factory = &FactoryThatMayFail<HalqDsaIviScopeChannel>;
                rows.push_back(copy);
            }
            rows.push_back({nullptr, nullptr, nullptr});
            return rows;
        }();
        return registry.data();
    }
};

// A store whose logical name "Bench" opens the simulator and maps the virtual name "Left" to the
// first hardware channel.
std::string Store(const std::string& resource)
{
    return R"({"format":"halq-ivi-config-store","version":1,
      "softwareModules":[{"name":"HalqDsa","dataComponents":[]}],
      "hardwareAssets":[{"name":"Asset","ioResourceDescriptor":")" +
           resource + R"("}],
      "driverSessions":[{"name":"BenchSession","softwareModule":"HalqDsa","hardwareAsset":"Asset",
        "cache":false,"interchangeCheck":false,"queryInstrStatus":false,"rangeCheck":true,
        "recordCoercions":false,"simulate":false,
        "virtualNames":[{"name":"Left","mapTo":"101!CH1"}]}],
      "logicalNames":[{"name":"Bench","session":"BenchSession"}]})";
}

class ChannelCollection : public ::testing::Test {
protected:
    void SetUp() override
    {
        failingClass = nullptr;
        dir.write("store.json", Store(halqdsatest::Resource(sim)));
        platform::ivi::SetProcessConfigStoreLocation(dir.file("store.json"));
        platform::com::ComObject<FactoryFailingHalqDsa>* object = nullptr;
        ASSERT_EQ(platform::com::ComObject<FactoryFailingHalqDsa>::CreateInstance(&object), S_OK);
        driver = object;
        reference = ComPtr<ISupportErrorInfo>(static_cast<ISupportErrorInfo*>(object));
        ASSERT_EQ(reference->QueryInterface(IHalqDsaChannels::kIid, channels.putVoid()), S_OK);
        ASSERT_EQ(reference->QueryInterface(IIviDriver::kIid, root.putVoid()), S_OK);
        Text name("Bench");
        Text options("");
        ASSERT_EQ(root->Initialize(name.value, VARIANT_FALSE, VARIANT_FALSE, options.value), S_OK)
            << TakeErrorInfo().description;
    }
    void TearDown() override
    {
        failingClass = nullptr;
        if (root)
            root->Close();
        platform::ivi::SetProcessConfigStoreLocation("");
    }

    LONG Count()
    {
        LONG count = -1;
        EXPECT_EQ(channels->get_Count(&count), S_OK);
        return count;
    }
    std::vector<CNode*> Objects(const std::string& className)
    {
        auto found = driver->children().find(className);
        return found != driver->children().end() ? found->second : std::vector<CNode*>{};
    }
    std::vector<std::string> Names(const std::string& className)
    {
        std::vector<std::string> names;
        for (CNode* object : Objects(className))
            names.push_back(dynamic_cast<CRepCap*>(object)->physicalName());
        return names;
    }
    // The model's own list of names, groups included.
    int32_t ModelCount()
    {
        int32_t count = -1;
        Channels(driver->Model()).Count.get(count);
        return count;
    }
    HRESULT Add(const char* name, const char* members)
    {
        Text groupName(name);
        Text list(members);
        return channels->AddChannelGroup(groupName.value, list.value);
    }
    HRESULT Remove(const char* name)
    {
        Text groupName(name);
        return channels->RemoveChannelGroup(groupName.value);
    }
    // The objects at the end of the channel list and of the scope's, as a client keeps them.
    std::vector<ComPtr<IUnknown>> Last(std::size_t count)
    {
        std::vector<ComPtr<IUnknown>> kept;
        for (const char* className : {"HalqDsaChannel", "HalqDsaIviScopeChannel"}) {
            const std::vector<CNode*> objects = Objects(className);
            for (std::size_t i = objects.size() - count; i < objects.size(); ++i) {
                ComPtr<IUnknown> object;
                objects[i]->QueryInterface(IID_IUnknown, object.putVoid());
                kept.push_back(object);
            }
        }
        return kept;
    }
    // A member that checks the connection: 0x8004701D on a detached object.
    static HRESULT Probe(const ComPtr<IUnknown>& object)
    {
        ComPtr<IHalqDsaChannel> channel;
        if (object->QueryInterface(IHalqDsaChannel::kIid, channel.putVoid()) == S_OK) {
            double range = 0;
            return channel->get_Range(&range);
        }
        ComPtr<IIviScopeChannel> scope;
        EXPECT_EQ(object->QueryInterface(IIviScopeChannel::kIid, scope.putVoid()), S_OK);
        double range = 0;
        return scope->get_Range(&range);
    }

    platform::testing::TempDirectory dir;
    halqdsatest::ScopedComInit com;
    halqtest::SimFixture sim{halqtest::SimFixture::Layout::OneDigitizer};
    FactoryFailingHalqDsa* driver = nullptr;
    ComPtr<ISupportErrorInfo> reference;
    ComPtr<IHalqDsaChannels> channels;
    ComPtr<IIviDriver> root;
};

TEST_F(ChannelCollection, RemovingAllGroupsGivesTheOldCountBackAndDetachesEveryGroupObject)
{
    const LONG before = Count();
    const std::vector<std::string> hardware = Names("HalqDsaChannel");
    ASSERT_EQ(Names("HalqDsaIviScopeChannel"), hardware) << "one scope object per channel";
    for (const char* name : {"g1", "g2", "g3"})
        ASSERT_EQ(Add(name, "101!CH1,101!CH2"), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(Count(), before + 3);
    EXPECT_EQ(Names("HalqDsaIviScopeChannel"), Names("HalqDsaChannel")) << "a group is a scope channel too";
    const std::vector<ComPtr<IUnknown>> groups = Last(3);
    for (const ComPtr<IUnknown>& group : groups)
        EXPECT_EQ(Probe(group), S_OK) << TakeErrorInfo().description;

    ASSERT_EQ(channels->RemoveAllChannelGroups(), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(Count(), before);
    EXPECT_EQ(Names("HalqDsaChannel"), hardware);
    EXPECT_EQ(Names("HalqDsaIviScopeChannel"), hardware);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        SCOPED_TRACE("kept object " + std::to_string(i));
        EXPECT_EQ(Probe(groups[i]), kNotConnected);
        TakeErrorInfo();
    }
    // Nothing left to remove is no failure.
    EXPECT_EQ(channels->RemoveAllChannelGroups(), S_OK);
    EXPECT_EQ(Count(), before);
}

// A group named like a virtual channel name: the model removes its group by that name, and so
// does the collection, by either removal; the hardware channel the virtual name maps to stays.
TEST_F(ChannelCollection, AGroupNamedLikeAVirtualNameGoesAndTheMappedChannelStays)
{
    const LONG before = Count();
    const std::vector<std::string> hardware = Names("HalqDsaChannel");
    ASSERT_FALSE(hardware.empty());
    ASSERT_EQ(hardware.front(), "101!CH1");
    ComPtr<IUnknown> mapped;
    Objects("HalqDsaChannel").front()->QueryInterface(IID_IUnknown, mapped.putVoid());
    ComPtr<IUnknown> mappedScope;
    Objects("HalqDsaIviScopeChannel").front()->QueryInterface(IID_IUnknown, mappedScope.putVoid());

    const struct {
        const char* name;
        std::function<HRESULT()> remove;
    } rows[] = {
        {"RemoveChannelGroup", [this] { return Remove("left"); }},
        {"RemoveAllChannelGroups", [this] { return channels->RemoveAllChannelGroups(); }},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].name);
        ASSERT_EQ(Add("Left", "101!CH2"), S_OK) << TakeErrorInfo().description;
        const std::vector<ComPtr<IUnknown>> group = Last(1);
        ASSERT_EQ(rows[i].remove(), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(Count(), before);
        EXPECT_EQ(Names("HalqDsaChannel"), hardware);
        EXPECT_EQ(Names("HalqDsaIviScopeChannel"), hardware);
        EXPECT_EQ(Probe(mapped), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(Probe(mappedScope), S_OK) << TakeErrorInfo().description;
        for (const ComPtr<IUnknown>& object : group) {
            EXPECT_EQ(Probe(object), kNotConnected);
            TakeErrorInfo();
        }
    }
    // Without a group of that name the model refuses; the collection is unchanged.
    EXPECT_EQ(Remove("Left"), static_cast<HRESULT>(0x80047065U));
    EXPECT_EQ(Names("HalqDsaChannel"), hardware);
}

// The model made the group, the collection could not take an object for it: the model's group goes
// again, the collection's failure is the result, and the name can be added once the factory works.
TEST_F(ChannelCollection, AnAddTheCollectionCannotCompleteLeavesNoGroupInTheModel)
{
    const LONG before = Count();
    const int32_t modelBefore = ModelCount();
    const std::vector<std::string> hardware = Names("HalqDsaChannel");
    for (const char* failing : {"HalqDsaChannel", "HalqDsaIviScopeChannel"}) {
        SCOPED_TRACE(std::string("failing factory: ") + failing);
        failingClass = failing;
        EXPECT_EQ(Add("g1", "101!CH1,101!CH2"), E_OUTOFMEMORY);
        failingClass = nullptr;
        EXPECT_EQ(Count(), before);
        EXPECT_EQ(ModelCount(), modelBefore);
        EXPECT_EQ(Names("HalqDsaChannel"), hardware);
        EXPECT_EQ(Names("HalqDsaIviScopeChannel"), hardware);

        ASSERT_EQ(Add("g1", "101!CH1,101!CH2"), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(Count(), before + 1);
        ASSERT_EQ(Remove("g1"), S_OK) << TakeErrorInfo().description;
    }
}

} // namespace
