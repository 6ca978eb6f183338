#pragma once
// The HTML viewer on WebView2: one controller in its parent window's client area, made
// asynchronously; what the host asks for before it exists waits for it. The engine's events are
// mapped onto the portable rules (common/ViewerRules.h) and the host's events.
#include "WebView2Api.h"
#include "WebView2Popups.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/LockedBounds.h"
#include "common/ViewerErrorPage.h"
#include "platform/HtmlViewer.h"
#include "platform/Platform.h"

namespace VelmoraBundle::win32 {

class WebView2Viewer final : public platform::HtmlViewer {
public:
    // Throws std::runtime_error when there is no runtime or the engine cannot be started.
    WebView2Viewer(HWND parent, const platform::HtmlViewerOptions& options);
    ~WebView2Viewer() override;
    WebView2Viewer(const WebView2Viewer&) = delete;
    WebView2Viewer& operator=(const WebView2Viewer&) = delete;

    void SetUserAgent(const std::string& userAgent) override;
    void SetEvents(platform::HtmlViewerEvents* events) override { this->events = events; }
    void AddToWindow() override;
    void SetLocks(bool left, bool top, bool right, bool bottom) override;

    int Left() const override { return current.Left; }
    int Top() const override { return current.Top; }
    int Width() const override { return current.Width; }
    int Height() const override { return current.Height; }
    void SetBounds(int left, int top, int width, int height) override;

    void SetApplicationURL(const std::string& url) override;
    void SetLocalApplicationKeyPin(const std::string& pin) override { options.LocalApplicationKeyPin = pin; }
    void LoadURL(const std::string& url) override;
    std::string CurrentURL() const override;
    bool ConfirmClose() override;
    void ShowProcessEnded(const std::string& url, const std::string& reason) override;
    void SetZoom(double level) override;
    void Close() override;

private:
    static LRESULT CALLBACK onParentMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                            DWORD_PTR self);

    // Creation: the environment, then the controller, then the bridge's script; then the waiting
    // actions run.
    void createEngine();
    void createController(ICoreWebView2Environment* environment);
    void engineFailed(HRESULT result);
    void engineReady();
    void connectEvents();
    void connectFrameEvents();
    // Runs the action now, or once the engine exists.
    void whenReady(std::function<void()> action);
    // Runs the action from the message loop, outside the engine's event handler.
    void post(std::function<void()> action);

    void onNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args);
    void onNavigationCompleted(ICoreWebView2NavigationCompletedEventArgs* args);
    void onSourceChanged();
    void onWebMessage(ICoreWebView2WebMessageReceivedEventArgs* args);
    void onNewWindow(ICoreWebView2NewWindowRequestedEventArgs* args);
    void onPermission(ICoreWebView2PermissionRequestedEventArgs* args);
    void onProcessFailed(ICoreWebView2ProcessFailedEventArgs* args);
    void onCertificateError(ICoreWebView2ServerCertificateErrorDetectedEventArgs* args);
    void onContextMenu(ICoreWebView2ContextMenuRequestedEventArgs* args);
    void onScriptDialog(ICoreWebView2ScriptDialogOpeningEventArgs* args);
    void onAcceleratorKey(ICoreWebView2AcceleratorKeyPressedEventArgs* args);
    void onZoomFactorChanged();
    void onFilesDropped(ICoreWebView2WebMessageReceivedEventArgs* args);
    void startLoadTimer();
    void stopLoadTimer();

    // Asks the host about a navigation; true cancels it.
    bool cancelLoad(const std::string& url);
    // A request of page script: answered with the host's text, under the request's id.
    std::string answerRequest(const std::wstring& text, const platform::RequestSender& sender);
    void navigate(const std::string& url);
    void showErrorPage(const std::string& url, const std::string& reason, const ErrorPageTexts& texts);
    void placeController();
    bool belongsToApplication(const std::string& url) const;
    // Whether a pop-up's page may not go to url.
    bool popupRefused(const std::string& url);

    HWND parent;
    platform::HtmlViewerOptions options;
    platform::HtmlViewerEvents* events = nullptr;
    // Creation's callbacks outlive a viewer closed before they come: they look here first.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    ComPtr<ICoreWebView2Environment> environment;
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> webView;
    bool ready = false;
    bool engineGone = false; // the browser process ended: a new engine is made when next needed
    bool remaking = false;
    std::deque<std::function<void()>> waiting;
    std::deque<std::function<void()>> posted;
    UINT postedMessage = 0;

    bool added = false;
    bool closed = false;
    Bounds placed; // as last set, in the parent's client area of base size
    int baseWidth = 0;
    int baseHeight = 0;
    EdgeLocks locks;
    Bounds current;

    std::string userAgent;
    std::string applicationURL;                // the folder the application's pages are in
    std::string decidedURL;                    // the URL last put to the host
    std::string shownURL;                      // the document shown now
    std::string errorPageURL;                  // the address whose error page is shown, until the next load
    bool errorPageLoad = false;                // the navigation to come shows the viewer's own page
    std::map<UINT64, std::string> navigations; // started navigations' addresses, by id
    double zoom = 1;
    bool loadTimer = false;    // a load of the page that has had no answer yet
    bool loadTimedOut = false; // the load now stopping had none in time

    // The closing question: the page's beforeunload handler, asked by leaving for about:blank.
    bool closeQuestion = false;
    bool closeAnswered = false;
    bool closeAllowed = true;
    std::unique_ptr<WebView2Popups> popups;
};

} // namespace VelmoraBundle::win32
