#include "sim/ModelAreas.h"

namespace halqsim {

std::string syncModelArea(const ModelShape&) { return "{}"; }

}  // namespace halqsim
