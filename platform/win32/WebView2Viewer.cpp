/*
 * Shows web pages in a parent window through WebView2, whose engine starts asynchronously:
 * environment, controller, event handlers, then the bridge script. Calls that need a page go
 * through whenReady, which queues them until that chain ends and rebuilds an engine that has gone.
 * Engine events lead to handlers such as onNavigationStarting and onWebMessage, which apply the
 * application's rules and ask or tell the host through events. The parent's subclass procedure
 * brings sizes, the load timer and posted work back to the viewer. ConfirmClose asks the page and
 * leaves it in place; Close ends everything for good.
 */
#include "WebView2Viewer.h"

#include <commctrl.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "WebView2BridgeScript.h"
#include "WebView2Downloads.h"
#include "WebView2Runtime.h"
#include "WebViewViewer.h"
#include "WideText.h"
#include "Win32Error.h"
#include "common/PageRequest.h"
#include "common/UrlOrigin.h"
#include "common/ViewerRules.h"
#include "platform/Guard.h"
#include "platform/PublicKeyPin.h"

namespace VelmoraBundle::win32 {

namespace {

// A page that does not answer the closing question in this time lets the window go.
constexpr auto closeQuestionTime = std::chrono::seconds(5);

std::string hresultText(HRESULT result) {
    return ErrorText(static_cast<DWORD>(result));
}

// Matches the scheme at the very start and in lower case, so data: and about: addresses do not
// count. The navigation handlers use it to choose which loads get a timer and an error page.
bool isNetworkAddress(const std::string& url) {
    return url.rfind("http:", 0) == 0 || url.rfind("https:", 0) == 0;
}

// What the error page says went wrong.
std::string failureReason(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    // Statuses not listed end in the general text. A load stopped by the viewer's timer is not
    // worded here: the engine reports it as cancelled, and onNavigationCompleted supplies the text
    // itself.
    switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
        return "The application did not answer in time.";
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
        return "The application could not be reached.";
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
        return "The address's host could not be found.";
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
        return "The server's certificate is not trusted.";
    default:
        return "The page could not be loaded.";
    }
}

std::filesystem::path resourcesFolder() {
    // 32768 characters hold the longest path Windows uses, so the buffer need not grow. A size
    // equal to the buffer's means a truncated name, and the empty path is returned for it as for a
    // failure.
    std::wstring program(32768, L'\0');
    const DWORD size = ::GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (size == 0 || size >= program.size()) {
        return {};
    }
    program.resize(size);
    return std::filesystem::path(program).parent_path() / "resources";
}

SIZE clientSize(HWND window) {
    // A failing call leaves the rectangle at zero, so the size is then 0 by 0.
    RECT client{};
    ::GetClientRect(window, &client);
    return SIZE{client.right - client.left, client.bottom - client.top};
}

// Together with the procedure's address this number identifies the subclass, so setting and
// removing it must pass the same pair.
constexpr UINT_PTR subclassId = 0x5632;
// The parent's timer of a load without an answer; a number its own timers are unlikely to use.
constexpr UINT_PTR loadTimerId = 0x56320001;
// A drop of more files than this is not the person's.
constexpr UINT32 droppedFilesLimit = 10000;

} // namespace

WebView2Viewer::WebView2Viewer(HWND parent, const platform::HtmlViewerOptions& options)
    : parent(parent), options(options) {
    // Without a runtime nothing else matters: that is what the host tells the person.
    webview2::EnvironmentFunction();
    if (!::IsWindow(parent)) {
        throw std::runtime_error("The viewer's parent is no window");
    }
    // The number is registered by name, so it cannot clash with WM_USER or WM_APP messages the
    // parent uses for itself.
    postedMessage = ::RegisterWindowMessageW(L"VelmoraBundle.WebView2Viewer.Posted");
    const SIZE size = clientSize(parent);
    baseWidth = size.cx;
    baseHeight = size.cy;
    // Until the host sets bounds, the viewer fills the client area the parent has at this moment.
    placed = current = Bounds{0, 0, size.cx, size.cy};
    popups = std::make_unique<WebView2Popups>(parent,
                                              [this](const std::string& url) { return popupRefused(url); });
    // The subclass goes in before the engine starts, since posted work, sizes and the load timer
    // all reach the viewer through it. Its data is a bare pointer to this viewer, so it has to be
    // removed before the viewer goes.
    if (!::SetWindowSubclass(parent, &WebView2Viewer::onParentMessage, subclassId,
                             reinterpret_cast<DWORD_PTR>(this))) {
        throw std::runtime_error("The viewer cannot follow its parent window");
    }
    try {
        // A constructor that throws runs no destructor, so the subclass is taken off here;
        // otherwise the parent would go on calling into a viewer that does not exist.
        createEngine();
    } catch (...) {
        ::RemoveWindowSubclass(parent, &WebView2Viewer::onParentMessage, subclassId);
        throw;
    }
}

WebView2Viewer::~WebView2Viewer() {
    Close();
}

void WebView2Viewer::createEngine() {
    // Fetched before the flags change: if it throws during a rebuild, engineGone is still set and
    // a later call through whenReady can try again.
    const auto createEnvironment = webview2::EnvironmentFunction();
    ready = false;
    engineGone = false;
    // The handlers run later from the message loop, when the viewer may already be closed. They
    // hold a weak reference to alive, which Close resets; once it has expired, this must not be
    // touched.
    const std::weak_ptr<bool> viewer = alive;
    // Kept in a local because c_str() has to stay valid during the call below. An empty folder is
    // passed as null, which leaves the choice of folder to WebView2.
    const std::wstring dataFolder = options.DataFolder.wstring();
    const HRESULT started =
        createEnvironment(nullptr, dataFolder.empty() ? nullptr : dataFolder.c_str(), nullptr,
                          MakeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                              [this, viewer](HRESULT result, ICoreWebView2Environment* created) -> HRESULT {
                                  if (viewer.expired()) {
                                      return S_OK;
                                  }
                                  if (FAILED(result) || !created) {
                                      engineFailed(result);
                                      return S_OK;
                                  }
                                  environment = created;
                                  createController(created);
                                  return S_OK;
                              })
                              .Get());
    // Only a failure to begin throws here; one that comes later arrives in the handler and goes to
    // engineFailed.
    if (FAILED(started)) {
        throw std::runtime_error("WebView2 could not be started: " + hresultText(started));
    }
}

void WebView2Viewer::createController(ICoreWebView2Environment* created) {
    const std::weak_ptr<bool> viewer = alive;
    const HRESULT started = created->CreateCoreWebView2Controller(
        parent, MakeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                    [this, viewer](HRESULT result, ICoreWebView2Controller* made) -> HRESULT {
                        if (viewer.expired()) {
                            if (made) {
                                // Nobody will own this controller, so it is closed at once rather
                                // than left inside the parent window.
                                made->Close();
                            }
                            return S_OK;
                        }
                        if (FAILED(result) || !made) {
                            engineFailed(result);
                            return S_OK;
                        }
                        controller = made;
                        // The events can be connected only now, because the web view is got from
                        // the controller. ready stays false until the bridge script has been dealt
                        // with.
                        controller->get_CoreWebView2(&webView);
                        connectEvents();
                        return S_OK;
                    })
                    .Get());
    if (FAILED(started)) {
        engineFailed(started);
    }
}

// The engine that could not be made is a page whose process ended: the host shows it, and a
// later load tries again.
void WebView2Viewer::engineFailed(HRESULT result) {
    // With engineGone set, whatever is still in waiting stays there, and the next call through
    // whenReady starts the rebuilding.
    ready = false;
    engineGone = true;
    if (events) {
        events->onViewerProcessEnded(*this, "could not be started: " + hresultText(result));
    }
}

// Runs once for each engine made, so what the members hold (user agent, zoom, bounds, visibility)
// is applied again to a rebuilt one.
void WebView2Viewer::connectEvents() {
    ComPtr<ICoreWebView2Settings> settings;
    webView->get_Settings(&settings);
    if (settings) {
        settings->put_AreDevToolsEnabled(options.DeveloperTools ? TRUE : FALSE);
        settings->put_IsStatusBarEnabled(FALSE);
        settings->put_AreHostObjectsAllowed(FALSE);
        settings->put_IsWebMessageEnabled(TRUE);
        // The user agent belongs to a later interface; a runtime without it refuses the query and
        // keeps its own agent.
        ComPtr<ICoreWebView2Settings2> withAgent;
        if (!userAgent.empty() && SUCCEEDED(settings.As(&withAgent))) {
            withAgent->put_UserAgent(Widen(userAgent).c_str());
        }
    }
    controller->put_ZoomFactor(zoom);
    placeController();
    controller->put_IsVisible(added ? TRUE : FALSE);

    // One token is reused and overwritten by each registration, since nothing here removes a
    // single handler.
    EventRegistrationToken token{};
    webView->add_NavigationStarting(
        MakeHandler<ICoreWebView2NavigationStartingEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                onNavigationStarting(args);
                return S_OK;
            })
            .Get(),
        &token);
    webView->add_NavigationCompleted(
        MakeHandler<ICoreWebView2NavigationCompletedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                onNavigationCompleted(args);
                return S_OK;
            })
            .Get(),
        &token);
    // ContentLoading comes before the document is complete, so a slow page that has begun to
    // arrive is no longer cut off by the timer.
    webView->add_ContentLoading(
        MakeHandler<ICoreWebView2ContentLoadingEventHandler>([this](ICoreWebView2*,
                                                                    ICoreWebView2ContentLoadingEventArgs*) {
            stopLoadTimer(); // an answer came
            return S_OK;
        }).Get(),
        &token);
    webView->add_SourceChanged(
        MakeHandler<ICoreWebView2SourceChangedEventHandler>([this](ICoreWebView2*,
                                                                   ICoreWebView2SourceChangedEventArgs*) {
            onSourceChanged();
            return S_OK;
        }).Get(),
        &token);
    webView->add_DocumentTitleChanged(
        MakeHandler<ICoreWebView2DocumentTitleChangedEventHandler>([this](ICoreWebView2* sender, IUnknown*) {
            CoText title;
            if (events && SUCCEEDED(sender->get_DocumentTitle(title.Out()))) {
                events->onViewerTitleChanged(*this, Narrow(title.Get()));
            }
            return S_OK;
        }).Get(),
        &token);
    webView->add_WebMessageReceived(
        MakeHandler<ICoreWebView2WebMessageReceivedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                onWebMessage(args);
                return S_OK;
            })
            .Get(),
        &token);
    webView->add_NewWindowRequested(
        MakeHandler<ICoreWebView2NewWindowRequestedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                onNewWindow(args);
                return S_OK;
            })
            .Get(),
        &token);
    webView->add_PermissionRequested(
        MakeHandler<ICoreWebView2PermissionRequestedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                onPermission(args);
                return S_OK;
            })
            .Get(),
        &token);
    webView->add_ProcessFailed(
        MakeHandler<ICoreWebView2ProcessFailedEventHandler>([this](
                                                                ICoreWebView2*,
                                                                ICoreWebView2ProcessFailedEventArgs* args) {
            onProcessFailed(args);
            return S_OK;
        }).Get(),
        &token);
    webView->add_ScriptDialogOpening(
        MakeHandler<ICoreWebView2ScriptDialogOpeningEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
                onScriptDialog(args);
                return S_OK;
            })
            .Get(),
        &token);
    controller->add_AcceleratorKeyPressed(
        MakeHandler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
            [this](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
                onAcceleratorKey(args);
                return S_OK;
            })
            .Get(),
        &token);
    controller->add_ZoomFactorChanged(
        MakeHandler<ICoreWebView2ZoomFactorChangedEventHandler>([this](ICoreWebView2Controller*, IUnknown*) {
            onZoomFactorChanged();
            return S_OK;
        }).Get(),
        &token);
    connectFrameEvents();

    // The bridge is in place before the first document the host loads.
    const std::weak_ptr<bool> viewer = alive;
    // Registration is asynchronous, so readiness waits for its completion: a load started earlier
    // could create a document without the bridge. If registering fails, the viewer becomes ready
    // all the same, and pages load without it.
    const HRESULT scriptAdded = webView->AddScriptToExecuteOnDocumentCreated(
        Widen(WebView2BridgeScript).c_str(),
        MakeHandler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>([this, viewer](
                                                                                          HRESULT, LPCWSTR) {
            if (!viewer.expired()) {
                engineReady();
            }
            return S_OK;
        }).Get());
    if (FAILED(scriptAdded)) {
        engineReady();
    }
}

// The events of later interfaces, where the runtime has them.
void WebView2Viewer::connectFrameEvents() {
    EventRegistrationToken token{};
    ComPtr<ICoreWebView2_4> webView4;
    if (SUCCEEDED(webView.As(&webView4))) {
        webView4->add_FrameCreated(
            MakeHandler<ICoreWebView2FrameCreatedEventHandler>([this](
                                                                   ICoreWebView2*,
                                                                   ICoreWebView2FrameCreatedEventArgs* args) {
                // A frame's messages are raised on the frame object, not on the web view, and
                // listening to them needs the Frame2 interface. On a runtime without it the
                // frame's requests are not heard.
                ComPtr<ICoreWebView2Frame> frame;
                ComPtr<ICoreWebView2Frame2> frame2;
                if (FAILED(args->get_Frame(&frame)) || FAILED(frame.As(&frame2))) {
                    return S_OK;
                }
                // The frame keeps its handler; the handler may name the frame without keeping it.
                ICoreWebView2Frame2* sender = frame2.Get();
                EventRegistrationToken frameToken{};
                frame2->add_WebMessageReceived(
                    MakeHandler<ICoreWebView2FrameWebMessageReceivedEventHandler>(
                        [this, sender](ICoreWebView2Frame*,
                                       ICoreWebView2WebMessageReceivedEventArgs* message) {
                            CoText text;
                            if (SUCCEEDED(message->TryGetWebMessageAsString(text.Out()))) {
                                // The second flag is false for a frame and true for the top
                                // document in onWebMessage. The address passed is the viewer's
                                // current one, not the frame's own.
                                const std::string answer = answerRequest(
                                    text.Get(), platform::RequestSender{true, false, CurrentURL()});
                                sender->PostWebMessageAsString(Widen(answer).c_str());
                            }
                            return S_OK;
                        })
                        .Get(),
                    &frameToken);
                return S_OK;
            }).Get(),
            &token);
        webView4->add_DownloadStarting(
            MakeHandler<ICoreWebView2DownloadStartingEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
                    // The deferral holds the download until Complete, so the question can be asked
                    // from the message loop, outside the engine's event. kept holds the arguments
                    // beyond the handler's return.
                    ComPtr<ICoreWebView2Deferral> deferral;
                    ComPtr<ICoreWebView2DownloadStartingEventArgs> kept(args);
                    if (FAILED(args->GetDeferral(&deferral))) {
                        return S_OK;
                    }
                    post([this, kept, deferral] {
                        AskWhereToSave(parent, kept.Get());
                        deferral->Complete();
                    });
                    return S_OK;
                })
                .Get(),
            &token);
    }
    // Each later interface is asked for by itself: a runtime that lacks one goes without its
    // events and still gets the others.
    ComPtr<ICoreWebView2_11> webView11;
    if (SUCCEEDED(webView.As(&webView11))) {
        webView11->add_ContextMenuRequested(
            MakeHandler<ICoreWebView2ContextMenuRequestedEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
                    onContextMenu(args);
                    return S_OK;
                })
                .Get(),
            &token);
    }
    ComPtr<ICoreWebView2_14> webView14;
    if (SUCCEEDED(webView.As(&webView14))) {
        webView14->add_ServerCertificateErrorDetected(
            MakeHandler<ICoreWebView2ServerCertificateErrorDetectedEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
                    onCertificateError(args);
                    return S_OK;
                })
                .Get(),
            &token);
    }
}

void WebView2Viewer::engineReady() {
    ready = true;
    // Each action leaves the queue before it runs, since it may queue more, close the viewer or
    // lose the engine. In the last two cases the loop stops; after a lost engine the rest wait for
    // the next one.
    while (!waiting.empty() && ready && !closed) {
        auto action = std::move(waiting.front());
        waiting.pop_front();
        platform::RunGuarded(action);
    }
}

// With a ready engine the action runs at once, while one is being made it waits its turn for
// engineReady, and once the viewer is closed it is dropped. Actions may therefore use webView
// without testing it.
void WebView2Viewer::whenReady(std::function<void()> action) {
    if (closed) {
        return;
    }
    if (engineGone) {
        waiting.push_back(std::move(action));
        // One rebuild serves all that is queued: LoadURL followed by SetUserAgent queues two
        // actions but posts once, and engineReady later runs both in that order.
        if (!remaking) {
            // Outside the engine's own event: the dead controller is closed first.
            remaking = true;
            post([this] {
                if (controller) {
                    controller->Close();
                }
                controller.Reset();
                webView.Reset();
                environment.Reset();
                remaking = false;
                createEngine();
            });
        }
        return;
    }
    if (ready) {
        action();
    } else {
        waiting.push_back(std::move(action));
    }
}

// Runs the action from the parent's message loop, one for each message and in the order posted.
// That takes it out of the engine's event handler, where a modal dialog or closing the controller
// would re-enter the engine.
void WebView2Viewer::post(std::function<void()> action) {
    posted.push_back(std::move(action));
    ::PostMessageW(parent, postedMessage, 0, 0);
}

LRESULT CALLBACK WebView2Viewer::onParentMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                 UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<WebView2Viewer*>(data);
    if (message == WM_SIZE) {
        // A minimised window's page rests; its size then says nothing.
        if (self->controller) {
            self->controller->put_IsVisible(self->added && wParam != SIZE_MINIMIZED ? TRUE : FALSE);
        }
        if (wParam != SIZE_MINIMIZED) {
            // Counted from placed and the base size, not from the last result, so the outcome
            // depends on the new size alone and not on the sizes passed through. With no
            // controller yet, current is still kept for connectEvents to use.
            self->current = LockedBounds(self->placed, self->locks, self->baseWidth, self->baseHeight,
                                         LOWORD(lParam), HIWORD(lParam));
            self->placeController();
        }
    } else if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(window, &WebView2Viewer::onParentMessage, subclassId);
    } else if (message == self->postedMessage) {
        // The action may close the viewer, so it leaves the queue first and self is not used after
        // it has run. Other queued actions have messages of their own.
        if (!self->posted.empty()) {
            auto action = std::move(self->posted.front());
            self->posted.pop_front();
            platform::RunGuarded(action);
        }
        return 0;
    } else if (message == WM_TIMER && wParam == loadTimerId) {
        // A window timer repeats, so it is stopped at its first tick.
        self->stopLoadTimer();
        if (self->webView) {
            // The load ends as cancelled, and the error page says that it timed out.
            self->loadTimedOut = true;
            self->webView->Stop();
        }
        return 0;
    } else if (message == WM_SETFOCUS && self->controller && self->added) {
        // The keyboard goes to the page, as it would to any child control.
        self->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    } else if (message == WM_MOVE || message == WM_MOVING) {
        // The engine's pop-ups (menus, the download bubble) follow the window.
        if (self->controller) {
            self->controller->NotifyParentWindowPositionChanged();
        }
    }
    // Sizes, focus and moves still go on to the parent's own procedure after the viewer has used
    // them; only posted work and the load timer end above.
    return ::DefSubclassProc(window, message, wParam, lParam);
}

void WebView2Viewer::placeController() {
    if (controller) {
        // RECT takes edges, not sizes: left 10 and width 300 give a right edge of 310.
        controller->put_Bounds(
            RECT{current.Left, current.Top, current.Left + current.Width, current.Top + current.Height});
    }
}

void WebView2Viewer::SetUserAgent(const std::string& agent) {
    // Kept as well as applied, so that connectEvents can give it to a rebuilt engine. The action
    // reads the member when it runs, so after two calls made while waiting both actions set the
    // later agent.
    userAgent = agent;
    whenReady([this] {
        ComPtr<ICoreWebView2Settings> settings;
        ComPtr<ICoreWebView2Settings2> withAgent;
        if (SUCCEEDED(webView->get_Settings(&settings)) && SUCCEEDED(settings.As(&withAgent))) {
            withAgent->put_UserAgent(Widen(userAgent).c_str());
        }
    });
}

void WebView2Viewer::AddToWindow() {
    if (added || closed) {
        return;
    }
    // Without a controller the flag is enough: connectEvents takes the visibility from it.
    added = true;
    if (controller) {
        controller->put_IsVisible(TRUE);
    }
}

void WebView2Viewer::SetLocks(bool left, bool top, bool right, bool bottom) {
    // Distances count from where the viewer is now.
    const SIZE size = clientSize(parent);
    placed = current;
    baseWidth = size.cx;
    baseHeight = size.cy;
    locks = EdgeLocks{left, top, right, bottom};
}

void WebView2Viewer::SetBounds(int left, int top, int width, int height) {
    const SIZE size = clientSize(parent);
    placed = current = Bounds{left, top, width, height};
    baseWidth = size.cx;
    baseHeight = size.cy;
    placeController();
}

void WebView2Viewer::SetApplicationURL(const std::string& url) {
    applicationURL = ApplicationFolderURL(url);
}

bool WebView2Viewer::belongsToApplication(const std::string& url) const {
    // With no application address set nothing belongs to it, and onNewWindow then opens no pop-up.
    return !applicationURL.empty() && BelongsToApplication(applicationURL, url);
}

// A pop-up's page goes where the host lets the viewer's own page go.
bool WebView2Viewer::popupRefused(const std::string& url) {
    bool cancel = false;
    // A failing host handler refuses the address, as in cancelLoad. Unlike there, decidedURL is
    // left alone, because it follows the viewer's own page and not a pop-up's.
    if (events && !platform::RunGuarded([&] { cancel = events->onViewerCancelLoad(*this, url); })) {
        return true;
    }
    return cancel || LeavesApplication(applicationURL, url);
}

void WebView2Viewer::LoadURL(const std::string& url) {
    // The address is captured by value, since the action may run long after this call has
    // returned.
    whenReady([this, url] { navigate(url); });
}

void WebView2Viewer::navigate(const std::string& url) {
    const HRESULT result = webView->Navigate(Widen(url).c_str());
    if (FAILED(result)) {
        // An address the engine cannot read at all.
        showErrorPage(url, "The address cannot be loaded: " + hresultText(result),
                      ErrorPageTexts::LoadFailed);
    }
}

std::string WebView2Viewer::CurrentURL() const {
    if (closed) {
        return {};
    }
    // While an error page shows, the address that failed is reported, so a host that loads the
    // current address again retries the real page.
    return errorPageURL.empty() ? shownURL : errorPageURL;
}

bool WebView2Viewer::cancelLoad(const std::string& url) {
    // Noted before the host is asked, so that onSourceChanged, which follows an allowed load, does
    // not ask about the same address again.
    decidedURL = url;
    bool cancel = false;
    if (events && !platform::RunGuarded([&] { cancel = events->onViewerCancelLoad(*this, url); })) {
        // A failing handler ends the program; the page does not move meanwhile.
        return true;
    }
    return cancel;
}

// A navigation out of the application is refused before its request leaves, and the host hears
// of it as of any other; the page in place stays.
void WebView2Viewer::onNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args) {
    CoText uri;
    args->get_Uri(uri.Out());
    const std::string url = Narrow(uri.Get());
    UINT64 id = 0;
    args->get_NavigationId(&id);
    // Tested before the host is asked, as the blank address is the viewer's own question. Its id
    // is not entered in navigations, so its completion is ignored.
    if (closeQuestion && url == "about:blank") {
        // The page let go: its beforeunload handler had its say. The page stays until Close.
        args->put_Cancel(TRUE);
        closeAnswered = true;
        closeAllowed = true;
        return;
    }
    if (errorPageLoad) {
        // showErrorPage sets the flag for one navigation, which uses it up here. The host is not
        // asked about that page, and errorPageURL stays set, whereas an ordinary load clears it
        // below.
        errorPageLoad = false;
        navigations[id] = url;
        return;
    }
    // The host's consent does not override the rule below: an address that leaves the application
    // is cancelled whatever the host answered.
    bool cancel = cancelLoad(url);
    if (LeavesApplication(applicationURL, url)) {
        cancel = true;
    }
    if (cancel) {
        args->put_Cancel(TRUE);
        // cancelLoad has put the refused address in decidedURL. It goes back to the page still
        // shown, or a later pushState to the refused address would pass unreported.
        decidedURL = shownURL;
        return;
    }
    errorPageURL.clear();
    // A redirect raises this event again with the same id, and the entry then takes the new
    // address: when /a redirects to /b, the completion finds /b.
    navigations[id] = url;
    if (isNetworkAddress(url)) {
        startLoadTimer();
    }
}

void WebView2Viewer::startLoadTimer() {
    // Setting a timer with the same id replaces the running one, so a second load or a redirect
    // gets the full time again. The flag is cleared so that an earlier timeout is not blamed on
    // this load. If SetTimer fails, the load has no time limit.
    loadTimedOut = false;
    loadTimer = ::SetTimer(parent, loadTimerId, LoadAnswerMilliseconds, nullptr) != 0;
}

void WebView2Viewer::stopLoadTimer() {
    if (loadTimer) {
        ::KillTimer(parent, loadTimerId);
        loadTimer = false;
    }
}

void WebView2Viewer::onNavigationCompleted(ICoreWebView2NavigationCompletedEventArgs* args) {
    UINT64 id = 0;
    args->get_NavigationId(&id);
    const auto found = navigations.find(id);
    if (found == navigations.end()) {
        return; // refused, or the closing question's
    }
    const std::string url = found->second;
    navigations.erase(found);
    stopLoadTimer();
    // Taken and cleared at once, so that the timeout counts for this completion and not for a
    // later one.
    const bool timedOut = loadTimedOut;
    loadTimedOut = false;
    BOOL success = FALSE;
    args->get_IsSuccess(&success);
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    args->get_WebErrorStatus(&status);
    if (!errorPageURL.empty() && !isNetworkAddress(url)) {
        return; // the viewer's own page; the failed load has completed the document
    }
    // A link clicked while another page loads ends the first load with OPERATION_CANCELED and
    // timedOut false, so nothing is shown for it. After the timer's Stop the same status comes
    // with timedOut true and goes on to the error page.
    if (!success) {
        // Stopped or replaced by another load, or nothing on the network to try again: the page
        // in place stays.
        if ((status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED && !timedOut) ||
            !isNetworkAddress(url)) {
            return;
        }
        showErrorPage(url, timedOut ? "The application did not answer in time." : failureReason(status),
                      ErrorPageTexts::LoadFailed);
    }
    // After a success the shown address is reported, which script may have changed since the load
    // began; after a failure it is the address that was asked for.
    const std::string document = success ? shownURL : url;
    if (events) {
        platform::RunGuarded([&] { events->onViewerDocumentComplete(*this, document); });
    }
}

// A move within the document (history.pushState, a fragment) raises no navigation to refuse: it
// is reported after the fact, and it stays.
void WebView2Viewer::onSourceChanged() {
    CoText source;
    webView->get_Source(source.Out());
    shownURL = Narrow(source.Get());
    // decidedURL marks an address already put to the host. After a load of /a it is /a, so nothing
    // is reported; a pushState to /b differs, so cancelLoad tells the host, its answer is not
    // used, and /b becomes the decided address.
    if (shownURL.empty() || shownURL == "about:blank" || shownURL == decidedURL || !errorPageURL.empty() ||
        shownURL.rfind("data:", 0) == 0) {
        return;
    }
    cancelLoad(shownURL);
}

// Requests of the top document come here, named by the engine with the document's address.
void WebView2Viewer::onWebMessage(ICoreWebView2WebMessageReceivedEventArgs* args) {
    CoText text;
    CoText source;
    if (FAILED(args->TryGetWebMessageAsString(text.Out()))) {
        return;
    }
    // Tested before the text is read as a request: the drop message is a fixed text that carries
    // its files as additional objects, and it gets no reply.
    if (std::wstring(text.Get()) == WebView2DropMessage) {
        onFilesDropped(args);
        return;
    }
    args->get_Source(source.Out());
    const std::string answer =
        answerRequest(text.Get(), platform::RequestSender{true, true, Narrow(source.Get())});
    webView->PostWebMessageAsString(Widen(answer).c_str());
}

void WebView2Viewer::onFilesDropped(ICoreWebView2WebMessageReceivedEventArgs* args) {
    ComPtr<ICoreWebView2WebMessageReceivedEventArgs2> withObjects;
    ComPtr<ICoreWebView2ObjectCollectionView> objects;
    UINT32 count = 0;
    // The files come through a later interface; without it, or without a host, the drop is
    // ignored. One of more than 10000 files is ignored whole rather than cut short.
    if (!events || FAILED(ComPtr<ICoreWebView2WebMessageReceivedEventArgs>(args).As(&withObjects)) ||
        FAILED(withObjects->get_AdditionalObjects(&objects)) || !objects ||
        FAILED(objects->get_Count(&count)) || count > droppedFilesLimit) {
        return;
    }
    std::vector<std::string> paths;
    for (UINT32 i = 0; i < count; ++i) {
        ComPtr<IUnknown> object;
        ComPtr<ICoreWebView2File> file;
        CoText path;
        // An object that is no file or has no path is passed over and the others still count. If
        // no path is left, the host hears nothing.
        if (SUCCEEDED(objects->GetValueAtIndex(i, &object)) && SUCCEEDED(object.As(&file)) &&
            SUCCEEDED(file->get_Path(path.Out())) && *path.Get()) {
            paths.push_back(Narrow(path.Get()));
        }
    }
    if (!paths.empty()) {
        events->onViewerFilesDropped(*this, paths);
    }
}

// Every request is answered, so that the page's promise settles; one the host does not take is
// answered with empty text.
std::string WebView2Viewer::answerRequest(const std::wstring& text, const platform::RequestSender& sender) {
    std::string answer;
    const std::optional<PageRequest> request = ReadPageRequest(Narrow(text));
    if (request && events) {
        platform::RunGuarded([&] {
            answer = events->onViewerJavaScriptRequest(*this, sender, request->Method, request->Parameters);
        });
    }
    // Text that cannot be read as a request is answered with id 0 and empty text. A request whose
    // handler throws keeps its own id, and its answer is empty too.
    nlohmann::json reply = {{"id", request ? request->Id : 0}, {"answer", answer}};
    // With the replace handler, bytes that are not valid UTF-8 become the replacement character.
    // By default dump would throw on them, and the page would be left without its reply.
    return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A new window with an address is a navigation of this one. One without (a pop-up the page's
// script writes into) gets a window of its own, without the bridge, when the page is the
// application's.
void WebView2Viewer::onNewWindow(ICoreWebView2NewWindowRequestedEventArgs* args) {
    CoText uri;
    args->get_Uri(uri.Out());
    const std::string url = Narrow(uri.Get());
    if (url.empty() || url == "about:blank") {
        // The opener is judged by the address shown now, since the new window has none of its own
        // to go by.
        if (belongsToApplication(shownURL)) {
            popups->Open(environment.Get(), args);
        } else {
            // Handled with no new window supplied means that none opens.
            args->put_Handled(TRUE);
        }
        return;
    }
    // The navigation puts it to the host, once.
    args->put_Handled(TRUE);
    // Called directly, not through whenReady: the event comes from a web view that is there.
    navigate(url);
}

void WebView2Viewer::onPermission(ICoreWebView2PermissionRequestedEventArgs* args) {
    // Starts as unknown, so a kind that cannot be read is judged as Other.
    COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    args->get_PermissionKind(&kind);
    CoText uri;
    args->get_Uri(uri.Out());
    const PagePermission permission =
        kind == COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS    ? PagePermission::Notifications
        : kind == COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ ? PagePermission::ClipboardRead
                                                              : PagePermission::Other;
    // The state is set to allow or deny in either case, so the engine does not put a prompt of its
    // own to the person.
    args->put_State(GrantsPagePermission(permission, belongsToApplication(Narrow(uri.Get())))
                        ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                        : COREWEBVIEW2_PERMISSION_STATE_DENY);
}

// The page's own renderer or the whole engine ended: the page is gone. A frame's renderer, a
// helper process or a renderer that hangs leaves the page in place.
void WebView2Viewer::onProcessFailed(ICoreWebView2ProcessFailedEventArgs* args) {
    // Starts as a kind that is passed over below, so a failed query leaves the page in place.
    COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
    args->get_ProcessFailedKind(&kind);
    if (closed || (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED &&
                   kind != COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED)) {
        return;
    }
    std::string reason = "crashed";
    ComPtr<ICoreWebView2ProcessFailedEventArgs2> details;
    COREWEBVIEW2_PROCESS_FAILED_REASON why = COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED;
    if (SUCCEEDED(ComPtr<ICoreWebView2ProcessFailedEventArgs>(args).As(&details)) &&
        SUCCEEDED(details->get_Reason(&why)) && why == COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY) {
        reason = "exceeded its memory limit";
    }
    // Loads under way ended with the process. A timer left running would later stop whatever is
    // loading by then.
    navigations.clear();
    stopLoadTimer();
    // When only the renderer ended, the controller still works: ready stays true and the next load
    // runs at once, without a rebuild.
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
        // The controller went with the engine; a new one is made when the host next shows something.
        ready = false;
        engineGone = true;
    }
    if (events) {
        platform::RunGuarded([&] { events->onViewerProcessEnded(*this, reason); });
    }
}

// Only the child's own server on the loopback address, with the key it showed the host, may
// present a certificate that nobody vouches for.
void WebView2Viewer::onCertificateError(ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
    CoText uri;
    args->get_RequestUri(uri.Out());
    ComPtr<ICoreWebView2Certificate> certificate;
    CoText pem;
    // The address is tested first, then the certificate is fetched and turned into PEM text for
    // the pin. A failure at any step cancels the request.
    if (!AcceptsSelfSignedCertificate(options.LocalApplicationURL, Narrow(uri.Get())) ||
        FAILED(args->get_ServerCertificate(&certificate)) || !certificate ||
        FAILED(certificate->ToPemEncoding(pem.Out()))) {
        args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL);
        return;
    }
    const std::string pin = options.LocalApplicationKeyPin;
    const bool pinned = pin.empty() || platform::PublicKeyPinOfPem(Narrow(pem.Get())) == pin;
    // The engine remembers ALWAYS_ALLOW for this host and certificate during the session, so later
    // requests do not raise the event again.
    args->put_Action(pinned ? COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW
                            : COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL);
}

// The page's own contextmenu handler has had its say by now.
void WebView2Viewer::onContextMenu(ICoreWebView2ContextMenuRequestedEventArgs* args) {
    ComPtr<ICoreWebView2ContextMenuItemCollection> items;
    UINT32 count = 0;
    if (FAILED(args->get_MenuItems(&items)) || FAILED(items->get_Count(&count))) {
        return;
    }
    std::vector<ContextMenuItem> kinds;
    for (UINT32 i = 0; i < count; ++i) {
        ComPtr<ICoreWebView2ContextMenuItem> item;
        COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
        CoText name;
        if (FAILED(items->GetValueAtIndex(i, &item)) || FAILED(item->get_Kind(&kind)) ||
            FAILED(item->get_Name(name.Out()))) {
            // Even an item that cannot be read gets an entry, so that index i means the same item
            // in kinds, in kept and in the engine's collection.
            kinds.push_back(ContextMenuItem::Other);
            continue;
        }
        kinds.push_back(kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR
                            ? ContextMenuItem::Separator
                            : ContextMenuItemNamed(Narrow(name.Get())));
    }
    const std::vector<bool> kept = KeptContextMenuItems(kinds, options.DeveloperTools);
    bool any = false;
    // Goes from the end, because a removal shifts the items after it: of items 0 to 3, taking out
    // 3 and then 1 leaves the index of 0 as it was. Testing before the decrement also lets the
    // unsigned counter stop at zero.
    for (UINT32 i = count; i-- > 0;) {
        if (!kept[i]) {
            items->RemoveValueAtIndex(i);
        } else {
            any = true;
        }
    }
    // Handled with no command chosen shows no menu at all, where an empty one would otherwise be
    // left.
    if (!any) {
        args->put_Handled(TRUE);
    }
}

// During the closing question the page's beforeunload objection is the host's question; other
// dialogs are the engine's own.
void WebView2Viewer::onScriptDialog(ICoreWebView2ScriptDialogOpeningEventArgs* args) {
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
    args->get_Kind(&kind);
    ComPtr<ICoreWebView2Deferral> deferral;
    // The deferral keeps the page's script waiting after this handler returns, until the posted
    // action has the answer. Without one the dialog cannot be answered later, so nothing is
    // posted.
    if (FAILED(args->GetDeferral(&deferral))) {
        return;
    }
    ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs> kept(args);
    post([this, kind, kept, deferral] {
        if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD) {
            const int choice = ::MessageBoxW(parent,
                                             L"This page is asking you to confirm that you want to leave.\n\n"
                                             L"Information you have entered may not be saved.\n\nLeave Page?",
                                             L"Leave Page?", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
            // Yes only accepts: the navigation then goes on, and onNavigationStarting records the
            // answer. No leaves the dialog unaccepted, which ends the navigation, so the answer
            // has to be recorded here.
            if (choice == IDYES) {
                kept->Accept();
            } else if (closeQuestion) {
                closeAnswered = true;
                closeAllowed = false;
            }
        } else {
            // An alert, confirm or prompt that opens in this time is accepted without being shown.
            kept->Accept();
        }
        deferral->Complete();
    });
}

// Ctrl with +, - or 0 zooms through the host, which keeps the level of every page.
void WebView2Viewer::onAcceleratorKey(ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
    COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
    UINT key = 0;
    args->get_KeyEventKind(&kind);
    args->get_VirtualKey(&key);
    // GetKeyState is negative while a key is down. Alt must be up, because AltGr arrives as Ctrl
    // with Alt and is used to type characters.
    if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN || ::GetKeyState(VK_CONTROL) >= 0 ||
        ::GetKeyState(VK_MENU) < 0 || !events) {
        return;
    }
    // 2 stands for a key that does not zoom; the host gets 1 for plus, -1 for minus and 0 for the
    // zero key.
    int direction = 2;
    if (key == VK_OEM_PLUS || key == VK_ADD) {
        direction = 1;
    } else if (key == VK_OEM_MINUS || key == VK_SUBTRACT) {
        direction = -1;
    } else if (key == '0' || key == VK_NUMPAD0) {
        direction = 0;
    }
    if (direction != 2) {
        // Without Handled the engine would zoom as well, and onZoomFactorChanged would report the
        // same step again.
        args->put_Handled(TRUE);
        events->onViewerZoom(*this, direction);
    }
}

// Ctrl with the wheel zooms in the engine first: the step goes to the host instead, and the
// host's level stays until it sets another. A change of the engine's own (a new origin) is undone.
void WebView2Viewer::onZoomFactorChanged() {
    // Starts at the host's level, so a failed query reads as no change.
    double factor = zoom;
    controller->get_ZoomFactor(&factor);
    // The tolerance takes rounding for no change. With the host at 1.0 and the engine at 1.1, 1.0
    // is put back; direction 1 goes to the host if Ctrl is down, and otherwise the change is
    // undone without a report.
    if (std::abs(factor - zoom) < 1e-6) {
        return;
    }
    const int direction = factor > zoom ? 1 : -1;
    controller->put_ZoomFactor(zoom);
    if (events && ::GetKeyState(VK_CONTROL) < 0) {
        events->onViewerZoom(*this, direction);
    }
}

void WebView2Viewer::SetZoom(double level) {
    // The member has to hold the new level as well, since onZoomFactorChanged compares the
    // engine's factor with it and would undo a level it does not know.
    zoom = level;
    if (controller) {
        controller->put_ZoomFactor(level);
    }
}

// The page's beforeunload handler runs when the page is asked to leave for an empty document;
// the leaving itself is then refused, so that the page stays until Close.
bool WebView2Viewer::ConfirmClose() {
    // With no page to ask, the answer is yes. The message loop below can also bring a second call
    // here while the first still waits; that one returns at once and starts no second question.
    if (closed || !ready || !webView || closeQuestion) {
        return true;
    }
    ComPtr<ICoreWebView2Settings> settings;
    webView->get_Settings(&settings);
    if (settings) {
        // Only with its default dialogs off does the engine raise ScriptDialogOpening, so this
        // comes before the navigation that runs beforeunload.
        settings->put_AreDefaultScriptDialogsEnabled(FALSE);
    }
    closeQuestion = true;
    closeAnswered = false;
    // Yes is the starting answer, so a page that stays silent until the deadline can be closed;
    // only No in the dialog withdraws it.
    closeAllowed = true;
    webView->Navigate(L"about:blank");
    const auto deadline = std::chrono::steady_clock::now() + closeQuestionTime;
    bool quit = false;
    WPARAM quitCode = 0;
    // The engine delivers its events through this thread's message queue, so the wait has to
    // dispatch messages or the answer would not arrive. Each wait lasts at most what is left of
    // the five seconds, so a stream of messages does not extend the time.
    while (!closeAnswered && !quit) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
        MSG message;
        // The queue is emptied before the next wait, because MsgWaitForMultipleObjects does not
        // wake for messages that were already there when it was last looked at.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                quitCode = message.wParam;
                break;
            }
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    closeQuestion = false;
    if (settings) {
        settings->put_AreDefaultScriptDialogsEnabled(TRUE);
    }
    // This inner loop has taken WM_QUIT off the queue. It is posted again with its code, or the
    // program's outer loop would not learn that it should end.
    if (quit) {
        ::PostQuitMessage(static_cast<int>(quitCode));
    }
    return closeAllowed;
}

void WebView2Viewer::ShowProcessEnded(const std::string& url, const std::string& reason) {
    // After the engine's end this call also starts the rebuilding, through whenReady, and the page
    // appears once the new engine is ready.
    whenReady([this, url, reason] { showErrorPage(url, reason, ErrorPageTexts::ProcessEnded); });
}

void WebView2Viewer::showErrorPage(const std::string& url, const std::string& reason,
                                   const ErrorPageTexts& texts) {
    const std::string page = ViewerErrorPage(resourcesFolder(), url, reason, texts);
    // All three are set before the navigation starts, because onNavigationStarting must find
    // errorPageLoad set to let the page through without asking the host.
    errorPageURL = url;
    decidedURL = url;
    errorPageLoad = true;
    webView->NavigateToString(Widen(page).c_str());
}

void WebView2Viewer::Close() {
    if (closed) {
        return;
    }
    // Set first, so that a call made during the closing, or the destructor after an explicit
    // Close, returns above.
    closed = true;
    // From here on the handlers that test events tell the host nothing, even if the engine raises
    // something while the rest is taken down.
    events = nullptr;
    *alive = false;
    // Expires the weak references in the engine's start-up handlers; one that completes later
    // leaves this viewer alone, and a controller that arrives then is closed.
    alive.reset();
    // Queued actions hold a bare pointer to this viewer, so they are dropped with it.
    waiting.clear();
    posted.clear();
    stopLoadTimer();
    popups->CloseAll();
    ::RemoveWindowSubclass(parent, &WebView2Viewer::onParentMessage, subclassId);
    // Closed explicitly and not just released: that ends the browser's part in the parent window
    // even while other references to the controller exist.
    if (controller) {
        controller->Close();
    }
    webView.Reset();
    controller.Reset();
    environment.Reset();
}

std::unique_ptr<platform::HtmlViewer> CreateWebViewViewer(HWND parent,
                                                          const platform::HtmlViewerOptions& options) {
    return std::make_unique<WebView2Viewer>(parent, options);
}

} // namespace VelmoraBundle::win32
