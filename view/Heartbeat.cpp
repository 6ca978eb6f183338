// Placeholder until this part of the host view lands.
#include "view/View.h"

namespace VelmoraBundle {

void View::onHeartbeat() {}
} // namespace VelmoraBundle
