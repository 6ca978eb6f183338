// Placeholder until this part of the host view lands.
#include "view/View.h"

namespace VelmoraBundle {

void View::receivedMessageDialog(const Json&) {}
} // namespace VelmoraBundle
