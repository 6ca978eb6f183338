// Placeholder until this part of the host view lands.
#include "view/View.h"

namespace VelmoraBundle {

void View::SendMessage(const std::string&, const Json&) {}
} // namespace VelmoraBundle
