/*
 * Sends the conversion coefficients to the channel's group through WriteGroupMethod, while the
 * member table generates the remaining accessors and the forwarding functions. The constructor
 * binds the delegates of LibDsaTransducer, so calls through either interface end in the
 * ImpDigitizerTransducer part.
 */
#include "dsa/temperature/ImpDsaTransducer.h"

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"

namespace {

constexpr GroupMethod<std::vector<double>> setConversion{"ImpDigitizerTransducer::SetConversion", "SetConversion",
                                                         "transducer/conversion"};

} // namespace

int32_t ImpDigitizerTransducer::SetConversion(std::vector<double> conversion)
{
    return WriteGroupMethod(*root, group, setConversion, conversion);
}

HALQ_MODEL_ACCESSORS(HALQ_TRANSDUCER_MEMBERS, DIGITIZER, ImpDigitizerTransducer)

ImpDsaTransducer::ImpDsaTransducer(int32_t groupIndex, ImpHalqInherent* session)
    : ImpDigitizerTransducer(groupIndex, session)
{
    HALQ_MODEL_BIND(HALQ_TRANSDUCER_MEMBERS, LibDsaTransducer)
}

HALQ_MODEL_FORWARDERS(HALQ_TRANSDUCER_MEMBERS, ImpDsaTransducer, ImpDigitizerTransducer)
