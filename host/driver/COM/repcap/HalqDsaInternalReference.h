#pragma once

// The internal calibration reference object: one per reference the model's calibration lists.
// Each of its four properties is one model property of the reference the object's name finds
// (looked up again on every call); while simulating, the wrappers answer all eight members from the
// object's own store and no body runs.

#include <string>

#include "COM/iface/InternalReferences.h"
#include "COM/repcap/RepCapBody.h"
#include "COM/repcap/RepCapTraits.h"
#include "dsa/calibration/ImpDsaCalibration.h"

HALQ_WRAPPERS(IHalqDsaInternalReference)

namespace repcap {

// The model refuses an unknown name itself (0x80047065); a null entry is refused the same way.
inline LibDsaCalibrationInternalReference& InternalReferenceItem(LibDsa& m, const std::string& name)
{
    LibDsaCalibrationInternalReferences& references = *m.calibration->InternalReferences;
    LibDsaCalibrationInternalReference* reference = references.Item.get(name);
    if (reference == nullptr)
        throw Corvane::HalqException(static_cast<int32_t>(0x80047065U), "Unknown name in selector.");
    return *reference;
}

} // namespace repcap

#define HALQ_INTERNAL_REFERENCE_PROPERTY(P, Com)                                                        \
    HALQ_REPCAP_PROPERTY(IHalqDsaInternalReference, P, Com, repcap::InternalReferenceItem,              \
                         repcap::Whole<LibDsaCalibrationInternalReference>, &LibDsaCalibrationInternalReference::P)

class HalqDsaInternalReference : public _RepCap<HalqDsaInternalReference>,
                                 public Wrappers_IHalqDsaInternalReference<HalqDsaInternalReference> {
public:
    HALQDSA_REPCAP_TRAITS(InternalReference)
    static std::span<const platform::com::ComInterfaceEntry> InterfaceMap();

    HALQ_INTERNAL_REFERENCE_PROPERTY(Enabled, VARIANT_BOOL)
    HALQ_INTERNAL_REFERENCE_PROPERTY(OutputEnabled, VARIANT_BOOL)
    HALQ_INTERNAL_REFERENCE_PROPERTY(Amplitude, double)
    HALQ_INTERNAL_REFERENCE_PROPERTY(Frequency, double)
};

#undef HALQ_INTERNAL_REFERENCE_PROPERTY
