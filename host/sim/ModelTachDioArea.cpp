#include "sim/ModelAreas.h"

namespace halqsim {

std::string tachDioModelArea(const ModelShape&) { return "{}"; }

}  // namespace halqsim
