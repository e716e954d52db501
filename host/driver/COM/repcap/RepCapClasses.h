#pragma once

// The fifteen repeated-capability classes of the driver, as the driver object's class registry
// creates them: each knows its class name, its repeated-capability name, its class id and ProgID,
// and answers ISupportErrorInfo and the interfaces of its own header.

#include <span>
#include <string>

#include "COM/framework/RepCap.h"
#include "COM/repcap/RepCapTraits.h"
#include "COM/resources/HalqDsaIds.h"

// X(Short name): the class is HalqDsa<Short name>, its class id CLSID_HalqDsa<Short name>. In the
// order of the driver object's registry.
#define HALQDSA_REPCAP_CLASSES(X) \
    X(ArmAlarm)                   \
    X(ArmSource)                  \
    X(TriggerAlarm)               \
    X(TriggerSource)              \
    X(Event)                      \
    X(Channel)                    \
    X(IviDigitizerTriggerSource)  \
    X(IviDigitizerArmSource)      \
    X(IviScopeChannel)            \
    X(DacChannel)                 \
    X(TachChannel)                \
    X(DioChannel)                 \
    X(InternalReference)          \
    X(Alarm)                      \
    X(Device)

#include "COM/repcap/HalqDsaAlarm.h"
#include "COM/repcap/HalqDsaArmSource.h"
#include "COM/repcap/HalqDsaChannel.h"
#include "COM/repcap/HalqDsaDacChannel.h"
#include "COM/repcap/HalqDsaDevice.h"
#include "COM/repcap/HalqDsaDioChannel.h"
#include "COM/repcap/HalqDsaEvent.h"
#include "COM/repcap/HalqDsaInternalReference.h"
#include "COM/repcap/HalqDsaIviDigitizerSources.h"
#include "COM/repcap/HalqDsaIviScopeChannel.h"
#include "COM/repcap/HalqDsaTachChannel.h"
#include "COM/repcap/HalqDsaTriggerSource.h"
