#pragma once
// The WebView2 SDK's COM interfaces as the viewer uses them: ComPtr for every interface pointer,
// and completion and event handlers made from lambdas.
#include "WindowsApi.h"

#include <wrl/client.h>

#include <atomic>
#include <utility>

#include "WebView2.h"
#include "WebView2Uuids.h"
#include "platform/Guard.h"

namespace VelmoraBundle::win32 {

using Microsoft::WRL::ComPtr;

namespace webview2 {

// One handler object of Interface, whose Invoke calls the function. A failure that escapes the
// function goes to the application's failure handler, never into the engine.
template <class Interface, class Function, class... Arguments> class Handler final : public Interface {
public:
    explicit Handler(Function function) : function(std::move(function)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) {
            return E_POINTER;
        }
        if (IsEqualIID(iid, __uuidof(Interface)) || IsEqualIID(iid, __uuidof(IUnknown))) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override {
        HRESULT result = S_OK;
        if (!platform::RunGuarded([&] { result = function(arguments...); })) {
            return E_FAIL;
        }
        return result;
    }

private:
    Function function;
    std::atomic<ULONG> references{1};
};

template <class Interface, class Function, class... Arguments>
ComPtr<Interface> makeHandler(Function&& function, HRESULT (STDMETHODCALLTYPE Interface::*)(Arguments...)) {
    ComPtr<Interface> handler;
    handler.Attach(
        new Handler<Interface, std::decay_t<Function>, Arguments...>(std::forward<Function>(function)));
    return handler;
}

} // namespace webview2

// A handler of Interface (ICoreWebView2…Handler) that calls function with Invoke's arguments and
// returns its HRESULT.
template <class Interface, class Function> ComPtr<Interface> MakeHandler(Function&& function) {
    return webview2::makeHandler<Interface>(std::forward<Function>(function), &Interface::Invoke);
}

// Text the engine allocated (CoTaskMemAlloc), freed when it goes away.
class CoText {
public:
    CoText() = default;
    ~CoText() { ::CoTaskMemFree(text); }
    CoText(const CoText&) = delete;
    CoText& operator=(const CoText&) = delete;
    LPWSTR* Out() { return &text; }
    const wchar_t* Get() const { return text ? text : L""; }

private:
    LPWSTR text = nullptr;
};

} // namespace VelmoraBundle::win32
