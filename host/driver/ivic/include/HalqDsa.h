/* HalqDsa.h: the C interface of the HalqDsa driver library (libHalqDsa.so).
   Written by WriteHalqDsaHeader from the driver's function tables: do not edit.
   Every function returns a ViStatus: 0 success, negative an error, positive a
   warning or the buffer size a cut text needs; HalqDsa_GetError gives its text. */
#ifndef HALQDSA_H
#define HALQDSA_H

#include "ViTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opening and closing a session */
ViStatus HalqDsa_init(ViRsrc ResourceName, ViBoolean IdQuery, ViBoolean Reset, ViSession* Vi);
ViStatus HalqDsa_InitWithOptions(ViRsrc ResourceName, ViBoolean IdQuery, ViBoolean Reset, ViConstString OptionString, ViSession* Vi);
ViStatus HalqDsa_close(ViSession Vi);

/* Inherent and error functions */
ViStatus HalqDsa_reset(ViSession Vi);
ViStatus HalqDsa_ResetWithDefaults(ViSession Vi);
ViStatus HalqDsa_Disable(ViSession Vi);
ViStatus HalqDsa_self_test(ViSession Vi, ViInt16* TestResult, ViChar TestMessage[256]);
ViStatus HalqDsa_error_query(ViSession Vi, ViInt32* ErrorCode, ViChar ErrorMessage[256]);
ViStatus HalqDsa_InvalidateAllAttributes(ViSession Vi);
ViStatus HalqDsa_ClearInterchangeWarnings(ViSession Vi);
ViStatus HalqDsa_ResetInterchangeCheck(ViSession Vi);
ViStatus HalqDsa_GetNextInterchangeWarning(ViSession Vi, ViInt32 BufferSize, ViChar InterchangeWarning[]);
ViStatus HalqDsa_GetNextCoercionRecord(ViSession Vi, ViInt32 BufferSize, ViChar CoercionRecord[]);
ViStatus HalqDsa_revision_query(ViSession Vi, ViChar DriverRev[256], ViChar InstrRev[256]);
ViStatus HalqDsa_LockSession(ViSession Vi, ViBoolean* CallerHasLock);
ViStatus HalqDsa_UnlockSession(ViSession Vi, ViBoolean* CallerHasLock);
ViStatus HalqDsa_error_message(ViSession Vi, ViStatus ErrorCode, ViChar ErrorMessage[256]);
ViStatus HalqDsa_GetError(ViSession Vi, ViStatus* ErrorCode, ViInt32 BufferSize, ViChar Description[]);
ViStatus HalqDsa_ClearError(ViSession Vi);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* HALQDSA_H */
