#pragma once

// The driver library's version block: version 1.13.22.0, language 0x0409, code page 1200.

#include "platform/win/VersionInfo.h"

const platform::win::VersionResource& DriverVersionResource();
