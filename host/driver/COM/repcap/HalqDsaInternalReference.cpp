/*
 * Lists the internal reference object's interfaces and compiles the wrappers of its one driver
 * interface; the four properties get their bodies from macros in the class.
 */
#include "COM/repcap/HalqDsaInternalReference.h"

std::span<const platform::com::ComInterfaceEntry> HalqDsaInternalReference::InterfaceMap()
{
    using platform::com::ComEntry;
    static const platform::com::ComInterfaceEntry map[] = {
        ComEntry<HalqDsaInternalReference, ISupportErrorInfo>(),
        ComEntry<HalqDsaInternalReference, IHalqDsaInternalReference>(),
    };
    return map;
}

// The wrappers of the class' interfaces, compiled here once.
HALQ_INSTANTIATE_WRAPPERS(HalqDsaInternalReference, IHalqDsaInternalReference)
