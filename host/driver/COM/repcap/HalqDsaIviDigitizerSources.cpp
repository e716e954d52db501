#include "COM/repcap/HalqDsaIviDigitizerSources.h"

// The six trigger-type interfaces stand ahead of the source interface; Edge is the default.
std::span<const platform::com::ComInterfaceEntry> HalqDsaIviDigitizerTriggerSource::InterfaceMap()
{
    using platform::com::ComEntry;
    using X = HalqDsaIviDigitizerTriggerSource;
    static const platform::com::ComInterfaceEntry map[] = {
        ComEntry<X, ISupportErrorInfo>(),           ComEntry<X, IIviDigitizerTriggerEdge>(),
        ComEntry<X, IIviDigitizerTriggerGlitch>(),  ComEntry<X, IIviDigitizerTriggerRunt>(),
        ComEntry<X, IIviDigitizerTriggerTV>(),      ComEntry<X, IIviDigitizerTriggerWidth>(),
        ComEntry<X, IIviDigitizerTriggerWindow>(),  ComEntry<X, IIviDigitizerTriggerSource>(),
    };
    return map;
}

std::span<const platform::com::ComInterfaceEntry> HalqDsaIviDigitizerArmSource::InterfaceMap()
{
    using platform::com::ComEntry;
    using X = HalqDsaIviDigitizerArmSource;
    static const platform::com::ComInterfaceEntry map[] = {
        ComEntry<X, ISupportErrorInfo>(),       ComEntry<X, IIviDigitizerArmEdge>(),
        ComEntry<X, IIviDigitizerArmGlitch>(),  ComEntry<X, IIviDigitizerArmRunt>(),
        ComEntry<X, IIviDigitizerArmTV>(),      ComEntry<X, IIviDigitizerArmWidth>(),
        ComEntry<X, IIviDigitizerArmWindow>(),  ComEntry<X, IIviDigitizerArmSource>(),
    };
    return map;
}
