#pragma once

// What the streaming files and data-file headers record about the instruments besides the
// samples. The readable texts of enumerated settings and the per-card attribute collector are
// members of the model root (ImpDsa::GetEnumDisplayText, ImpDsa::BuildEnumDisplayTable,
// ImpDsa::GetInstrumentAttributes); their bodies live in StreamingFileAttributeTables.cpp.

#include <string>
#include <utility>

// (display name, path under a card's "common/") of one identity attribute.
using InstrumentAttributeEntry = std::pair<std::string, std::string>;

// ("Firmware Version", "version"): shared with the streaming pipeline's own attribute collector.
InstrumentAttributeEntry MakeFirmwareVersionEntry();
