#pragma once

// Card engine failures: HalqCardIOException (a HalqStreamException) with the codes
// 0x80044001 (network and device errors), 0x80044003 (no stream banner in time) and 0x80044000
// (engine set-up). The type itself lives beside its base.
#include "transport/HalqStreamException.h"
