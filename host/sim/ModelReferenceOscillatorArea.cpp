#include "sim/ModelAreas.h"

namespace halqsim {

std::string referenceOscillatorModelArea(const ModelShape&) { return "{}"; }

}  // namespace halqsim
