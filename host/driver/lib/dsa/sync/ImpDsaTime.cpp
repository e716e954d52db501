/*
 * Answers questions about the session's clock by combining the cards' own group, the controllers
 * behind the root's platform group, and the root's oscillator and sync objects. The generic class
 * runs the operations and asks two hooks, which ImpDsaTime answers from those sibling objects at
 * the moment of the call. The constructor touches neither sibling, so they need to exist only once
 * an operation runs.
 */
#include "dsa/sync/ImpDsaTime.h"

#include "dsa/session/ImpDsa.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/sync/ImpDsaReferenceOscillator.h"
#include "dsa/sync/ImpDsaSync.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

namespace {

constexpr int32_t kTimestampSourceSystem = HalqDsaReferenceOscillatorTimestampSourceSystem;

// The cast is to a reference, so a session that is not an ImpDsa raises std::bad_cast instead of
// yielding a null pointer.
ImpDsa& DsaOf(ImpHalqInherent* session) { return dynamic_cast<ImpDsa&>(*session); }

} // namespace

int32_t ImpDigitizerTime::GetSystemTime(double& seconds, double& fraction)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerTime::GetSystemTime", "GetSystemTime", [&] {
        if (!AreCardsSynchronized())
            throw InternalException(E_HALQDSA_SYNCHRONIZATION_ERROR,
                                    root->errorStore.formatMessage(E_HALQDSA_SYNCHRONIZATION_ERROR,
                                                                   "Cannot query system time when Sync.IsSynchronized "
                                                                   "is false"));
        ValueList values;
        root->clientManager->getGroup(group, "system_time", values);
        // A group without cards gives no answers, and front() on an empty list would be undefined.
        if (values.empty())
            throw zure::EmptyTransfer("empty arguments");
        // The cards run one clock once synchronized: the first answer stands for all.
        const zure::Object& time = values.front();
        const double timeSeconds = time.at("TimeSeconds").toDouble();
        const double timeFraction = time.at("TimeFraction").toDouble();
        seconds = timeSeconds;
        fraction = timeFraction;
    });
}

int32_t ImpDigitizerTime::get_IsMaster(bool& value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerTime::get_IsMaster", "IsMaster", [&] {
        // The answer is gathered in a local, so a failed read leaves the caller's value untouched.
        bool master = false;
        if (GetTimestampSource() == kTimestampSourceSystem)
            root->ReadGroupBoolean(root->platformGroup, "time/is_master", master);
        value = master;
    });
}

int32_t ImpDigitizerTime::get_IsSynchronized(bool& value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerTime::get_IsSynchronized", "IsSynchronized", [&] {
        const int32_t source = GetTimestampSource();
        ValueList values;
        root->clientManager->getGroup(root->platformGroup, "time/is_synchronized", values);
        // Starts true, so an empty list of answers counts as synchronized; the answers true,
        // false, true give false and stop at the second.
        bool platformsSynchronized = true;
        for (const zure::Object& platform : values)
            if (!platform.toBool()) {
                platformsSynchronized = false;
                break;
            }
        value = source == kTimestampSourceSystem && platformsSynchronized && AreCardsSynchronized();
    });
}

ImpDsaTime::ImpDsaTime(ImpHalqInherent* session) : ImpDigitizerTime(session)
{
    HALQ_MODEL_BIND(HALQ_TIME_MEMBERS, LibDsaTime)
}

HALQ_MODEL_FORWARDERS(HALQ_TIME_MEMBERS, ImpDsaTime, ImpDigitizerTime)

int32_t ImpDsaTime::GetTimestampSource()
{
    int32_t source = 0;
    DsaOf(root).referenceOscillator->QueryTimestampSource(source);
    return source;
}

bool ImpDsaTime::AreCardsSynchronized() { return DsaOf(root).sync->AreCardsSynchronized(); }
