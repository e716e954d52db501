#pragma once

// Calls any member of an interface from its member table, with zeroed or junk-filled variables
// and one pointer left null at a chosen position, so that one loop covers every row of a table.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "COM/framework/MemberTables.h"
#include "platform/com/Unknown.h"

namespace membersweep {

constexpr unsigned char kJunk = 0xA5;


// Room for one argument of any type the tables use.
struct Slot {
    alignas(8) unsigned char bytes[8];
};

// A zero value, or a pointer to a slot (null at the chosen position). An [in] interface pointer is
// always null: the frame does not check it.
template <class P>
P Argument(Slot& slot, bool null)
{
    if constexpr (std::is_pointer_v<P> && !std::is_same_v<P, BSTR>) {
        if constexpr (std::is_class_v<std::remove_pointer_t<P>>)
            return nullptr;
        else
            return null ? nullptr : reinterpret_cast<P>(slot.bytes);
    } else {
        return P{};
    }
}

// Frees what a body left in an out slot that started zeroed.
template <class P>
void Free(Slot& slot)
{
    if constexpr (std::is_pointer_v<P> && !std::is_same_v<P, BSTR>) {
        using T = std::remove_pointer_t<P>;
        if constexpr (std::is_same_v<T, BSTR>) {
            SysFreeString(*reinterpret_cast<BSTR*>(slot.bytes));
        } else if constexpr (std::is_same_v<T, SAFEARRAY*>) {
            if (SAFEARRAY* array = *reinterpret_cast<SAFEARRAY**>(slot.bytes))
                SafeArrayDestroy(array);
        } else if constexpr (std::is_pointer_v<T> && std::is_class_v<std::remove_pointer_t<T>>) {
            if (IUnknown* unknown = *reinterpret_cast<IUnknown**>(slot.bytes))
                unknown->Release();
        }
    }
}

// The call's result; `untouched` tells whether every slot still holds the junk it started with.
// With junk the body must not run: nothing in the slots could be freed.
template <class I, class... P>
HRESULT CallMember(I* object, HRESULT (I::*member)(P...), int nullAt, bool junk, bool* untouched)
{
    std::array<Slot, sizeof...(P) + 1> slots;
    for (Slot& slot : slots)
        std::memset(slot.bytes, junk ? kJunk : 0, sizeof slot.bytes);
    const std::array<Slot, sizeof...(P) + 1> before = slots;
    return [&]<std::size_t... K>(std::index_sequence<K...>) {
        const HRESULT result = (object->*member)(Argument<P>(slots[K], static_cast<int>(K) == nullAt)...);
        if (untouched != nullptr)
            *untouched = std::memcmp(slots.data(), before.data(), sizeof slots) == 0;
        if (!junk)
            (Free<P>(slots[K]), ...);
        return result;
    }(std::index_sequence_for<P...>{});
}

// SWEEP_CALLS(HALQ_DSA_IHalqDsaChannel, IHalqDsaChannel): one caller per row of the table.
#define SWEEP_CALL(Self, Interface, member, parameters, arguments)                                         \
    [](Interface* object, int nullAt, bool junk, bool* untouched) {                                        \
        return ::membersweep::CallMember<Interface>(object, &Interface::member, nullAt, junk, untouched); \
    },
#define SWEEP_CALLS(TABLE, Interface) \
    std::vector<::membersweep::MemberCall<Interface>>{HALQ_MT_FOR_ROWS(TABLE, SWEEP_CALL, ~, Interface)}

template <class I>
using MemberCall = HRESULT (*)(I*, int nullAt, bool junk, bool* untouched);

struct SweptMember {
    const MemberDescriptor* descriptor;
    IID iid; // the declaring interface's
    std::function<HRESULT(int nullAt, bool junk, bool* untouched)> call;
};

template <class I, std::size_t N>
void AddMembers(std::vector<SweptMember>& out, const platform::com::ComPtr<I>& object,
                const MemberDescriptor (&descriptors)[N], const std::vector<MemberCall<I>>& calls)
{
    ASSERT_TRUE(object);
    ASSERT_EQ(calls.size(), N);
    for (std::size_t i = 0; i < N; ++i)
        out.push_back({&descriptors[i], I::kIid, [object, call = calls[i]](int nullAt, bool junk, bool* untouched) {
                           return call(object.get(), nullAt, junk, untouched);
                       }});
}

} // namespace membersweep
