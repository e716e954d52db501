// The resolvers on a spy channel collection reached through a real session: which names they look
// up, which items they hand out and in which order, where they stop, and that every reference they
// took is given back.

#include <gtest/gtest.h>

#include "IvicSpies.h"
#include "ivic/Resolvers.h"
#include "ivic/tests/IvicStatus.h"

namespace {

using namespace halq::ivic;

// What the cases expect when get_Item refuses a name with HRESULT 0x80047020; the description the
// spy left then becomes the session's text.
constexpr ViStatus kUnknownName = ivictest::kUnknownChannel;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// A channel: answers IIviDigitizerChannel and, when it has it, the driver's strain interface.
class SpyChannel final : public IIviDigitizerChannel {
public:
    SpyChannel(std::string n, bool strain) : name(std::move(n)), hasStrain(strain) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        // With hasStrain false the strain query ends in E_NOINTERFACE, which is how ch2 makes the
        // strain case "ch1,ch2,ch3" stop at its second name with 0x80000000.
        if (iid != IID_IUnknown && iid != IID_IIviDigitizerChannel && !(hasStrain && iid == IID_IHalqDsaChannelStrain))
            return E_NOINTERFACE;
        *out = static_cast<IIviDigitizerChannel*>(this); // the strain members are never called here
        // The pointer handed out carries a reference that its receiver owes back; the count checks
        // after each case depend on it.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++count); }
    // Reaching zero deletes nothing: the collection's unique_ptr owns the channel, so one release
    // too many shows as a wrong count instead of a destroyed object.
    ULONG Release() override { return static_cast<ULONG>(--count); }
    HALQ_IVI_IIviDigitizerChannel(IVICTEST_SPY_MEMBER)

    std::shared_ptr<ivictest::Answers> answers = std::make_shared<ivictest::Answers>();
    std::string name;
    bool hasStrain;
    // Starts at 1 for the test's own hold, so a channel that got its references back reads 1
    // again.
    std::atomic<int> count{1};
};

// The driver object as far as the resolvers see it: its channel collection.
class SpyCollection final : public IIviDigitizerChannels {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IIviDigitizerChannels)
            return E_NOINTERFACE;
        *out = static_cast<IIviDigitizerChannels*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++count); }
    ULONG Release() override { return static_cast<ULONG>(--count); }
    HRESULT get_Count(LONG* val) override { return *val = static_cast<LONG>(channels.size()), S_OK; }
    // Refused, so a name can be found through get_Item alone, which notes each lookup in asked.
    HRESULT get_Name(LONG, BSTR* val) override { return *val = nullptr, E_NOTIMPL; }
    HRESULT get_Item(BSTR Name, IIviDigitizerChannel** val) override
    {
        *val = nullptr;
        const std::string wanted = platform::Utf8FromBstr(Name);
        // Noted before the search, so a refused name is listed too: "Channel1,Channel9,Channel2"
        // leaves Channel1 and Channel9 here, and the missing Channel2 proves the stop.
        asked.push_back(wanted);
        for (auto& channel : channels)
            if (channel->name == wanted) {
                channel->AddRef();
                *val = channel.get();
                return S_OK;
            }
        // The description stays on the thread beside the HRESULT. For an empty name it ends in the
        // blank after "name", as the first two cases expect.
        ivictest::LeaveError("Unknown channel name " + wanted);
        return static_cast<HRESULT>(0x80047020U);
    }

    // Held by pointer because the atomic count makes a channel impossible to copy or move.
    std::vector<std::unique_ptr<SpyChannel>> channels;
    std::vector<std::string> asked;
    std::atomic<int> count{1};
};
#pragma GCC diagnostic pop

// Registers the collection in the Global Interface Table and gives a new session the table's
// cookie as its data pointer, so a resolver gets from the session to the object by way of the
// table. Teardown undoes this while COM is still initialized.
class ResolversTest : public testing::Test {
protected:
    void SetUp() override
    {
        // ch2 is the one channel without the strain interface.
        for (const char* name : {"Channel1", "Channel2", "ch1", "ch2", "ch3"})
            collection.channels.push_back(std::make_unique<SpyChannel>(name, std::string(name) != "ch2"));
        IGlobalInterfaceTable* git = nullptr;
        // A test for >= 0 also accepts S_FALSE, the answer when COM is already initialized on this
        // thread; that success needs its CoUninitialize too.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED) >= 0, true);
        ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IGlobalInterfaceTable,
                                   reinterpret_cast<void**>(&git)),
                  S_OK);
        DWORD cookie = 0;
        // The table takes a reference of its own, raising the count from 1 to 2 until the
        // revocation.
        ASSERT_EQ(git->RegisterInterfaceInGlobal(&collection, IID_IUnknown, &cookie), S_OK);
        git->Release();
        ASSERT_EQ(IviSession_New(&vi), VI_SUCCESS);
        // The data pointer holds the cookie's number, not an address; uintptr_t widens the 32-bit
        // value to pointer size first.
        IviSession_SetDataPtr(vi, reinterpret_cast<ViAddr>(static_cast<uintptr_t>(cookie)));
        cookie_ = cookie;
    }
    void TearDown() override
    {
        IGlobalInterfaceTable* git = nullptr;
        CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IGlobalInterfaceTable,
                         reinterpret_cast<void**>(&git));
        git->RevokeInterfaceFromGlobal(cookie_);
        git->Release();
        IviSession_Dispose(vi);
        // Compared after the revocation, which gives back the table's reference and leaves the
        // initial 1.
        EXPECT_EQ(collection.count, 1);
        CoUninitialize();
    }

    // Joins the names in list order, so duplicates and sequence show. The cast back to SpyChannel
    // relies on the spy handing out the same IIviDigitizerChannel pointer for each interface it
    // answers, and on that being its sole base.
    template <class Item>
    std::string Names(const RepCapItems<Item>& items)
    {
        std::string names;
        for (Item* item : items)
            names += (names.empty() ? "" : ",") + reinterpret_cast<SpyChannel*>(AsUnknown(item))->name;
        return names;
    }

    SpyCollection collection;
    ViSession vi = VI_NULL;
    DWORD cookie_ = 0;
};

enum class Which { Channel, Strain, Measurement };

TEST_F(ResolversTest, ResolveTheFirstLevelOfEachPathInOrderAndStopAtTheFirstFailure)
{
    struct Case {
        Which resolver;
        const char* selector;
        // Whether "a-b" may stand for a run of names: "ch1-ch3" gives the Channel resolver three
        // items with true and the badly-formed status with false.
        bool ranges;
        ViStatus status;
        const char* items; // the names of the items handed out, in order
        // "-" means no lookup at all, while "" means exactly one, of the empty name.
        const char* asked; // the names get_Item was asked for
        const char* text;  // the session's text afterwards ("earlier": untouched)
    };
    // A null or empty selector is looked up as the empty name, whereas blanks or "[]" succeed
    // without a lookup. Brackets multiply out into paths before the first level is taken, so
    // "ch1:[x,y]" hands out ch1 twice. A refused range fails before the first lookup, but an
    // unknown name keeps the items found ahead of it.
    const Case cases[] = {
        {Which::Channel, "", true, kUnknownName, "", "", "Unknown channel name "},
        {Which::Channel, nullptr, false, kUnknownName, "", "", "Unknown channel name "},
        {Which::Channel, "  ", true, VI_SUCCESS, "", "-", "earlier"},
        {Which::Channel, "[]", true, VI_SUCCESS, "", "-", "earlier"},
        {Which::Channel, "Channel1,Channel9,Channel2", true, kUnknownName, "Channel1", "Channel1,Channel9",
         "Unknown channel name Channel9"},
        {Which::Channel, "Channel1:Filter", false, VI_SUCCESS, "Channel1", "Channel1", "earlier"},
        {Which::Channel, "[ch1,ch2]:x", false, VI_SUCCESS, "ch1,ch2", "ch1,ch2", "earlier"},
        {Which::Channel, "ch1:[x,y]", false, VI_SUCCESS, "ch1,ch1", "ch1,ch1", "earlier"},
        {Which::Channel, "ch1-ch3", true, VI_SUCCESS, "ch1,ch2,ch3", "ch1,ch2,ch3", "earlier"},
        {Which::Channel, "ch1-ch3", false, static_cast<ViStatus>(0xBFFA0066U), "", "-",
         "The repeated capability selector is badly-formed."},
        {Which::Measurement, "ch1-ch3", true, static_cast<ViStatus>(0xBFFA0066U), "", "-",
         "The repeated capability selector is badly-formed."},
        {Which::Strain, "ch3-ch1", true, static_cast<ViStatus>(0xBFFA0064U), "", "-",
         "Invalid range specified in repeated capability selector."},
        {Which::Strain, "ch1,ch3", true, VI_SUCCESS, "ch1,ch3", "ch1,ch3", "earlier"},
        {Which::Strain, "ch1,ch2,ch3", true, static_cast<ViStatus>(0x80000000U), "ch1", "ch1,ch2", "earlier"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << (c.selector ? c.selector : "(null)"));
        collection.asked.clear();
        // A known error to start from: "earlier" still being there afterwards means the resolver
        // recorded nothing.
        IviSession_SetError(vi, 1, "earlier");
        std::string items;
        ViStatus status = VI_SUCCESS;
        if (c.resolver == Which::Channel) {
            RepCapItems<IIviDigitizerChannel> list;
            status = ResolveIviDigitizerChannel(vi, c.selector, c.ranges, list);
            // Read while the list lives; it is destroyed at the end of its branch, before the
            // reference counts are compared.
            items = Names(list);
        } else if (c.resolver == Which::Strain) {
            RepCapItems<IHalqDsaChannelStrain> list;
            status = ResolveHalqDsaChannelStrain(vi, c.selector, c.ranges, list);
            items = Names(list);
        } else {
            RepCapItems<IHalqDsaChannelMeasurement> list;
            status = ResolveHalqDsaChannelMeasurement(vi, c.selector, c.ranges, list);
            items = Names(list);
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(items, c.items);
        std::string asked = collection.asked.empty() ? "-" : "";
        for (const auto& name : collection.asked)
            asked += (&name != &collection.asked.front() ? "," : "") + name;
        if (std::string(c.asked).empty())
            EXPECT_EQ(collection.asked, std::vector<std::string>{""}) << "one lookup of the empty name";
        else
            EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(ivictest::TakeError(vi).text, c.text);
        for (const auto& channel : collection.channels)
            EXPECT_EQ(channel->count, 1) << channel->name << " got all its references back";
        EXPECT_EQ(collection.count, 2) << "the table's reference and the test's";
    }
}

// The handle is refused before the collection is reached, so there is neither an item nor a
// lookup.
TEST_F(ResolversTest, ASessionThatIsGoneAnswersTheSessionLibrarysStatus)
{
    RepCapItems<IIviDigitizerChannel> list;
    EXPECT_EQ(ResolveIviDigitizerChannel(vi + 1000, "Channel1", true, list), static_cast<ViStatus>(0xBFFA1190U));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(collection.asked.empty());
}

} // namespace
