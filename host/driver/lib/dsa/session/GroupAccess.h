#pragma once

// Group value access of the session (ImpHalqInherent::ReadGroup* and WriteGroup*) and the
// interruptible pauses model operations take between steps.

#include <cstdint>
#include <string>

#include "transport/ClientManager.h"
#include "transport/ZureObject.h"

class ErrorStore;

// The value every card of `group` holds at `path`. All cards must answer equal values (same kind
// and payload), else InternalException 0x80044050; transfer failures pass on.
zure::Object ReadAgreedValue(ClientManager& clients, const ErrorStore& errors, int32_t group,
                             const std::string& path);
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
