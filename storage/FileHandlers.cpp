// Placeholder until this part of the host view lands.
#include "view/View.h"

namespace VelmoraBundle {

void View::receivedFileRead(const std::string&) {}
void View::receivedFileSave(const Json&) {}
} // namespace VelmoraBundle
