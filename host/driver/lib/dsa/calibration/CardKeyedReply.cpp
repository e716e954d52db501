/*
 * Turns the answers of a group's modules into one JSON text keyed by card number, and runs the
 * reads and writes that go with it. ReadCardKeyedReply fetches addresses and values,
 * CardKeyedReply pairs them by index, and MemberValue converts each value. The Run functions and
 * ReadCardKeyedProperty wrap this work in RunModelOperation, so exceptions are thrown inside that
 * frame.
 */
#include "dsa/calibration/CardKeyedReply.h"

#include <jansson.h>

#include "dsa/session/CardNames.h"
#include "dsa/session/ImpHalqInherent.h"
#include "platform/OleAuto.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"
#include "transport/JsonPath.h"
#include "transport/ZureObject.h"

namespace {

// Thrown for every failure of one member except the parser's, which keeps its own code and text.
struct MemberFailure {};

JsonHolder MemberValue(const zure::Object& value, CardKeyedKind kind, const ErrorStore& errors)
{
    if (value.kind() != zure::Object::string)
        throw MemberFailure{};
    const std::string& text = value.stringRef();
    if (kind == CardKeyedKind::Text) {
        JsonHolder member(json_stringn(text.data(), text.size()));
        // Jansson returns null for text that is not valid UTF-8. The round trip through UTF-16
        // replaces the bad sequences, and the second attempt uses the mended copy.
        if (!member) {
            const std::string mended = platform::Utf8FromUtf16(platform::Utf16FromUtf8(text));
            member.reset(json_stringn(mended.data(), mended.size()));
        }
        if (!member)
            throw MemberFailure{};
        return member;
    }
    json_error_t error{};
    JsonHolder document(ParseJson(text, &error));
    // Throws InternalException, not MemberFailure, so that the parser's text survives the
    // catch-all in CardKeyedReply.
    if (!document)
        throw InternalException(E_HALQDSA_INTERNAL, errors.formatMessage(E_HALQDSA_INTERNAL, error.text));
    return document;
}

} // namespace

std::string CardKeyedReply(ImpHalqInherent& root, const TextList& addresses, const ValueList& values,
                           CardKeyedKind kind)
{
    ClientManager& clients = *root.clientManager;
    const ErrorStore& errors = root.errorStore;
    JsonHolder reply(json_object());
    for (size_t i = 0; i < values.size(); ++i) {
        // A value without an address gets key "0", so several such values end up in one member.
        // The lookup stands outside the try, so its own exceptions pass on unconverted.
        const std::string key = std::to_string(i < addresses.size() ? CardNumberOfAddress(clients, addresses[i]) : 0);
        try {
            if (!SetJsonMember(reply.get(), key, MemberValue(values[i], kind, errors)))
                throw MemberFailure{};
        } catch (const InternalException&) {
            // Must come before the catch-all, which would replace the parser's code and text with
            // the general "not consistent" error.
            throw;
        } catch (...) {
            throw InternalException(E_HALQDSA_VIRTUAL_INSTRUMENT_NOT_CONSISTENT,
                                    errors.formatMessage(E_HALQDSA_VIRTUAL_INSTRUMENT_NOT_CONSISTENT));
        }
    }
    std::string text;
    DumpJson(reply.get(), text);
    return text;
}

std::string CardKeyedReply(ImpHalqInherent& root, int32_t group, const ValueList& values, CardKeyedKind kind)
{
    return CardKeyedReply(root, root.clientManager->getAddressGroup(group), values, kind);
}

std::string ReadCardKeyedReply(ImpHalqInherent& root, int32_t group, const std::string& key, ReplyRoute route,
                               CardKeyedKind kind)
{
    ClientManager& clients = *root.clientManager;
    // Read once and used for both the requests and the keys, so value i and address i come from
    // the same list.
    const TextList addresses = clients.getAddressGroup(group);
    ValueList values;
    if (route == ReplyRoute::GroupRead) {
        clients.getGroup(group, key, values);
    } else {
        // Each answer is written straight into a new element, in address order. A request that
        // throws ends the loop, and no partial reply is built.
        for (const std::string& address : addresses)
            clients.getUrl(address + key, values.emplace_back());
    }
    return CardKeyedReply(root, addresses, values, kind);
}

int32_t RunCardKeyedCommand(ImpHalqInherent& root, int32_t group, const CardKeyedOperation& operation)
{
    // The row's route and kind are not looked at here; only its names and key count.
    return RunModelOperation(root, Ladder::M, operation.trace, operation.notSupportedName, [&] {
        root.clientManager->putGroup(group, std::string(operation.key), zure::Object());
    });
}

int32_t ReadCardKeyedProperty(ImpHalqInherent& root, int32_t group, const CardKeyedOperation& operation,
                              std::string& text)
{
    return RunModelOperation(root, Ladder::P, operation.trace, operation.notSupportedName, [&] {
        text = ReadCardKeyedReply(root, group, std::string(operation.key), operation.route,
                                  operation.kind);
    });
}

int32_t RunSingleModuleWrite(ImpHalqInherent& root, int32_t group, const SingleModuleWrite& write,
                             const std::string& text)
{
    return RunModelOperation(root, write.ladder, write.trace, write.notSupportedName, [&] {
        // Checked before the write and inside the frame, so the refusal is handled like any other
        // failure of the operation. A group with no address is not refused.
        if (root.clientManager->getAddressGroup(group).size() > 1)
            throw InternalException(
                E_HALQDSA_OPERATION_INVALID_WITH_MULTIPLE_MODULES,
                root.errorStore.formatMessage(E_HALQDSA_OPERATION_INVALID_WITH_MULTIPLE_MODULES));
        root.WriteGroupString(group, std::string(write.key), text);
    });
}
