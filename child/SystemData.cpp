// Placeholder until this part of the host view lands.
#include "view/View.h"

namespace VelmoraBundle {

std::string View::getSystemData() { return "{}"; }
std::string View::getUserAgent() { return "Mozilla/5.0 VelmoraBundle/1.0"; }
} // namespace VelmoraBundle
