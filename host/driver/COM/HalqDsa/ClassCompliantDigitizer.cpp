// The wrappers of the IVI digitizer interfaces, compiled here once for the whole driver object.
// Their bodies are in ClassCompliant.cpp and the scope interfaces' wrappers in
// ClassCompliantScope.cpp: no one file compiles the bodies with every IVI class wrapper, which took
// more than a gigabyte of compiler memory.

#include "COM/HalqDsa/HalqDsa.h"

HALQDSA_INSTANTIATE_WRAPPERS_OF(ClassCompliantDigitizer)
