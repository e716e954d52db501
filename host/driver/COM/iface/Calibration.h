#pragma once

// The driver object's calibration interfaces: the navigation to the factory, full and self
// calibration and to the internal references (its four getters work before Initialize), and the
// three kinds of calibration, whose members all check the connection. No member is simulated.

#include "COM/framework/MemberTables.h"
#include "COM/iface/InternalReferences.h"
#include "COM/include/InterfaceTable.h"
#include "dsa/calibration/ImpDsaCalibration.h"

// Replace's password reaches the module, never a trace record.
#define HALQ_DSA_IHalqDsaCalibrationFactory(M) \
    M(Replace, (BSTR Password), (Password))    \
    M(Load, (), ())                            \
    M(get_Date, (BSTR* val), (val))            \
    M(get_Adjustments, (BSTR* val), (val))
#define HALQ_CELLS_IHalqDsaCalibrationFactory(C) C(Replace, SECRET(Password))
HALQ_DSA_INTERFACE(IHalqDsaCalibrationFactory, IUnknown)

#define HALQ_DSA_IHalqDsaCalibrationFull(M)        \
    M(SaveAdjustments, (), ())                     \
    M(LoadAdjustments, (), ())                     \
    M(ClearSavedAdjustments, (), ())               \
    M(get_Date, (BSTR* val), (val))                \
    M(get_Adjustments, (BSTR* val), (val))         \
    M(put_Adjustments, (BSTR val), (val))          \
    M(get_LoadByDefault, (VARIANT_BOOL* val), (val)) \
    M(put_LoadByDefault, (VARIANT_BOOL val), (val))  \
    M(get_SpecialOperations, (BSTR* val), (val))   \
    M(put_SpecialOperations, (BSTR val), (val))    \
    M(get_IsSaved, (VARIANT_BOOL* val), (val))
#define HALQ_CELLS_IHalqDsaCalibrationFull(C)
HALQ_DSA_INTERFACE(IHalqDsaCalibrationFull, IUnknown)

// GetStatus's two parameters are [in,out]: checked in order, neither read nor cleared, written only
// once the model answered. LoadAdjustments comes after GetStatus here, unlike the full interface.
#define HALQ_DSA_IHalqDsaCalibrationSelf(M)                                              \
    M(Initiate, (), ())                                                                  \
    M(SaveAdjustments, (), ())                                                           \
    M(ClearSavedAdjustments, (), ())                                                     \
    M(GetStatus, (HalqDsaCalibrationStatusEnum* Status, BSTR* Message), (Status, Message)) \
    M(LoadAdjustments, (), ())                                                           \
    M(get_Date, (BSTR* val), (val))                                                      \
    M(get_Adjustments, (BSTR* val), (val))                                               \
    M(get_Log, (BSTR* val), (val))                                                       \
    M(get_Report, (BSTR* val), (val))                                                    \
    M(get_Results, (BSTR* val), (val))                                                   \
    M(get_IsSaved, (VARIANT_BOOL* val), (val))
#define HALQ_CELLS_IHalqDsaCalibrationSelf(C)
HALQ_DSA_INTERFACE(IHalqDsaCalibrationSelf, IUnknown)

#define HALQ_DSA_IHalqDsaCalibration(M)                               \
    M(get_Factory, (IHalqDsaCalibrationFactory** val), (val))         \
    M(get_Full, (IHalqDsaCalibrationFull** val), (val))               \
    M(get_Self, (IHalqDsaCalibrationSelf** val), (val))               \
    M(get_InternalReferences, (IHalqDsaInternalReferences** val), (val))
#define HALQ_CELLS_IHalqDsaCalibration(C)
HALQ_DSA_INTERFACE(IHalqDsaCalibration, IUnknown)

HALQ_WRAPPERS(IHalqDsaCalibrationFactory)
HALQ_WRAPPERS(IHalqDsaCalibrationFull)
HALQ_WRAPPERS(IHalqDsaCalibrationSelf)
HALQ_WRAPPERS(IHalqDsaCalibration)
HALQ_DESCRIPTORS(IHalqDsaCalibrationFactory)
HALQ_DESCRIPTORS(IHalqDsaCalibrationFull)
HALQ_DESCRIPTORS(IHalqDsaCalibrationSelf)
HALQ_DESCRIPTORS(IHalqDsaCalibration)
