#include "sim/ModelAreas.h"

namespace halqsim {

std::string calibrationModelArea(const ModelShape&) { return "{}"; }

}  // namespace halqsim
