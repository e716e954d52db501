#pragma once

// The simulator's cards build their packets with the shared test-support encoder; inside the
// simulator it goes by its old name.
#include "vrtgen/VrtBuilder.h"

namespace halqsim {
namespace vrt = ::vrtgen;
}  // namespace halqsim
