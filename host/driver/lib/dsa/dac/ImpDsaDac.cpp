/*
 * Builds the two sub-objects and publishes them as raw base-class pointers, each set to null
 * before its object is deleted.
 */
#include "dsa/dac/ImpDsaDac.h"

ImpDsaDac::ImpDsaDac(ImpHalqInherent* session)
    : ImpDsaCapability(session), channels(std::make_unique<ImpDsaDacChannels>(session)),
      arbitrary(std::make_unique<ImpDsaDacArbitrary>(session))
{
    Channels = channels.get();
    Arbitrary = arbitrary.get();
}

ImpDsaDac::~ImpDsaDac()
{
    Channels = nullptr;
    channels.reset();
    Arbitrary = nullptr;
    arbitrary.reset();
}
