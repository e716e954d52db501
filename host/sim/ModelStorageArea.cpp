#include "sim/ModelAreas.h"

namespace halqsim {

std::string storageModelArea(const ModelShape&) { return "{}"; }

}  // namespace halqsim
