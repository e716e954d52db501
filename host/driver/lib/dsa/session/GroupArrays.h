#pragma once

// Lists that travel as zure arrays to and from every card of an address group. An empty list is
// written as the undefined value, not as an empty array. A reader fills a list of its own and hands
// it over only when the whole reply was taken, so a failed read leaves the caller's list as it was.

#include <cstdint>
#include <string>
#include <vector>

class ImpHalqInherent;

void WriteGroupRealArray(ImpHalqInherent& root, int32_t group, const std::string& path,
                         const std::vector<double>& values);
// The cards' common reply must be an array (else zure::BadAccess) of reals (else
// zure::BadConversion: an integer is not taken as a real).
void ReadGroupRealArray(ImpHalqInherent& root, int32_t group, const std::string& path, std::vector<double>& values);

// Each element as a zure integer, sign-extended (-1 goes out as -1, not 65535).
void WriteGroupInt16Array(ImpHalqInherent& root, int32_t group, const std::string& path,
                          const std::vector<int16_t>& values);
// The reply must be an array of integers (a real is refused); each keeps its low 16 bits as a
// signed value, unchecked: 65535 reads -1, 65536 reads 0.
void ReadGroupInt16Array(ImpHalqInherent& root, int32_t group, const std::string& path, std::vector<int16_t>& values);
