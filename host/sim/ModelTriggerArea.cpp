#include "sim/ModelAreas.h"

namespace halqsim {

std::string triggerModelArea(const ModelShape&) { return "{}"; }

}  // namespace halqsim
