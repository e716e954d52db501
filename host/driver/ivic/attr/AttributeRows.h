#pragma once

// The IVI-C attributes as data: one table per family, one row per attribute id, in id order.
//
//   ROW(id, name, ivi, type, access, interface, property, reach, kind, read, write)
//
// id        the attribute id; name  the header's HALQDSA_ATTR_<name>, after the COM property
// ivi       the attribute's name in its IVI class header, which the header gives the same id as
//           HALQDSA_ATTR_<ivi>; empty for a driver-specific attribute. A driver-specific name never
//           takes an IVI name (the driver's own then starts with DSA_)
// type      ViInt32 (a LONG or an enumeration), ViInt64, ViReal64, ViBoolean or ViString
// access    R (no write accessor) or RW (the interface has put_<property>)
// interface, property   the COM property behind the attribute: &interface::get_<property> and
//           &interface::put_<property>
// reach     a lookup (Query...: the selector is ignored) or a resolver (Resolve...: the selector
//           names the items; a read takes the first, a write every one); DriverIdentity (kind D:
//           the session's driver object, or one made for the read when the session is VI_NULL)
//           and GetDriverPrefix (kind E, whose interface cell is none) for the identity reads that
//           need no session; both are in AttributeAccessors.h
// kind      PLAIN, or the inherent reads A to E (how a boolean or text read departs from its shape)
// read, write   what the simulator sweep expects of each direction, on its session of two digitizers
//           and two multifunction cards: OK (a write gives back what it wrote), NOTSUP (0xBFFA0012),
//           NOTIMPL (0x80000000), CONST(v) (reads v), ACCEPT(v) (takes v and refuses another value
//           with 0xBFFA0010), SAME(id) (the same setting as another id), REFUSED(status) (that
//           status on a session of several modules), BECOMES(v, r) (a write of v reads back as r),
//           NONE (no write accessor)
//
// The accessor shape follows from reach, type and direction and is never written in a row
// (AttributeAccessors.h); AttributeTable.cpp makes the entries and checks the rows at compile time.

#include "ivic/attr/ArmTriggerAttributes.h"
#include "ivic/attr/ChannelAttributes.h"
#include "ivic/attr/DacAttributes.h"
#include "ivic/attr/DigitizerAcquisitionAttributes.h"
#include "ivic/attr/DigitizerArmTriggerAttributes.h"
#include "ivic/attr/InherentAttributes.h"
#include "ivic/attr/LxiSyncAttributes.h"
#include "ivic/attr/MeasurementAttributes.h"
#include "ivic/attr/StrainAttributes.h"
#include "ivic/attr/SystemAttributes.h"
#include "ivic/attr/TachDioAttributes.h"

// Every family. The driver-specific families' ids interleave (a channel id may follow a
// measurement id), so the attribute table sorts the rows of all of them by id.
#define HALQ_IVIC_ATTRIBUTE_FAMILIES(F)                                                           \
    F(Inherent)                                                                                   \
    F(Measurement)                                                                                \
    F(ArmTrigger)                                                                                 \
    F(Channel)                                                                                    \
    F(Strain)                                                                                     \
    F(TachDio)                                                                                    \
    F(Dac)                                                                                        \
    F(System)                                                                                     \
    F(DigitizerArmTrigger)                                                                        \
    F(DigitizerAcquisition)                                                                       \
    F(LxiSync)
