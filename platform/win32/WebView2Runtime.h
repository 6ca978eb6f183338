#pragma once
// WebView2Loader.dll, loaded from the program's own folder when first needed: the SDK's way to
// find the installed runtime and start it.
#include "WebView2Api.h"

namespace VelmoraBundle::win32::webview2 {

using CreateEnvironmentFunction = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browserFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// The loader's environment function; throws std::runtime_error when the loader is missing or
// finds no runtime.
CreateEnvironmentFunction EnvironmentFunction();

} // namespace VelmoraBundle::win32::webview2
