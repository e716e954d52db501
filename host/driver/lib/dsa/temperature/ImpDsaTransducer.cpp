#include "dsa/temperature/ImpDsaTransducer.h"

#include <utility>

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"

namespace {

using Digitizer = ImpDigitizerTransducer;

constexpr GroupMethod<std::vector<double>> setConversion{"ImpDigitizerTransducer::SetConversion", "SetConversion",
                                                         "transducer/conversion"};
constexpr GroupMethod<std::vector<double>> getConversion{"ImpDigitizerTransducer::GetConversion", "GetConversion",
                                                         "transducer/conversion"};
// The unsupported-path report names the key at the end of the path.
constexpr GroupProperty<double> upperLimit{"ImpDigitizerTransducer::get_UpperLimit",
                                           "ImpDigitizerTransducer::put_UpperLimit", "upper_limit",
                                           "transducer/upper_limit"};
constexpr GroupProperty<double> lowerLimit{"ImpDigitizerTransducer::get_LowerLimit",
                                           "ImpDigitizerTransducer::put_LowerLimit", "lower_limit",
                                           "transducer/lower_limit"};

} // namespace

int32_t Digitizer::SetConversion(std::vector<double> conversion)
{
    return WriteGroupMethod(*root, group, setConversion, conversion);
}
int32_t Digitizer::GetConversion(std::vector<double>& conversion)
{
    return ReadGroupMethod(*root, group, getConversion, conversion);
}
int32_t Digitizer::get_UpperLimit(double& value) { return ReadGroupProperty(*root, group, upperLimit, value); }
int32_t Digitizer::put_UpperLimit(double value) { return WriteGroupProperty(*root, group, upperLimit, value); }
int32_t Digitizer::get_LowerLimit(double& value) { return ReadGroupProperty(*root, group, lowerLimit, value); }
int32_t Digitizer::put_LowerLimit(double value) { return WriteGroupProperty(*root, group, lowerLimit, value); }

ImpDsaTransducer::ImpDsaTransducer(int32_t groupIndex, ImpHalqInherent* session)
    : ImpDigitizerTransducer(groupIndex, session)
{
    using Lib = LibDsaTransducer;
    Lib::UpperLimit = {this, &Lib::get_UpperLimit, &Lib::put_UpperLimit};
    Lib::LowerLimit = {this, &Lib::get_LowerLimit, &Lib::put_LowerLimit};
}

int32_t ImpDsaTransducer::SetConversion(std::vector<double> conversion)
{
    return Digitizer::SetConversion(std::move(conversion));
}
int32_t ImpDsaTransducer::GetConversion(std::vector<double>& conversion)
{
    return Digitizer::GetConversion(conversion);
}
int32_t ImpDsaTransducer::get_UpperLimit(double& value) { return Digitizer::get_UpperLimit(value); }
int32_t ImpDsaTransducer::put_UpperLimit(double value) { return Digitizer::put_UpperLimit(value); }
int32_t ImpDsaTransducer::get_LowerLimit(double& value) { return Digitizer::get_LowerLimit(value); }
int32_t ImpDsaTransducer::put_LowerLimit(double value) { return Digitizer::put_LowerLimit(value); }
