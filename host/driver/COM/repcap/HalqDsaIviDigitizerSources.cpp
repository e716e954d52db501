/*
 * Lists the interfaces of the IVI trigger and arm source objects and compiles the wrappers of both
 * classes. The two sides run in parallel: each object carries six type interfaces and one source
 * interface, and the bodies come from the shared SourceBodies base and from the class itself. An
 * interface added to either class needs its entry in that class's map and its own instantiation
 * below.
 */
#include "COM/repcap/HalqDsaIviDigitizerSources.h"

// The six trigger-type interfaces stand ahead of the source interface; Edge is the default.
std::span<const platform::com::ComInterfaceEntry> HalqDsaIviDigitizerTriggerSource::InterfaceMap()
{
    using platform::com::ComEntry;
    using X = HalqDsaIviDigitizerTriggerSource;
    // Edge comes directly after ISupportErrorInfo and ahead of the other types; keep that place
    // when adding entries.
    static const platform::com::ComInterfaceEntry map[] = {
        ComEntry<X, ISupportErrorInfo>(),           ComEntry<X, IIviDigitizerTriggerEdge>(),
        ComEntry<X, IIviDigitizerTriggerGlitch>(),  ComEntry<X, IIviDigitizerTriggerRunt>(),
        ComEntry<X, IIviDigitizerTriggerTV>(),      ComEntry<X, IIviDigitizerTriggerWidth>(),
        ComEntry<X, IIviDigitizerTriggerWindow>(),  ComEntry<X, IIviDigitizerTriggerSource>(),
    };
    return map;
}

// The arm object's list keeps the trigger list's order, type interfaces first and the source
// interface last, so a change to one order belongs in the other as well.
std::span<const platform::com::ComInterfaceEntry> HalqDsaIviDigitizerArmSource::InterfaceMap()
{
    using platform::com::ComEntry;
    using X = HalqDsaIviDigitizerArmSource;
    // A separate array per class, as each entry is made for the class X names here, not for the
    // trigger source's.
    static const platform::com::ComInterfaceEntry map[] = {
        ComEntry<X, ISupportErrorInfo>(),       ComEntry<X, IIviDigitizerArmEdge>(),
        ComEntry<X, IIviDigitizerArmGlitch>(),  ComEntry<X, IIviDigitizerArmRunt>(),
        ComEntry<X, IIviDigitizerArmTV>(),      ComEntry<X, IIviDigitizerArmWidth>(),
        ComEntry<X, IIviDigitizerArmWindow>(),  ComEntry<X, IIviDigitizerArmSource>(),
    };
    return map;
}

// The wrappers of the classes' interfaces, compiled here once.
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaIviDigitizerTriggerSource, IIviDigitizerTriggerEdge)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaIviDigitizerTriggerSource, IIviDigitizerTriggerGlitch)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaIviDigitizerTriggerSource, IIviDigitizerTriggerRunt)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaIviDigitizerTriggerSource, IIviDigitizerTriggerTV)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaIviDigitizerTriggerSource, IIviDigitizerTriggerWidth)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaIviDigitizerTriggerSource, IIviDigitizerTriggerWindow)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaIviDigitizerTriggerSource, IIviDigitizerTriggerSource)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaIviDigitizerArmSource, IIviDigitizerArmEdge)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaIviDigitizerArmSource, IIviDigitizerArmGlitch)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaIviDigitizerArmSource, IIviDigitizerArmRunt)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaIviDigitizerArmSource, IIviDigitizerArmTV)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaIviDigitizerArmSource, IIviDigitizerArmWidth)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaIviDigitizerArmSource, IIviDigitizerArmWindow)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaIviDigitizerArmSource, IIviDigitizerArmSource)
