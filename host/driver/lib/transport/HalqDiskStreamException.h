#pragma once

// Disk-streaming failures: HalqDiskStreamException (a HalqStreamException) with the codes
// 0x8004401a "Error writing file: %s" (HDF5 and append failures) and 0x80047056 "Could not
// allocate necessary memory." (a file rotation beyond the allowed file count). The type itself
// lives beside its base.
#include "transport/HalqStreamException.h"
