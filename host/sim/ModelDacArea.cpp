#include "sim/ModelAreas.h"

namespace halqsim {

std::string dacModelArea(const ModelShape&) { return "{}"; }

}  // namespace halqsim
