/*
 * Typed rows serve two checks: ExpectDescriptorsAsTyped compares them by position with the
 * production descriptors, and each row's call pointer runs the member itself on a live object. For
 * such a call Invoke asks the object for the member's own interface, and CallMember builds one
 * Slot per parameter, passes the slots' values or addresses, and compares them with their junk
 * afterwards. The slots then free or release what the member handed back, so the caller sees only
 * an Outcome. Interfaces builds the whole table afresh at each call, and the row order inside an
 * interface is part of the expectation.
 */
#pragma once

// The system, alarm, internal-reference and storage interfaces as their tables of members read,
// typed here row by row (never read back from the production tables), with a way to call each
// member on an object: every pointer parameter points at junk, or is null when its bit of the
// mask is set, and the call tells whether the junk was left alone.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "COM/HalqDsa/tests/ParameterRows.h"
#include "COM/iface/Alarms.h"
#include "COM/iface/InternalReferences.h"
#include "COM/iface/Storage.h"
#include "COM/iface/System.h"
#include "COM/tests/DescriptorText.h"

namespace systemrows {

// What a call through a member did to the caller's variables.
struct Outcome {
    // Starts as a failure, so an Outcome that no call has filled does not pass for S_OK.
    HRESULT result = E_FAIL;
    // Null pointers and [in] values count as untouched too, so a member without pointer parameters
    // reports true whatever it did.
    bool untouched = true; // every non-null pointer still points at its junk
};

using Invoker = Outcome (*)(IUnknown* object, unsigned nullMask);

// Junk the frame must leave where it refuses a call.
inline constexpr LONG kJunkLong = 0x5A5A5A5A;
// A zero result changes this pattern, whether it is written as 32 or as 64 bits.
inline constexpr LONGLONG kJunkLongLong = 0x5A5A5A5A5A5A5A5ALL;
// 42.25 has an exact binary form, so comparing it with == after the call is exact.
inline constexpr double kJunkDouble = 42.25;
// 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so either answer of a member shows up as a
// write.
inline constexpr VARIANT_BOOL kJunkBoolean = 7;

// A made-up address that must not be dereferenced. It is only compared, and the Slot destructor
// skips Release when it still finds this value.
inline IUnknown* JunkInterface() { return reinterpret_cast<IUnknown*>(std::uintptr_t{0x5A50}); }

// The storage behind one parameter: a value for an [in] parameter, the pointee for a pointer.
template <class P>
struct Slot {
    // A BSTR is itself a pointer to characters, so without the exception an [in] string would be
    // taken for an output. BSTR gives kPointer false and Value BSTR; BSTR* gives true and Value
    // BSTR; LONG* gives true and Value LONG.
    static constexpr bool kPointer = std::is_pointer_v<P> && !std::is_same_v<P, BSTR>;
    using Value = std::conditional_t<kPointer, std::remove_pointer_t<P>, P>;

    Slot()
    {
        // The junk of an [out] string is a real allocation, not a made-up address. junkText keeps
        // the same pointer, so that a later write to value can be told from the original.
        if constexpr (std::is_same_v<Value, BSTR> && kPointer)
            value = junkText = SysAllocString(u"junk");
        else
            value = Junk();
    }
    // Plays the part of the COM caller, who owns the strings and interface references a member
    // returns. Numbers and [in] values need no cleanup.
    ~Slot()
    {
        if constexpr (std::is_same_v<Value, BSTR> && kPointer) {
            // A changed pointer is the member's own string, or null, which SysFreeString ignores.
            // An unchanged one is the junk, and freeing it here as well as below would free it
            // twice.
            if (value != junkText)
                SysFreeString(value);
            // Freed in both cases, because a member that overwrites the pointer leaves the junk
            // allocation to this slot.
            SysFreeString(junkText);
        } else if constexpr (kPointer && std::is_pointer_v<Value>) {
            // Only a pointer the member stored is released: null holds no reference, and the junk
            // address has no object behind it. The cast relies on every pointer to a pointer,
            // other than BSTR*, being a COM interface output, as any COM interface starts with the
            // methods of IUnknown.
            if (value != nullptr && value != reinterpret_cast<Value>(JunkInterface()))
                reinterpret_cast<IUnknown*>(value)->Release();
        }
    }
    // A copy would free the same string or release the same reference a second time.
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    // An [in] value is zero; what a pointer points at is junk.
    static Value Junk()
    {
        // For an [in] string Value{} is a null BSTR, which by COM convention reads as an empty
        // string. An [out] string does not get its junk here: the constructor allocates it and
        // Untouched compares with junkText. The last branch casts kJunkLong, so it serves LONG and
        // enumerations alike.
        if constexpr (!kPointer || std::is_same_v<Value, BSTR>)
            return Value{};
        else if constexpr (std::is_pointer_v<Value>)
            return reinterpret_cast<Value>(JunkInterface());
        else if constexpr (std::is_same_v<Value, LONGLONG>)
            return kJunkLongLong;
        else if constexpr (std::is_same_v<Value, double>)
            return kJunkDouble;
        else if constexpr (std::is_same_v<Value, VARIANT_BOOL>)
            return kJunkBoolean;
        else
            return static_cast<Value>(kJunkLong);
    }

    // The null request matters for pointers only; an [in] parameter is passed as its zero value
    // whatever its mask bit says.
    P Pass(bool null)
    {
        if constexpr (kPointer)
            return null ? nullptr : &value;
        else
            return value;
    }
    // Meant to be read after the call. With a null pointer the member never had the address of
    // value, so the answer is true.
    bool Untouched() const
    {
        // Strings are compared by address, not by text: a member that stored another string
        // reading "junk" has still written to the caller's variable.
        if constexpr (!kPointer)
            return true;
        else if constexpr (std::is_same_v<Value, BSTR>)
            return value == junkText;
        else
            return value == Junk();
    }

    // The member writes here through the address that Pass hands out, so the slot has to stay
    // alive and in place until the call has returned.
    Value value{};
    // Stays null except for an [out] string, where it owns the allocation made in the constructor.
    BSTR junkText = nullptr;
};

// The index sequence numbers the parameters from 0, which ties each slot to its bit in nullMask.
template <class I, class... P, std::size_t... N>
Outcome CallMember(I* object, HRESULT (I::*member)(P...), unsigned nullMask, std::index_sequence<N...>)
{
    // The tuple default-constructs its slots in place, which suits a type that cannot be copied.
    // They live to the end of the function, so they outlast both the call and the comparison.
    std::tuple<Slot<P>...> slots;
    Outcome outcome;
    // Bit N belongs to parameter N, with [in] parameters counted as well. For GetSystemTime and
    // mask 2, (2 >> 0) & 1 is 0 and (2 >> 1) & 1 is 1, so TimeSeconds gets the address of its junk
    // and TimeFractional gets null.
    outcome.result = (object->*member)(std::get<N>(slots).Pass(((nullMask >> N) & 1U) != 0)...);
    // The fold starts from true, so an empty parameter list gives true, and a single changed slot
    // makes the whole result false.
    outcome.untouched = (true && ... && std::get<N>(slots).Untouched());
    // The slots are destroyed on the way out, so an interface or string the member returned is
    // already given up when the caller reads the Outcome.
    return outcome;
}

// The member reached through the object's interface I, as a client reaches it.
template <auto Member>
Outcome Invoke(IUnknown* object, unsigned nullMask)
{
    return [&]<class I, class... P>(HRESULT (I::*member)(P...)) {
        platform::com::ComPtr<I> typed;
        if (FAILED(object->QueryInterface(I::kIid, typed.putVoid())))
            return Outcome{E_NOINTERFACE, true};
        // Reached only when the object serves I. Otherwise the result is E_NOINTERFACE with
        // untouched true, and the member has not been called.
        return CallMember(typed.get(), member, nullMask, std::index_sequence_for<P...>{});
    }(Member);
}

using parameterrows::Parameter;
using parameterrows::Simulation;

// A store row as text ("none" for a member the store does not serve), for a generated descriptor's
// row and for a typed one alike.
inline std::string DescribeRow(std::string_view key, SimulatedKind kind, double defaultValue, bool fixed)
{
    // std::to_string writes a double with six decimals, so the default VARIANT_TRUE (-1) of
    // IHalqDsaTime.IsMaster reads "default -1.000000", followed by " fixed" when the flag is set.
    // Comparing such texts compares all four fields at once, and a mismatch prints both rows in
    // readable form.
    return std::string(key) + " kind " + std::to_string(static_cast<int>(kind)) + " default " +
           std::to_string(defaultValue) + (fixed ? " fixed" : "");
}
inline std::string Describe(const SimulatedProperty* row)
{
    // A generated descriptor points at its store row, and a null pointer stands for having none.
    return row == nullptr ? "none" : DescribeRow(row->key, row->kind, row->defaultValue, row->fixed);
}
inline std::string Describe(const Simulation& row)
{
    // A typed row is held by value, so here a null key takes the place of the null pointer. The
    // test must come first, as a string_view cannot be built from a null key.
    return row.key == nullptr ? "none" : DescribeRow(row.key, row.kind, row.defaultValue, row.fixed);
}

// One typed row. The rows are aggregates filled by position, so a new field in the middle would
// shift every initializer in the tables.
struct Member {
    const char* name;
    // The offset from the first id is the row's index, except that a put_ row reuses the id of its
    // get_ row. In IHalqDsaSync get_Line and put_Line are rows 6 and 7 and share offset 6, and
    // get_ListOfSources follows with 8.
    LONG dispid;
    // Also decides what the test expects before Initialize: true means kNotConnected with the junk
    // intact, false means S_OK with a result written. A driver member marked false therefore needs
    // an output to write.
    bool checksConnection;
    Simulation simulation;
    // In call order, so the index of an entry is also its bit in the mask given to call.
    std::vector<Parameter> parameters;
    // Must name the same member as the row, since the comparison with the descriptors does not
    // look at this pointer.
    Invoker call;
};

// The typed expectation for one interface, next to the production table it is checked against.
struct Interface {
    const char* name;
    // Used to query the driver object and to check which interface the error information names.
    IID iid;
    // A view that owns nothing: the production array has to outlive the Interface.
    std::span<const MemberDescriptor> descriptors;
    // On the driver object (the others are the repeated-capability objects').
    bool onDriver;
    // Kept in the order of descriptors, because the two are matched by index and not by name.
    std::vector<Member> members;
};

// Each descriptor of a typed interface against its row, in order; the number of rows compared.
inline std::size_t ExpectDescriptorsAsTyped(const Interface& expected)
{
    SCOPED_TRACE(expected.name);
    // A gtest ASSERT_ macro needs a function returning void, so the mismatch is recorded here and
    // the early return below keeps the loop from indexing past the shorter table.
    EXPECT_EQ(expected.descriptors.size(), expected.members.size());
    if (expected.descriptors.size() != expected.members.size())
        return 0;
    // The expectations do not stop the loop, so one run reports each row that differs, and the
    // trace gives its index and name.
    for (std::size_t i = 0; i < expected.members.size(); ++i) {
        const Member& row = expected.members[i];
        const MemberDescriptor& got = expected.descriptors[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.name);
        EXPECT_EQ(got.interfaceName, expected.name);
        EXPECT_EQ(got.member, row.name);
        EXPECT_EQ(got.dispid, row.dispid);
        EXPECT_EQ(got.checksConnection, row.checksConnection);
        // Both sides go through DescribeRow, so a descriptor without a store row matches only a
        // typed row without a key.
        EXPECT_EQ(Describe(got.simulation), Describe(row.simulation));
        // No cell replaces a body: every member runs its own.
        EXPECT_EQ(got.target, CellKind::None);
        // Checked before the parameters are read. On a mismatch only this row's parameter
        // comparison is skipped, and the next row is still compared.
        EXPECT_EQ(got.parameterCount, static_cast<int>(row.parameters.size()));
        if (got.parameterCount != static_cast<int>(row.parameters.size()))
            continue;
        for (std::size_t j = 0; j < row.parameters.size(); ++j)
            EXPECT_EQ(descriptortext::Parameter(got.parameters[j]), descriptortext::Parameter(row.parameters[j]))
                << "parameter " << j;
    }
    // Counts rows compared, not rows that matched. 0 comes back when the table sizes differ.
    return expected.members.size();
}

// To add a member, put its row at the position its descriptor has in the production table. The
// three interfaces with onDriver false belong to single references, alarms and devices, and the
// test expects the driver object to answer E_NOINTERFACE for them.
inline std::vector<Interface> Interfaces()
{
    using namespace parameterrows;
    using K = ParameterKind;
    using S = SimulatedKind;
    // Ids are written as offsets from the first one, and numbering starts again in each interface.
    constexpr LONG b = kFirstDispid;
    // Marks a member without a store row. A getter and putter that share a store row, such as
    // those of Enabled, both repeat it in full.
    const Simulation none;
    // In a parameter typed in place, the two flags after the name say whether the pointer is
    // checked for null and whether its target is cleared. The [in,out] values have true and false:
    // a null is noticed, but the caller's value is left as it was.
    return {
        {"IHalqDsaSync",
         IID_IHalqDsaSync,
         kIHalqDsaSyncMembers,
         true,
         {
             {"SendSoftwareSync", b + 0, true, none, {}, &Invoke<&IHalqDsaSync::SendSoftwareSync>},
             {"SendSoftwareSyncAtTime",
              b + 1,
              true,
              none,
              {{K::InDouble, "Seconds", false, false}, {K::InDouble, "Fraction", false, false}},
              &Invoke<&IHalqDsaSync::SendSoftwareSyncAtTime>},
             {"AutoConfigure", b + 2, true, none, {}, &Invoke<&IHalqDsaSync::AutoConfigure>},
             {"get_CoordinationLine", b + 3, true, none, {kOutText}, &Invoke<&IHalqDsaSync::get_CoordinationLine>},
             {"put_CoordinationLine", b + 3, true, none, {kInText}, &Invoke<&IHalqDsaSync::put_CoordinationLine>},
             {"get_IsSynchronized", b + 5, true, none, {kOutBoolean}, &Invoke<&IHalqDsaSync::get_IsSynchronized>},
             {"get_Line", b + 6, true, none, {kOutText}, &Invoke<&IHalqDsaSync::get_Line>},
             {"put_Line", b + 6, true, none, {kInText}, &Invoke<&IHalqDsaSync::put_Line>},
             {"get_ListOfSources", b + 8, true, Fixed("IHalqDsaSync.ListOfSources", S::Text, 0), {kOutText},
              &Invoke<&IHalqDsaSync::get_ListOfSources>},
         }},
        {"IHalqDsaPlatform",
         IID_IHalqDsaPlatform,
         kIHalqDsaPlatformMembers,
         true,
         {
             {"get_SerialNumber", b + 0, true, none, {kOutText}, &Invoke<&IHalqDsaPlatform::get_SerialNumber>},
             {"get_Temperature", b + 1, true, none, {kOutText}, &Invoke<&IHalqDsaPlatform::get_Temperature>},
             {"get_InstrumentFirmwareRevision", b + 2, true, none, {kOutText},
              &Invoke<&IHalqDsaPlatform::get_InstrumentFirmwareRevision>},
             {"get_InstrumentManufacturer", b + 3, true, none, {kOutText},
              &Invoke<&IHalqDsaPlatform::get_InstrumentManufacturer>},
             {"get_InstrumentModel", b + 4, true, none, {kOutText}, &Invoke<&IHalqDsaPlatform::get_InstrumentModel>},
         }},
        {"IHalqDsaTemperature",
         IID_IHalqDsaTemperature,
         kIHalqDsaTemperatureMembers,
         true,
         {
             {"get_BoardTemperature", b + 0, true, none, {kOutDouble},
              &Invoke<&IHalqDsaTemperature::get_BoardTemperature>},
             // The units enumeration is traced as a 32-bit integer.
             {"get_Units", b + 1, true, none, {kOutLong}, &Invoke<&IHalqDsaTemperature::get_Units>},
             {"put_Units", b + 1, true, none, {kInLong}, &Invoke<&IHalqDsaTemperature::put_Units>},
         }},
        {"IHalqDsaTime",
         IID_IHalqDsaTime,
         kIHalqDsaTimeMembers,
         true,
         {
             // [in,out]: checked, traced Out, not cleared.
             {"GetSystemTime",
              b + 0,
              true,
              none,
              {{K::OutDouble, "TimeSeconds", true, false}, {K::OutDouble, "TimeFractional", true, false}},
              &Invoke<&IHalqDsaTime::GetSystemTime>},
             {"get_IsSynchronized", b + 1, true, none, {kOutBoolean}, &Invoke<&IHalqDsaTime::get_IsSynchronized>},
             {"get_IsMaster", b + 2, true, Fixed("IHalqDsaTime.IsMaster", S::Boolean, VARIANT_TRUE), {kOutBoolean},
              &Invoke<&IHalqDsaTime::get_IsMaster>},
         }},
        {"IHalqDsaSelfTest",
         IID_IHalqDsaSelfTest,
         kIHalqDsaSelfTestMembers,
         true,
         {
             {"Initiate", b + 0, true, none, {}, &Invoke<&IHalqDsaSelfTest::Initiate>},
             {"GetStatus",
              b + 1,
              true,
              none,
              {{K::OutInt32, "Status", true, false}, {K::OutString, "Message", true, false}},
              &Invoke<&IHalqDsaSelfTest::GetStatus>},
             {"get_Report", b + 2, true, Fixed("IHalqDsaSelfTest.Report", S::Text, 0), {kOutText},
              &Invoke<&IHalqDsaSelfTest::get_Report>},
         }},
        {"IHalqDsaInternalReferences",
         IID_IHalqDsaInternalReferences,
         kIHalqDsaInternalReferencesMembers,
         true,
         {
             {"get_Count", b + 0, true, none, {kOutLong}, &Invoke<&IHalqDsaInternalReferences::get_Count>},
             {"get_Name", b + 1, true, none, {kIndex, kOutText}, &Invoke<&IHalqDsaInternalReferences::get_Name>},
             {"get_Item", b + 2, true, none, {kName, kOutObject}, &Invoke<&IHalqDsaInternalReferences::get_Item>},
         }},
        {"IHalqDsaAlarms",
         IID_IHalqDsaAlarms,
         kIHalqDsaAlarmsMembers,
         true,
         {
             {"DisableAll", b + 0, true, none, {}, &Invoke<&IHalqDsaAlarms::DisableAll>},
             {"get_Count", b + 1, true, none, {kOutLong}, &Invoke<&IHalqDsaAlarms::get_Count>},
             {"get_Name", b + 2, true, none, {kIndex, kOutText}, &Invoke<&IHalqDsaAlarms::get_Name>},
             {"get_Item", b + 3, true, none, {kName, kOutObject}, &Invoke<&IHalqDsaAlarms::get_Item>},
         }},
        {"IHalqDsaStorageDevices",
         IID_IHalqDsaStorageDevices,
         kIHalqDsaStorageDevicesMembers,
         true,
         {
             {"Update", b + 0, true, none, {}, &Invoke<&IHalqDsaStorageDevices::Update>},
             {"get_Count", b + 1, true, none, {kOutLong}, &Invoke<&IHalqDsaStorageDevices::get_Count>},
             {"get_Name", b + 2, true, none, {kIndex, kOutText}, &Invoke<&IHalqDsaStorageDevices::get_Name>},
             {"get_Item", b + 3, true, none, {kName, kOutObject}, &Invoke<&IHalqDsaStorageDevices::get_Item>},
         }},
        {"IHalqDsaStorage",
         IID_IHalqDsaStorage,
         kIHalqDsaStorageMembers,
         true,
         {
             // Works at any time: the navigation to the driver's own device collection.
             {"get_Devices", b + 0, false, none, {kOutObject}, &Invoke<&IHalqDsaStorage::get_Devices>},
         }},
        {"IHalqDsaInternalReference",
         IID_IHalqDsaInternalReference,
         kIHalqDsaInternalReferenceMembers,
         false,
         {
             {"get_Enabled", b + 0, true, Stored("IHalqDsaInternalReference.Enabled", S::Boolean, VARIANT_TRUE),
              {kOutBoolean}, &Invoke<&IHalqDsaInternalReference::get_Enabled>},
             {"put_Enabled", b + 0, true, Stored("IHalqDsaInternalReference.Enabled", S::Boolean, VARIANT_TRUE),
              {kInBoolean}, &Invoke<&IHalqDsaInternalReference::put_Enabled>},
             {"get_OutputEnabled", b + 2, true,
              Stored("IHalqDsaInternalReference.OutputEnabled", S::Boolean, VARIANT_TRUE), {kOutBoolean},
              &Invoke<&IHalqDsaInternalReference::get_OutputEnabled>},
             {"put_OutputEnabled", b + 2, true,
              Stored("IHalqDsaInternalReference.OutputEnabled", S::Boolean, VARIANT_TRUE), {kInBoolean},
              &Invoke<&IHalqDsaInternalReference::put_OutputEnabled>},
             {"get_Amplitude", b + 4, true, Stored("IHalqDsaInternalReference.Amplitude", S::Double, 0), {kOutDouble},
              &Invoke<&IHalqDsaInternalReference::get_Amplitude>},
             {"put_Amplitude", b + 4, true, Stored("IHalqDsaInternalReference.Amplitude", S::Double, 0), {kInDouble},
              &Invoke<&IHalqDsaInternalReference::put_Amplitude>},
             {"get_Frequency", b + 6, true, Stored("IHalqDsaInternalReference.Frequency", S::Double, 0), {kOutDouble},
              &Invoke<&IHalqDsaInternalReference::get_Frequency>},
             {"put_Frequency", b + 6, true, Stored("IHalqDsaInternalReference.Frequency", S::Double, 0), {kInDouble},
              &Invoke<&IHalqDsaInternalReference::put_Frequency>},
         }},
        {"IHalqDsaAlarm",
         IID_IHalqDsaAlarm,
         kIHalqDsaAlarmMembers,
         false,
         {
             {"Configure",
              b + 0,
              true,
              none,
              {{K::InBoolean, "Enabled", false, false},
               {K::InDouble, "TimeSeconds", false, false},
               {K::InDouble, "TimeFraction", false, false},
               {K::InDouble, "Period", false, false},
               {K::InInt32, "RepeatCount", false, false}},
              &Invoke<&IHalqDsaAlarm::Configure>},
             {"get_Enabled", b + 1, true, none, {kOutBoolean}, &Invoke<&IHalqDsaAlarm::get_Enabled>},
             {"put_Enabled", b + 1, true, none, {kInBoolean}, &Invoke<&IHalqDsaAlarm::put_Enabled>},
             {"get_Period", b + 3, true, none, {kOutDouble}, &Invoke<&IHalqDsaAlarm::get_Period>},
             {"put_Period", b + 3, true, none, {kInDouble}, &Invoke<&IHalqDsaAlarm::put_Period>},
             {"get_RepeatCount", b + 5, true, none, {kOutLong}, &Invoke<&IHalqDsaAlarm::get_RepeatCount>},
             {"put_RepeatCount", b + 5, true, none, {kInLong}, &Invoke<&IHalqDsaAlarm::put_RepeatCount>},
             {"get_TimeFraction", b + 7, true, none, {kOutDouble}, &Invoke<&IHalqDsaAlarm::get_TimeFraction>},
             {"put_TimeFraction", b + 7, true, none, {kInDouble}, &Invoke<&IHalqDsaAlarm::put_TimeFraction>},
             {"get_TimeSeconds", b + 9, true, none, {kOutDouble}, &Invoke<&IHalqDsaAlarm::get_TimeSeconds>},
             {"put_TimeSeconds", b + 9, true, none, {kInDouble}, &Invoke<&IHalqDsaAlarm::put_TimeSeconds>},
         }},
        {"IHalqDsaDevice",
         IID_IHalqDsaDevice,
         kIHalqDsaDeviceMembers,
         false,
         {
             {"SetCustomAttribute", b + 0, true, none, {kName, {K::InString, "Value", false, false}},
              &Invoke<&IHalqDsaDevice::SetCustomAttribute>},
             {"RemoveCustomAttribute", b + 1, true, none, {kName}, &Invoke<&IHalqDsaDevice::RemoveCustomAttribute>},
             {"RemoveAllCustomAttributes", b + 2, true, none, {},
              &Invoke<&IHalqDsaDevice::RemoveAllCustomAttributes>},
             // [in,out]: checked, neither read nor cleared.
             {"GetCustomAttributes", b + 3, true, none, {{K::OutString, "Attributes", true, false}},
              &Invoke<&IHalqDsaDevice::GetCustomAttributes>},
             {"get_Enabled", b + 4, true, Stored("IHalqDsaDevice.Enabled", S::Boolean, VARIANT_TRUE), {kOutBoolean},
              &Invoke<&IHalqDsaDevice::get_Enabled>},
             {"put_Enabled", b + 4, true, Stored("IHalqDsaDevice.Enabled", S::Boolean, VARIANT_TRUE), {kInBoolean},
              &Invoke<&IHalqDsaDevice::put_Enabled>},
             {"get_Info", b + 6, true, Fixed("IHalqDsaDevice.Info", S::Text, 0), {kOutText},
              &Invoke<&IHalqDsaDevice::get_Info>},
             {"get_NumSavedRecords", b + 7, true, Fixed("IHalqDsaDevice.NumSavedRecords", S::Int64, 0),
              {kOutLongLong}, &Invoke<&IHalqDsaDevice::get_NumSavedRecords>},
             {"get_Filename", b + 8, true, Stored("IHalqDsaDevice.Filename", S::Text, 0), {kOutText},
              &Invoke<&IHalqDsaDevice::get_Filename>},
             {"put_Filename", b + 8, true, Stored("IHalqDsaDevice.Filename", S::Text, 0), {kInText},
              &Invoke<&IHalqDsaDevice::put_Filename>},
             {"get_FileCount", b + 10, true, Stored("IHalqDsaDevice.FileCount", S::Int32, 0), {kOutLong},
              &Invoke<&IHalqDsaDevice::get_FileCount>},
             {"put_FileCount", b + 10, true, Stored("IHalqDsaDevice.FileCount", S::Int32, 0), {kInLong},
              &Invoke<&IHalqDsaDevice::put_FileCount>},
             {"get_FileMaxRecords", b + 12, true, Stored("IHalqDsaDevice.FileMaxRecords", S::Int32, 0), {kOutLong},
              &Invoke<&IHalqDsaDevice::get_FileMaxRecords>},
             {"put_FileMaxRecords", b + 12, true, Stored("IHalqDsaDevice.FileMaxRecords", S::Int32, 0), {kInLong},
              &Invoke<&IHalqDsaDevice::put_FileMaxRecords>},
             {"get_FileRotate", b + 14, true, Stored("IHalqDsaDevice.FileRotate", S::Boolean, VARIANT_TRUE),
              {kOutBoolean}, &Invoke<&IHalqDsaDevice::get_FileRotate>},
             {"put_FileRotate", b + 14, true, Stored("IHalqDsaDevice.FileRotate", S::Boolean, VARIANT_TRUE),
              {kInBoolean}, &Invoke<&IHalqDsaDevice::put_FileRotate>},
             {"get_FileFormat", b + 16, true, Stored("IHalqDsaDevice.FileFormat", S::Text, 0), {kOutText},
              &Invoke<&IHalqDsaDevice::get_FileFormat>},
             {"put_FileFormat", b + 16, true, Stored("IHalqDsaDevice.FileFormat", S::Text, 0), {kInText},
              &Invoke<&IHalqDsaDevice::put_FileFormat>},
         }},
    };
}

} // namespace systemrows
