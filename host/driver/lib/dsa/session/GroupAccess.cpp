/*
 * Reads and writes one value at one path for a whole address group, and requires the group's cards
 * to agree on what they answer. A read collects the answers in a ValueList, AgreedValue compares
 * them with the first, and that first value is moved out and converted to the caller's type. The
 * typed readers go through ReadGroup, which passes an empty reply on as an undefined value,
 * whereas ReadGroupObject refuses one. Writers wrap their argument in a zure::Object for putGroup.
 * Both directions need root->clientManager to be set. The two sleeps touch no group.
 */
#include "dsa/session/GroupAccess.h"

#include <chrono>
#include <limits>
#include <utility>

#include <boost/chrono.hpp>
#include <boost/thread/thread.hpp>

#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModulePoll.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"

// The result refers into `values`, so it is valid only while that list lives and stays unchanged.
const zure::Object& AgreedValue(const ValueList& values, const ErrorStore& errors)
{
    // Static because it is returned by reference and must outlive the call.
    static const zure::Object nothing;
    if (values.empty())
        return nothing;
    const zure::Object& first = values.front();
    for (const zure::Object& value : values) {
        if (!(value == first))
            throw InternalException(E_HALQDSA_VIRTUAL_INSTRUMENT_NOT_CONSISTENT,
                                    errors.formatMessage(E_HALQDSA_VIRTUAL_INSTRUMENT_NOT_CONSISTENT));
    }
    return first;
}

zure::Object ReadAgreedValue(ClientManager& clients, const ErrorStore& errors, int32_t group, const std::string& path)
{
    ValueList values;
    clients.getGroup(group, path, values);
    if (values.empty())
        return {};
    // Called only for its throw: the reference it returns is const, so the value is moved from the
    // local list instead.
    AgreedValue(values, errors);
    return std::move(values.front());
}

AgreedValuesEach::AgreedValuesEach(ClientManager& clients, const ErrorStore& errorStore,
                                   const std::vector<int32_t>& groups, const std::string& path)
    : errors(errorStore)
{
    GetGroupsEach(clients, groups, path, values, failures);
}

zure::Object AgreedValuesEach::take(size_t group)
{
    // A failed group throws only when it is taken, so the other groups can still be taken.
    if (failures[group])
        std::rethrow_exception(failures[group]);
    ValueList& own = values[group];
    if (own.empty())
        return {};
    AgreedValue(own, errors);
    // Moves the value out of the stored list, which is why a group can be taken only once.
    return std::move(own.front());
}

namespace {

// A group read that answered no value at all has no common value to give.
[[noreturn]] void RefuseNoValue(const ErrorStore& errors, const std::string& detail)
{
    throw InternalException(E_HALQDSA_INTERNAL, errors.formatMessage(E_HALQDSA_INTERNAL, detail));
}

} // namespace

void TakeCommonObject(ValueList& values, zure::Object& value, const ErrorStore& errors)
{
    if (values.empty())
        RefuseNoValue(errors, "no value to agree on");
    AgreedValue(values, errors);
    zure::Object common = std::move(values.front());
    // Swapping with a temporary frees the storage, which clear() would keep as capacity.
    ValueList().swap(values);
    value = std::move(common);
}

namespace {

zure::Object ReadGroup(ImpHalqInherent& session, int32_t group, const std::string& path)
{
    return ReadAgreedValue(*session.root->clientManager, session.errorStore, group, path);
}

} // namespace

// 4294967295 reads as -1 and 4294967296 as 0; nothing is range-checked.
void ImpHalqInherent::ReadGroupInt32(int32_t group, const std::string& path, int32_t& value)
{
    // The low 32 bits of the 64-bit integer, as two's complement.
    value = static_cast<int32_t>(static_cast<uint32_t>(ReadGroup(*this, group, path).toInt64()));
}

void ImpHalqInherent::ReadGroupInt64(int32_t group, const std::string& path, int64_t& value)
{
    value = ReadGroup(*this, group, path).toInt64();
}

void ImpHalqInherent::ReadGroupBoolean(int32_t group, const std::string& path, bool& value)
{
    value = ReadGroup(*this, group, path).toBool();
}

void ImpHalqInherent::ReadGroupReal64(int32_t group, const std::string& path, double& value)
{
    value = ReadGroup(*this, group, path).toDouble();
}

void ImpHalqInherent::ReadGroupString(int32_t group, const std::string& path, std::string& value)
{
    // The temporary object lasts until the end of this statement, so the text is assigned before
    // its owner goes.
    value = ReadGroup(*this, group, path).stringRef();
}

void ImpHalqInherent::ReadGroupObject(int32_t group, const std::string& path, zure::Object& value)
{
    // The whole value of every card, unconverted; transfer failures and zure::BadConversion pass
    // on as they are.
    ValueList values;
    root->clientManager->getGroup(group, path, values);
    // Checked ahead of TakeCommonObject so that the error can name the group and the path.
    if (values.empty())
        RefuseNoValue(errorStore, "address group " + std::to_string(group) + " answered no value for " + path);
    TakeCommonObject(values, value, errorStore);
}

void ImpHalqInherent::WriteGroupInt32(int32_t group, const std::string& path, int32_t value)
{
    root->clientManager->putGroup(group, path, zure::Object(static_cast<int64_t>(value)));
}

void ImpHalqInherent::WriteGroupInt64(int32_t group, const std::string& path, int64_t value)
{
    root->clientManager->putGroup(group, path, zure::Object(value));
}

void ImpHalqInherent::WriteGroupBoolean(int32_t group, const std::string& path, bool value)
{
    root->clientManager->putGroup(group, path, zure::Object(value));
}

void ImpHalqInherent::WriteGroupReal64(int32_t group, const std::string& path, double value)
{
    root->clientManager->putGroup(group, path, zure::Object(value));
}

void ImpHalqInherent::WriteGroupString(int32_t group, const std::string& path, const std::string& value)
{
    root->clientManager->putGroup(group, path, zure::Object(value));
}

void ImpHalqInherent::WriteGroupObject(int32_t group, const std::string& path, const zure::Object& value)
{
    root->clientManager->putGroup(group, path, value);
}

void ImpHalqInherent::WriteGroupImmediate(int32_t group, const std::string& path)
{
    root->clientManager->putGroup(group, path, zure::Object("Immediate"));
}

void SleepForSeconds(double seconds)
{
    const std::chrono::nanoseconds pause = ModulePoll::Seconds(seconds);
    // The standard library's sleep knows nothing of Boost interruption, hence the change of
    // duration type. A skipped sleep is no interruption point either.
    if (pause > std::chrono::nanoseconds::zero())
        boost::this_thread::sleep_for(boost::chrono::nanoseconds(pause.count()));
}

void SleepForMilliseconds(int64_t milliseconds)
{
    if (milliseconds <= 0)
        return;
    // Keeps the count within int64_t when it is turned into nanoseconds: the limit is
    // 4611686018427 ms, about 146 years, and the halving leaves room to add the current clock
    // time.
    constexpr int64_t limit = std::numeric_limits<int64_t>::max() / 2 / 1000000;
    boost::this_thread::sleep_for(boost::chrono::milliseconds(milliseconds > limit ? limit : milliseconds));
}
