#pragma once
// The viewer on Microsoft Edge WebView2, a child control of a Win32 window. A build without the
// WebView2 SDK has these too: it finds no runtime and makes no viewer.
#include "WindowsApi.h"

#include <memory>
#include <optional>
#include <string>

#include "platform/HtmlViewer.h"
#include "platform/Platform.h"

namespace VelmoraBundle::win32 {

// The installed WebView2 runtime's version; nothing when none is installed (or the build cannot
// use one).
std::optional<std::string> WebViewRuntimeVersion();

// A viewer in parent's client area. The user-interface thread must be a single-threaded COM
// apartment with a message loop. Throws std::runtime_error when the viewer cannot be made.
std::unique_ptr<platform::HtmlViewer> CreateWebViewViewer(HWND parent,
                                                          const platform::HtmlViewerOptions& options);

// Where a person gets the runtime when it is missing.
constexpr const char* WebViewRuntimeDownloadURL = "https://developer.microsoft.com/microsoft-edge/webview2/";

} // namespace VelmoraBundle::win32
