// Placeholder until this part of the host view lands.
#include "view/View.h"

namespace VelmoraBundle {

void View::onLoaderRun() {}
void View::onLoaderMessage(const std::vector<nlohmann::json>&) {}
void View::loaderPost(const nlohmann::json&) {}
void View::loaderYield() {}
} // namespace VelmoraBundle
