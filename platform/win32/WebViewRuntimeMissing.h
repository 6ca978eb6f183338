#pragma once
// What the host does when no WebView2 runtime is installed: it says so, offering the runtime's
// download page, and stands in an empty viewer, so that the host can end through its ordinary
// closing protocol (the child stopped) rather than through a failure.
#include <memory>

#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/HtmlViewer.h"

namespace VelmoraBundle::win32 {

// The dialog's texts and buttons; its answer Action opens the download page.
platform::MessageDialogRequest WebViewRuntimeMissingRequest();

// Tells the person, and opens the download page when asked to. The message belongs to the
// window (may be null), so that it stays in front of it when the window is shown meanwhile.
void WebViewRuntimeMissingTell(platform::Dialogs& dialogs, platform::Desktop& desktop,
                               platform::Window* window = nullptr);

// A viewer that shows nothing and answers nothing, for a host that ends before a page needs one.
std::unique_ptr<platform::HtmlViewer> AbsentViewer();

} // namespace VelmoraBundle::win32
