#include "dsa/tach_dio/ImpDsaDioChannel.h"

#include <utility>

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"
#include "transport/ZureObject.h"
#include "transport/ZureTransfer.h"

namespace {

// Read by the hand-written ReportingEnabled bodies.
constexpr GroupProperty<bool> reportingEnabled{"ImpDigitizerDioChannel::get_ReportingEnabled",
                                               "ImpDigitizerDioChannel::put_ReportingEnabled", "ReportingEnabled",
                                               "reporting_enabled"};

// A port that answers no value of its own: the transfer failed, or the port fans out to ports
// whose values differ (a fan-out entry such as "ALL"), which the module reports as 0x80044050
// inline over DDS and as a queued instrument error (a failed transfer) over HTTP.
template <class Value, class Read>
Value ReadOwnValue(Read read, Value none)
{
    Value value = none;
    try {
        read(value);
    } catch (const zure::BadTransfer&) {
        value = none;
    } catch (const InternalException& e) {
        if (e.code != E_HALQDSA_VIRTUAL_INSTRUMENT_NOT_CONSISTENT)
            throw;
        value = none;
    }
    return value;
}

} // namespace

ImpDigitizerDioChannel::ImpDigitizerDioChannel(ImpHalqInherent* session, std::string channelName)
    : root(session), name(std::move(channelName))
{
}

bool ImpDigitizerDioChannel::IsFanOut() const
{
    // The name is the card number, "!" and the module's listing entry.
    const std::size_t mark = name.rfind('!');
    return name.compare(mark == std::string::npos ? 0 : mark + 1, std::string::npos, "ALL") == 0;
}

int32_t ImpDigitizerDioChannel::Configure(int32_t outputMaskValue, int32_t stateValue)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerDioChannel::Configure", "Configure",
                             {{"output_mask", outputMaskValue}, {"state", stateValue}}, [&] {
                                 root->clientManager->putGroupPaths(
                                     groupIndex, TextList{"output_mask", "state"},
                                     ValueList{zure::Object(static_cast<int64_t>(outputMaskValue)),
                                               zure::Object(static_cast<int64_t>(stateValue))});
                             });
}

HALQ_MODEL_ACCESSORS_AT(HALQ_DIO_CHANNEL_MEMBERS, DIGITIZER, ImpDigitizerDioChannel, groupIndex)

int32_t ImpDigitizerDioChannel::get_ReportingEnabled(bool& value)
{
    return ReadGroupProperty(*root, groupIndex, reportingEnabled, value);
}

int32_t ImpDigitizerDioChannel::put_ReportingEnabled(bool value)
{
    return RunModelOperation(*root, Ladder::P, reportingEnabled.putTrace, reportingEnabled.notSupportedName,
                             {{"val", value}}, [&] {
                                 root->WriteGroupBoolean(groupIndex, std::string(reportingEnabled.path), value);
                                 InvalidateActiveCards();
                             });
}

int32_t ImpDigitizerDioChannel::GetStreamId()
{
    // Each port fanned out to has an id of its own, so the fan-out port never answers one; over
    // HTTP asking would leave the module's 0x80044050 queued for the caller's next ErrorQuery.
    if (IsFanOut())
        return -1;
    return ReadOwnValue([&](int32_t& id) { root->ReadGroupInt32(groupIndex, "stream_id", id); }, int32_t{-1});
}

bool ImpDigitizerDioChannel::IsReportingEnabled()
{
    // Nor does the fan-out port report a stream of its own: its ports report theirs, and asking it
    // while only some do would leave the module's 0x80044050 queued as well.
    if (IsFanOut())
        return false;
    return ReadOwnValue([&](bool& reporting) { root->ReadGroupBoolean(groupIndex, "reporting_enabled", reporting); },
                        false);
}

namespace {

std::vector<int32_t> OwnValueGroups(const std::vector<ImpDsaDioChannel*>& ports)
{
    std::vector<ImpDsaDioChannel*> asking;
    for (ImpDsaDioChannel* port : ports)
        if (!port->IsFanOut())
            asking.push_back(port);
    return GroupIndexes(asking);
}

} // namespace

DioPortReads::DioPortReads(ImpHalqInherent& session, const std::vector<ImpDsaDioChannel*>& ports,
                           const std::string& path)
    : reads(*session.root->clientManager, session.errorStore, OwnValueGroups(ports), path)
{
    size_t next = 0;
    for (const ImpDsaDioChannel* port : ports)
        places.push_back(port->IsFanOut() ? kFanOut : next++);
}

int32_t DioPortReads::streamId(size_t port)
{
    if (places[port] == kFanOut)
        return -1;
    return ReadOwnValue([&](int32_t& id) { id = reads.takeInt32(places[port]); }, int32_t{-1});
}

bool DioPortReads::reportingEnabled(size_t port)
{
    if (places[port] == kFanOut)
        return false;
    return ReadOwnValue([&](bool& reporting) { reporting = reads.take(places[port]).toBool(); }, false);
}

ImpDsaDioChannel::ImpDsaDioChannel(ImpHalqInherent* session, std::string channelName, std::string baseAddress)
    : ImpDigitizerDioChannel(session, std::move(channelName))
{
    groupIndex = root->clientManager->addAddressGroup(TextList{std::move(baseAddress)});
    LibDsaDioChannel::Sampling = new ImpDsaDioChannelSampling(groupIndex, root);

    HALQ_MODEL_BIND(HALQ_DIO_CHANNEL_MEMBERS, LibDsaDioChannel)
}

ImpDsaDioChannel::~ImpDsaDioChannel()
{
    try {
        delete std::exchange(LibDsaDioChannel::Sampling, nullptr);
    } catch (...) {
    }
}

HALQ_MODEL_FORWARDERS(HALQ_DIO_CHANNEL_MEMBERS, ImpDsaDioChannel, ImpDigitizerDioChannel)

void ImpDsaDioChannel::InvalidateActiveCards()
{
    if (auto* dsa = dynamic_cast<ImpDsa*>(root))
        dsa->MarkActiveCardsStale();
}
