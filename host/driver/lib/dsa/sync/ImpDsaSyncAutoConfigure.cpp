/*
 * Chooses the sync line for the cards and wires the coordination between them in one operation.
 * The time-stamp source is settled first, when the controllers run on PTP, then the candidate
 * lines no enabled source occupies go to ApplyLine, and the counts of cards and hosts decide the
 * coordination. The steps write as they go, so a refusal in the last step leaves the line applied
 * before it in place.
 */
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/sync/ImpDsaSync.h"
#include "transport/DDSDataTypes.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"

namespace {

constexpr int32_t kControllerTimeSourcePtp = 3;

// In the order of preference: the alarm lines, then the PXI trigger lines.
const std::vector<std::string> kCandidateLines{"ALARM0", "ALARM1", "PXI0", "PXI1", "PXI2",
                                               "PXI3",   "PXI4",   "PXI5", "PXI6", "PXI7"};
const std::vector<std::string> kCoordinationLines{"PXI0", "PXI1", "PXI2", "PXI3", "PXI4", "PXI5", "PXI6", "PXI7"};

[[noreturn]] void Raise(ImpHalqInherent& session, int32_t code, std::string_view a1, std::string_view a2 = {},
                        std::string_view a3 = {}, std::string_view a4 = {})
{
    throw InternalException(code, session.errorStore.formatMessage(code, a1, a2, a3, a4));
}

} // namespace

int32_t ImpDigitizerSync::AutoConfigure()
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerSync::AutoConfigure", "AutoConfigure", [&] {
        if (syncCards.empty())
            InitializeSync();

        // The domains are checked before anything is written, so a refusal leaves the modules as
        // they were; the time-stamp source then stays System whatever fails later.
        bool ptp = false;
        if (root->GetControllerTimeSource() == kControllerTimeSourcePtp) {
            // The cast turns a negative domain into a huge number, so one comparison refuses both
            // ends of the range: -1 becomes 4294967295 and fails like 256 does. The PTP check
            // below works the same way with 127.
            if (static_cast<uint32_t>(root->GetLxiDomain()) > 255U)
                Raise(*root, E_HALQDSA_CONFIGURATION_CONFLICT, "CoordinationLine", "LAN", "LXI Domain",
                      "inconsistent or invalid");
            if (static_cast<uint32_t>(root->GetPtpDomain()) > 127U)
                Raise(*root, E_HALQDSA_CONFIGURATION_CONFLICT, "CoordinationLine", "LAN", "PTP Domain",
                      "inconsistent or invalid");
            SetSystemTimestampSource();
            ptp = true;
        }

        const std::set<std::string> inUse = GetEnabledSourceNames();
        std::vector<std::string> free;
        for (const std::string& candidate : kCandidateLines)
            if (inUse.count(candidate) == 0)
                free.push_back(candidate);
        std::string line = JoinStrings(free);
        // With all ten candidates in use, a single card can still run on "Immediate" because it
        // has no other card to share a line with; any other card count is refused.
        if (free.empty()) {
            if (syncCards.size() != 1)
                Raise(*root, E_HALQDSA_CONFIGURATION_CONFLICT, "Sync.Line", JoinStrings(kCandidateLines),
                      "enabled sources", JoinStrings(inUse));
            line = "Immediate";
        }
        // The whole free list is passed, not one name: with ALARM0 and PXI0 in use it still holds
        // eight lines.
        ApplyLine(line);

        if (syncCards.size() == 1) {
            DisableCoordination();
            return;
        }
        const std::string coordination = JoinStrings(kCoordinationLines);
        if (root->clientManager->hosts.size() <= 1)
            ConfigureLineCoordination(coordination);
        else if (ptp)
            ConfigureLanCoordination("LAN," + coordination);
        else
            Raise(*root, E_HALQDSA_SYNCHRONIZATION_ERROR,
                  "Cannot synchronize System Timestamp Source when time source is not PTP");
    });
}
