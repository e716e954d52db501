// Faults the model tables refuse to compile. The build of this file with HALQ_FAULT naming one of
// them must fail with that fault's message; with HALQ_FAULT 0 (no fault) it compiles, so a failure
// shows the check, not a broken source. Each table goes through every use, as a capability's does.

#include <cstdint>

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/session/ModelTables.h"

#ifndef HALQ_FAULT
#define HALQ_FAULT 0
#endif

// 1: a method's body cell misspelled; 4, 5, 9: a parameter without its name, one of four cells,
// one without its own parentheses.
#if HALQ_FAULT == 1
#define HALQ_FAULT_CONFIGURE_CELL REDA
#else
#define HALQ_FAULT_CONFIGURE_CELL BODY
#endif
#if HALQ_FAULT == 4
#define HALQ_FAULT_CONFIGURE_PARAMETERS ((double, low))((double))
#elif HALQ_FAULT == 5
#define HALQ_FAULT_CONFIGURE_PARAMETERS ((double, low))((HalqFaultModeEnum, int32_t, int32_t, mode))
#elif HALQ_FAULT == 9
#define HALQ_FAULT_CONFIGURE_PARAMETERS ((double, low))(HalqFaultModeEnum, int32_t, mode)
#else
#define HALQ_FAULT_CONFIGURE_PARAMETERS ((double, low))((HalqFaultModeEnum, int32_t, mode))
#endif

// 2: a property's body cell misspelled; 3: its access.
#if HALQ_FAULT == 2
#define HALQ_FAULT_GAIN_CELL GRUOP
#else
#define HALQ_FAULT_GAIN_CELL GROUP
#endif
#if HALQ_FAULT == 3
#define HALQ_FAULT_GAIN_ACCESS Rw
#else
#define HALQ_FAULT_GAIN_ACCESS RW
#endif

// 6: an enumeration of a class's own face read by GROUP; 7: by GROUP_AT; 8: a facade's row that
// claims the in-frame store.
#if HALQ_FAULT == 6
#define HALQ_FAULT_OWN_MODE_CELL GROUP
#else
#define HALQ_FAULT_OWN_MODE_CELL GROUP_IN_FRAME
#endif
#if HALQ_FAULT == 7
#define HALQ_FAULT_SLOT_ROW(PROPERTY, C)                                                                          \
    PROPERTY(C, Slot, HalqFaultModeEnum, HalqFaultModeEnum, RO, GROUP_AT, (slotGroup, "fault/slot", model::Key))
#else
#define HALQ_FAULT_SLOT_ROW(PROPERTY, C) PROPERTY(C, Slot, HalqFaultModeEnum, HalqFaultModeEnum, RO, BODY, ())
#endif
#if HALQ_FAULT == 8
#define HALQ_FAULT_FACADE_MODE_CELL GROUP_IN_FRAME
#else
#define HALQ_FAULT_FACADE_MODE_CELL GROUP
#endif

class ImpHalqInherent;

enum HalqFaultModeEnum : int32_t {
    HalqFaultModeSingle = 1000,
    HalqFaultModeRepeat = 1001,
};

// ---- A capability with two faces and a facade ----

#define HALQ_FAULT_TWO_FACES(METHOD, PROPERTY, C)                                                                 \
    METHOD(C, Configure, HALQ_FAULT_CONFIGURE_PARAMETERS, HALQ_FAULT_CONFIGURE_CELL, ())                          \
    METHOD(C, Measure, ((double&, value)), READ, ("fault/measure"))                                               \
    METHOD(C, Reset, , OWN, ())                                                                                   \
    PROPERTY(C, Gain, double, double, HALQ_FAULT_GAIN_ACCESS, HALQ_FAULT_GAIN_CELL, ("fault/gain", model::Key))   \
    PROPERTY(C, Mode, HalqFaultModeEnum, int32_t, RW, HALQ_FAULT_FACADE_MODE_CELL, ("fault/mode", model::Key))    \
    PROPERTY(C, Level, double, double, RO, GROUP_AT, (levelGroup, "fault/level", model::Member))

class LibDigitizerFault {
public:
    virtual ~LibDigitizerFault() = default;
    HALQ_MODEL_PURE(HALQ_FAULT_TWO_FACES, DIGITIZER)
    HALQ_MODEL_DELEGATES(HALQ_FAULT_TWO_FACES, DIGITIZER, LibDigitizerFault)
};

class LibDsaFault {
public:
    virtual ~LibDsaFault() = default;
    HALQ_MODEL_PURE(HALQ_FAULT_TWO_FACES, DSA)
    HALQ_MODEL_DELEGATES(HALQ_FAULT_TWO_FACES, DSA, LibDsaFault)
};

class ImpDigitizerFault : public LibDigitizerFault {
public:
    HALQ_MODEL_OVERRIDES(HALQ_FAULT_TWO_FACES, DIGITIZER)

    const int32_t group = 0;
    const int32_t levelGroup = 1;
    ImpHalqInherent* const root = nullptr;
};

class ImpDsaFault : public LibDsaFault, public ImpDigitizerFault {
public:
    ImpDsaFault();

    HALQ_MODEL_FACADE(HALQ_FAULT_TWO_FACES, ImpDigitizerFault)
};

HALQ_MODEL_ACCESSORS(HALQ_FAULT_TWO_FACES, DIGITIZER, ImpDigitizerFault)

ImpDsaFault::ImpDsaFault()
{
    HALQ_MODEL_BIND(HALQ_FAULT_TWO_FACES, LibDsaFault)
}

HALQ_MODEL_FORWARDERS(HALQ_FAULT_TWO_FACES, ImpDsaFault, ImpDigitizerFault)

[[maybe_unused]] constexpr model::PropertyName kTwoFacesNames[] = {HALQ_MODEL_PROPERTY_NAMES(HALQ_FAULT_TWO_FACES)};

// ---- A capability with one face ----

#define HALQ_FAULT_ONE_FACE(METHOD, PROPERTY, C)                                                                  \
    PROPERTY(C, Mode, HalqFaultModeEnum, HalqFaultModeEnum, RW, HALQ_FAULT_OWN_MODE_CELL, ("fault/mode", model::Key)) \
    HALQ_FAULT_SLOT_ROW(PROPERTY, C)

class LibDsaOneFace {
public:
    virtual ~LibDsaOneFace() = default;
    HALQ_MODEL_PURE(HALQ_FAULT_ONE_FACE, DSA)
    HALQ_MODEL_DELEGATES(HALQ_FAULT_ONE_FACE, DSA, LibDsaOneFace)
};

class ImpDsaOneFace : public LibDsaOneFace {
public:
    ImpDsaOneFace();

    HALQ_MODEL_OVERRIDES(HALQ_FAULT_ONE_FACE, DSA)

    const int32_t group = 0;
    const int32_t slotGroup = 1;
    ImpHalqInherent* const root = nullptr;
};

ImpDsaOneFace::ImpDsaOneFace()
{
    HALQ_MODEL_BIND(HALQ_FAULT_ONE_FACE, LibDsaOneFace)
}

HALQ_MODEL_ACCESSORS(HALQ_FAULT_ONE_FACE, DSA, ImpDsaOneFace)
