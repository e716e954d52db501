/*
 * Describes a tach channel's COM interfaces as member tables: macros that hand a member's name,
 * its typed parameters and its argument names to whatever macro is passed in as M. The interface,
 * wrapper and descriptor lines take just the interface name, so one table feeds them and a member
 * is edited in a single place. A client begins at the channel's own interface and follows two of
 * its getters to the pulse and FIFO interfaces. Order matters: a table and its cell list stand
 * before their interface line, and the wrappers and descriptors follow once the three interfaces
 * exist.
 */
#pragma once

// The tach channel object's three interfaces: the input settings and RPM, the pulse-ratio
// synthesizer, and the FIFO of count time stamps. Pulses and FIFO make no connection check; every
// other member checks. StreamingEnabled answers from each object's own store while simulating.

#include "COM/framework/MemberTables.h"
#include "COM/include/InterfaceTable.h"
#include "dsa/tach_dio/ImpDsaTachChannel.h"

// The channel's table names these two types in get_Pulses and get_FIFO, yet their own interface
// lines come further down. A pointer to an interface needs no more than this declaration, so the
// channel can be declared first.
struct IHalqDsaTachChannelPulses;
struct IHalqDsaTachChannelFIFO;

// A row holds the name, the typed parameters and the same parameters as bare arguments, and the
// last two must agree in number and order. Configure shows the risk: it has nine of each, and
// MaxFrequency and MinFrequency are both double, so swapping them in one list would still compile
// and pass the limits crosswise. COM clients call through vtable slots, which makes the row order
// part of the published interface; a row inserted in the middle would shift the members after it.
// Impedance and RPM have a getter without a setter, so a client can read but not write them.
#define HALQ_DSA_IHalqDsaTachChannel(M)                                                                    \
    M(Configure,                                                                                           \
      (VARIANT_BOOL Enabled, double Range, HalqDsaCouplingEnum Coupling, double Level,                     \
       HalqDsaTachSlopeEnum Slope, double Hysteresis, double MaxFrequency, double MinFrequency,            \
       double PulsesPerRevolution),                                                                        \
      (Enabled, Range, Coupling, Level, Slope, Hysteresis, MaxFrequency, MinFrequency, PulsesPerRevolution)) \
    M(get_Pulses, (IHalqDsaTachChannelPulses** val), (val))                                                \
    M(get_FIFO, (IHalqDsaTachChannelFIFO** val), (val))                                                    \
    M(get_Coupling, (HalqDsaCouplingEnum* val), (val))                                                     \
    M(put_Coupling, (HalqDsaCouplingEnum val), (val))                                                      \
    M(get_Enabled, (VARIANT_BOOL* val), (val))                                                             \
    M(put_Enabled, (VARIANT_BOOL val), (val))                                                              \
    M(get_Impedance, (double* val), (val))                                                                 \
    M(get_Level, (double* val), (val))                                                                     \
    M(put_Level, (double val), (val))                                                                      \
    M(get_Hysteresis, (double* val), (val))                                                                \
    M(put_Hysteresis, (double val), (val))                                                                 \
    M(get_Slope, (HalqDsaTachSlopeEnum* val), (val))                                                       \
    M(put_Slope, (HalqDsaTachSlopeEnum val), (val))                                                        \
    M(get_MaxFrequency, (double* val), (val))                                                              \
    M(put_MaxFrequency, (double val), (val))                                                               \
    M(get_MinFrequency, (double* val), (val))                                                              \
    M(put_MinFrequency, (double val), (val))                                                               \
    M(get_Range, (double* val), (val))                                                                     \
    M(put_Range, (double val), (val))                                                                      \
    M(get_PulsesPerRevolution, (double* val), (val))                                                       \
    M(put_PulsesPerRevolution, (double val), (val))                                                        \
    M(get_RPM, (double* val), (val))
#define HALQ_CELLS_IHalqDsaTachChannel(C)
// This line passes the interface name and its base, not the table, so the two macros above must
// keep that exact name after their HALQ_DSA_ and HALQ_CELLS_ prefixes.
HALQ_DSA_INTERFACE(IHalqDsaTachChannel, IUnknown)

#define HALQ_DSA_IHalqDsaTachChannelPulses(M)                                                              \
    M(get_Multiplier, (LONG* val), (val))                                                                  \
    M(put_Multiplier, (LONG val), (val))                                                                   \
    M(get_Divider, (LONG* val), (val))                                                                     \
    M(put_Divider, (LONG val), (val))
#define HALQ_CELLS_IHalqDsaTachChannelPulses(C)
HALQ_DSA_INTERFACE(IHalqDsaTachChannelPulses, IUnknown)

// Read's count and arrays are [in,out]: checked in order, never cleared, traced Out, so the exit
// record shows the count and both arrays the body stored.
#define HALQ_DSA_IHalqDsaTachChannelFIFO(M)                                                                \
    M(Read,                                                                                                \
      (LONG MaxTimeMilliseconds, LONG NumCounts, LONG* ActualCounts, SAFEARRAY** TimeSeconds,              \
       SAFEARRAY** TimeFraction),                                                                          \
      (MaxTimeMilliseconds, NumCounts, ActualCounts, TimeSeconds, TimeFraction))                           \
    M(Clear, (), ())                                                                                       \
    M(get_Count, (LONG* val), (val))                                                                       \
    M(get_StreamingEnabled, (VARIANT_BOOL* val), (val))                                                    \
    M(put_StreamingEnabled, (VARIANT_BOOL val), (val))
#define HALQ_CELLS_IHalqDsaTachChannelFIFO(C)
HALQ_DSA_INTERFACE(IHalqDsaTachChannelFIFO, IUnknown)

HALQ_WRAPPERS(IHalqDsaTachChannel)
HALQ_WRAPPERS(IHalqDsaTachChannelPulses)
HALQ_WRAPPERS(IHalqDsaTachChannelFIFO)
HALQ_DESCRIPTORS(IHalqDsaTachChannel)
HALQ_DESCRIPTORS(IHalqDsaTachChannelPulses)
HALQ_DESCRIPTORS(IHalqDsaTachChannelFIFO)
