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

// The property ladder names the property, not the key.
constexpr GroupProperty<std::string> source{"ImpDigitizerStart::get_Source", "ImpDigitizerStart::put_Source",
                                            "Source", "source"};

std::string Join(const TextList& texts) { return JoinStrings(std::vector<std::string>(texts.begin(), texts.end())); }

} // namespace

int32_t ImpDigitizerStart::get_Source(std::string& value) { return ReadGroupProperty(*root, group, source, value); }

int32_t ImpDigitizerStart::put_Source(std::string value) { return WriteGroupProperty(*root, group, source, value); }

int32_t ImpDigitizerStart::get_ListOfSources(std::string& value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerStart::get_ListOfSources", "ListOfSources", [&] {
        ValueList values;
        root->clientManager->getGroup(group, "list_of_sources", values);
        TextList common;
        for (size_t card = 0; card < values.size(); ++card) {
            const TextList pieces = SortedPieces(values[card].stringRef());
            common = card == 0 ? pieces : SortedIntersection(common, pieces);
        }
        value = Join(common);
    });
}

ImpDsaStart::ImpDsaStart(ImpHalqInherent* session) : ImpDigitizerStart(session)
{
    using Lib = LibDsaStart;
    Lib::Source = {this, &Lib::get_Source, &Lib::put_Source};
    Lib::ListOfSources = {this, &Lib::get_ListOfSources, nullptr};
}

int32_t ImpDsaStart::SendSoftwareStart()
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaStart::SendSoftwareStart", "SendSoftwareStart", [&] {
        ImpDsa& dsa = dynamic_cast<ImpDsa&>(*root);
        const TextList masters = dsa.sync->GetMasterCards();
        TextList others;
        TextList commanded;
        for (const std::string& card : dsa.GetActiveCards())
            (StartsWithAny(card, masters) ? commanded : others).push_back(card + "start/send_soft_start");
        ClientManager& clients = *root->clientManager;
        // The master cards start last, so that every other card is waiting for them.
        if (!others.empty())
            clients.putUrlsValue(others, zure::Object());
        clients.putUrlsValue(commanded, zure::Object());
    });
}

int32_t ImpDsaStart::get_Source(std::string& value) { return ImpDigitizerStart::get_Source(value); }
int32_t ImpDsaStart::put_Source(std::string value) { return ImpDigitizerStart::put_Source(value); }
int32_t ImpDsaStart::get_ListOfSources(std::string& value) { return ImpDigitizerStart::get_ListOfSources(value); }
