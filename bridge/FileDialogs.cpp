// Placeholder until this part of the host view lands.
#include "view/View.h"

namespace VelmoraBundle {

void View::receivedFileSelect(const Json&) {}
void View::receivedFileSaveDialog(const Json&) {}
void View::receivedFolderSelect(const Json&) {}
} // namespace VelmoraBundle
