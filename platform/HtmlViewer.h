#pragma once
// The embedded HTML viewer: one per host view, a child control of its window.
#include <string>
#include <vector>

namespace VelmoraBundle::platform {

class HtmlViewer;

// Events of the viewer, raised on the user-interface thread.
class HtmlViewerEvents {
public:
    virtual ~HtmlViewerEvents() = default;
    // Before a navigation of the page itself (fragment moves included); true cancels it.
    virtual bool onViewerCancelLoad(HtmlViewer& viewer, const std::string& url) = 0;
    virtual void onViewerDocumentComplete(HtmlViewer& viewer, const std::string& url) = 0;
    virtual void onViewerTitleChanged(HtmlViewer& viewer, const std::string& title) = 0;
    // A request of the page's script; the returned text is the script's answer.
    virtual std::string onViewerJavaScriptRequest(HtmlViewer& viewer, const std::string& method,
                                                  const std::vector<std::string>& parameters) = 0;
};

class HtmlViewer {
public:
    virtual ~HtmlViewer() = default;

    virtual void SetUserAgent(const std::string& userAgent) = 0;
    virtual void SetEvents(HtmlViewerEvents* events) = 0;
    // Adds the control to its window's content area.
    virtual void AddToWindow() = 0;
    // Locked edges keep their distance to the window's edges when the window is resized.
    virtual void SetLocks(bool left, bool top, bool right, bool bottom) = 0;

    virtual int Left() const = 0;
    virtual int Top() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetBounds(int left, int top, int width, int height) = 0;

    // The application's URL (a folder; one ending in a file name stands for its folder). A
    // navigation of the page itself to an address outside it is refused before its request is
    // sent, and reported through onViewerCancelLoad. Set before the first LoadURL.
    virtual void SetApplicationURL(const std::string& /*url*/) {}

    // Starts the engine's own processes before the first LoadURL, showing nothing, so that the
    // first load does not wait for them.
    virtual void WarmUp() {}
    // The key pin of the options, for a viewer made before the child's first answer told it.
    virtual void SetLocalApplicationKeyPin(const std::string& /*pin*/) {}

    // Starts loading; returns at once.
    virtual void LoadURL(const std::string& url) = 0;
    // The URL of the document shown now (empty before the first load).
    virtual std::string CurrentURL() const = 0;

    // Asks the page whether it may go (its beforeunload handler, which may have the user asked);
    // false when the user chose to stay. Returns once that is known.
    virtual bool ConfirmClose() { return true; }

    // Removes the control from the window and closes it; the page is gone.
    virtual void Close() = 0;
};

} // namespace VelmoraBundle::platform
