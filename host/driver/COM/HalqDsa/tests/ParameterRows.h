#pragma once

// What the typed tables of the interfaces' members share: a parameter and a store row as a test
// types them, the parameters that most members repeat (a property's val, a collection's Index and
// Name), the dispid the driver's own members count from and the names of the shared cells that
// serve a member without a body of its own. Each table still types its members' rows itself.

#include "COM/framework/MemberTables.h"

namespace parameterrows {

struct Parameter {
    ParameterKind kind;
    const char* name;
    bool checked; // a null pointer is message 22
    bool cleared; // the [out,retval], cleared before the call
};

// A simulated property's store row; no key for a member the store does not serve.
struct Simulation {
    const char* key = nullptr;
    SimulatedKind kind = SimulatedKind::Int32;
    double defaultValue = 0;
    bool fixed = false;
};

// A property the store keeps while simulating, and one it answers with a value a put cannot change.
inline Simulation Stored(const char* key, SimulatedKind kind, double defaultValue)
{
    return {key, kind, defaultValue, false};
}
inline Simulation Fixed(const char* key, SimulatedKind kind, double defaultValue)
{
    return {key, kind, defaultValue, true};
}

// The dispid of the first member of each of the driver's own interfaces (the IVI class
// interfaces' members carry 0).
inline constexpr LONG kFirstDispid = 0x60010000;

// A property's one parameter: the getter's [out,retval] val, checked and cleared, and the
// setter's [in] val.
inline constexpr Parameter kOutText{ParameterKind::OutString, "val", true, true};
inline constexpr Parameter kInText{ParameterKind::InString, "val", false, false};
inline constexpr Parameter kOutBoolean{ParameterKind::OutBoolean, "val", true, true};
inline constexpr Parameter kInBoolean{ParameterKind::InBoolean, "val", false, false};
inline constexpr Parameter kOutDouble{ParameterKind::OutDouble, "val", true, true};
inline constexpr Parameter kInDouble{ParameterKind::InDouble, "val", false, false};
inline constexpr Parameter kOutLong{ParameterKind::OutInt32, "val", true, true};
inline constexpr Parameter kInLong{ParameterKind::InInt32, "val", false, false};
inline constexpr Parameter kOutLongLong{ParameterKind::OutInt64, "val", true, true};
inline constexpr Parameter kInLongLong{ParameterKind::InInt64, "val", false, false};
inline constexpr Parameter kOutObject{ParameterKind::OutInterface, "val", true, true};

// A collection's get_Name(Index, val) and get_Item(Name, val), and the handle of an arbitrary
// waveform or sequence.
inline constexpr Parameter kIndex{ParameterKind::InInt32, "Index", false, false};
inline constexpr Parameter kName{ParameterKind::InString, "Name", false, false};
inline constexpr Parameter kHandle{ParameterKind::InInt32, "Handle", false, false};

// The shared cells a member's row names when one of them serves it in place of a body.
inline constexpr const char* kReturnNotImplemented = "ReturnNotImplemented";
inline constexpr const char* kReportMethodNotSupported = "ReportMethodNotSupported";
inline constexpr const char* kReportPropertyNotSupported = "ReportPropertyNotSupported";

} // namespace parameterrows
