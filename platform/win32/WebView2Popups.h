#pragma once
// Windows of their own for the pop-ups that the application's page opens without an address (its
// script writes into them): the engine's view in a plain top-level window owned by the viewer's,
// without the bridge. A pop-up's page goes only where the host lets the viewer's page go.
#include "WebView2Api.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VelmoraBundle::win32 {

class WebView2Popups {
public:
    // refused: whether a navigation of a pop-up's page to the address is refused.
    WebView2Popups(HWND owner, std::function<bool(const std::string&)> refused);
    ~WebView2Popups();
    WebView2Popups(const WebView2Popups&) = delete;
    WebView2Popups& operator=(const WebView2Popups&) = delete;

    // Gives the request a window of its own; the engine waits until its view exists.
    void Open(ICoreWebView2Environment* environment, ICoreWebView2NewWindowRequestedEventArgs* request);
    // Closes every pop-up (the viewer closes).
    void CloseAll();

private:
    struct Popup;
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void attach(Popup* popup, ICoreWebView2Controller* controller);
    bool holds(const Popup* popup) const;
    void forget(const Popup* popup);

    HWND owner;
    std::function<bool(const std::string&)> refused;
    std::vector<std::unique_ptr<Popup>> popups;
    // The controllers' callbacks may come after the pop-ups went: they look here first.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace VelmoraBundle::win32
