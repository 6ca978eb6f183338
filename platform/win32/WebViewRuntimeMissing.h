#pragma once
// What the host does when no WebView2 runtime is installed: it says so once, offering the
// runtime's download page, and stands in an empty viewer, so that the host can end through its
// ordinary closing protocol (the child stopped) rather than through a failure.
#include <functional>
#include <memory>

#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/HtmlViewer.h"

namespace VelmoraBundle::win32 {

// The dialog's texts and buttons; its answer Action opens the download page.
platform::MessageDialogRequest WebViewRuntimeMissingRequest();

// Asks the person (once per process: the warmed and the final viewer both end up here), opens
// the download page when asked to, and then calls end; the returned viewer shows nothing.
std::unique_ptr<platform::HtmlViewer> WebViewRuntimeMissing(platform::Dialogs& dialogs,
                                                            platform::Desktop& desktop,
                                                            const std::function<void()>& end);

} // namespace VelmoraBundle::win32
