#pragma once

// Group value access of the session (ImpHalqInherent::ReadGroup* and WriteGroup*) and the
// interruptible pauses model operations take between steps.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "transport/ClientManager.h"
#include "transport/IndependentReads.h"
#include "transport/ZureObject.h"

class ErrorStore;

// The value every card of `group` holds at `path`. All cards must answer equal values (same kind
// and payload), else InternalException 0x80044050; transfer failures pass on.
zure::Object ReadAgreedValue(ClientManager& clients, const ErrorStore& errors, int32_t group,
                             const std::string& path);
// `path` of several groups, all read at once (GetGroupsEach): take(g), once per group, gives
// group g's value as ReadAgreedValue of that group alone would, its failure or its cards'
// disagreement included.
class AgreedValuesEach {
public:
    AgreedValuesEach(ClientManager& clients, const ErrorStore& errors, const std::vector<int32_t>& groups,
                     const std::string& path);
    zure::Object take(size_t group);
    // The low 32 bits of the integer, as two's complement, as ReadGroupInt32 takes it.
    int32_t takeInt32(size_t group) { return static_cast<int32_t>(static_cast<uint32_t>(take(group).toInt64())); }

private:
    const ErrorStore& errors;
    std::vector<ValueList> values;
    ReadFailures failures;
};
// The groupIndex of each of `items`, in order: what AgreedValuesEach reads for channels or ports.
template <class Item>
std::vector<int32_t> GroupIndexes(const std::vector<Item*>& items)
{
    std::vector<int32_t> groups;
    for (const Item* item : items)
        groups.push_back(item->groupIndex);
    return groups;
}

// The items whose `isOn(i)` holds, in order, up to the first for which it throws: that failure is
// left in `stop`, to be thrown once the items before it are dealt with, as a walk asking each
// item in turn would have met it.
template <class Item, class IsOn>
std::vector<Item*> ItemsOnUntilFailure(const std::vector<Item*>& items, IsOn&& isOn, std::exception_ptr& stop)
{
    std::vector<Item*> on;
    for (size_t i = 0; i < items.size() && !stop; ++i) {
        try {
            if (isOn(i))
                on.push_back(items[i]);
        } catch (...) {
            stop = std::current_exception();
        }
    }
    return on;
}

// The first of `values` when every value equals it; else InternalException 0x80044050. An empty
// list has nothing to agree on and gives an undefined value.
const zure::Object& AgreedValue(const ValueList& values, const ErrorStore& errors);
// The agreement check of ImpHalqInherent::ReadGroupObject: moves the common value of `values` into
// `value` and leaves `values` empty with its storage released. Disagreeing values throw
// InternalException 0x80044050 and leave both arguments as they were; an empty list has no common
// value and throws InternalException 0x80044000, both arguments unchanged.
void TakeCommonObject(ValueList& values, zure::Object& value, const ErrorStore& errors);

// Boost.Thread's interruptible sleep on the steady clock: a pending interruption of the calling
// thread ends it early with boost::thread_interrupted. Zero, negative or NaN durations return at
// once; a real duration is rounded up to whole nanoseconds.
void SleepForSeconds(double seconds);
void SleepForMilliseconds(int64_t milliseconds);
