// Faults the member tables refuse to compile. The build of this file with HALQ_FAULT naming one of
// them must fail with that fault's message; with HALQ_FAULT 0 (no fault) it compiles, so a
// failure shows the check, not a broken source.

#include "COM/framework/MemberTables.h"
#include "platform/com/ComObject.h"

#ifndef HALQ_FAULT
#define HALQ_FAULT 0
#endif

// 1: 26 parameters, one more than a trace record keeps.
#if HALQ_FAULT == 1
#define HALQ_FAULT_WIDE_PARAMETERS                                                                          \
    (LONG a1, LONG a2, LONG a3, LONG a4, LONG a5, LONG a6, LONG a7, LONG a8, LONG a9, LONG a10, LONG a11,    \
     LONG a12, LONG a13, LONG a14, LONG a15, LONG a16, LONG a17, LONG a18, LONG a19, LONG a20, LONG a21,     \
     LONG a22, LONG a23, LONG a24, LONG a25, LONG a26)
#define HALQ_FAULT_WIDE_ARGUMENTS                                                                           \
    (a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22,    \
     a23, a24, a25, a26)
#else
#define HALQ_FAULT_WIDE_PARAMETERS                                                                          \
    (LONG a1, LONG a2, LONG a3, LONG a4, LONG a5, LONG a6, LONG a7, LONG a8, LONG a9, LONG a10, LONG a11,    \
     LONG a12, LONG a13, LONG a14, LONG a15, LONG a16, LONG a17, LONG a18, LONG a19, LONG a20, LONG a21,     \
     LONG a22, LONG a23, LONG a24, LONG a25)
#define HALQ_FAULT_WIDE_ARGUMENTS                                                                           \
    (a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22,    \
     a23, a24, a25)
#endif

// 2: arguments that are not the parameters' names.
#if HALQ_FAULT == 2
#define HALQ_FAULT_CONFIGURE_ARGUMENTS (Rate, Count)
#else
#define HALQ_FAULT_CONFIGURE_ARGUMENTS (Count, Rate)
#endif

// 3: a put that does not follow its get (the table below swaps the two rows).

// 4: a cell naming no row; 5: a cell naming a parameter the row lacks; 6: IN_ARRAY on a LONG*.
// The cells are stringized as written, so each fault is a table of its own.
#if HALQ_FAULT == 4
#define HALQ_FAULT_CELLS(C) C(Lod, IN_ARRAY(Data))
#elif HALQ_FAULT == 5
#define HALQ_FAULT_CELLS(C) C(Load, IN_ARRAY(Date))
#elif HALQ_FAULT == 6
#define HALQ_FAULT_CELLS(C) C(Load, IN_ARRAY(Loaded))
#else
#define HALQ_FAULT_CELLS(C) C(Load, IN_ARRAY(Data))
#endif

// 7: the 64-bit store row IHalqDsaDevice.NumSavedRecords read as a 32-bit getter.
#if HALQ_FAULT == 7
#define HALQ_FAULT_RECORDS_TYPE LONG
#else
#define HALQ_FAULT_RECORDS_TYPE LONGLONG
#endif

// 8: a BODY that takes other parameter types than its row; 9: a DELEGATE that does.
#if HALQ_FAULT == 8
#define HALQ_FAULT_COUNT_BODY_PARAMETER LONGLONG*
#else
#define HALQ_FAULT_COUNT_BODY_PARAMETER LONG*
#endif
#if HALQ_FAULT == 9
#define HALQ_FAULT_DELEGATE_TARGET get_Gain
#else
#define HALQ_FAULT_DELEGATE_TARGET get_Gain2
#endif

// 11: an interface declared by hand whose member count is not its table's.
#if HALQ_FAULT == 11
#define HALQ_FAULT_OWN_MEMBERS 2
#else
#define HALQ_FAULT_OWN_MEMBERS 1
#endif

namespace faults {

struct IHalqDsaAlarm : IUnknown {
    static constexpr IID kIid = IID_IHalqDsaAlarm;
    static constexpr int kOwnMembers = HALQ_FAULT_OWN_MEMBERS;
    virtual HRESULT Enable() = 0;
};
#define HALQ_DSA_IHalqDsaAlarm(M) M(Enable, (), ())
#define HALQ_CELLS_IHalqDsaAlarm(C)
HALQ_WRAPPERS(IHalqDsaAlarm)

// A table hands its rows to M itself, so the two orders of the gain rows are two tables.
#if HALQ_FAULT == 3
#define HALQ_DSA_IHalqDsaDevice(M)                                                                            \
    M(put_Gain, (double val), (val))                                                                          \
    M(get_Gain, (double* val), (val))                                                                         \
    M(get_Gain2, (LONG* val), (val))                                                                          \
    M(Configure, (LONG Count, double Rate), HALQ_FAULT_CONFIGURE_ARGUMENTS)                                   \
    M(Load, (SAFEARRAY** Data, LONG* Loaded), (Data, Loaded))                                                 \
    M(get_NumSavedRecords, (HALQ_FAULT_RECORDS_TYPE* val), (val))                                             \
    M(get_Count, (LONG* val), (val))                                                                          \
    M(get_Other, (LONG* val), (val))                                                                          \
    M(Wide, HALQ_FAULT_WIDE_PARAMETERS, HALQ_FAULT_WIDE_ARGUMENTS)
#else
#define HALQ_DSA_IHalqDsaDevice(M)                                                                            \
    M(get_Gain, (double* val), (val))                                                                         \
    M(put_Gain, (double val), (val))                                                                          \
    M(get_Gain2, (LONG* val), (val))                                                                          \
    M(Configure, (LONG Count, double Rate), HALQ_FAULT_CONFIGURE_ARGUMENTS)                                   \
    M(Load, (SAFEARRAY** Data, LONG* Loaded), (Data, Loaded))                                                 \
    M(get_NumSavedRecords, (HALQ_FAULT_RECORDS_TYPE* val), (val))                                             \
    M(get_Count, (LONG* val), (val))                                                                          \
    M(get_Other, (LONG* val), (val))                                                                          \
    M(Wide, HALQ_FAULT_WIDE_PARAMETERS, HALQ_FAULT_WIDE_ARGUMENTS)
#endif
HALQ_DSA_INTERFACE(IHalqDsaDevice, IUnknown)
#define HALQ_CELLS_IHalqDsaDevice(C)                                                                          \
    HALQ_FAULT_CELLS(C)                                                                                       \
    C(get_Count, BODY(CountBody))                                                                             \
    C(get_Other, DELEGATE(IHalqDsaDevice, HALQ_FAULT_DELEGATE_TARGET))
HALQ_WRAPPERS(IHalqDsaDevice)

} // namespace faults

class FaultDevice : public CNode,
                    public platform::com::ComObjectRoot,
                    public faults::Wrappers_IHalqDsaDevice<FaultDevice>,
                    public faults::Wrappers_IHalqDsaAlarm<FaultDevice> {
public:
    HRESULT IHalqDsaAlarm_Enable() { return S_OK; }
    HRESULT IHalqDsaDevice_get_Gain(double*) { return S_OK; }
    HRESULT IHalqDsaDevice_put_Gain(double) { return S_OK; }
    HRESULT IHalqDsaDevice_get_Gain2(LONG*) { return S_OK; }
    HRESULT IHalqDsaDevice_Configure(LONG, double) { return S_OK; }
    HRESULT IHalqDsaDevice_Load(SAFEARRAY**, LONG*) { return S_OK; }
    HRESULT IHalqDsaDevice_get_NumSavedRecords(HALQ_FAULT_RECORDS_TYPE*) { return S_OK; }
#if HALQ_FAULT != 10 // 10: a row without its body
    template <class... A>
    HRESULT IHalqDsaDevice_Wide(A...)
    {
        return S_OK;
    }
#endif
    HRESULT CountBody(HALQ_FAULT_COUNT_BODY_PARAMETER) { return S_OK; }
};

namespace faults {
HALQ_WRAPPER_BODIES(IHalqDsaDevice)
HALQ_WRAPPER_BODIES(IHalqDsaAlarm)
} // namespace faults

// Every wrapper of the layer, as a class deriving from it gets them.
template class faults::Wrappers_IHalqDsaDevice<FaultDevice>;
template class faults::Wrappers_IHalqDsaAlarm<FaultDevice>;
