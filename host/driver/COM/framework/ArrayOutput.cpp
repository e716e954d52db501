/*
 * Turns vectors into new SAFEARRAYs and puts them into the caller's parameters in three steps:
 * refuse held arrays that are locked, make and fill the new ones, then destroy the old and store
 * the new. MadeArray owns a new array until Replace releases it into the parameter, so an
 * exception in between frees it. Creating, locking for the copy and destroying go through the one
 * shared table that ArrayOutputCalls returns.
 */
#include "COM/framework/ArrayOutput.h"

#include <algorithm>
#include <memory>
#include <new>

#include "COM/framework/CallerOutputs.h"
#include "transport/HalqException.h"

namespace {

struct SeamDestroy {
    void operator()(SAFEARRAY* array) const { ArrayOutputCalls().destroy(array); }
};
using MadeArray = std::unique_ptr<SAFEARRAY, SeamDestroy>;

[[noreturn]] void NotConverted()
{
    throw Corvane::HalqException(static_cast<int32_t>(0x80044000U), "Failed to convert vector to SAFEARRAY");
}

// A locked array is in use by whoever locked it: it can be neither destroyed nor replaced.
void CheckReplaceable(SAFEARRAY** out)
{
    if (*out != nullptr && (*out)->cLocks != 0)
        NotConverted();
}

template <class T>
MadeArray Make(const std::vector<T>& values, VARTYPE kind)
{
    const ArrayOutputSeam& calls = ArrayOutputCalls();
    // Owned from here on, so the throw after a failed lock destroys the array while unwinding.
    MadeArray array(calls.create(kind, 0, static_cast<ULONG>(values.size())));
    if (!array)
        throw std::bad_alloc();
    void* data = nullptr;
    if (FAILED(calls.access(array.get(), &data)))
        NotConverted();
    std::copy(values.begin(), values.end(), static_cast<T*>(data));
    SafeArrayUnaccessData(array.get());
    return array;
}

// `destroyed` lists what this call destroyed already: two parameters holding one array free it once.
void Replace(SAFEARRAY** out, MadeArray made, std::vector<SAFEARRAY*>* destroyed = nullptr)
{
    SAFEARRAY* held = *out;
    // A destroyed array's pointer is only compared, never followed. With two parameters holding P,
    // the first pass destroys and lists P; the second finds it and just stores its new array.
    const bool gone = destroyed != nullptr && std::find(destroyed->begin(), destroyed->end(), held) != destroyed->end();
    if (held != nullptr && !gone) {
        // If the destroy fails, the parameter still holds its old pointer and `made` frees the new
        // array.
        if (FAILED(ArrayOutputCalls().destroy(held)))
            NotConverted();
        if (destroyed != nullptr)
            destroyed->push_back(held);
    }
    *out = made.release();
}

template <class T>
void Store(const std::vector<T>& values, VARTYPE kind, SAFEARRAY** out)
{
    CheckReplaceable(out);
    Replace(out, Make(values, kind));
}

} // namespace

ArrayOutputSeam& ArrayOutputCalls()
{
    static ArrayOutputSeam calls;
    return calls;
}

void StoreArrayOutput(const std::vector<double>& values, SAFEARRAY** out) { Store(values, VT_R8, out); }
void StoreArrayOutput(const std::vector<int16_t>& values, SAFEARRAY** out) { Store(values, VT_I2, out); }

void StoreArrayOutputs(std::initializer_list<DoublesOutput> outputs)
{
    for (const DoublesOutput& output : outputs)
        CheckReplaceable(output.out);
    std::vector<MadeArray> made;
    made.reserve(outputs.size());
    for (const DoublesOutput& output : outputs)
        made.push_back(Make(output.values, VT_R8));
    std::vector<SAFEARRAY*> destroyed;
    // Reserved up front so that push_back in Replace cannot throw between destroying an array and
    // overwriting the parameter that held it.
    destroyed.reserve(outputs.size());
    auto next = made.begin();
    for (const DoublesOutput& output : outputs)
        Replace(output.out, std::move(*next++), &destroyed);
}
