/*
 * Reads the start sources that the cards have in common and sends the software start to the active
 * cards. The property works on the start group alone. The command needs the whole session, because
 * the active cards come from ImpDsa and the choice of master cards from its sync object. The two
 * writes of the command must keep their order, or a master could start before the others wait for
 * it.
 */
#include "dsa/sync/ImpDsaStart.h"

#include <vector>

#include "dsa/session/CardNames.h"
#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/sync/ImpDsaSync.h"
#include "dsa/sync/SourceLists.h"
#include "transport/DDSDataTypes.h"
#include "transport/ZureTransfer.h"

namespace {

std::string Join(const TextList& texts) { return JoinStrings(std::vector<std::string>(texts.begin(), texts.end())); }

} // namespace

HALQ_MODEL_ACCESSORS(HALQ_START_PROPERTY_MEMBERS, DIGITIZER, ImpDigitizerStart)

int32_t ImpDigitizerStart::get_ListOfSources(std::string& value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerStart::get_ListOfSources", "ListOfSources", [&] {
        ValueList values;
        root->clientManager->getGroup(group, "list_of_sources", values);
        TextList common;
        for (size_t card = 0; card < values.size(); ++card) {
            const TextList pieces = SortedPieces(values[card].stringRef());
            // The first card seeds the list, as an intersection with the empty start would stay
            // empty. "A,B" and then "B,C" leave "B".
            common = card == 0 ? pieces : SortedIntersection(common, pieces);
        }
        value = Join(common);
    });
}

ImpDsaStart::ImpDsaStart(ImpHalqInherent* session) : ImpDigitizerStart(session)
{
    HALQ_MODEL_BIND(HALQ_START_PROPERTY_MEMBERS, LibDsaStart)
}

int32_t ImpDsaStart::SendSoftwareStart()
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaStart::SendSoftwareStart", "SendSoftwareStart", [&] {
        ImpDsa& dsa = dynamic_cast<ImpDsa&>(*root);
        const TextList masters = dsa.sync->GetMasterCards();
        TextList others;
        TextList commanded;
        // A card path ends in "/", so the command name is appended directly.
        for (const std::string& card : dsa.GetActiveCards())
            (StartsWithAny(card, masters) ? commanded : others).push_back(card + "start/send_soft_start");
        ClientManager& clients = *root->clientManager;
        // The master cards start last, so that every other card is waiting for them.
        if (!others.empty())
            clients.putUrlsValue(others, zure::Object());
        clients.putUrlsValue(commanded, zure::Object());
    });
}

HALQ_MODEL_FORWARDERS(HALQ_START_PROPERTY_MEMBERS, ImpDsaStart, ImpDigitizerStart)
