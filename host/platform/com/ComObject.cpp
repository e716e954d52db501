/*
 * Counts module locks and answers interface requests from a class's map. A request is either
 * searched row by row or looked up in an open-addressed hash table of row numbers built once from
 * the same map. Both ways give the same answer and add a reference before the pointer is handed
 * out.
 */
#include "platform/com/ComObject.h"

namespace platform::com {
namespace {

// The slot an identifier's probe starts at: the high byte of a multiplicative mix of all of it.
size_t SlotOf(REFIID iid, size_t slots)
{
    uint64_t data4 = 0;
    for (const uint8_t byte : iid.Data4)
        data4 = data4 << 8 | byte;
    const uint64_t mixed = (static_cast<uint64_t>(iid.Data1) << 32 | static_cast<uint64_t>(iid.Data2) << 16 | iid.Data3) ^
                           data4 * 0x9E3779B97F4A7C15ULL;
    // The shift leaves 8 bits, 0 to 255, and the mask cuts them to the table size, which must be a
    // power of two.
    return static_cast<size_t>((mixed * 0xC2B2AE3D27D4EB4FULL) >> 56) & (slots - 1);
}

} // namespace

ComModule& ComModule::Instance()
{
    static ComModule module;
    return module;
}

LONG ComModule::Lock()
{
    return ++locks_;
}

LONG ComModule::Unlock()
{
    return --locks_;
}

LONG ComModule::LockCount() const
{
    return locks_.load();
}

HRESULT QueryInterfaceFromMap(void* object, std::span<const ComInterfaceEntry> map, REFIID iid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (map.empty())
        return E_NOINTERFACE;
    IUnknown* found = nullptr;
    if (iid == IID_IUnknown) {
        // Every IUnknown request gets this one row's pointer, which lets callers compare
        // identities.
        found = map.front().get(object);
    } else {
        for (const ComInterfaceEntry& entry : map) {
            if (*entry.iid == iid) {
                found = entry.get(object);
                break;
            }
        }
    }
    if (found == nullptr)
        return E_NOINTERFACE;
    found->AddRef();
    *out = found;
    return S_OK;
}

InterfaceIndex::InterfaceIndex(std::span<const ComInterfaceEntry> map) noexcept : map_(map)
{
    static_assert(kSlots <= 256 && (kSlots & (kSlots - 1)) == 0, "a slot holds a row's index + 1 in a byte");
    // At most half the slots are ever filled, so every probe meets an empty slot and ends. With
    // 256 slots the limit is 128 rows, whose stored numbers also fit a byte.
    if (map.size() > kSlots / 2)
        return;
    for (size_t row = 0; row < map.size(); ++row) {
        size_t slot = SlotOf(*map[row].iid, kSlots);
        bool repeated = false;
        // Linear probing that wraps from slot 255 to 0. If rows 0 and 5 share an identifier, row 5
        // meets the stored 1, finds map_[0] equal and is left out, so the earlier row wins.
        while (slots_[slot] != 0 && !repeated) {
            repeated = *map[slots_[slot] - 1].iid == *map[row].iid;
            slot = (slot + 1) & (kSlots - 1);
        }
        if (!repeated)
            slots_[slot] = static_cast<uint8_t>(row + 1);
    }
    hashed_ = true;
}

HRESULT InterfaceIndex::Query(void* object, REFIID iid, void** out) const
{
    // IUnknown is answered by position rather than by identifier, so it cannot go through the
    // hash.
    if (!hashed_ || iid == IID_IUnknown)
        return QueryInterfaceFromMap(object, map_, iid, out);
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    for (size_t slot = SlotOf(iid, kSlots); slots_[slot] != 0; slot = (slot + 1) & (kSlots - 1)) {
        const ComInterfaceEntry& entry = map_[slots_[slot] - 1];
        if (*entry.iid == iid) {
            IUnknown* found = entry.get(object);
            if (found == nullptr)
                return E_NOINTERFACE;
            found->AddRef();
            *out = found;
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

} // namespace platform::com
