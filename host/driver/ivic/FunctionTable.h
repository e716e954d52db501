#pragma once

#include <string_view>

// The exported C functions as data. One table per group of exports, one row per export:
//
//   ROW(name, shape, access, interface, member, ((kind, name...), ...))
//
// (The table's parameter is not named F, which is a shape.)
//
// shape  S: one interface of the session's driver object, found by the lookup in `access`;
//        E: every item the selector names, found by the resolver in `access`, ranges allowed,
//           stopping at the first item whose status is not 0 (a warning included);
//        F: the first item the selector names (ranges refused); N: S with Index and a name text;
//        BODY(body): the hand-written body halq::ivic::body, called with the C arguments.
// The member is called as &interface::member with the arguments the kinds give, in row order.
//
// Kinds (C type, what the member receives):
//   SESSION        ViSession, the call's session (first in every row that has a session)
//   SELECTOR       ViConstString, the repeated-capability selector (second, in E and F rows)
//   IN_I32, IN_I64, IN_R64   unchanged
//   IN_BOOL        ViBoolean; nonzero low 16 bits give VARIANT_TRUE
//   IN_STR         ViConstString; a BSTR made anew for each item
//   OUT_I32, OUT_I64, OUT_R64, OUT_BOOL   pointer checked for VI_NULL; stored when the mapped
//                  status is not negative
//   INOUT_I32      ViInt32*, checked; the member's in-out LONG
//   INOUT_I16      ViInt16*, checked; widened with its sign, the low 16 bits stored back
//   TEXT(size, buffer)   ViInt32 size, ViChar buffer[]; the member's BSTR by the buffer rule
//   TEXT256        ViChar buffer[256]; the same with size 256
//   ARRAY_IN_R64(size, array), ARRAY_IN_I32(size, array)   ViInt32 size and the caller's array:
//                  a new SAFEARRAY of a copy for each call, destroyed afterwards
//   ARRAY_OUT_R64(size, array, actual)   ViInt32 size, ViReal64 array[], ViInt32* actual (may be
//                  null): the member fills a SAFEARRAY; min(size, its count) elements come back
//   ARRAY_INOUT_I8, _I16, _I32, _R64(size, array)   ViInt64 size (limited to 2^31 - 1) and the
//                  caller's array, which goes in as a SAFEARRAY and comes back from the member's
//                  array, no further than the caller's size
//   IN_STATUS, OUT_STATUS, RSRC, OUT_SESSION   C arguments of BODY rows only
//
// Outputs are stored only when the mapped status is not negative; when it is 0, the first nonzero
// result of the copies back (texts and arrays, in row order) is the function's result.
//
// Nothing here declares an interface: the header writer expands the same tables, and the names in
// the interface and member cells are only looked up where the definitions are made.

// ---- Session: opening and closing ------------------------------------------------------------
#define HALQ_IVIC_Session(ROW)                                                                         \
    ROW(HalqDsa_init, BODY(InitBody), none, none, none,                                                \
      ((RSRC, ResourceName), (IN_BOOL, IdQuery), (IN_BOOL, Reset), (OUT_SESSION, Vi)))               \
    ROW(HalqDsa_InitWithOptions, BODY(InitWithOptionsBody), none, none, none,                          \
      ((RSRC, ResourceName), (IN_BOOL, IdQuery), (IN_BOOL, Reset), (IN_STR, OptionString), (OUT_SESSION, Vi))) \
    ROW(HalqDsa_close, BODY(CloseBody), none, none, none, ((SESSION, Vi)))

// ---- Inherent and error functions ------------------------------------------------------------
#define HALQ_IVIC_Inherent(ROW)                                                                        \
    ROW(HalqDsa_reset, S, QueryIviDriverUtility, IIviDriverUtility, Reset, ((SESSION, Vi)))            \
    ROW(HalqDsa_ResetWithDefaults, S, QueryIviDriverUtility, IIviDriverUtility, ResetWithDefaults, ((SESSION, Vi))) \
    ROW(HalqDsa_Disable, S, QueryIviDriverUtility, IIviDriverUtility, Disable, ((SESSION, Vi)))        \
    ROW(HalqDsa_self_test, S, QueryIviDriverUtility, IIviDriverUtility, SelfTest,                      \
      ((SESSION, Vi), (INOUT_I16, TestResult), (TEXT256, TestMessage)))                              \
    ROW(HalqDsa_error_query, S, QueryIviDriverUtility, IIviDriverUtility, ErrorQuery,                  \
      ((SESSION, Vi), (INOUT_I32, ErrorCode), (TEXT256, ErrorMessage)))                              \
    ROW(HalqDsa_InvalidateAllAttributes, S, QueryIviDriverOperation, IIviDriverOperation, InvalidateAllAttributes, \
      ((SESSION, Vi)))                                                                               \
    ROW(HalqDsa_ClearInterchangeWarnings, S, QueryIviDriverOperation, IIviDriverOperation, ClearInterchangeWarnings, \
      ((SESSION, Vi)))                                                                               \
    ROW(HalqDsa_ResetInterchangeCheck, S, QueryIviDriverOperation, IIviDriverOperation, ResetInterchangeCheck, \
      ((SESSION, Vi)))                                                                               \
    ROW(HalqDsa_GetNextInterchangeWarning, S, QueryIviDriverOperation, IIviDriverOperation, GetNextInterchangeWarning, \
      ((SESSION, Vi), (TEXT, BufferSize, InterchangeWarning)))                                       \
    ROW(HalqDsa_GetNextCoercionRecord, S, QueryIviDriverOperation, IIviDriverOperation, GetNextCoercionRecord, \
      ((SESSION, Vi), (TEXT, BufferSize, CoercionRecord)))                                           \
    ROW(HalqDsa_revision_query, BODY(RevisionQueryBody), none, none, none,                             \
      ((SESSION, Vi), (TEXT256, DriverRev), (TEXT256, InstrRev)))                                    \
    ROW(HalqDsa_LockSession, BODY(LockSessionBody), none, none, none, ((SESSION, Vi), (OUT_BOOL, CallerHasLock))) \
    ROW(HalqDsa_UnlockSession, BODY(UnlockSessionBody), none, none, none, ((SESSION, Vi), (OUT_BOOL, CallerHasLock))) \
    ROW(HalqDsa_error_message, BODY(ErrorMessageBody), none, none, none,                               \
      ((SESSION, Vi), (IN_STATUS, ErrorCode), (TEXT256, ErrorMessage)))                              \
    ROW(HalqDsa_GetError, BODY(GetErrorBody), none, none, none,                                        \
      ((SESSION, Vi), (OUT_STATUS, ErrorCode), (TEXT, BufferSize, Description)))                     \
    ROW(HalqDsa_ClearError, BODY(ClearErrorBody), none, none, none, ((SESSION, Vi)))

// Every group, in the order the header lists them.
#define HALQ_IVIC_GROUPS(G) G(Session) G(Inherent)

// ---- Expansion helpers -----------------------------------------------------------------------
// A for-each over a parenthesized list of cells, recursing by deferred expansion.
#define HALQ_IVIC_PARENS ()
#define HALQ_IVIC_EXPAND(...) HALQ_IVIC_EXPAND3(HALQ_IVIC_EXPAND3(HALQ_IVIC_EXPAND3(HALQ_IVIC_EXPAND3(__VA_ARGS__))))
#define HALQ_IVIC_EXPAND3(...) HALQ_IVIC_EXPAND2(HALQ_IVIC_EXPAND2(HALQ_IVIC_EXPAND2(HALQ_IVIC_EXPAND2(__VA_ARGS__))))
#define HALQ_IVIC_EXPAND2(...) HALQ_IVIC_EXPAND1(HALQ_IVIC_EXPAND1(HALQ_IVIC_EXPAND1(HALQ_IVIC_EXPAND1(__VA_ARGS__))))
#define HALQ_IVIC_EXPAND1(...) __VA_ARGS__
// HALQ_IVIC_EACH_COMMA(M, ((a, b), (c))) is M(a, b), M(c).
#define HALQ_IVIC_EACH_COMMA(M, list) HALQ_IVIC_EACH_COMMA_I(M, HALQ_IVIC_UNPAREN list)
#define HALQ_IVIC_UNPAREN(...) __VA_ARGS__
// One more step, so that __VA_OPT__ below sees the list already unwrapped (and empty when it is).
#define HALQ_IVIC_EACH_COMMA_I(M, ...) HALQ_IVIC_EACH_COMMA_OF(M, __VA_ARGS__)
#define HALQ_IVIC_EACH_COMMA_OF(M, ...) __VA_OPT__(HALQ_IVIC_EXPAND(HALQ_IVIC_EACH_COMMA_STEP(M, __VA_ARGS__)))
#define HALQ_IVIC_EACH_COMMA_STEP(M, first, ...) \
    M first __VA_OPT__(, HALQ_IVIC_EACH_COMMA_AGAIN HALQ_IVIC_PARENS(M, __VA_ARGS__))
#define HALQ_IVIC_EACH_COMMA_AGAIN() HALQ_IVIC_EACH_COMMA_STEP

// One argument cell (kind, names...) as its C parameters.
#define HALQ_IVIC_PARAM(kind, ...) HALQ_IVIC_PARAM_##kind(__VA_ARGS__)
#define HALQ_IVIC_PARAM_SESSION(name) ViSession name
#define HALQ_IVIC_PARAM_SELECTOR(name) ViConstString name
#define HALQ_IVIC_PARAM_IN_I32(name) ViInt32 name
#define HALQ_IVIC_PARAM_IN_I64(name) ViInt64 name
#define HALQ_IVIC_PARAM_IN_R64(name) ViReal64 name
#define HALQ_IVIC_PARAM_IN_BOOL(name) ViBoolean name
#define HALQ_IVIC_PARAM_IN_STR(name) ViConstString name
#define HALQ_IVIC_PARAM_OUT_I32(name) ViInt32* name
#define HALQ_IVIC_PARAM_OUT_I64(name) ViInt64* name
#define HALQ_IVIC_PARAM_OUT_R64(name) ViReal64* name
#define HALQ_IVIC_PARAM_OUT_BOOL(name) ViBoolean* name
#define HALQ_IVIC_PARAM_INOUT_I32(name) ViInt32* name
#define HALQ_IVIC_PARAM_INOUT_I16(name) ViInt16* name
#define HALQ_IVIC_PARAM_TEXT(size, buffer) ViInt32 size, ViChar buffer[]
#define HALQ_IVIC_PARAM_TEXT256(buffer) ViChar buffer[256]
#define HALQ_IVIC_PARAM_ARRAY_IN_R64(size, array) ViInt32 size, ViReal64 array[]
#define HALQ_IVIC_PARAM_ARRAY_IN_I32(size, array) ViInt32 size, ViInt32 array[]
#define HALQ_IVIC_PARAM_ARRAY_OUT_R64(size, array, actual) ViInt32 size, ViReal64 array[], ViInt32* actual
#define HALQ_IVIC_PARAM_ARRAY_INOUT_I8(size, array) ViInt64 size, ViInt8 array[]
#define HALQ_IVIC_PARAM_ARRAY_INOUT_I16(size, array) ViInt64 size, ViInt16 array[]
#define HALQ_IVIC_PARAM_ARRAY_INOUT_I32(size, array) ViInt64 size, ViInt32 array[]
#define HALQ_IVIC_PARAM_ARRAY_INOUT_R64(size, array) ViInt64 size, ViReal64 array[]
#define HALQ_IVIC_PARAM_IN_STATUS(name) ViStatus name
#define HALQ_IVIC_PARAM_OUT_STATUS(name) ViStatus* name
#define HALQ_IVIC_PARAM_RSRC(name) ViRsrc name
#define HALQ_IVIC_PARAM_OUT_SESSION(name) ViSession* name

// The C parameter list of a row's argument list.
#define HALQ_IVIC_PARAMS(args) HALQ_IVIC_EACH_COMMA(HALQ_IVIC_PARAM, args)

// ---- Descriptors -----------------------------------------------------------------------------
#define HALQ_IVIC_STRING(...) #__VA_ARGS__
#define HALQ_IVIC_XSTRING(...) HALQ_IVIC_STRING(__VA_ARGS__)
#define HALQ_IVIC_DESCRIBE(name, shape, access, Interface, member, args) \
    {#name, #shape, #access, #Interface, #member, HALQ_IVIC_XSTRING(HALQ_IVIC_PARAMS(args))},

namespace halq::ivic {

// What one row says, as text: for tests and for the header writer.
struct RowDescriptor {
    std::string_view name;
    std::string_view shape;
    std::string_view access;
    std::string_view interface;
    std::string_view member;
    std::string_view parameters; // the C parameter list as the header prints it
};

inline constexpr RowDescriptor kSessionRows[] = {HALQ_IVIC_Session(HALQ_IVIC_DESCRIBE)};
inline constexpr RowDescriptor kInherentRows[] = {HALQ_IVIC_Inherent(HALQ_IVIC_DESCRIBE)};

} // namespace halq::ivic
