#include "dsa/session/ModelOperation.h"

#include "dsa/session/CardNames.h"

#include "transport/HalqException.h"
#include "transport/HalqStreamException.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

void TraceArgument::addTo(FunctionLogger& logger) const
{
    switch (type) {
    case Type::Bool: logger.addBoolArgument(name, number.b); break;
    case Type::Int: logger.addIntArgument(name, number.i); break;
    case Type::Int64: logger.addInt64Argument(name, number.l); break;
    case Type::Double: logger.addDoubleArgument(name, number.d); break;
    case Type::String: logger.addStringArgument(name, text); break;
    case Type::RealArray: logger.addRealArrayArgument(name, *number.reals); break;
    }
}

void TraceOperation(FunctionLogger& logger, std::string_view traceName, std::initializer_list<TraceArgument> arguments)
{
    // A closed log writes nothing and keeps no pairs for the next line: the line is not made.
    if (!logger.isOpen())
        return;
    for (const TraceArgument& argument : arguments)
        argument.addTo(logger);
    logger.logCall(traceName);
}

bool IsAllNotFound(const zure::BadTransfer& failure)
{
    if (failure.codes.empty())
        return false;
    for (int32_t code : failure.codes)
        if (code != 404)
            return false;
    return true;
}

bool IsTransferTimeOut(const zure::BadTransfer& failure)
{
    constexpr int32_t operationTimedOut = 28;
    return failure.codes.size() == 1 && *failure.codes.begin() == operationTimedOut;
}

void RequireConnection(const ImpHalqInherent& session)
{
    if (!session.isInitialized())
        throw InternalException(E_IVI_NOT_INITIALIZED, session.errorStore.formatMessage(E_IVI_NOT_INITIALIZED));
}

InternalException StopResult(const ErrorStore& errors, bool byClose)
{
    constexpr int32_t maxTimeExceeded = static_cast<int32_t>(0x80042002U);
    const int32_t code = byClose ? E_IVI_NOT_INITIALIZED : maxTimeExceeded;
    return InternalException(code, errors.formatMessage(code));
}

namespace {

InternalException NotSupported(const ErrorStore& errors, Ladder ladder, std::string_view name)
{
    const int32_t code = ladder == Ladder::P ? E_IVI_ATTRIBUTE_NOT_SUPPORTED : E_IVI_METHOD_NOT_SUPPORTED;
    return InternalException(code, errors.formatMessage(code, name));
}

bool IsSingleNotFoundOrNotAllowed(const zure::BadTransfer::Codes& codes)
{
    return codes.size() == 1 && (*codes.begin() == 404 || *codes.begin() == 405);
}

// `note` names the cards served over the protocol alone, whose absence from every group is what
// a session of such cards meets here.
InternalException EmptyTransferFailure(const ErrorStore& errors, Ladder ladder, std::string_view name,
                                       const std::string& note)
{
    const auto noted = [&note](std::string_view text) {
        return note.empty() ? std::string(text) : std::string(text) + " (" + note + ")";
    };
    switch (ladder) {
    case Ladder::P:
    case Ladder::M: return NotSupported(errors, ladder, noted(name));
    case Ladder::Q: return NotSupported(errors, ladder, noted("ErrorQuery"));
    case Ladder::I: break;
    }
    return InternalException(E_HALQDSA_INTERNAL,
                             errors.formatMessage(E_HALQDSA_INTERNAL, noted("Operation Not Supported")));
}

InternalException TransferFailure(const ErrorStore& errors, Ladder ladder, std::string_view name,
                                  const zure::BadTransfer& failure)
{
    if ((ladder == Ladder::P || ladder == Ladder::M) && IsSingleNotFoundOrNotAllowed(failure.codes))
        return NotSupported(errors, ladder, name);
    return InternalException(E_HALQDSA_NET_ERROR, errors.formatMessage(E_HALQDSA_NET_ERROR, failure.what()));
}

} // namespace

void TranslateOperationFailure(ImpHalqInherent& session, Ladder ladder, std::string_view notSupportedName)
{
    const ErrorStore& errors = session.errorStore;
    InternalException failure;
    // A call whose exchanges gave way to a Close from another thread, whatever the failure they
    // left on their way out: the session is going, as it is for a call that arrives after it.
    if (session.exchangeStops.closing() && session.exchangeStops.abandonsCallingThread())
        errors.throwError(StopResult(errors, true));
    try {
        throw;
    } catch (const zure::Abandoned& e) {
        // The exchanges gave way to a stop, also one that got the driver object's lock at once
        // and waited for the client's (a call on a repeated-capability object).
        failure = StopResult(errors, e.closing);
    } catch (const zure::CheckTransfer&) {
        throw Corvane::HalqException(E_IVI_INSTRUMENT_STATUS, errors.formatMessage(E_IVI_INSTRUMENT_STATUS));
    } catch (const zure::EmptyTransfer&) {
        const ClientManager* clients = session.clientManager.get();
        failure = EmptyTransferFailure(errors, ladder, notSupportedName,
                                       clients != nullptr ? ProtocolCardsNote(*clients, clients->cards) : "");
    } catch (const zure::DeadlineSpent&) {
        // The caller's time ran out before the call's exchanges were done.
        constexpr int32_t maxTimeExceeded = static_cast<int32_t>(0x80042002U);
        failure = InternalException(maxTimeExceeded, errors.formatMessage(maxTimeExceeded));
    } catch (const zure::OversizedReply& e) {
        // The module answered, with more than any reply may be: not a failure of the network.
        failure = InternalException(E_HALQDSA_MAX_SIZE_EXCEEDED,
                                    errors.formatMessage(E_HALQDSA_MAX_SIZE_EXCEEDED) + " " + e.text + ".");
    } catch (const zure::BadTransfer& e) {
        failure = TransferFailure(errors, ladder, notSupportedName, e);
    } catch (const zure::BadAccess& e) {
        failure = InternalException(E_HALQDSA_INTERNAL, errors.formatMessage(E_HALQDSA_INTERNAL, e.what()));
    } catch (const HalqStreamException& e) {
        failure = InternalException(e.code, errors.formatMessage(e.code, e.message));
    } catch (const InternalException& e) {
        failure = e;
    }
    // A failure must never reach the caller as code 0, which every client reads as success.
    if (failure.code == 0)
        failure = InternalException(E_IVI_INSTRUMENT_STATUS, errors.formatMessage(E_IVI_INSTRUMENT_STATUS));
    errors.throwError(failure);
}
