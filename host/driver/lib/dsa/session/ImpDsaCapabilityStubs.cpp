#include "dsa/session/ImpDsaCapabilityStubs.h"

#include "dsa/session/ImpDsa.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/session/ModelOperation.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

namespace {

constexpr int32_t E_IVI_UNKNOWN_NAME_IN_SELECTOR = static_cast<int32_t>(0x80047065U);

[[noreturn]] void RefuseUnknownName(ImpHalqInherent* session)
{
    throw InternalException(E_IVI_UNKNOWN_NAME_IN_SELECTOR,
                            session->errorStore.formatMessage(E_IVI_UNKNOWN_NAME_IN_SELECTOR));
}

} // namespace

ImpDsaDioChannel& ImpDsaDioChannels::Item(const std::string&) { RefuseUnknownName(root); }

ImpDsaDio::ImpDsaDio(ImpHalqInherent* session)
    : ImpDsaCapability(session), channels(std::make_unique<ImpDsaDioChannels>(session))
{
}

ImpDsaTach::ImpDsaTach(ImpHalqInherent* session)
    : ImpDsaCapability(session), channels(std::make_unique<ImpDsaTachChannels>(session))
{
}
