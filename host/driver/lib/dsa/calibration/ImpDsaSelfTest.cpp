/*
 * Turns one self-test request into reads or writes on a whole group of modules and folds the
 * answers into a single result. A run starts through InitiateModuleRun, and the caller then polls
 * GetStatus or IsRunning until the modules stop reporting 2. Both polls read "status" afresh, but
 * they treat odd values differently: GetStatus fails on a value that is no integer, while
 * IsRunning passes over it. The member tables in the header generate the facade's forwarders at
 * the end.
 */
#include "dsa/calibration/ImpDsaSelfTest.h"

#include "common/StreamManager.h"
#include "dsa/calibration/CardKeyedReply.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

namespace {

constexpr int32_t selfTestRunning = 2;
constexpr int32_t selfTestFailed = 1;
constexpr int32_t selfTestPassed = 0;
constexpr int32_t selfTestOther = 3;

constexpr CardKeyedOperation report{"ImpDigitizerSelfTest::get_Report", "Report", "report", ReplyRoute::PerModule,
                                    CardKeyedKind::Text};

// Keeps the low 32 bits alone, so 0x100000000 counts as 0, a pass.
int32_t LowWord(const zure::Object& value) { return static_cast<int32_t>(static_cast<uint32_t>(value.toInt64())); }

} // namespace

int32_t InitiateModuleRun(ImpHalqInherent& root, int32_t group, std::string_view trace)
{
    return RunModelOperation(root, Ladder::M, trace, "Initiate", [&] {
        // The cast is unchecked at run time, so `root` has to be an ImpDsa.
        ImpDsa& dsa = static_cast<ImpDsa&>(root);
        int32_t state = 0;
        dsa.measurement->ReadState(state);
        if (state != HalqDsaMeasurementStateIdle)
            throw InternalException(
                E_HALQDSA_OPERATION_INVALID_WHILE_TRIGGER_MODEL_NOT_IDLE,
                root.errorStore.formatMessage(E_HALQDSA_OPERATION_INVALID_WHILE_TRIGGER_MODEL_NOT_IDLE));
        if (dsa.streamManager)
            dsa.streamManager->disconnect();
        dsa.streamingData->StopStreaming();
        root.clientManager->putGroup(group, "init", zure::Object());
    });
}

int32_t ImpDigitizerSelfTest::GetStatus(int32_t& status, std::string& message)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerSelfTest::GetStatus", "GetStatus", [&] {
        ValueList statuses;
        ValueList messages;
        root->clientManager->getGroup(group, "status", statuses);
        root->clientManager->getGroup(group, "message", messages);
        // -1 means that no module has decided the result yet.
        int32_t combined = -1;
        size_t passed = 0;
        for (const zure::Object& value : statuses) {
            if (value.kind() != zure::Object::integer)
                throw zure::BadConversion(value.kind(), zure::Object::integer);
            const int32_t low = LowWord(value);
            if (low == selfTestRunning) {
                // Later values are not looked at, not even for their kind: 2 then "x" gives 2,
                // while "x" then 2 throws.
                combined = selfTestRunning;
                break;
            }
            if (low == selfTestFailed)
                combined = selfTestFailed;
            else if (low == selfTestPassed)
                ++passed;
        }
        // For 0 and 7, one pass out of two gives 3. With no statuses, 0 equals 0 and the result is
        // 0.
        if (combined < 0)
            combined = passed == statuses.size() ? selfTestPassed : selfTestOther;
        // Built before the outputs are assigned, because a message of the wrong kind throws here.
        std::string reply = CardKeyedReply(*root, group, messages, CardKeyedKind::Text);
        status = combined;
        message = std::move(reply);
    });
}

int32_t ImpDigitizerSelfTest::get_Report(std::string& text) { return ReadCardKeyedProperty(*root, group, report, text); }

bool ImpDigitizerSelfTest::IsRunning()
{
    ValueList values;
    try {
        root->clientManager->getGroup(group, "status", values);
    } catch (const zure::CheckTransfer&) {
        throw;
    } catch (const zure::EmptyTransfer&) {
        throw;
    } catch (const zure::BadTransfer& failure) {
        // One 404 among the collected codes is enough, even beside a 500.
        if (failure.codes.count(404) != 0)
            return false;
        throw;
    }
    return RunningIn(values);
}

bool ImpDigitizerSelfTest::RunningIn(const ValueList& statuses) const
{
    for (const zure::Object& value : statuses)
        if (value.kind() == zure::Object::integer && value.toInt64() == selfTestRunning)
            return true;
    return false;
}

ImpDsaSelfTest::ImpDsaSelfTest(ImpHalqInherent* session) : ImpDigitizerSelfTest(session)
{
    HALQ_MODEL_BIND(HALQ_SELF_TEST_MEMBERS, LibDsaSelfTest)
}

int32_t ImpDsaSelfTest::Initiate() { return InitiateModuleRun(*root, group, "ImpDsaSelfTest::Initiate"); }

HALQ_MODEL_FORWARDERS(HALQ_SELF_TEST_MEMBERS, ImpDsaSelfTest, ImpDigitizerSelfTest)
