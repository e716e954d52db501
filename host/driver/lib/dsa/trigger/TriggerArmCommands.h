#pragma once

// The steps the trigger and the arm share, run inside their operation frames: the largest delay
// of the cards, the AND refusal for several cards and the software command's route.

#include <cstdint>
#include <string>
#include <string_view>

#include "dsa/session/GroupPropertyTable.h"

class ImpHalqInherent;

// The getter of `property` as the largest value of the cards of `group`, in its frame; the cards
// need not agree. A value of another kind is refused (zure::BadConversion, 0x80044000); NaN values
// are skipped, and only all-NaN gives NaN.
int32_t ReadLargestProperty(ImpHalqInherent& root, int32_t group, const GroupProperty<double>& property,
                            double& value);
// AND (0) combines the sources of one card only: with several cards it is refused with 0x80047010
// naming `method`, and nothing is written. Other values go to "source_operator" unchecked.
void WriteSourceOperator(ImpHalqInherent& root, int32_t group, std::string_view method, int32_t value);
// The undefined value to `command` on the master card's address of `group` alone, or to every
// card of the group when no card is chosen or no address of the group carries the chosen one.
void SendSoftwareCommand(ImpHalqInherent& root, int32_t group, const std::string& command);
