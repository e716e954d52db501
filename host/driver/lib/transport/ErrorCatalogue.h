#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Constant message texts that back the error store's own maps: the codes reported by module
// firmware, the older driver-level codes, the protocol client's result codes and the instrument
// class codes. The data never change after load, so they are read without any lock.

struct CatalogueRow {
    int32_t code;
    const char* text;
};

inline constexpr std::size_t moduleErrorCatalogueSize = 519;
// 38 searched rows followed by the default row.
inline constexpr std::size_t classErrorCatalogueSize = 39;
inline constexpr std::size_t iviMessageCatalogueSize = 53;
inline constexpr int32_t catalogueDefaultCode = -1;

// Searched first; no code occurs twice.
extern const std::array<CatalogueRow, moduleErrorCatalogueSize> moduleErrorCatalogue;
// The last row {-1, "(undefined error)"} is the answer for every code no other row holds.
extern const std::array<CatalogueRow, classErrorCatalogueSize> classErrorCatalogue;

// The texts of success, the IVI common and class codes and the IVI warnings: the error store's
// first map. Outside the LXI sync codes, lookupCatalogueText answers them as well.
extern const std::array<CatalogueRow, iviMessageCatalogueSize> iviMessageCatalogue;

// The digitizer class texts that the session root adds to the error store with
// ErrorStore::addMessage at the start of every Initialize, in this order.
extern const std::array<CatalogueRow, 5> digitizerClassMessages;

// Text of a code from the module catalogue, else from the class catalogue, else "(undefined error)".
// Never empty; the view refers to constant data.
std::string_view lookupCatalogueText(int32_t code);

// The driver's own codes with their templates, as every error store holds them from construction
// (the rows live beside the store, in ErrorStore.cpp).
std::span<const CatalogueRow> driverMessageCatalogue();
