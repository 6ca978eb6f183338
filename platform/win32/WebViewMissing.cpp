// The build without the WebView2 SDK: there is never a runtime to use.
#include "WebViewViewer.h"

#include <stdexcept>

namespace VelmoraBundle::win32 {

std::optional<std::string> WebViewRuntimeVersion() {
    return std::nullopt;
}

std::unique_ptr<platform::HtmlViewer> CreateWebViewViewer(HWND, const platform::HtmlViewerOptions&) {
    throw std::runtime_error("This build of the host has no WebView2 viewer");
}

} // namespace VelmoraBundle::win32
