#pragma once

// IHalqDsa, the driver object's default interface. It begins with the six IIviDriver members; its
// own members are GetLib (the model root's address, meaningful only inside this process) and one
// getter per driver-specific sub-interface. Every sub-interface is implemented by the driver object
// itself, so a getter answers the object's own pointer for it and needs no session.

#include "COM/framework/MemberTables.h"
#include "COM/include/InterfaceTable.h"
#include "platform/ivi/IviInterfaces.h"

struct IHalqDsaAlarms;
struct IHalqDsaArm;
struct IHalqDsaCalibration;
struct IHalqDsaChannels;
struct IHalqDsaConfiguration;
struct IHalqDsaDac;
struct IHalqDsaDio;
struct IHalqDsaEvents;
struct IHalqDsaMeasurement;
struct IHalqDsaPlatform;
struct IHalqDsaReferenceOscillator;
struct IHalqDsaSelfTest;
struct IHalqDsaStart;
struct IHalqDsaStorage;
struct IHalqDsaStreamingData;
struct IHalqDsaSync;
struct IHalqDsaTach;
struct IHalqDsaTemperature;
struct IHalqDsaTime;
struct IHalqDsaTrigger;

#define HALQ_DSA_IHalqDsa(M)                                                \
    M(GetLib, (LONGLONG* val), (val))                                       \
    M(get_Arm, (IHalqDsaArm** val), (val))                                  \
    M(get_Trigger, (IHalqDsaTrigger** val), (val))                          \
    M(get_Events, (IHalqDsaEvents** val), (val))                            \
    M(get_Channels, (IHalqDsaChannels** val), (val))                        \
    M(get_Calibration, (IHalqDsaCalibration** val), (val))                  \
    M(get_Measurement, (IHalqDsaMeasurement** val), (val))                  \
    M(get_ReferenceOscillator, (IHalqDsaReferenceOscillator** val), (val))  \
    M(get_Start, (IHalqDsaStart** val), (val))                              \
    M(get_Configuration, (IHalqDsaConfiguration** val), (val))              \
    M(get_StreamingData, (IHalqDsaStreamingData** val), (val))              \
    M(get_Dio, (IHalqDsaDio** val), (val))                                  \
    M(get_Tach, (IHalqDsaTach** val), (val))                                \
    M(get_Dac, (IHalqDsaDac** val), (val))                                  \
    M(get_Sync, (IHalqDsaSync** val), (val))                                \
    M(get_Platform, (IHalqDsaPlatform** val), (val))                        \
    M(get_Temperature, (IHalqDsaTemperature** val), (val))                  \
    M(get_Time, (IHalqDsaTime** val), (val))                                \
    M(get_SelfTest, (IHalqDsaSelfTest** val), (val))                        \
    M(get_Alarms, (IHalqDsaAlarms** val), (val))                            \
    M(get_Storage, (IHalqDsaStorage** val), (val))
HALQ_DSA_INTERFACE(IHalqDsa, IIviDriver)

#define HALQ_CELLS_IHalqDsa(C)

HALQ_WRAPPERS(IHalqDsa)
HALQ_DESCRIPTORS(IHalqDsa)
