#include "dsa/temperature/ImpDsaTEDS.h"

#include <utility>

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"

namespace {

using Digitizer = ImpDigitizerTEDS;

constexpr GroupMethod<std::vector<int16_t>> readURN{"ImpDigitizerTEDS::ReadURN", "ReadURN", "teds/urn"};
constexpr GroupMethod<std::vector<int16_t>> readTEDS{"ImpDigitizerTEDS::ReadTEDS", "ReadTEDS", "teds/data"};
constexpr GroupMethod<std::vector<int16_t>> writeTEDS{"ImpDigitizerTEDS::WriteTEDS", "WriteTEDS", "teds/data"};
// The unsupported-path report names the member, not the key.
constexpr GroupProperty<bool> enabled{"ImpDigitizerTEDS::get_Enabled", "ImpDigitizerTEDS::put_Enabled", "Enabled",
                                      "teds/enabled"};

} // namespace

int32_t Digitizer::ReadURN(std::vector<int16_t>& urn) { return ReadGroupMethod(*root, group, readURN, urn); }
int32_t Digitizer::ReadTEDS(std::vector<int16_t>& teds) { return ReadGroupMethod(*root, group, readTEDS, teds); }
int32_t Digitizer::WriteTEDS(std::vector<int16_t> teds) { return WriteGroupMethod(*root, group, writeTEDS, teds); }
int32_t Digitizer::get_Enabled(bool& value) { return ReadGroupProperty(*root, group, enabled, value); }
int32_t Digitizer::put_Enabled(bool value) { return WriteGroupProperty(*root, group, enabled, value); }

ImpDsaTEDS::ImpDsaTEDS(int32_t groupIndex, ImpHalqInherent* session) : ImpDigitizerTEDS(groupIndex, session)
{
    using Lib = LibDsaTEDS;
    Lib::Enabled = {this, &Lib::get_Enabled, &Lib::put_Enabled};
}

int32_t ImpDsaTEDS::ReadURN(std::vector<int16_t>& urn) { return Digitizer::ReadURN(urn); }
int32_t ImpDsaTEDS::ReadTEDS(std::vector<int16_t>& teds) { return Digitizer::ReadTEDS(teds); }
int32_t ImpDsaTEDS::WriteTEDS(std::vector<int16_t> teds) { return Digitizer::WriteTEDS(std::move(teds)); }
int32_t ImpDsaTEDS::get_Enabled(bool& value) { return Digitizer::get_Enabled(value); }
int32_t ImpDsaTEDS::put_Enabled(bool value) { return Digitizer::put_Enabled(value); }
