// Placeholder until this part of the host view lands.
#include "view/View.h"

namespace VelmoraBundle {

void View::onLoaderRun() {}
void View::onLoaderMessage(const std::vector<Json>&) {}
void View::loaderPost(const Json&) {}
void View::loaderYield() {}
} // namespace VelmoraBundle
