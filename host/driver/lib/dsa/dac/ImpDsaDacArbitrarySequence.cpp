#include "dsa/dac/ImpDsaDacArbitrarySequence.h"

#include <string>

#include "dsa/dac/DacRefusals.h"
#include "dsa/session/GroupPropertyTable.h"
#include "transport/InternalException.h"
#include "transport/ZureObject.h"

namespace {

using Sequence = ImpDsaDacArbitrarySequence;

constexpr int32_t E_IVI_INVALID_VALUE = static_cast<int32_t>(0x80047010U);

constexpr GroupProperty<int32_t> lengthMaxRow{"ImpDsaDacArbitrarySequence::get_LengthMax", "", "LengthMax",
                                              "sequence/length_max"};
constexpr GroupProperty<int32_t> lengthMinRow{"ImpDsaDacArbitrarySequence::get_LengthMin", "", "LengthMin",
                                              "sequence/length_min"};
constexpr GroupProperty<int32_t> loopCountMaxRow{"ImpDsaDacArbitrarySequence::get_LoopCountMax", "", "LoopCountMax",
                                                 "sequence/loopcount_max"};
constexpr GroupProperty<int32_t> numberSequencesMax{"ImpDsaDacArbitrarySequence::get_NumberSequencesMax", "",
                                                    "NumberSequencesMax", "sequence/number_sequences_max"};

[[noreturn]] void RefuseValue(ImpHalqInherent& root, int64_t value, const char* parameter)
{
    throw InternalException(E_IVI_INVALID_VALUE, root.errorStore.formatMessage(E_IVI_INVALID_VALUE,
                                                                               std::to_string(value), "Create",
                                                                               parameter));
}

} // namespace

Sequence::ImpDsaDacArbitrarySequence(ImpHalqInherent* session) : root(session)
{
    using Lib = LibDsaDacArbitrarySequence;
    LengthMax = {this, &Lib::get_LengthMax, nullptr};
    LengthMin = {this, &Lib::get_LengthMin, nullptr};
    LoopCountMax = {this, &Lib::get_LoopCountMax, nullptr};
    NumberSequencesMax = {this, &Lib::get_NumberSequencesMax, nullptr};
}

void Sequence::RefreshLimits()
{
    root->ReadGroupInt32(group, std::string(lengthMaxRow.path), lengthMax);
    root->ReadGroupInt32(group, std::string(lengthMinRow.path), lengthMin);
    root->ReadGroupInt32(group, std::string(loopCountMaxRow.path), loopCountMax);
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

        const auto n = static_cast<int64_t>(waveformHandles.size());
        const auto m = static_cast<int64_t>(loopCounts.size());
        if (n != m)
            throw InternalException(E_HALQDSA_CONFIGURATION_CONFLICT,
                                    root->errorStore.formatMessage(E_HALQDSA_CONFIGURATION_CONFLICT,
                                                                   "WaveformHandle size", std::to_string(n),
                                                                   "LoopCount size", std::to_string(m)));
        if (n < lengthMin)
            RefuseValue(*root, n, "Sequence (LengthMin)");
        if (n > lengthMax)
            RefuseValue(*root, n, "Sequence (LengthMax)");

        // Both arrays come into being with their first element: empty lists leave them undefined.
        zure::Object ids;
        zure::Object counts;
        for (size_t i = 0; i < loopCounts.size(); ++i) {
            const int32_t count = loopCounts[i];
            if (count < 0 || count > loopCountMax)
                RefuseValue(*root, count, "LoopCount");
            ids[static_cast<int>(i)] = zure::Object(waveformHandles[i]);
            counts[static_cast<int>(i)] = zure::Object(count);
        }
        zure::Object record;
        record.insert("id", ids);
        record.insert("count", counts);

        root->WriteGroupInt32(group, "sequence/sequence_id", 0);
        int32_t newHandle = -1;
        root->ReadGroupInt32(group, "sequence/sequence_id", newHandle);
        root->WriteGroupObject(group, "sequence/sequence_data", record);
        handle = newHandle;
    });
}

int32_t Sequence::get_LengthMax(int32_t& value) { return ReadGroupProperty(*root, group, lengthMaxRow, value); }
int32_t Sequence::get_LengthMin(int32_t& value) { return ReadGroupProperty(*root, group, lengthMinRow, value); }
int32_t Sequence::get_LoopCountMax(int32_t& value)
{
    return ReadGroupProperty(*root, group, loopCountMaxRow, value);
}
int32_t Sequence::get_NumberSequencesMax(int32_t& value)
{
    return ReadGroupProperty(*root, group, numberSequencesMax, value);
}
