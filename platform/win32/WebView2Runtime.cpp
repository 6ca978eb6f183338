/*
 * Loads WebView2Loader.dll once from the program's folder and hands out two of its functions: one
 * reports the installed runtime's version, the other creates an environment. The first call of
 * either public function builds the shared loader, which keeps null pointers when the library or
 * an export is not found. Callers test for those nulls: the version query then returns nothing,
 * and the environment function throws.
 */
#include "WebView2Runtime.h"

#include <filesystem>
#include <stdexcept>

#include "WebViewViewer.h"
#include "WideText.h"

namespace VelmoraBundle::win32 {

namespace {

using VersionFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR browserFolder, LPWSTR* version);

// The loader, by its full path beside the program (never through the search path, where another
// folder's copy could stand in for it), for the rest of the process.
class Loader {
public:
    Loader() {
        std::wstring program(MAX_PATH, L'\0');
        for (;;) {
            const DWORD size =
                ::GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
            if (size == 0) {
                return;
            }
            // A size below the buffer's is a whole path; one equal to it means the path was cut
            // off. The buffer then doubles, 260, 520 and so on up to 33280, the last try.
            if (size < program.size()) {
                program.resize(size);
                break;
            }
            if (program.size() >= 32768) {
                return;
            }
            program.resize(program.size() * 2);
        }
        const std::wstring path =
            std::filesystem::path(program).parent_path().wstring() + L"\\WebView2Loader.dll";
        module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (module) {
            Version = reinterpret_cast<VersionFunction>(reinterpret_cast<void*>(
                ::GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
            CreateEnvironment = reinterpret_cast<webview2::CreateEnvironmentFunction>(reinterpret_cast<void*>(
                ::GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
        }
    }
    ~Loader() {
        if (module) {
            ::FreeLibrary(module);
        }
    }
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    VersionFunction Version = nullptr;
    webview2::CreateEnvironmentFunction CreateEnvironment = nullptr;

private:
    HMODULE module = nullptr;
};

Loader& loader() {
    static Loader instance;
    return instance;
}

} // namespace

std::optional<std::string> WebViewRuntimeVersion() {
    if (!loader().Version) {
        return std::nullopt;
    }
    CoText version;
    if (FAILED(loader().Version(nullptr, version.Out())) || !*version.Get()) {
        return std::nullopt;
    }
    return Narrow(version.Get());
}

namespace webview2 {

CreateEnvironmentFunction EnvironmentFunction() {
    if (!loader().CreateEnvironment) {
        throw std::runtime_error("WebView2Loader.dll is missing beside the program");
    }
    // Asked anew on each call, so a runtime installed while the program runs is found, whereas a
    // loader that failed to load stays missing until a restart.
    if (!WebViewRuntimeVersion()) {
        throw std::runtime_error("No WebView2 runtime is installed");
    }
    return loader().CreateEnvironment;
}

} // namespace webview2

} // namespace VelmoraBundle::win32
