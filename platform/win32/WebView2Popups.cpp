/*
 * Gives each pop-up of the page a top-level window with an engine view in it. Open creates the
 * window and asks the engine for a controller; the answer comes later in a callback, which
 * attaches the view and completes the request. The popups vector owns every Popup, and removing
 * one from it closes its view and window. Because the callback can outlast the pop-up or the whole
 * object, it checks both before using either.
 */
#include "WebView2Popups.h"

#include <algorithm>

#include "WideText.h"

namespace VelmoraBundle::win32 {

namespace {

constexpr const wchar_t* popupClass = L"VelmoraBundle.WebView2Popup";

} // namespace

// Window, view and record live and go together. The window finds its record through GWLP_USERDATA,
// and Controller stays empty until attach runs.
struct WebView2Popups::Popup {
    WebView2Popups* Owner = nullptr;
    HWND Window = nullptr;
    ComPtr<ICoreWebView2Controller> Controller;

    // The view closes before the window it sits in, and while the record that its handlers point
    // to still exists. The user data is cleared before DestroyWindow, since that call sends
    // messages to windowProcedure, which must no longer reach this record.
    ~Popup() {
        if (Controller) {
            Controller->Close();
        }
        if (Window) {
            ::SetWindowLongPtrW(Window, GWLP_USERDATA, 0);
            ::DestroyWindow(Window);
        }
    }
};

// The owner is raised to its top-level window, because a child window cannot own another. The
// static makes the class registration run once per process, however many objects are made.
WebView2Popups::WebView2Popups(HWND owner, std::function<bool(const std::string&)> refused)
    : owner(::GetAncestor(owner, GA_ROOT)), refused(std::move(refused)) {
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &WebView2Popups::windowProcedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW, in its wide form
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        windowClass.lpszClassName = popupClass;
        return ::RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
}

WebView2Popups::~WebView2Popups() {
    CloseAll();
}

void WebView2Popups::CloseAll() {
    popups.clear();
}

// Compares addresses only and never reads through the pointer, so it can be asked about a record
// that has been destroyed.
bool WebView2Popups::holds(const Popup* popup) const {
    return std::any_of(popups.begin(), popups.end(), [&](const auto& held) { return held.get() == popup; });
}

// Erasing destroys the Popup and with it the window, so the pointer is dead afterwards. Nothing
// happens when the pop-up is not held.
void WebView2Popups::forget(const Popup* popup) {
    popups.erase(
        std::remove_if(popups.begin(), popups.end(), [&](const auto& held) { return held.get() == popup; }),
        popups.end());
}

LRESULT CALLBACK WebView2Popups::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null for messages that arrive during CreateWindowExW, before Open has stored the record;
    // those get the default handling.
    auto* popup = reinterpret_cast<Popup*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // A resize before the controller exists is not lost: attach reads the client area afresh.
    if (popup && message == WM_SIZE && popup->Controller) {
        RECT client{};
        ::GetClientRect(window, &client);
        popup->Controller->put_Bounds(client);
    } else if (popup && message == WM_CLOSE) {
        // The person closed it: the window and its view go.
        popup->Owner->forget(popup);
        // Returns without DefWindowProcW, as forget has already destroyed both the record and this
        // window.
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Every path out of here, and out of the callback, marks the request handled, so that the engine
// opens no window of its own, and completes the deferral if one was taken; the page that asked
// waits until then.
void WebView2Popups::Open(ICoreWebView2Environment* environment,
                          ICoreWebView2NewWindowRequestedEventArgs* request) {
    ComPtr<ICoreWebView2Deferral> deferral;
    if (!environment || FAILED(request->GetDeferral(&deferral))) {
        request->put_Handled(TRUE);
        return;
    }
    auto popup = std::make_unique<Popup>();
    popup->Owner = this;
    popup->Window = ::CreateWindowExW(0, popupClass, L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                      640, 480, owner, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!popup->Window) {
        request->put_Handled(TRUE);
        deferral->Complete();
        return;
    }
    ::SetWindowLongPtrW(popup->Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(popup.get()));
    Popup* opened = popup.get();
    // Stored before the controller is asked for, since the callback looks the pop-up up here and
    // forget must find it on failure.
    popups.push_back(std::move(popup));

    // Weak, so the callback does not prolong the flag's life: once this object is destroyed, the
    // pointer reads as expired.
    const std::weak_ptr<bool> living = alive;
    // Counts a reference, so the arguments outlive this event until the callback has answered
    // them.
    ComPtr<ICoreWebView2NewWindowRequestedEventArgs> kept(request);
    const HRESULT started = environment->CreateCoreWebView2Controller(
        opened->Window,
        MakeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            [this, living, opened, kept, deferral](HRESULT result, ICoreWebView2Controller* controller) {
                // The flag is tested first, because holds reads a member of this object, which may
                // be gone.
                const bool wanted = !living.expired() && holds(opened);
                ComPtr<ICoreWebView2> view;
                if (!wanted || FAILED(result) || !controller || FAILED(controller->get_CoreWebView2(&view))) {
                    // A controller that comes after its pop-up was closed has no owner, so it is
                    // closed here.
                    if (controller) {
                        controller->Close();
                    }
                    kept->put_Handled(TRUE);
                    deferral->Complete();
                    // Touches this object only if it still exists and still holds the pop-up.
                    if (wanted) {
                        forget(opened);
                    }
                    return S_OK;
                }
                // Attached before the request completes, so that the handlers are in place when
                // the pop-up's page starts to load.
                attach(opened, controller);
                // The view must be set before Complete, which lets the engine go on with what the
                // arguments hold.
                kept->put_NewWindow(view.Get());
                kept->put_Handled(TRUE);
                deferral->Complete();
                ::ShowWindow(opened->Window, SW_SHOWNORMAL);
                return S_OK;
            })
            .Get());
    // The creation was not started, so the request is finished here rather than in the callback.
    if (FAILED(started)) {
        request->put_Handled(TRUE);
        deferral->Complete();
        forget(opened);
    }
}

// Ties the new view to its window: size first, then the handlers for navigation, nested windows,
// title and closing.
void WebView2Popups::attach(Popup* popup, ICoreWebView2Controller* controller) {
    popup->Controller = controller;
    RECT client{};
    ::GetClientRect(popup->Window, &client);
    controller->put_Bounds(client);
    ComPtr<ICoreWebView2> view;
    controller->get_CoreWebView2(&view);
    // One token serves all four registrations: no handler is removed singly, they stay as long as
    // the view.
    EventRegistrationToken token{};
    // The blank page a pop-up starts with stays; any other address is put to the host's rule.
    view->add_NavigationStarting(MakeHandler<ICoreWebView2NavigationStartingEventHandler>(
                                     [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                                         CoText uri;
                                         args->get_Uri(uri.Out());
                                         const std::string url = Narrow(uri.Get());
                                         if (!url.empty() && url != "about:blank" && refused(url)) {
                                             args->put_Cancel(TRUE);
                                         }
                                         return S_OK;
                                     })
                                     .Get(),
                                 &token);
    // Its page may not open windows of its own.
    view->add_NewWindowRequested(MakeHandler<ICoreWebView2NewWindowRequestedEventHandler>(
                                     [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                                         // Handled with no new window given means that none opens.
                                         args->put_Handled(TRUE);
                                         return S_OK;
                                     })
                                     .Get(),
                                 &token);
    view->add_DocumentTitleChanged(
        MakeHandler<ICoreWebView2DocumentTitleChangedEventHandler>([popup](ICoreWebView2* sender, IUnknown*) {
            CoText title;
            if (SUCCEEDED(sender->get_DocumentTitle(title.Out()))) {
                ::SetWindowTextW(popup->Window, title.Get());
            }
            return S_OK;
        }).Get(),
        &token);
    // window.close() of its script: outside the engine's event, the window goes.
    view->add_WindowCloseRequested(
        MakeHandler<ICoreWebView2WindowCloseRequestedEventHandler>([popup](ICoreWebView2*, IUnknown*) {
            ::PostMessageW(popup->Window, WM_CLOSE, 0, 0);
            return S_OK;
        }).Get(),
        &token);
}

} // namespace VelmoraBundle::win32
