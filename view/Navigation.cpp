// Placeholder until this part of the host view lands.
#include "view/View.h"

namespace VelmoraBundle {

bool View::onViewerCancelLoad(platform::HtmlViewer&, const std::string&) { return false; }
void View::onViewerDocumentComplete(platform::HtmlViewer&, const std::string&) {}
void View::onViewerTitleChanged(platform::HtmlViewer&, const std::string&) {}
} // namespace VelmoraBundle
