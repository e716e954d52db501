// The catalogue's own edge cases, through the exports, on spy objects behind a real session: a
// driver object with its collections and channels and devices, each answering the interfaces a
// case needs, recording every member call in one log ("ch2.Configure") with its inputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "COM/iface/Channel.h"
#include "COM/iface/ChannelFilter.h"
#include "COM/iface/ChannelTemperature.h"
#include "COM/iface/Measurement.h"
#include "COM/iface/Outputs.h"
#include "COM/iface/Storage.h"
#include "COM/iface/Streaming.h"
#include "COM/iface/System.h"
#include "COM/iface/Root.h"
#include "COM/iface/TachChannel.h"
#include "HalqDsa.h"
#include "dsa/session/ImpDsa.h"
#include "IvicSpies.h"
#include "ivic/tests/IvicStatus.h"

namespace {

using ivictest::kUnmapped;
// The members answer HRESULTs and the exports return ViStatus, so each result used here has a
// pair. The warning 0x00044001 comes out as 0x3FFA4001: the low word 0x4001 stays and the upper
// half changes. Both warning values are positive, so a test for a negative result lets them pass
// as success.
constexpr HRESULT kUnknownName = static_cast<HRESULT>(0x80047020U);
constexpr ViStatus kUnknownNameStatus = ivictest::kUnknownChannel;
constexpr HRESULT kWarningResult = static_cast<HRESULT>(0x00044001U);
constexpr ViStatus kWarning = static_cast<ViStatus>(0x3FFA4001U);

// One COM identity made of tear-offs, one per interface it answers; a collection's get_Item hands
// out the named child's tear-off of the item type asked for.
class SpyObject {
public:
    // The log is borrowed, not owned. All spy objects of a test point at the same vector, which is
    // what makes the order of calls across different objects visible.
    SpyObject(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}

    // Creates one tear-off and files it twice, by IID for QueryInterface and by C++ type for the
    // item lookup in Call. The pointer is converted to Interface before it is stored as IUnknown,
    // so Call can cast it back down to that same Interface. The returned reference stays valid as
    // long as this object lives.
    template <class Spy, class Interface>
    Spy& Add(REFIID iid)
    {
        // The tear-off gets a plain pointer back to this object, so a SpyObject must stay at one
        // address once something has been added to it.
        auto tearOff = std::make_shared<Spy>(this);
        Interface* pointer = tearOff.get();
        tearOffs_.push_back({iid, pointer});
        byType_[typeid(Interface)] = pointer;
        owned_.push_back(tearOff);
        return *tearOff;
    }
    // Hands out the first tear-off without adding a reference. At least one Add must have run
    // before, because front() on an empty vector is undefined.
    IUnknown* Unknown() { return tearOffs_.front().second; }

    HRESULT QueryInterface(REFIID iid, void** out)
    {
        *out = nullptr;
        // For IID_IUnknown the condition holds on the first pass, so that question gets the first
        // tear-off whichever tear-off was asked. COM compares identity by this pointer, so it has
        // to stay the same for the object's whole life.
        for (const auto& [id, pointer] : tearOffs_)
            if (id == iid || iid == IID_IUnknown) {
                *out = pointer;
                // The count belongs to the object, not to the tear-off, because all tear-offs
                // forward AddRef and Release here.
                AddRef();
                return S_OK;
            }
        // The out pointer is already null at this point, as COM requires of a failed
        // QueryInterface.
        return E_NOINTERFACE;
    }
    // The count is only a tally. Release deletes nothing when it falls, since the fixture owns the
    // objects; a reference that is not given back shows up in TearDown as a count other than 1.
    ULONG AddRef() { return static_cast<ULONG>(++count); }
    ULONG Release() { return static_cast<ULONG>(--count); }

    // The general path of the generated members: log "name.member" first, then let the scripted
    // answers record the inputs, fill the outputs and choose the result. Because the log entry
    // comes first, a member that fails is logged as well.
    template <class... A>
    HRESULT Call(const char* member, A... args)
    {
        log->push_back(name + "." + member);
        return answers->Run(member, args...);
    }
    // Taken for a BSTR in and a pointer to a class type out, the shape of a collection's get_Item.
    // It is more specialised than the overload above, so it wins where both fit; a BSTR output
    // deduces a character type, fails the constraint and goes to the general path. Nothing is
    // logged here, which is why the expected logs name the item's own call and no lookup.
    template <class Item>
        requires std::is_class_v<Item>
    HRESULT Call(const char*, BSTR itemName, Item** out)
    {
        *out = nullptr;
        // A null BSTR is a legal spelling of the empty string, so it is looked up as "" and not
        // dereferenced.
        const std::string wanted = itemName == nullptr ? "" : platform::Utf8FromBstr(itemName);
        const auto found = children.find(wanted);
        // The description is left before the failure is returned, and the out pointer stays null,
        // so the caller has nothing to release.
        if (found == children.end()) {
            ivictest::LeaveError("Unknown name " + wanted);
            return kUnknownName;
        }
        *out = static_cast<Item*>(found->second->byType_.at(typeid(Item)));
        // The caller receives its own reference to the child and must release it. The child needs
        // a tear-off of exactly the type Item, otherwise the at() above throws.
        found->second->AddRef();
        return S_OK;
    }

    std::string name;
    std::vector<std::string>* log;
    // Held by pointer so that a test can put in a fresh Answers and drop the scripted answers and
    // the recorded inputs in one step.
    std::shared_ptr<ivictest::Answers> answers = std::make_shared<ivictest::Answers>();
    // One flat map for all collections of the driver, so channels, devices and tachometers need
    // names that differ from each other. The pointers are not owned.
    std::map<std::string, SpyObject*> children;
    // Starts at 1 for the fixture's own hold on the object. The tests expect to find exactly that
    // value again at the end.
    std::atomic<int> count{1};

private:
    // Kept in the order of the Add calls; the first entry doubles as the object's IUnknown.
    std::vector<std::pair<IID, IUnknown*>> tearOffs_;
    // Needed because the item lookup knows the wanted interface as a C++ type and has no IID for
    // it.
    std::map<std::type_index, IUnknown*> byType_;
    // Keeps the tear-offs alive. A shared_ptr<void> made from a shared_ptr of the real class keeps
    // that class's deleter, so different spy classes fit in one vector.
    std::vector<std::shared_ptr<void>> owned_;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Writes one override that forwards to the owner's Call with the member's name as text. The
// arguments arrive as a parenthesised list, so the macro name placed before them turns into a
// macro call, which has to supply the comma after the member name.
#define EDGE_MEMBER(member, parameters, arguments) \
    HRESULT member parameters override { return owner->Call(#member HALQ_IVICTEST_COMMA_ARGS arguments); }
// Defines the class Spy plus the interface name. The table is itself a macro that applies
// EDGE_MEMBER to each of its rows, so the class gets one override for each row. The three IUnknown
// methods go to the owner, which is what makes separate tear-offs behave as one COM object.
#define EDGE_SPY(table, Interface)                                                                        \
    class Spy##Interface final : public Interface {                                                      \
    public:                                                                                              \
        explicit Spy##Interface(SpyObject* o) : owner(o) {}                                              \
        HRESULT QueryInterface(REFIID iid, void** out) override { return owner->QueryInterface(iid, out); } \
        ULONG AddRef() override { return owner->AddRef(); }                                              \
        ULONG Release() override { return owner->Release(); }                                            \
        table(EDGE_MEMBER) SpyObject* owner;                                                             \
    };
// The override keyword makes the compiler reject a row that does not match the interface, and a
// pure virtual member without a row leaves the class abstract, so Add cannot create it. The root
// interface takes two tables because its spy also has to override the members of the IIviDriver
// table.
EDGE_SPY(HALQ_IVI_IIviDigitizerChannels, IIviDigitizerChannels)
EDGE_SPY(HALQ_IVI_IIviDigitizerChannel, IIviDigitizerChannel)
EDGE_SPY(HALQ_IVI_IIviDigitizerChannelDownconversion, IIviDigitizerChannelDownconversion)
EDGE_SPY(HALQ_IVI_IIviDigitizerChannelMeasurement, IIviDigitizerChannelMeasurement)
EDGE_SPY(HALQ_IVI_IIviDigitizerMultiArm, IIviDigitizerMultiArm)
EDGE_SPY(HALQ_IVI_IIviLxiSyncEventLog, IIviLxiSyncEventLog)
EDGE_SPY(HALQ_IVI_IIviLxiSyncTime, IIviLxiSyncTime)
EDGE_SPY(HALQ_DSA_IHalqDsaChannel, IHalqDsaChannel)
EDGE_SPY(HALQ_DSA_IHalqDsaChannelTEDS, IHalqDsaChannelTEDS)
EDGE_SPY(HALQ_DSA_IHalqDsaChannelTransducer, IHalqDsaChannelTransducer)
EDGE_SPY(HALQ_DSA_IHalqDsaMeasurement, IHalqDsaMeasurement)
EDGE_SPY(HALQ_DSA_IHalqDsaSelfTest, IHalqDsaSelfTest)
EDGE_SPY(HALQ_DSA_IHalqDsaStorageDevices, IHalqDsaStorageDevices)
EDGE_SPY(HALQ_DSA_IHalqDsaStreamingData, IHalqDsaStreamingData)
EDGE_SPY(HALQ_DSA_IHalqDsaDevice, IHalqDsaDevice)
EDGE_SPY(HALQ_DSA_IHalqDsaTachChannels, IHalqDsaTachChannels)
EDGE_SPY(HALQ_DSA_IHalqDsaTachChannel, IHalqDsaTachChannel)
EDGE_SPY(HALQ_DSA_IHalqDsaTachChannelFIFO, IHalqDsaTachChannelFIFO)
#define EDGE_ROOT_MEMBERS(M) HALQ_IVI_IIviDriver(M) HALQ_DSA_IHalqDsa(M)
EDGE_SPY(EDGE_ROOT_MEMBERS, IHalqDsa)
#pragma GCC diagnostic pop

// An array of 8-byte elements: doubles, or 64-bit counts. The platform's arrays have no 8-byte
// integer type, so counts travel in an array of doubles' width, as the copy back takes them.
template <class Element>
SAFEARRAY* Vector(std::initializer_list<Element> values)
{
    // The elements are written straight into the storage of a VT_R8 array, whose slots are 8 bytes
    // wide. Another width would misplace every element after the first. For LONGLONG the slots
    // hold the integer's bits, not a converted double.
    static_assert(sizeof(Element) == sizeof(double));
    // The lower bound is 0, so the upper bound is the number of elements minus 1. The array
    // belongs to whoever receives the pointer.
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(values.size()));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    std::copy(values.begin(), values.end(), static_cast<Element*>(data));
    // Gives back the lock that SafeArrayAccessData took. SafeArrayDestroy refuses an array that is
    // still locked.
    SafeArrayUnaccessData(array);
    return array;
}

// The multi-record fetch of a channel that holds three records of four points, whatever the caller
// asks: it replaces the waveform by their twelve samples and makes the five per-record arrays,
// and records what it was given.
class SpyMultiRecord final : public IIviDigitizerChannelMultiRecordMeasurement {
public:
    explicit SpyMultiRecord(SpyObject* o) : owner(o) {}
    HRESULT QueryInterface(REFIID iid, void** out) override { return owner->QueryInterface(iid, out); }
    ULONG AddRef() override { return owner->AddRef(); }
    ULONG Release() override { return owner->Release(); }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
    // Only the Real64 fetch plays a part in these tests. The three integer forms exist because the
    // class could not be instantiated without them.
    HRESULT FetchMultiRecordWaveformInt16(LONGLONG, LONGLONG, LONGLONG, LONGLONG, SAFEARRAY**, LONGLONG*,
                                          SAFEARRAY**, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**, double*,
                                          double*, double*) override
    {
        return E_NOTIMPL;
    }
    HRESULT FetchMultiRecordWaveformInt8(LONGLONG, LONGLONG, LONGLONG, LONGLONG, SAFEARRAY**, LONGLONG*, SAFEARRAY**,
                                         SAFEARRAY**, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**, double*, double*,
                                         double*) override
    {
        return E_NOTIMPL;
    }
    HRESULT FetchMultiRecordWaveformInt32(LONGLONG, LONGLONG, LONGLONG, LONGLONG, SAFEARRAY**, LONGLONG*,
                                          SAFEARRAY**, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**, double*,
                                          double*, double*) override
    {
        return E_NOTIMPL;
    }
#pragma GCC diagnostic pop
    // Written by hand because it has to replace an array the caller passed in and return arrays
    // whose values differ from one another, so that a mix-up between two outputs is noticed.
    HRESULT FetchMultiRecordWaveformReal64(LONGLONG FirstRecord, LONGLONG NumRecords, LONGLONG OffsetWithinRecord,
                                           LONGLONG NumPointsPerRecord, SAFEARRAY** WaveformArray,
                                           LONGLONG* ActualRecords, SAFEARRAY** ActualPoints,
                                           SAFEARRAY** FirstValidPoint, SAFEARRAY** InitialXOffset,
                                           SAFEARRAY** InitialXTimeSeconds, SAFEARRAY** InitialXTimeFraction,
                                           double* XIncrement) override
    {
        // This member does not go through SpyObject::Call, so it makes its own log entry in the
        // same form.
        owner->log->push_back(owner->name + ".FetchMultiRecordWaveformReal64");
        LONG upper = -1;
        double first = 0;
        // Reads the size and the first element of the incoming array before it is destroyed. This
        // shows whether the caller's own buffer contents were handed in: a buffer of 16 filled
        // with -99 is recorded as "16 of -99.000000".
        if (*WaveformArray != nullptr) {
            SafeArrayGetUBound(*WaveformArray, 1, &upper);
            LONG zero = 0;
            SafeArrayGetElement(*WaveformArray, &zero, &first);
        }
        // Has to be read before the outputs are written below, since afterwards all five pointers
        // are set.
        const bool recordsNull = *ActualPoints == nullptr && *FirstValidPoint == nullptr &&
                                 *InitialXOffset == nullptr && *InitialXTimeSeconds == nullptr &&
                                 *InitialXTimeFraction == nullptr;
        // For a fetch of record 7, 4 records, offset 2 and 4 points with room for 16, the text is
        // "7 4 2 4 16 of -99.000000 records null". The upper bound 15 plus 1 gives the 16.
        inputs = std::to_string(FirstRecord) + " " + std::to_string(NumRecords) + " " +
                 std::to_string(OffsetWithinRecord) + " " + std::to_string(NumPointsPerRecord) + " " +
                 (*WaveformArray == nullptr ? std::string("null")
                                            : std::to_string(upper + 1) + " of " + std::to_string(first)) +
                 (recordsNull ? " records null" : " records given");
        // A failure returns before any output is touched, so the incoming waveform array stays as
        // the caller made it and remains the caller's to free.
        if (result < 0) {
            ivictest::LeaveError("no records");
            return result;
        }
        // The waveform is an in and out parameter, so the callee frees the incoming array before
        // it stores a new one; without this the old array would leak. The case with no waveform
        // array comes through here with a null pointer.
        SafeArrayDestroy(*WaveformArray);
        *WaveformArray = Vector<double>({1, 2, 3, 4, 11, 12, 13, 14, 21, 22, 23, 24});
        *ActualRecords = 3;
        *ActualPoints = Vector<LONGLONG>({4, 4, 3});
        *FirstValidPoint = Vector<LONGLONG>({0, 1, 2});
        *InitialXOffset = Vector<double>({-0.25, -0.5, -0.75});
        *InitialXTimeSeconds = Vector<double>({100, 101, 102});
        *InitialXTimeFraction = Vector<double>({0.125, 0.25, 0.375});
        *XIncrement = 1e-3;
        // Reached with S_OK or with a warning. In both cases the outputs are complete.
        return result;
    }

    SpyObject* owner;
    // Set by the test before the call. A negative value means failure, anything else fills the
    // outputs.
    HRESULT result = S_OK;
    // Describes the latest call only, as each call overwrites it.
    std::string inputs;
};

// Each test calls the exports with vi. The session's data pointer holds a cookie of the global
// interface table, and through it the exports reach the driver spy, whose collections lead on to
// the channels, devices and tachometers by name. TearDown then checks that all reference counts
// are back at their start.
class CatalogueEdges : public testing::Test {
protected:
    void SetUp() override
    {
        // The collections are tear-offs of the driver object itself, so their calls appear in the
        // log under "driver" and their references count in driver.count. The first one added also
        // serves as the object's IUnknown, the pointer registered below.
        driver.Add<SpyIIviDigitizerChannels, IIviDigitizerChannels>(IID_IIviDigitizerChannels);
        driver.Add<SpyIIviDigitizerMultiArm, IIviDigitizerMultiArm>(IID_IIviDigitizerMultiArm);
        driver.Add<SpyIIviLxiSyncEventLog, IIviLxiSyncEventLog>(IID_IIviLxiSyncEventLog);
        driver.Add<SpyIIviLxiSyncTime, IIviLxiSyncTime>(IID_IIviLxiSyncTime);
        driver.Add<SpyIHalqDsaMeasurement, IHalqDsaMeasurement>(IID_IHalqDsaMeasurement);
        driver.Add<SpyIHalqDsaSelfTest, IHalqDsaSelfTest>(IID_IHalqDsaSelfTest);
        driver.Add<SpyIHalqDsaStorageDevices, IHalqDsaStorageDevices>(IID_IHalqDsaStorageDevices);
        driver.Add<SpyIHalqDsaStreamingData, IHalqDsaStreamingData>(IID_IHalqDsaStreamingData);
        driver.Add<SpyIHalqDsaTachChannels, IHalqDsaTachChannels>(IID_IHalqDsaTachChannels);
        // The order of the names fixes the indexes: ch1 is channels[0] and multiRecords[0]. The
        // strings go into the log and the children map unchanged.
        for (const char* name : {"ch1", "ch2", "ch3"}) {
            auto& channel = channels.emplace_back(std::make_unique<SpyObject>(name, &log));
            channel->Add<SpyIIviDigitizerChannel, IIviDigitizerChannel>(IID_IIviDigitizerChannel);
            channel->Add<SpyIIviDigitizerChannelDownconversion, IIviDigitizerChannelDownconversion>(
                IID_IIviDigitizerChannelDownconversion);
            channel->Add<SpyIIviDigitizerChannelMeasurement, IIviDigitizerChannelMeasurement>(
                IID_IIviDigitizerChannelMeasurement);
            channel->Add<SpyIHalqDsaChannel, IHalqDsaChannel>(IID_IHalqDsaChannel);
            channel->Add<SpyIHalqDsaChannelTEDS, IHalqDsaChannelTEDS>(IID_IHalqDsaChannelTEDS);
            channel->Add<SpyIHalqDsaChannelTransducer, IHalqDsaChannelTransducer>(IID_IHalqDsaChannelTransducer);
            // The typed reference is kept because this spy is controlled through its own result
            // and inputs fields, not through the channel's answers.
            multiRecords.push_back(&channel->Add<SpyMultiRecord, IIviDigitizerChannelMultiRecordMeasurement>(
                IID_IIviDigitizerChannelMultiRecordMeasurement));
            // The raw pointer stays good while the vector grows, because growing moves the
            // unique_ptr and not the object it points to.
            driver.children[name] = channel.get();
        }
        for (const char* name : {"d1", "d2"}) {
            auto& device = devices.emplace_back(std::make_unique<SpyObject>(name, &log));
            device->Add<SpyIHalqDsaDevice, IHalqDsaDevice>(IID_IHalqDsaDevice);
            driver.children[name] = device.get();
        }
        for (const char* name : {"t1", "t2"}) {
            auto& tach = tachs.emplace_back(std::make_unique<SpyObject>(name, &log));
            tach->Add<SpyIHalqDsaTachChannel, IHalqDsaTachChannel>(IID_IHalqDsaTachChannel);
            tach->Add<SpyIHalqDsaTachChannelFIFO, IHalqDsaTachChannelFIFO>(IID_IHalqDsaTachChannelFIFO);
            driver.children[name] = tach.get();
        }
        // The comparison with 0 also accepts S_FALSE, the answer when COM is already initialised
        // on this thread. That call must be balanced by CoUninitialize too.
        ASSERT_GE(CoInitializeEx(nullptr, COINIT_MULTITHREADED), 0);
        IGlobalInterfaceTable* git = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IGlobalInterfaceTable,
                                   reinterpret_cast<void**>(&git)),
                  S_OK);
        // The table takes its own reference to the driver object and gives a cookie for it. That
        // reference stays until the cookie is revoked in TearDown.
        ASSERT_EQ(git->RegisterInterfaceInGlobal(driver.Unknown(), IID_IUnknown, &cookie), S_OK);
        // Only the pointer to the table is given back; the registration itself goes on.
        git->Release();
        ASSERT_EQ(IviSession_New(&vi), VI_SUCCESS);
        // The cookie is stored as the pointer's value and is never an address to follow. Going
        // through uintptr_t widens the 32-bit DWORD to the size of a pointer first.
        IviSession_SetDataPtr(vi, reinterpret_cast<ViAddr>(static_cast<uintptr_t>(cookie)));
    }
    void TearDown() override
    {
        IGlobalInterfaceTable* git = nullptr;
        CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IGlobalInterfaceTable,
                         reinterpret_cast<void**>(&git));
        // Revoking drops the table's reference to the driver. It has to happen before the counts
        // are compared, or driver.count would still include it.
        git->RevokeInterfaceFromGlobal(cookie);
        git->Release();
        // The session goes before the counts are read, so that they are taken when the test has no
        // more use for it.
        IviSession_Dispose(vi);
        // Every reference a call took is given back.
        EXPECT_EQ(driver.count, 1);
        for (const auto& item : channels)
            EXPECT_EQ(item->count, 1) << item->name;
        for (const auto& item : devices)
            EXPECT_EQ(item->count, 1) << item->name;
        for (const auto& item : tachs)
            EXPECT_EQ(item->count, 1) << item->name;
        CoUninitialize();
    }

    // Counts from 1 to match the names, so Channel(2) is channels[1], "ch2". The index is not
    // checked; n has to be 1 to 3.
    SpyObject& Channel(int n) { return *channels[n - 1]; }
    // Joins the calls with single spaces, for example "ch1.Configure ch2.Configure". An empty log
    // gives an empty string.
    std::string Log() const
    {
        std::string text;
        for (const std::string& call : log)
            text += (text.empty() ? "" : " ") + call;
        return text;
    }
    // Joins the recorded inputs with "|", because one input may itself contain spaces, as "LONG 1"
    // does.
    std::string Inputs(SpyObject& object) const
    {
        std::string text;
        for (const std::string& input : object.answers->Inputs())
            text += (text.empty() ? "" : "|") + input;
        return text;
    }

    // Declared before the spy objects, which keep a pointer to it. Members are destroyed in
    // reverse order, so the log outlives them.
    std::vector<std::string> log;
    SpyObject driver{"driver", &log};
    std::vector<std::unique_ptr<SpyObject>> channels;
    std::vector<std::unique_ptr<SpyObject>> devices;
    std::vector<std::unique_ptr<SpyObject>> tachs;
    std::vector<SpyMultiRecord*> multiRecords; // one per channel
    // Kept from SetUp because the registration can only be revoked with this value.
    DWORD cookie = 0;
    ViSession vi = VI_NULL;
};

// Item calls: every named item in selector order, up to the first status that is not 0.
TEST_F(CatalogueEdges, ItemCallsRunInSelectorOrderAndStopAtTheFirstStatusThatIsNotZero)
{
    struct Case {
        const char* what;
        int failing;    // channel whose member answers `answer` (0: none)
        HRESULT answer;
        std::function<ViStatus(ViSession)> call;
        ViStatus status;
        const char* log;
        const char* firstInputs; // what ch1's members received, null: not looked at
    };
    // One negative value shows that the sign survives the way into the array. The export takes a
    // pointer to non-const, hence the casts below.
    const ViInt16 teds[2] = {7, -7};
    // VI_TRUE is expected as "BOOL -1", since COM's true is -1 and not 1. In the AutoZero row the
    // range "ch1-ch3" names three channels, but the warning from ch2 ends the call, so ch3 is
    // missing from the log: a warning stops the walk just as a failure does.
    const Case cases[] = {
        {"ConfigureChannel on a list", 0, S_OK,
         [](ViSession s) { return HalqDsa_ConfigureChannel(s, "ch1,ch2", 5.0, 0.0, 1, VI_TRUE); }, VI_SUCCESS,
         "ch1.Configure ch2.Configure", "R64 5.000000|R64 0.000000|LONG 1|BOOL -1"},
        {"ConfigureChannel whose first item fails", 1, kUnknownName,
         [](ViSession s) { return HalqDsa_ConfigureChannel(s, "ch1,ch2", 5.0, 0.0, 1, VI_TRUE); },
         kUnknownNameStatus, "ch1.Configure", nullptr},
        {"AutoZero whose second item warns", 2, kWarningResult,
         [](ViSession s) { return HalqDsa_AutoZero(s, "ch1-ch3"); }, kWarning, "ch1.AutoZero ch2.AutoZero", nullptr},
        {"WriteTEDS on two channels", 0, S_OK,
         [&](ViSession s) { return HalqDsa_WriteTEDS(s, "ch1,ch2", 2, const_cast<ViInt16*>(teds)); }, VI_SUCCESS,
         "ch1.WriteTEDS ch2.WriteTEDS", "ARRAY 2 2 7.0 -7.0"},
        {"WriteTEDS whose first channel fails", 1, kUnknownName,
         [&](ViSession s) { return HalqDsa_WriteTEDS(s, "ch1,ch2", 2, const_cast<ViInt16*>(teds)); },
         kUnknownNameStatus, "ch1.WriteTEDS", nullptr},
        {"QueryChannelTemperature on a list", 0, S_OK,
         [](ViSession s) {
             // The list names ch2 first and only ch2 holds the 9, so a read in channel order would
             // give another value. A wrong value is turned into kUnmapped, which makes the
             // comparison of the status fail without a separate check. One channel is read,
             // although the list names two.
             ViReal64 t = 0;
             const ViStatus status = HalqDsa_QueryChannelTemperature(s, "ch2,ch1", &t);
             return status == VI_SUCCESS && t != 9.0 ? kUnmapped : status;
         },
         VI_SUCCESS, "ch2.get_Temperature", ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].what);
        // Log and answers are shared by all cases in the loop. Without a fresh start a failure
        // scripted for one case would also meet the next one.
        log.clear();
        for (auto& channel : channels)
            channel->answers = std::make_shared<ivictest::Answers>();
        Channel(2).answers->Set("get_Temperature", ivictest::Answers::Gives("", 9));
        // The same answer is set on three members, since only one of them is called in each case
        // and the others do no harm. Channels other than the failing one keep their default
        // success.
        if (cases[i].failing != 0)
            for (const char* member : {"Configure", "AutoZero", "WriteTEDS"})
                Channel(cases[i].failing).answers->Set(member, ivictest::Answers::Fails(cases[i].answer, "refused"));
        EXPECT_EQ(cases[i].call(vi), cases[i].status);
        EXPECT_EQ(Log(), cases[i].log);
        if (cases[i].firstInputs != nullptr) {
            EXPECT_EQ(Inputs(Channel(1)), cases[i].firstInputs);
        }
    }
}

TEST_F(CatalogueEdges, InputsCrossAsTheRowsSay)
{
    // 256 is a true value whose low byte is 0. If the flag were cut to one byte on the way it
    // would arrive as false; "BOOL -1" shows that the whole ViBoolean is tested. Each call in this
    // test lands on a different spy object, so each text of inputs holds just that call.
    EXPECT_EQ(HalqDsa_ConfigureDownconversion(vi, "ch2", 256, 1.5e6), VI_SUCCESS);
    EXPECT_EQ(Inputs(Channel(2)), "BOOL -1|R64 1500000.000000");
    // A null string is passed on as a null BSTR and is not an error. The multi-arm interface is
    // one of the driver's own tear-offs, so its inputs are recorded on the driver.
    EXPECT_EQ(HalqDsa_ConfigureMultiArm(vi, nullptr, 2), VI_SUCCESS);
    EXPECT_EQ(Inputs(driver), "BSTR null|LONG 2");
    EXPECT_EQ(HalqDsa_ChannelConfigure(vi, "ch3", VI_TRUE, 2, 10.0, 1001, 1002), VI_SUCCESS);
    EXPECT_EQ(Inputs(Channel(3)), "BOOL -1|LONG 2|R64 10.000000|LONG 1001|LONG 1002");
}

TEST_F(CatalogueEdges, ArraysAndTextsComeBackByTheCallersSizes)
{
    // Fetch of 250 points into room for 100: 100 copied, the member's count reported.
    Channel(1).answers->Set("FetchWaveformInt16", ivictest::Answers::Gives("", 250));
    // One element more than the size passed to the export, as a guard that has to keep its -1.
    std::vector<ViInt16> samples(101, -1);
    ViInt64 points = 0, first = 0;
    ViReal64 offset = 0, seconds = 0, fraction = 0, increment = 0, factor = 0, scaleOffset = 0;
    EXPECT_EQ(HalqDsa_FetchWaveformInt16(vi, "ch1", 100, samples.data(), &points, &first, &offset, &seconds,
                                         &fraction, &increment, &factor, &scaleOffset),
              VI_SUCCESS);
    EXPECT_EQ(points, 250);
    EXPECT_EQ(samples[0], 10);
    // The scripted array counts 10, 20, 30 and so on, so element k is 10 * (k + 1) and the last
    // one copied, number 99, is 1000.
    EXPECT_EQ(samples[99], 1000);
    EXPECT_EQ(samples[100], -1);
    // The scripted number also answers this real output, so 250 proves that the scale factor was
    // written.
    EXPECT_EQ(factor, 250.0);

    // A null waveform: the member gets no array, the outputs are written, the copy's failure is the
    // result.
    Channel(2).answers->Set("ReadWaveformReal64", ivictest::Answers::Gives("", 3));
    // Reset because it still holds 250 from the fetch above, which would hide an output that was
    // not written.
    points = 0;
    EXPECT_EQ(HalqDsa_ReadWaveformReal64(vi, "ch2", 100, 10, nullptr, &points, &first, &offset, &seconds, &fraction,
                                         &increment),
              kUnmapped);
    EXPECT_EQ(points, 3);
    // The 10 is the caller's array size and does not cross as an input of its own; with no array
    // it is not seen by the member at all.
    EXPECT_EQ(Inputs(Channel(2)), "LONG 100|ARRAY null");

    // A conversion table into size 0: nothing copied, a count of 0, the member's status.
    Channel(3).answers->Set("GetConversion", ivictest::Answers::Gives("", 5, kWarningResult));
    ViReal64 conversion[2] = {-1, -1};
    ViInt32 conversionActual = -1;
    // Here the count tells what was copied, unlike the waveform fetch above, which reports the
    // member's 250 after copying 100. The size 0 causes no failure, so the member's warning is
    // what comes back.
    EXPECT_EQ(HalqDsa_GetConversion(vi, "ch3", 0, conversion, &conversionActual), kWarning);
    EXPECT_EQ(conversionActual, 0);
    EXPECT_EQ(conversion[0], -1);

    // Status then message: the status stored, the message cut, the size it needs returned.
    driver.answers->Set("GetStatus", ivictest::Answers::Gives("Self test passed", 4));
    ViInt32 status = 0;
    ViChar message[5] = "zzzz";
    // The text has 16 characters and needs 17 with its NUL. The buffer of 5 takes 4 characters and
    // the NUL, "Self", and the positive result 17 tells the caller how much room to ask for.
    EXPECT_EQ(HalqDsa_SelfTestGetStatus(vi, &status, sizeof message, message), 17);
    EXPECT_EQ(status, 4);
    EXPECT_STREQ(message, "Self");

    // An event-log entry asked with size 0: its size, nothing written.
    driver.answers->Set("GetNextEntry", ivictest::Answers::Gives("entry one"));
    ViChar entry[4] = "abc";
    // Nine characters and the NUL make 10. With size 0 not even a terminator is written, so the
    // old "abc" stays.
    EXPECT_EQ(HalqDsa_IviLxiSync_GetNextEventLogEntry(vi, 0, entry), 10);
    EXPECT_STREQ(entry, "abc");

    // Custom attributes of a device list: the first device's only.
    devices[0]->answers->Set("GetCustomAttributes", ivictest::Answers::Gives("a=1"));
    devices[1]->answers->Set("GetCustomAttributes", ivictest::Answers::Gives("b=2"));
    ViChar attributes[16] = {};
    // Drops the calls of the steps above, so that the log shows only whether d2 was asked.
    log.clear();
    EXPECT_EQ(HalqDsa_StorageDeviceGetCustomAttributes(vi, "d1,d2", sizeof attributes, attributes), VI_SUCCESS);
    EXPECT_STREQ(attributes, "a=1");
    EXPECT_EQ(Log(), "d1.GetCustomAttributes");
}

// A record read (measurement and memory reads) whose member hands back three samples, three
// timestamps and the texts "ch1,ch2" (8 bytes with the NUL), into outputs each one too small in
// turn: every copy is still made, a short array is 0xBFFA51A5 with the size the record needs in its
// actual size (also after a short channel text, and over a member's warning), a short text alone
// gives the size it needs.
TEST_F(CatalogueEdges, ARecordReadTellsWhatDidNotFit)
{
    struct Case {
        const char* what;
        ViInt32 channelRoom, dataRoom, secondsRoom, fractionRoom, additionalRoom;
        HRESULT answer;
        ViStatus status;
    };
    // The last three rows settle what wins when several things happen at once: a short array comes
    // before the member's warning, the warning before the size of a short text, and that size
    // before plain success.
    const Case cases[] = {
        {"room for all", 8, 3, 3, 3, 8, S_OK, VI_SUCCESS},
        {"data one short", 8, 2, 3, 3, 8, S_OK, ivictest::kMaxSizeExceeded},
        {"time seconds one short", 8, 3, 2, 3, 8, S_OK, ivictest::kMaxSizeExceeded},
        {"time fraction one short", 8, 3, 3, 2, 8, S_OK, ivictest::kMaxSizeExceeded},
        {"channel text one short", 7, 3, 3, 3, 8, S_OK, 8},
        {"additional text one short", 8, 3, 3, 3, 7, S_OK, 8},
        {"channel text and data short", 7, 2, 3, 3, 8, S_OK, ivictest::kMaxSizeExceeded},
        {"data short and a warning", 8, 2, 3, 3, 8, kWarningResult, ivictest::kMaxSizeExceeded},
        {"a text short and a warning", 7, 3, 3, 3, 8, kWarningResult, kWarning},
    };
    using Read = std::function<ViStatus(const Case&, ViInt32*, ViChar*, ViReal64*, ViInt32*, ViReal64*, ViInt32*,
                                        ViReal64*, ViInt32*, ViChar*)>;
    // The two exports differ in their leading parameters, ReadMeasurement having the extra 1000.
    // The lambdas bring them to one signature so that both run through the same cases and checks.
    const std::pair<const char*, Read> reads[] = {
        {"ReadMeasurement",
         [&](const Case& c, ViInt32* records, ViChar* channel, ViReal64* data, ViInt32* dataActual, ViReal64* times,
             ViInt32* secondsActual, ViReal64* fractions, ViInt32* fractionActual, ViChar* additional) {
             return HalqDsa_ReadMeasurement(vi, 1000, 3, records, c.channelRoom, channel, c.dataRoom, data,
                                            dataActual, c.secondsRoom, times, secondsActual, c.fractionRoom,
                                            fractions, fractionActual, c.additionalRoom, additional);
         }},
        {"MemoryRead",
         [&](const Case& c, ViInt32* records, ViChar* channel, ViReal64* data, ViInt32* dataActual, ViReal64* times,
             ViInt32* secondsActual, ViReal64* fractions, ViInt32* fractionActual, ViChar* additional) {
             return HalqDsa_MemoryRead(vi, 3, records, c.channelRoom, channel, c.dataRoom, data, dataActual,
                                       c.secondsRoom, times, secondsActual, c.fractionRoom, fractions,
                                       fractionActual, c.additionalRoom, additional);
         }},
    };
    for (const auto& [function, read] : reads) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(testing::Message() << function << ", case " << i << ": " << c.what);
            // The COM member behind ReadMeasurement is called "Read", so the scripted answer has
            // to go under that name and not under the export's.
            driver.answers->Set(std::string(function) == "MemoryRead" ? "MemoryRead" : "Read",
                                ivictest::Answers::Gives("ch1,ch2", 3, c.answer));
            // Takes away what an earlier case may have recorded, so that the error examined
            // further down comes from this case.
            ivictest::TakeError(vi);
            ViInt32 records = -1, dataActual = -1, secondsActual = -1, fractionActual = -1;
            ViChar channel[16], additional[16];
            // Filled without any NUL, so the comparison as a string below succeeds only if the
            // export wrote the terminator itself.
            std::fill(std::begin(channel), std::end(channel), 'x');
            std::fill(std::begin(additional), std::end(additional), 'x');
            // Four elements against a room of at most 3, so the last element is a guard in each
            // array.
            std::vector<ViReal64> data(4, -1), times(4, -1), fractions(4, -1);
            EXPECT_EQ(read(c, &records, channel, data.data(), &dataActual, times.data(), &secondsActual,
                           fractions.data(), &fractionActual, additional),
                      c.status);
            EXPECT_EQ(records, 3);
            EXPECT_EQ(dataActual, 3) << "the record's samples, whatever fitted";
            EXPECT_EQ(secondsActual, 3);
            EXPECT_EQ(fractionActual, 3);
            // With room for 2 the array ends as 10, 20, -1, -1; with room for 3 as 10, 20, 30, -1.
            EXPECT_EQ(data, (std::vector<ViReal64>{10, c.dataRoom > 1 ? 20.0 : -1, c.dataRoom > 2 ? 30.0 : -1, -1}))
                << "what fits is copied, nothing beyond the caller's size";
            EXPECT_EQ(times[2], c.secondsRoom > 2 ? 30.0 : -1);
            EXPECT_EQ(fractions[2], c.fractionRoom > 2 ? 30.0 : -1);
            // Room for 7 leaves 6 characters before the NUL, "ch1,ch"; room for 8 holds the whole
            // text.
            EXPECT_EQ(std::string(channel), std::string("ch1,ch2").substr(0, c.channelRoom - 1));
            EXPECT_EQ(std::string(additional), std::string("ch1,ch2").substr(0, c.additionalRoom - 1));
            const ivictest::Recorded recorded = ivictest::TakeError(vi);
            // The recorded error is compared only for a short array; the other outcomes leave it
            // unchecked.
            if (c.status == ivictest::kMaxSizeExceeded) {
                EXPECT_EQ(recorded.code, ivictest::kMaxSizeExceeded);
                EXPECT_EQ(recorded.text, "HalqDsa: Maximum size exceeded.");
            }
        }
    }
}

TEST_F(CatalogueEdges, AFailingMemberWritesNoOutput)
{
    driver.answers->Set("GetSystemTime", ivictest::Answers::Fails(kUnknownName, "refused"));
    ViReal64 whole = -1, fraction = -1;
    EXPECT_EQ(HalqDsa_IviLxiSync_GetSystemTime(vi, &whole, &fraction), kUnknownNameStatus);
    EXPECT_EQ(whole, -1);
    EXPECT_EQ(fraction, -1);
    const ivictest::Recorded recorded = ivictest::TakeError(vi);
    EXPECT_EQ(recorded.text, "refused");

    // The same rule on a channel member with an array: neither the count nor the samples may
    // change. One variable stands in for all six real outputs, as their values are not examined.
    Channel(1).answers->Set("FetchWaveformInt16", ivictest::Answers::Fails(kUnknownName, "no record"));
    ViInt16 samples[2] = {5, 5};
    ViInt64 points = -1, first = -1;
    ViReal64 r = -1;
    EXPECT_EQ(HalqDsa_FetchWaveformInt16(vi, "ch1", 2, samples, &points, &first, &r, &r, &r, &r, &r, &r),
              kUnknownNameStatus);
    EXPECT_EQ(points, -1);
    EXPECT_EQ(samples[0], 5);
}

// The direct memory read on a model root that is not connected: a warning with the root still
// reads (and the read's own failure is the result), and every text it records carries the driver's
// prefix, as the descriptions the COM members give do.
TEST_F(CatalogueEdges, TheDirectMemoryReadGoesOnAfterAWarningAndPrefixesItsTexts)
{
    // The root interface is added in this test alone; in the other tests the driver object does
    // not answer it.
    driver.Add<SpyIHalqDsa, IHalqDsa>(IID_IHalqDsa);
    // The model root lives on the stack and is passed by address, so it has to exist until the
    // last call below has returned.
    ImpDsa root;
    ivictest::Answers::Answer lib = ivictest::Answers::Gives("", 0, kWarningResult);
    // GetLib hands the root over as a 64-bit integer. The cast to LibDsa* comes first because the
    // reader gets only a number and has to turn it back into that same base type; the address of a
    // base can differ from that of the whole object.
    lib.wide = static_cast<LONGLONG>(reinterpret_cast<intptr_t>(static_cast<LibDsa*>(&root)));
    lib.description = "a newer revision";
    driver.answers->Set("GetLib", lib);
    // The root is not connected in either row, yet the second one reports the negative size. The
    // check of the arguments therefore comes before the check of the connection.
    struct Row {
        const char* what;
        ViInt32 dataSize;
        ViStatus status;
        const char* text;
    } rows[] = {
        {"not connected", 16, ivictest::kNotInitialized,
         "HalqDsa: A connection to the instrument has not been established."},
        {"negative size", -1, ivictest::kInvalidValue,
         "HalqDsa: Invalid value (-1) for method MemoryReadEx, parameter DataArraySize."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ViChar channel[16] = "x", additional[16] = "x";
        // These arrays start without values because both rows fail and nothing is read from them
        // afterwards.
        ViReal64 data[16], seconds[4], fractions[4];
        ViInt32 records = -7, dataActual = -7, secondsActual = -7, fractionsActual = -7;
        EXPECT_EQ(HalqDsa_MemoryReadEx(vi, 1, &records, sizeof channel, channel, row.dataSize, data, &dataActual, 4,
                                       seconds, &secondsActual, 4, fractions, &fractionsActual, sizeof additional,
                                       additional),
                  row.status);
        // The recorded code and text must be those of the read, not the warning's "a newer
        // revision".
        const ivictest::Recorded recorded = ivictest::TakeError(vi);
        EXPECT_EQ(recorded.code, row.status);
        EXPECT_EQ(recorded.text, row.text);
        EXPECT_EQ(dataActual, -7) << "no size written after a failure";
    }
}

// NumRecords 4 on a channel that holds three records: three entries of each per-record array come
// back and the fourth keeps what the caller had; every copy is made before the result is chosen,
// and the member's own status comes before a failed copy.
TEST_F(CatalogueEdges, AMultiRecordFetchCopiesTheRecordsThatCameAndLeavesTheRest)
{
    constexpr double kUnset = -99.0;
    // The same values that SpyMultiRecord hands back; a change there has to be made here as well.
    const std::vector<ViReal64> samples = {1, 2, 3, 4, 11, 12, 13, 14, 21, 22, 23, 24};
    const std::vector<ViInt64> points = {4, 4, 3}, firsts = {0, 1, 2};
    const std::vector<ViReal64> offsets = {-0.25, -0.5, -0.75}, seconds = {100, 101, 102},
                                fractions = {0.125, 0.25, 0.375};
    struct Case {
        const char* what;
        ViInt64 room; // WaveformArraySize
        bool nullWaveform;
        int nullRecords; // the per-record array passed null, in argument order from 0; -1: none
        HRESULT answer;
        ViStatus status;
        ViInt64 copied; // WaveformArrayActualSize afterwards; -7: left as it was
    };
    // Room for five samples gives success with 5 copied, unlike the record reads, where a short
    // array is an error. A missing caller array gives kUnmapped when the member answered S_OK, but
    // the member's warning is kept when there is one.
    const Case cases[] = {
        {"room for every sample", 16, false, -1, S_OK, VI_SUCCESS, 12},
        {"room for five samples", 5, false, -1, S_OK, VI_SUCCESS, 5},
        {"a warning", 16, false, -1, kWarningResult, kWarning, 12},
        {"no waveform array", 16, true, -1, S_OK, kUnmapped, -7},
        {"no FirstValidPoint array", 16, false, 1, S_OK, kUnmapped, 12},
        {"no InitialXTimeFraction array and a warning", 16, false, 4, kWarningResult, kWarning, 12},
        {"a failure", 16, false, -1, kUnknownName, kUnknownNameStatus, -7},
    };
    // What one caller array holds afterwards: the first `count` of `values` when written, the rest
    // as the caller left it.
    auto after = [](const auto& values, size_t count, size_t size, auto unset) {
        std::vector<std::decay_t<decltype(values[0])>> expected(size, unset);
        // The count is capped by the values that exist: 4 entries asked for, 3 records there, so
        // the fourth keeps its unset value.
        for (size_t k = 0; k < std::min(count, values.size()); ++k)
            expected[k] = values[k];
        return expected;
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what);
        // Index 1 is ch2, the first name in the list passed below. ch1 must not be called, and the
        // log confirms it.
        multiRecords[1]->result = c.answer;
        log.clear();
        // 17 is the largest room, 16, plus one guard element that must never change.
        std::vector<ViReal64> waveform(17, kUnset);
        std::vector<std::vector<ViInt64>> counts(2, std::vector<ViInt64>(4, -99));
        std::vector<std::vector<ViReal64>> times(3, std::vector<ViReal64>(4, kUnset));
        ViInt64* countArgs[2] = {counts[0].data(), counts[1].data()};
        ViReal64* timeArgs[3] = {times[0].data(), times[1].data(), times[2].data()};
        // The index runs over the five arrays in argument order: 0 and 1 are the two count arrays,
        // 2 to 4 the time arrays. So 4 clears timeArgs[2], InitialXTimeFraction.
        if (c.nullRecords >= 0 && c.nullRecords < 2)
            countArgs[c.nullRecords] = nullptr;
        else if (c.nullRecords >= 2)
            timeArgs[c.nullRecords - 2] = nullptr;
        ViInt64 copied = -7, records = -7;
        ViReal64 increment = kUnset;

        EXPECT_EQ(HalqDsa_FetchMultiRecordWaveformReal64(vi, "ch2,ch1", 7, 4, 2, 4, c.room,
                                                         c.nullWaveform ? nullptr : waveform.data(), &copied,
                                                         &records, countArgs[0], countArgs[1], timeArgs[0],
                                                         timeArgs[1], timeArgs[2], &increment),
                  c.status);
        EXPECT_EQ(Log(), "ch2.FetchMultiRecordWaveformReal64");
        // The waveform goes in with the caller's size and contents, but the per-record arrays go
        // in as null even when the caller supplied all five.
        EXPECT_EQ(multiRecords[1]->inputs,
                  "7 4 2 4 " + (c.nullWaveform ? std::string("null") : std::to_string(c.room) + " of -99.000000") +
                      " records null");

        const bool written = c.answer >= 0; // the member succeeded or warned
        EXPECT_EQ(copied, c.copied);
        EXPECT_EQ(records, written ? 3 : -7);
        EXPECT_EQ(increment, written ? 1e-3 : kUnset);
        // Room for 5 leaves 1, 2, 3, 4, 11 and then twelve unset values. Room for 16 is capped at
        // the 12 samples, and a failure or a null array leaves all 17 unset.
        EXPECT_EQ(waveform, after(samples, written && !c.nullWaveform ? static_cast<size_t>(c.room) : 0, 17, kUnset));
        const size_t taken = written ? 4 : 0; // NumRecords entries at most
        // One null array must not keep the others from being copied, so each is compared on its
        // own and only the null one is expected unset.
        EXPECT_EQ(counts[0], after(points, c.nullRecords == 0 ? 0 : taken, 4, ViInt64{-99})) << "ActualPoints";
        EXPECT_EQ(counts[1], after(firsts, c.nullRecords == 1 ? 0 : taken, 4, ViInt64{-99})) << "FirstValidPoint";
        EXPECT_EQ(times[0], after(offsets, c.nullRecords == 2 ? 0 : taken, 4, kUnset)) << "InitialXOffset";
        EXPECT_EQ(times[1], after(seconds, c.nullRecords == 3 ? 0 : taken, 4, kUnset)) << "InitialXTimeSeconds";
        EXPECT_EQ(times[2], after(fractions, c.nullRecords == 4 ? 0 : taken, 4, kUnset)) << "InitialXTimeFraction";
    }
}

// A warning from the FIFO's Read is the result, and all it handed back is written: the count and
// both time arrays with their sizes, from the first channel of a list.
TEST_F(CatalogueEdges, ATachFifoWarningStillFillsTheOutputs)
{
    // The scripted number 3 serves as the count and as the length of both arrays.
    tachs[0]->answers->Set("Read", ivictest::Answers::Gives("", 3, kWarningResult));
    ViInt32 counts = -7, secondsActual = -7, fractionsActual = -7;
    ViReal64 seconds[4] = {-1, -1, -1, -1}, fractions[4] = {-1, -1, -1, -1};
    EXPECT_EQ(HalqDsa_TachChannelReadFIFO(vi, "t1,t2", 500, 4, &counts, 4, seconds, &secondsActual, 4, fractions,
                                          &fractionsActual),
              kWarning);
    EXPECT_EQ(Log(), "t1.Read");
    // The count goes in as 0 and the arrays as null. The caller's -7 and -1 values are not passed
    // on to the member.
    EXPECT_EQ(Inputs(*tachs[0]), "LONG 500|LONG 4|LONG 0|ARRAY null|ARRAY null");
    EXPECT_EQ(counts, 3);
    EXPECT_EQ(secondsActual, 3);
    EXPECT_EQ(fractionsActual, 3);
    // The three values the spy made are copied, and the fourth element keeps its -1 although the
    // caller gave room for it.
    EXPECT_EQ(std::vector<ViReal64>(seconds, seconds + 4), (std::vector<ViReal64>{10, 20, 30, -1}));
    EXPECT_EQ(std::vector<ViReal64>(fractions, fractions + 4), (std::vector<ViReal64>{10, 20, 30, -1}));
}

} // namespace
