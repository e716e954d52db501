#ifndef HALQ_PLATFORM_IVI_VITYPES_H
#define HALQ_PLATFORM_IVI_VITYPES_H

/* The VISA and IVI-C scalar types of the driver's C interface, one definition for C and C++.
   Widths are fixed: ViBoolean is 16 bits, ViInt32 and ViStatus are 32 bits whatever the
   compiler's own integer widths are. Installed beside HalqDsa.h, so it includes nothing of this
   project. */

#include <stdint.h>

typedef uint16_t ViBoolean;
typedef int8_t ViInt8;
typedef uint8_t ViUInt8;
typedef int16_t ViInt16;
typedef uint16_t ViUInt16;
typedef int32_t ViInt32;
typedef uint32_t ViUInt32;
typedef int64_t ViInt64;
typedef uint64_t ViUInt64;
typedef float ViReal32;
typedef double ViReal64;
typedef char ViChar;
typedef ViChar* ViString;
typedef const ViChar* ViConstString;
typedef ViString ViRsrc;
typedef ViConstString ViConstRsrc;
typedef ViUInt32 ViSession;
typedef ViInt32 ViStatus;
typedef ViUInt32 ViAttr;
typedef void* ViAddr;

typedef ViBoolean* ViPBoolean;
typedef ViInt16* ViPInt16;
typedef ViInt32* ViPInt32;
typedef ViInt64* ViPInt64;
typedef ViReal64* ViPReal64;
typedef ViSession* ViPSession;
typedef ViAddr* ViPAddr;

/* Typed, so that C++ overloads and deductions see the IVI type. VI_NULL is the plain 0 that IVI
   programs pass both as a session and as a pointer: a cast 0 is no null pointer constant in C++. */
#define VI_TRUE ((ViBoolean)1)
#define VI_FALSE ((ViBoolean)0)
#define VI_SUCCESS ((ViStatus)0)
#define VI_NULL (0)

#endif /* HALQ_PLATFORM_IVI_VITYPES_H */
