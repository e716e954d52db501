#include "dsa/session/ImpHalqInherentPlatform.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "dsa/session/ImpDsaIdentity.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ClientManager.h"
#include "transport/ErrorStore.h"
#include "transport/IndependentReads.h"
#include "transport/InternalException.h"
#include "transport/JsonPath.h"
#include "transport/ZureObject.h"
#include "transport/ZureTransfer.h"

namespace {

// One platform operation: its trace name, the key read under every card's "common/" node and
// whether the modules answer it as a real (else as a string).
struct PlatformKey {
    const char* traceName;
    const char* key;
    bool real;
    bool identity; // a simulated session answers it from its simulated identity
};

constexpr PlatformKey kFirmwareRevision{"ImpHalqInherentPlatform::get_InstrumentFirmwareRevision", "version", false,
                                        true};
constexpr PlatformKey kManufacturer{"ImpHalqInherentPlatform::get_InstrumentManufacturer", "vendor", false, true};
constexpr PlatformKey kModel{"ImpHalqInherentPlatform::get_InstrumentModel", "model", false, true};
constexpr PlatformKey kSerialNumber{"ImpHalqInherentPlatform::get_SerialNumber", "serial", false, false};
constexpr PlatformKey kTemperature{"ImpHalqInherentPlatform::get_Temperature", "temperature", true, false};

// Reads key under every card's "common/" node on its own: missing[i] tells that card i answered
// it has no such member (not found); any other failure passes on.
void ReadEachCard(ClientManager& clients, const std::string& key, ValueList& replies, std::vector<bool>& missing)
{
    TextList urls = clients.getAddressGroup(clients.commonGroup);
    for (std::string& url : urls)
        url += key;
    ReadFailures failures;
    GetUrlsEach(clients, urls, replies, failures);
    missing.assign(urls.size(), false);
    for (size_t i = 0; i < urls.size(); ++i) {
        if (!failures[i])
            continue;
        try {
            std::rethrow_exception(failures[i]);
        } catch (const zure::BadTransfer& e) {
            if (!IsAllNotFound(e))
                throw;
            missing[i] = true;
        }
    }
}

[[noreturn]] void RaiseInconsistent(const ErrorStore& errors)
{
    throw InternalException(E_HALQDSA_VIRTUAL_INSTRUMENT_NOT_CONSISTENT,
                            errors.formatMessage(E_HALQDSA_VIRTUAL_INSTRUMENT_NOT_CONSISTENT));
}

// The JSON report of one key over the "common/" group. The group holds the discovered cards in
// card-list order and the protocol cards come last in that list, so the k-th reply is the k-th
// card's; protocol cards after the last reply get no member.
std::string ReadReport(ImpHalqInherentPlatform& platform, const PlatformKey& row)
{
    ImpHalqInherent& session = *platform.root;
    ClientManager& clients = *session.clientManager;
    const JsonHolder report(json_object());
    if (!report)
        throw std::bad_alloc();
    // A simulated session has no module to ask; its cards are what it was opened as, the same
    // answer the identity capability gives.
    if (clients.simulate && row.identity && platform.identity != nullptr) {
        const std::string value = platform.identity->SimulatedInstrumentText(row.key);
        for (const std::string& card : clients.cards)
            SetJsonPathString(report.get(), std::to_string(clients.cardEntries.at(card).key), value);
        std::string text;
        DumpJson(report.get(), text);
        return text;
    }
    // Cards reached over the protocol only have no member: a session of no other card answers the
    // empty object, as a card left out for an unreadable value does, and its open can identify it.
    if (!clients.simulate && !clients.lnpCards.empty() && clients.getAddressGroup(clients.commonGroup).empty())
        return "{}";
    ValueList replies;
    // Cards that answered that they lack the member (an older firmware); read one by one only
    // when the group read found a member missing.
    std::vector<bool> missing;
    try {
        clients.getGroup(clients.commonGroup, row.key, replies);
    } catch (const zure::BadTransfer& e) {
        if (!IsAllNotFound(e))
            throw;
        ReadEachCard(clients, row.key, replies, missing);
    }
    auto card = clients.cards.begin();
    for (size_t i = 0; i < replies.size(); ++i, ++card) {
        if (card == clients.cards.end())
            RaiseInconsistent(session.errorStore);
        // A card without the member (an older firmware) is reported without it.
        if (i < missing.size() && missing[i])
            continue;
        const zure::Object& reply = replies[i];
        try {
            // A text that is not valid UTF-8 or a real that is not finite creates no member; a
            // card number seen before has its value replaced.
            const std::string name = std::to_string(clients.cardEntries.at(*card).key);
            if (row.real)
                SetJsonPathReal(report.get(), name, reply.toDouble());
            else
                SetJsonPathString(report.get(), name, reply.stringRef());
        } catch (...) {
            RaiseInconsistent(session.errorStore);
        }
    }
    std::string text;
    DumpJson(report.get(), text);
    return text;
}

int32_t Report(ImpHalqInherentPlatform& platform, const PlatformKey& row, std::string& value)
{
    std::string text;
    // The thread-error check ends the frame, so the result is stored only after it passed.
    const int32_t status =
        RunModelOperation(*platform.root, Ladder::I, row.traceName, "", [&] { text = ReadReport(platform, row); });
    value = std::move(text);
    return status;
}

} // namespace

ImpHalqInherentPlatform::ImpHalqInherentPlatform(ImpHalqInherent* session)
    : InstrumentFirmwareRevision{this, &ImpHalqInherentPlatform::get_InstrumentFirmwareRevision, nullptr},
      InstrumentManufacturer{this, &ImpHalqInherentPlatform::get_InstrumentManufacturer, nullptr},
      InstrumentModel{this, &ImpHalqInherentPlatform::get_InstrumentModel, nullptr},
      SerialNumber{this, &ImpHalqInherentPlatform::get_SerialNumber, nullptr},
      Temperature{this, &ImpHalqInherentPlatform::get_Temperature, nullptr},
      root(session)
{
}

int32_t ImpHalqInherentPlatform::get_InstrumentFirmwareRevision(std::string& value)
{
    return Report(*this, kFirmwareRevision, value);
}

int32_t ImpHalqInherentPlatform::get_InstrumentManufacturer(std::string& value)
{
    return Report(*this, kManufacturer, value);
}

int32_t ImpHalqInherentPlatform::get_InstrumentModel(std::string& value) { return Report(*this, kModel, value); }

int32_t ImpHalqInherentPlatform::get_SerialNumber(std::string& value) { return Report(*this, kSerialNumber, value); }

int32_t ImpHalqInherentPlatform::get_Temperature(std::string& value) { return Report(*this, kTemperature, value); }
