/*
 * Supplies the start, storage and board temperature objects with their short bodies: Source is
 * bound to its getter, the storage object creates the device collection it owns, and the unit is
 * stored inside a model operation.
 */
#include "dsa/session/ImpDsaCapabilityStubs.h"

#include "dsa/session/ImpDsa.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/session/ModelOperation.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

ImpDsaStart::ImpDsaStart(ImpHalqInherent* session) : ImpDsaCapability(session)
{
    Source = {this, &ImpDsaStart::get_Source, nullptr};
}

int32_t ImpDsaStart::get_Source(std::string& value)
{
    // Answers from the stored text without an operation frame, so it returns 0.
    value = source;
    return 0;
}

ImpDsaStorage::ImpDsaStorage(ImpHalqInherent* session)
    : ImpDsaCapability(session), devices(std::make_unique<ImpDsaStorageDevices>(session))
{
}

int32_t ImpDsaBoardTemperature::put_Units(int32_t value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerBoardTemperature::put_Units", "Units", {{"val", value}},
                             [&] { units = value; });
}
