/*
 * Makes the dialog that says the WebView2 Runtime is absent, acts on its answer, and supplies an
 * inert viewer to stand where a real one would. One function only fills in the request and another
 * shows it, so the texts can be had without opening a dialog. The viewer shares no state with the
 * dialog and can be made before, after or without it.
 */
#include "WebViewRuntimeMissing.h"

#include "WebViewViewer.h"

namespace VelmoraBundle::win32 {

namespace {

// Shows nothing and answers nothing: the host ends before a page could need it.
class EmptyViewer final : public platform::HtmlViewer {
public:
    void SetUserAgent(const std::string&) override {}
    void SetEvents(platform::HtmlViewerEvents*) override {}
    void AddToWindow() override {}
    void SetLocks(bool, bool, bool, bool) override {}
    int Left() const override { return left; }
    int Top() const override { return top; }
    int Width() const override { return width; }
    int Height() const override { return height; }
    // Nothing is drawn, but the bounds are kept so that the four getters return what was last set;
    // before the first call they return 0.
    void SetBounds(int left, int top, int width, int height) override {
        this->left = left;
        this->top = top;
        this->width = width;
        this->height = height;
    }
    void LoadURL(const std::string&) override {}
    std::string CurrentURL() const override { return {}; }
    void Close() override {}

private:
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

} // namespace

platform::MessageDialogRequest WebViewRuntimeMissingRequest() {
    platform::MessageDialogRequest request;
    request.Title = "Microsoft Edge WebView2 Runtime";
    request.Message = "This application needs the Microsoft Edge WebView2 Runtime, which is not installed.";
    request.Explanation = "Download and install the runtime, then start the application again.";
    request.Icon = 2;
    request.ActionButton = platform::DialogButton{"Download", true, false, true};
    request.CancelButton = platform::DialogButton{"Close", false, true, true};
    return request;
}

void WebViewRuntimeMissingTell(platform::Dialogs& dialogs, platform::Desktop& desktop,
                               platform::Window* window) {
    // Any answer other than Action, such as Close, returns with nothing opened.
    if (dialogs.ShowMessageDialog(WebViewRuntimeMissingRequest(), window) == platform::DialogResult::Action) {
        desktop.OpenURL(WebViewRuntimeDownloadURL);
    }
}

std::unique_ptr<platform::HtmlViewer> AbsentViewer() {
    return std::make_unique<EmptyViewer>();
}

} // namespace VelmoraBundle::win32
