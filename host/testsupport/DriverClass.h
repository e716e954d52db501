#pragma once

// The driver object as the process's COM layer knows it, so that the sessions a program in this
// process opens through the IVI-C functions (or CoCreateInstance) are driver objects of this
// process: included by a test or bench that links the driver object, once per program.

#include "COM/HalqDsa/HalqDsa.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ComRuntime.h"

namespace halqtest {

inline const platform::com::ClassRegistration kDriverClass(
    {CLSID_HalqDsa, "HalqDsa.HalqDsa.1", &platform::com::ClassFactory<HalqDsa>::GetClassObject});

} // namespace halqtest
