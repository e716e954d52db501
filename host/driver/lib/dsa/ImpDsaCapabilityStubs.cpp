/*
 * Gathers measurement stream ids, runs the self test and keeps a few local settings for the ImpDsa
 * tree. The objects keep the session they were built with as root, hand it to the children they
 * create, and reach the modules through its clientManager, by group number or by card address. The
 * id readers append to the caller's list and clear nothing. Initiate, GetStatus and put_Units run
 * inside RunModelOperation and return its result, while IsInProgress lets its exceptions reach the
 * caller.
 */
#include "dsa/ImpDsaCapabilityStubs.h"

#include "dsa/ImpDsa.h"
#include "dsa/ImpDsaChannels.h"
#include "dsa/ModelOperation.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

namespace {

constexpr int32_t E_IVI_UNKNOWN_NAME_IN_SELECTOR = static_cast<int32_t>(0x80047065U);

// The downcast is unchecked, so the session must really be an ImpDsa.
ImpDsa& DsaRoot(ImpHalqInherent* session) { return *static_cast<ImpDsa*>(session); }

[[noreturn]] void RefuseUnknownName(ImpHalqInherent* session)
{
    throw InternalException(E_IVI_UNKNOWN_NAME_IN_SELECTOR,
                            session->errorStore.formatMessage(E_IVI_UNKNOWN_NAME_IN_SELECTOR));
}

// Bits 16 to 23 times 100 plus bits 8 to 15: 0x00010203 gives 1 * 100 + 2 = 102. The low byte is
// dropped, so ids that differ only there share a key. The unsigned copy keeps the shifts free of
// sign extension.
int32_t CardKeyOfStreamId(int32_t id)
{
    const uint32_t bits = static_cast<uint32_t>(id);
    return static_cast<int32_t>(((bits >> 16) & 0xffU) * 100U + ((bits >> 8) & 0xffU));
}

// One "measurement/stream_id" per digitizer card of the root, in card order.
void ReadDigitizerMeasurementIds(ImpDsa& dsa, TextList& cards, StreamIdList& ids)
{
    // The cards go back beside the ids so that a caller can pair them by index.
    cards = dsa.digitizerCards;
    if (cards.empty())
        return;
    TextList urls;
    for (const std::string& card : cards)
        urls.push_back(card + "measurement/stream_id");
    ValueList values;
    dsa.clientManager->getUrls(urls, values);
    for (const zure::Object& value : values)
        ids.push_back(static_cast<int32_t>(value.toInt64()));
}

void ReadMultifunctionMeasurementIds(ImpDsa& dsa, int32_t group, StreamIdList& ids)
{
    // A negative group means there is nothing to read; ids stays as it was and no request is sent.
    if (group < 0)
        return;
    ValueList values;
    dsa.clientManager->getGroup(group, "stream_id", values);
    for (const zure::Object& value : values)
        ids.push_back(static_cast<int32_t>(value.toInt64()));
}

} // namespace

ImpDsaMeasurement::ImpDsaMeasurement(ImpHalqInherent* session)
    : ImpDsaCapability(session), sampling(std::make_unique<ImpDsaMeasurementSampling>(session))
{
}

void ImpDsaMeasurement::GetStreamIds(StreamIdList& ids)
{
    ImpDsa& dsa = DsaRoot(root);
    ReadMultifunctionMeasurementIds(dsa, multifunctionMeasurementGroup, ids);
    TextList cards;
    ReadDigitizerMeasurementIds(dsa, cards, ids);
}

// Multifunction ids are added whatever was given. A digitizer id is added only if some given id
// lies on the same card: 0x00010205 is taken when 0x00010203 is given, since both have key 102.
void ImpDsaMeasurement::GetEnabledStreamIds(const StreamIdList& given, StreamIdList& ids)
{
    ImpDsa& dsa = DsaRoot(root);
    ReadMultifunctionMeasurementIds(dsa, multifunctionMeasurementGroup, ids);
    TextList cards;
    StreamIdList digitizerIds;
    ReadDigitizerMeasurementIds(dsa, cards, digitizerIds);
    for (size_t i = 0; i < digitizerIds.size() && i < cards.size(); ++i) {
        const int32_t key = CardKeyOfStreamId(digitizerIds[i]);
        for (int32_t id : given) {
            if (CardKeyOfStreamId(id) == key) {
                ids.push_back(digitizerIds[i]);
                // One match is enough; going on would append the same id again for each further
                // given stream of that card.
                break;
            }
        }
    }
}

void ImpDsaMeasurement::GetAllStreamIds(StreamIdList& ids)
{
    ImpDsa& dsa = DsaRoot(root);
    dsa.channels->GetStreamIds(ids);
    dsa.dio->channels->GetStreamIds(ids);
    // Appends, so the ids collected from the channels above stay in front.
    GetStreamIds(ids);
}

// Refuses each name. RefuseUnknownName is [[noreturn]], which is why this body needs no return
// statement.
ImpDsaDioChannel& ImpDsaDioChannels::Item(const std::string&) { RefuseUnknownName(root); }

ImpDsaArm::ImpDsaArm(ImpHalqInherent* session)
    : ImpDsaCapability(session), sources(std::make_unique<ImpDsaArmSources>(session))
{
}

ImpDsaTrigger::ImpDsaTrigger(ImpHalqInherent* session)
    : ImpDsaCapability(session), sources(std::make_unique<ImpDsaTriggerSources>(session))
{
}

void ImpDsaSync::ResetSettings()
{
    // Overwrites each cached entry with -1 and marks the object stale, without sending a request.
    for (int32_t& cached : activeCardGroups)
        cached = -1;
    stale = true;
}

ImpDsaCalibration::ImpDsaCalibration(ImpHalqInherent* session)
    : ImpDsaCapability(session), internalReferences(std::make_unique<ImpDsaCalibrationInternalReferences>(session))
{
}

void ImpDsaCalibration::ApplyAllowInvalid() { root->WriteGroupBoolean(group, "allow_invalid", true); }

int32_t ImpDsaSelfTest::Initiate()
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaSelfTest::Initiate", "Initiate",
                             [&] { root->clientManager->putGroup(group, "init", zure::Object()); });
}

bool ImpDsaSelfTest::IsInProgress()
{
    ValueList values;
    try {
        root->clientManager->getGroup(group, "status", values);
    } catch (const zure::CheckTransfer&) {
        throw;
    } catch (const zure::EmptyTransfer&) {
        throw;
    } catch (const zure::BadTransfer& failure) {
        // One 404 among the failure's codes is enough to answer "not in progress"; other transfer
        // failures go on to the caller. The two handlers above rethrow first, so their exceptions
        // never get this treatment.
        if (failure.codes.count(404) != 0)
            return false;
        throw;
    }
    // Values that are not integers are skipped here, not reported.
    for (const zure::Object& value : values)
        if (value.kind() == zure::Object::integer && value.toInt64() == 2)
            return true;
    return false;
}

int32_t ImpDsaSelfTest::GetStatus(int32_t& result, std::string& message)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerSelfTest::GetStatus", "GetStatus", [&] {
        ValueList statuses;
        ValueList messages;
        root->clientManager->getGroup(group, "status", statuses);
        root->clientManager->getGroup(group, "message", messages);
        // 2 (running) wins at once, then 1 (failed); all 0 passes; anything else is 3.
        int32_t status = -1;
        size_t zeros = 0;
        for (const zure::Object& value : statuses) {
            // Only the low 32 bits of the value are compared.
            const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(value.toInt64()));
            if (low == 2) {
                status = 2;
                break;
            }
            if (low == 1)
                status = 1;
            else if (low == 0)
                ++zeros;
        }
        // Still -1 means that neither 1 nor 2 was seen. Statuses 0, 0 give 0, while 0, 5 give 3;
        // an empty list also gives 0, because zero zeros equal its size.
        if (status < 0)
            status = zeros == statuses.size() ? 0 : 3;
        // Assigned only after both reads, so a read that throws leaves the caller's result and
        // message untouched.
        result = status;
        message.clear();
        // The first string among the messages is used, even an empty one; without a string the
        // message stays empty.
        for (const zure::Object& text : messages) {
            if (text.kind() == zure::Object::string) {
                message = text.stringRef();
                break;
            }
        }
    });
}

ImpDsaStorage::ImpDsaStorage(ImpHalqInherent* session)
    : ImpDsaCapability(session), devices(std::make_unique<ImpDsaStorageDevices>(session))
{
}

int32_t ImpDsaBoardTemperature::put_Units(int32_t value)
{
    // Only the member changes; the operation itself sends nothing to the modules.
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerBoardTemperature::put_Units", "Units", {{"val", value}},
                             [&] { units = value; });
}

ImpDsaDio::ImpDsaDio(ImpHalqInherent* session)
    : ImpDsaCapability(session), channels(std::make_unique<ImpDsaDioChannels>(session))
{
}

ImpDsaTach::ImpDsaTach(ImpHalqInherent* session)
    : ImpDsaCapability(session), channels(std::make_unique<ImpDsaTachChannels>(session))
{
}

ImpDsaDac::ImpDsaDac(ImpHalqInherent* session)
    : ImpDsaCapability(session),
      arbitrary(std::make_unique<ImpDsaDacArbitrary>(session)),
      channels(std::make_unique<ImpDsaDacChannels>(session))
{
}
