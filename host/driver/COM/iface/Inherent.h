#pragma once

// The cells of the five IVI inherent interfaces, whose tables are the platform's. Initialize,
// Initialized and the identity texts and numbers that do not depend on the instrument answer
// without a session; the navigation getters need none either (the mechanism's own rule).
//
// IIviDriver begins IHalqDsa (and the class-compliant roots), so the driver object expands its six
// wrappers once, in the class itself; IIviComponentIdentity's three rows are expanded in
// IIviDriverIdentity's layer, whose layout begins with them.

#include "COM/framework/MemberTables.h"
#include "platform/ivi/IviInterfaces.h"

#define HALQ_CELLS_IIviDriver(C) \
    C(Initialize, NOCHECK)       \
    C(get_Initialized, NOCHECK)

#define HALQ_CELLS_IIviDriverOperation(C)

#define HALQ_CELLS_IIviComponentIdentity(C) \
    C(get_Description, NOCHECK)             \
    C(get_Revision, NOCHECK)                \
    C(get_Vendor, NOCHECK)

#define HALQ_CELLS_IIviDriverIdentity(C)     \
    C(get_Identifier, NOCHECK)               \
    C(get_SupportedInstrumentModels, NOCHECK) \
    C(get_SpecificationMajorVersion, NOCHECK) \
    C(get_SpecificationMinorVersion, NOCHECK)

#define HALQ_CELLS_IIviDriverUtility(C)

HALQ_IVI_WRAPPERS(IIviDriverOperation)
HALQ_IVI_WRAPPERS_WITH_BASE(IIviDriverIdentity, IIviComponentIdentity)
HALQ_IVI_WRAPPERS(IIviDriverUtility)

HALQ_IVI_DESCRIPTORS(IIviDriver)
HALQ_IVI_DESCRIPTORS(IIviDriverOperation)
HALQ_IVI_DESCRIPTORS(IIviComponentIdentity)
HALQ_IVI_DESCRIPTORS(IIviDriverIdentity)
HALQ_IVI_DESCRIPTORS(IIviDriverUtility)
