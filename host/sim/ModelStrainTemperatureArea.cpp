#include "sim/ModelAreas.h"

namespace halqsim {

std::string strainTemperatureModelArea(const ModelShape&) { return "{}"; }

}  // namespace halqsim
