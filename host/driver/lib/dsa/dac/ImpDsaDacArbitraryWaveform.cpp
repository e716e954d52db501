/*
 * Downloads a waveform to the cards of the group and clears it by handle. Create checks the
 * session, the sample count and the sample values before its first write, then obtains a handle
 * and brings the data streams up. It serves the group's addresses one after another, sending all
 * samples and then polling until the download is reported; the first failure ends the whole call.
 * Settings and status go through root, samples and waiting through the DacDataPath.
 */
#include "dsa/dac/ImpDsaDacArbitraryWaveform.h"

#include <algorithm>
#include <sstream>
#include <string>

#include "dsa/dac/DacDataPath.h"
#include "dsa/session/CardNames.h"
#include "dsa/dac/DacRefusals.h"
#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ModulePoll.h"
#include "transport/InternalException.h"
#include "transport/ZureObject.h"

namespace {

using Waveform = ImpDsaDacArbitraryWaveform;

constexpr int32_t E_IVI_INVALID_VALUE = static_cast<int32_t>(0x80047010U);
// The samples of one output packet: its 16-bit size counts words, four of them header.
constexpr int64_t kPacketSamples = 65531;
constexpr std::chrono::milliseconds kPollInterval{100};

[[noreturn]] void RefuseData(ImpHalqInherent& root, const std::string& value, const char* parameter)
{
    throw InternalException(E_IVI_INVALID_VALUE,
                            root.errorStore.formatMessage(E_IVI_INVALID_VALUE, value, "Create", parameter));
}

} // namespace

// Binds to the caller's unique_ptr itself rather than to the object it holds, so that pointer must
// outlive this one.
Waveform::ImpDsaDacArbitraryWaveform(ImpHalqInherent* session, const std::unique_ptr<DacDataPath>& dataPath)
    : root(session), data(dataPath)
{
    HALQ_MODEL_BIND(HALQ_DAC_ARBITRARY_WAVEFORM_MEMBERS, LibDsaDacArbitraryWaveform)
}

// Gives the number of polls for one address. At kPollInterval apart, the pauses add up to about 10
// s at the least and 120 s at the most.
int32_t Waveform::PollBudget(int64_t count)
{
    const int64_t packets = count / kPacketSamples + 1;
    if (packets <= 100)
        return 100;
    // Ten polls for each packet: 6553099 samples count as 100 packets and get 100 polls above,
    // 6553100 count as 101 and get 1010 here. The cap is reached at 120 packets.
    return static_cast<int32_t>(std::min<int64_t>(packets * 1000 / 100, 1200));
}

void Waveform::RefreshLimits()
{
    root->ReadGroupInt32(group, "waveform/quantum", quantum);
    root->ReadGroupInt32(group, "waveform/size_max", sizeMax);
    root->ReadGroupInt32(group, "waveform/size_min", sizeMin);
}

// Judges by the fields that RefreshLimits fills, so Create calls that first. With a minimum of 64,
// a maximum of 1000 and a quantum of 16, 64 passes and 100 is refused, since 100 % 16 is 4.
void Waveform::RefuseCount(std::size_t samples) const
{
    // Never narrowed: an array beyond the 32-bit range is too long, not a wrapped count that passes.
    const std::string countText = std::to_string(samples);
    // A negative minimum cast to size_t would become huge and refuse every count; raised to 0 it
    // refuses none.
    if (samples < static_cast<std::size_t>(std::max(sizeMin, 0)))
        RefuseData(*root, countText, "Data (SizeMin)");
    // The sign is tested before the cast, which would turn -1 into the largest size_t and let
    // every count pass; a negative maximum refuses them all instead.
    if (sizeMax < 0 || samples > static_cast<std::size_t>(sizeMax))
        RefuseData(*root, countText, "Data (SizeMax)");
    // A module without a quantum (0 or less) leaves the count to its own judgement.
    if (quantum > 0 && samples % static_cast<std::size_t>(quantum) != 0)
        RefuseData(*root, countText, "Data (Quantum)");
}

int32_t Waveform::Clear(int32_t handle)
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaDacArbitraryWaveform::Clear", "Clear", {{"handle", handle}},
                             [&] { root->WriteGroupInt32(group, "waveform/clear", handle); });
}

int32_t Waveform::Create(std::vector<double> samples, int32_t& handle)
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaDacArbitraryWaveform::Create", "Create", [&] {
        RefuseWithoutDataReader(*root, "Create");
        RefreshLimits();

        RefuseCount(samples.size());
        const auto count = static_cast<int64_t>(samples.size());
        for (const double sample : samples) {
            // Exactly -1.0 and 1.0 pass; the first sample found outside is the one reported.
            if (sample < -1.0 || sample > 1.0) {
                std::ostringstream text;
                text << sample;
                RefuseData(*root, text.str(), "Data");
            }
        }

        // The handle is read only after both the allocation and the length have been written.
        root->WriteGroupInt32(group, "waveform/waveform_id", 0);
        root->WriteGroupObject(group, "waveform/waveform_length", zure::Object(count));
        int32_t newHandle = -1;
        root->ReadGroupInt32(group, "waveform/waveform_id", newHandle);

        DacDataPath& path = *data;
        path.BringUp();
        const int32_t polls = PollBudget(count);
        ModulePoll poll(*root);
        // The cast drops fractions: 100 ms stays 100, but a step below 1 ms becomes 0.
        const auto pause = [&](std::chrono::nanoseconds step) {
            path.Sleep(std::chrono::duration_cast<std::chrono::milliseconds>(step));
        };
        ClientManager& clients = *root->clientManager;
        const auto incomplete = [&] {
            return InternalException(E_HALQDSA_WFM_FAILED, root->errorStore.formatMessage(
                                                               E_HALQDSA_WFM_FAILED, "Data transfer did not complete"));
        };
        for (const std::string& address : clients.getAddressGroup(group)) {
            const std::string cardAddress = clients.getCardAddress(address);
            // A card that left a packet untaken lacks samples and cannot report the download: no
            // polls for it. A download that gave way to a stop of another thread ends as a poll
            // that met the stop.
            const int32_t card = CardNumberOfAddress(clients, cardAddress);
            if (!poll.Ask([&] { return path.WriteWaveform(card, newHandle, samples); }))
                throw incomplete();
            bool downloaded = false;
            // The tries start afresh for each address, so the total wait can grow with the size of
            // the group.
            for (int32_t tries = 0; tries < polls && !downloaded; ++tries) {
                poll.Ask([&] { root->ReadGroupBooleanFiltered(group, cardAddress, "waveform/is_downloaded", downloaded); });
                // No pause follows a successful poll, so a finished download costs no extra wait.
                if (!downloaded)
                    poll.Pause(kPollInterval, pause);
            }
            if (!downloaded)
                throw incomplete();
        }
        // Reached only once every address has reported its download; a throw before this leaves
        // the caller's value untouched.
        handle = newHandle;
    });
}

HALQ_MODEL_ACCESSORS(HALQ_DAC_ARBITRARY_WAVEFORM_MEMBERS, DSA, ImpDsaDacArbitraryWaveform)
