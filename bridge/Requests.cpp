// Placeholder until this part of the host view lands.
#include "view/View.h"

namespace VelmoraBundle {

std::string View::onViewerJavaScriptRequest(platform::HtmlViewer&, const std::string&, const std::vector<std::string>&) { return {}; }
void View::handleEvent(const std::string&, const Json&) {}
} // namespace VelmoraBundle
