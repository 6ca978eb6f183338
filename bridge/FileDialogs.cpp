// Placeholder until this part of the host view lands.
#include "view/View.h"

namespace VelmoraBundle {

void View::receivedFileSelect(const nlohmann::json&) {}
void View::receivedFileSaveDialog(const nlohmann::json&) {}
void View::receivedFolderSelect(const nlohmann::json&) {}
} // namespace VelmoraBundle
