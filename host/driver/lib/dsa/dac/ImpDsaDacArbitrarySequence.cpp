/*
 * Builds sequences of stored waveforms in the modules and clears them by handle. Create refuses
 * unsuitable sessions, rereads the limits and checks both lists before its first write; then it
 * allocates a handle, reads it back and stores the record. Refusals are thrown as
 * InternalException inside the RunModelOperation frame.
 */
#include "dsa/dac/ImpDsaDacArbitrarySequence.h"

#include <string>

#include "dsa/dac/DacRefusals.h"
#include "dsa/session/GroupPropertyTable.h"
#include "transport/InternalException.h"
#include "transport/ZureObject.h"

namespace {

using Sequence = ImpDsaDacArbitrarySequence;

constexpr int32_t E_IVI_INVALID_VALUE = static_cast<int32_t>(0x80047010U);

// The text always names Create as the method, so other methods cannot share this helper as it
// stands.
[[noreturn]] void RefuseValue(ImpHalqInherent& root, int64_t value, const char* parameter)
{
    throw InternalException(E_IVI_INVALID_VALUE, root.errorStore.formatMessage(E_IVI_INVALID_VALUE,
                                                                               std::to_string(value), "Create",
                                                                               parameter));
}

} // namespace

Sequence::ImpDsaDacArbitrarySequence(ImpHalqInherent* session) : root(session)
{
    HALQ_MODEL_BIND(HALQ_DAC_ARBITRARY_SEQUENCE_MEMBERS, LibDsaDacArbitrarySequence)
}

// Must run before the checks in Create: with the initial -1 still in place, lengthMax would refuse
// every length and loopCountMax every count.
void Sequence::RefreshLimits()
{
    root->ReadGroupInt32(group, "sequence/length_max", lengthMax);
    root->ReadGroupInt32(group, "sequence/length_min", lengthMin);
    root->ReadGroupInt32(group, "sequence/loopcount_max", loopCountMax);
}

int32_t Sequence::Clear(int32_t handle)
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaDacArbitrarySequence::Clear", "Clear", {{"handle", handle}},
                             [&] { root->WriteGroupInt32(group, "sequence/clear", handle); });
}

int32_t Sequence::Create(std::vector<int32_t> waveformHandles, std::vector<int32_t> loopCounts, int32_t& handle)
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaDacArbitrarySequence::Create", "Create", [&] {
        RefuseWithoutDataReader(*root, "Create");
        RefreshLimits();

        // Signed 64-bit sizes keep a huge list from wrapping into range and compare correctly with
        // a negative limit.
        const auto n = static_cast<int64_t>(waveformHandles.size());
        const auto m = static_cast<int64_t>(loopCounts.size());
        if (n != m)
            throw InternalException(E_HALQDSA_CONFIGURATION_CONFLICT,
                                    root->errorStore.formatMessage(E_HALQDSA_CONFIGURATION_CONFLICT,
                                                                   "WaveformHandle size", std::to_string(n),
                                                                   "LoopCount size", std::to_string(m)));
        // Both limits are inclusive: with limits of 2 and 512, lengths 2 and 512 pass while 1 and
        // 513 are refused.
        if (n < lengthMin)
            RefuseValue(*root, n, "Sequence (LengthMin)");
        if (n > lengthMax)
            RefuseValue(*root, n, "Sequence (LengthMax)");

        // Both arrays come into being with their first element: empty lists leave them undefined.
        zure::Object ids;
        zure::Object counts;
        // Checking while building is harmless, as only local objects change here. With a maximum
        // of 100, counts 1, 101, -1 stop at index 1 and report 101.
        for (size_t i = 0; i < loopCounts.size(); ++i) {
            const int32_t count = loopCounts[i];
            if (count < 0 || count > loopCountMax)
                RefuseValue(*root, count, "LoopCount");
            // The shared index pairs a waveform with its loop count, which is why unequal lengths
            // were refused above.
            ids[static_cast<int>(i)] = zure::Object(waveformHandles[i]);
            counts[static_cast<int>(i)] = zure::Object(count);
        }
        zure::Object record;
        record.insert("id", ids);
        record.insert("count", counts);

        // The write has to precede the read, which fetches the handle this allocation produced.
        root->WriteGroupInt32(group, "sequence/sequence_id", 0);
        int32_t newHandle = -1;
        root->ReadGroupInt32(group, "sequence/sequence_id", newHandle);
        root->WriteGroupObject(group, "sequence/sequence_data", record);
        handle = newHandle;
    });
}

HALQ_MODEL_ACCESSORS(HALQ_DAC_ARBITRARY_SEQUENCE_MEMBERS, DSA, ImpDsaDacArbitrarySequence)
