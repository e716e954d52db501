#pragma once

// The IVI scope class interfaces of the scope channel objects: their rows are the IVI tables of
// IviInterfaces.h; the cells name the members served by the shared bodies of unsupported
// class-compliant features.

#include "COM/framework/MemberTables.h"
#include "platform/ivi/IviInterfaces.h"

#define HALQ_CELLS_IIviScopeMeasurement(C)              \
    C(FetchWaveformMeasurement, SHARED(ReportMethodNotSupported)) \
    C(FetchWaveformMinMax, SHARED(ReportMethodNotSupported))      \
    C(ReadWaveformMeasurement, SHARED(ReportMethodNotSupported))  \
    C(ReadWaveformMinMax, SHARED(ReportMethodNotSupported))
#define HALQ_CELLS_IIviScopeChannel(C)                   \
    C(get_ProbeSense, SHARED(ReportPropertyNotSupported)) \
    C(put_Offset, SHARED(ReportPropertyNotSupported))

HALQ_IVI_WRAPPERS(IIviScopeMeasurement)
HALQ_IVI_WRAPPERS(IIviScopeChannel)
HALQ_IVI_DESCRIPTORS(IIviScopeMeasurement)
HALQ_IVI_DESCRIPTORS(IIviScopeChannel)
