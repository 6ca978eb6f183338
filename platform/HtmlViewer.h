#pragma once
// The embedded HTML viewer: one per host view, a child control of its window.
#include <string>
#include <vector>

namespace VelmoraBundle::platform {

class HtmlViewer;

// Who sent a request of page script, as the viewer itself knows it: the page cannot claim to be
// another view or frame than it is.
struct RequestSender {
    // The viewer's own view; false for a window that a page opened (a pop-up).
    bool MainView = true;
    // The sending view's top document; false for a frame inside it.
    bool MainFrame = true;
    // The address of the sending view's document when the request arrived.
    std::string URL;
};

// Events of the viewer, raised on the user-interface thread.
class HtmlViewerEvents {
public:
    virtual ~HtmlViewerEvents() = default;
    // Before a navigation of the page itself (fragment moves included); true cancels it.
    virtual bool onViewerCancelLoad(HtmlViewer& viewer, const std::string& url) = 0;
    virtual void onViewerDocumentComplete(HtmlViewer& viewer, const std::string& url) = 0;
    virtual void onViewerTitleChanged(HtmlViewer& viewer, const std::string& title) = 0;
    // A request of page script, from the view and frame that sender names; the returned text is
    // the script's answer.
    virtual std::string onViewerJavaScriptRequest(HtmlViewer& viewer, const RequestSender& sender,
                                                  const std::string& method,
                                                  const std::vector<std::string>& parameters) = 0;
    // The page's process ended by itself (it crashed, was killed, ran out of memory): the page is
    // gone, and the viewer shows nothing more until it is told what to load. reason: for the log.
    virtual void onViewerProcessEnded(HtmlViewer& /*viewer*/, const std::string& /*reason*/) {}
    // Files were dropped onto the page (which sees its own drop event too): their local paths.
    virtual void onViewerFilesDropped(HtmlViewer& /*viewer*/, const std::vector<std::string>& /*paths*/) {}
    // The person asked to zoom the page: in (direction > 0), out (< 0) or back to 100 % (0).
    virtual void onViewerZoom(HtmlViewer& /*viewer*/, int /*direction*/) {}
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

    // The page's zoom factor (1 is 100 %), for this and every later page.
    virtual void SetZoom(double /*level*/) {}

    // Shows the viewer's own page saying that the page at url stopped, and why, with a "Reload"
    // button that loads url again.
    virtual void ShowProcessEnded(const std::string& /*url*/, const std::string& /*reason*/) {}

    // Removes the control from the window and closes it; the page is gone.
    virtual void Close() = 0;
};

} // namespace VelmoraBundle::platform
