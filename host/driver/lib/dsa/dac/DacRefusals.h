#pragma once

// The refusals the arbitrary objects share before they touch the data path: a session that takes
// its sample data over DDS (0x80047011 with the method's name) and one whose DataReaderEnabled is
// false (0x8004401b with the method's name). Both raise InternalException for the frame.

#include <string_view>

class ImpHalqInherent;

void RefuseWithoutDataReader(ImpHalqInherent& root, std::string_view method);
