#pragma once

// The platform layer is one shared library (libhalqplatform.so), so that the driver library and
// the programs that load it share one runtime: one thread error slot, one per-thread COM state,
// one class table and one Global Interface Table per process. The build hides every symbol by
// default; this macro marks what the library exports.
#define HALQ_PLATFORM_API __attribute__((visibility("default")))
