#include "Win32SingleInstance.h"

#include <windows.h>

#include <filesystem>

#include "WideText.h"

namespace VelmoraBundle::win32 {

namespace {

// Marks our WM_COPYDATA among others a window might be sent.
constexpr ULONG_PTR argumentsMessage = 0x56424131; // "VBA1"
constexpr const wchar_t* windowClass = L"VelmoraBundle.Instance";
// How long a later start looks for the first instance's window, which it makes just after the
// mutex, and waits for it to take the arguments.
constexpr DWORD handOverMilliseconds = 5000;

std::wstring objectName(const std::string& identifier, const wchar_t* kind) {
    std::wstring name = Widen(identifier);
    for (wchar_t& c : name) {
        if (c == L'\\') {
            c = L'_';
        }
    }
    return L"Local\\VelmoraBundle." + name + L"." + kind;
}

// A URL ("scheme:" of two letters or more) stays as it is; a path that exists is made absolute.
std::string absoluteArgument(const std::string& argument) {
    const auto colon = argument.find(':');
    if (colon != std::string::npos && colon > 1) {
        return argument;
    }
    std::error_code error;
    const std::filesystem::path path(std::u8string(argument.begin(), argument.end()));
    if (path.is_absolute() || !std::filesystem::exists(path, error)) {
        return argument;
    }
    const auto absolute = std::filesystem::absolute(path, error);
    if (error) {
        return argument;
    }
    const std::u8string text = absolute.u8string();
    return std::string(text.begin(), text.end());
}

struct Listener {
    SingleInstance::StartHandler onAnotherStart;
};

LRESULT CALLBACK onListenerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    const auto* listener = reinterpret_cast<const Listener*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_COPYDATA && listener) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (data->dwData != argumentsMessage) {
            return FALSE;
        }
        const auto arguments = SingleInstance::DecodeArguments(data->lpData, data->cbData);
        if (arguments && listener->onAnotherStart) {
            listener->onAnotherStart(*arguments);
        }
        return arguments ? TRUE : FALSE;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

std::wstring SingleInstance::MutexName(const std::string& identifier) {
    return objectName(identifier, L"instance");
}

std::wstring SingleInstance::WindowName(const std::string& identifier) {
    return objectName(identifier, L"window");
}

std::string SingleInstance::EncodeArguments(const std::vector<std::string>& arguments) {
    std::string encoded;
    for (const std::string& argument : arguments) {
        encoded += argument;
        encoded += '\0';
    }
    return encoded;
}

std::optional<std::vector<std::string>> SingleInstance::DecodeArguments(const void* data, std::size_t size) {
    if (size > MaximumMessageBytes || (size > 0 && !data)) {
        return std::nullopt;
    }
    std::vector<std::string> arguments;
    const std::string_view text(static_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\0', start);
        // A last argument without its zero byte is taken whole.
        arguments.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return arguments;
}

SingleInstance::~SingleInstance() {
    if (listener.joinable()) {
        ::PostThreadMessageW(listenerThread, WM_QUIT, 0, 0);
        listener.join();
    }
}

bool SingleInstance::Claim(const std::string& identifier, std::function<void()> onAnotherStart) {
    return Claim(identifier, {},
                 [onAnotherStart = std::move(onAnotherStart)](const std::vector<std::string>&) {
                     if (onAnotherStart) {
                         onAnotherStart();
                     }
                 });
}

bool SingleInstance::Claim(const std::string& identifier, const std::vector<std::string>& arguments,
                           StartHandler onAnotherStart) {
    Handle owned(::CreateMutexW(nullptr, TRUE, MutexName(identifier).c_str()));
    if (!owned) {
        // No kernel objects: nothing can tell instances apart, so this one runs.
        return true;
    }
    const std::wstring name = WindowName(identifier);
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        std::vector<std::string> given;
        for (const std::string& argument : arguments) {
            given.push_back(absoluteArgument(argument));
        }
        std::string encoded = EncodeArguments(given);
        if (encoded.size() > MaximumMessageBytes) {
            encoded = EncodeArguments({});
        }
        const ULONGLONG deadline = ::GetTickCount64() + handOverMilliseconds;
        HWND first = nullptr;
        while (!(first = ::FindWindowExW(HWND_MESSAGE, nullptr, windowClass, name.c_str())) &&
               ::GetTickCount64() < deadline) {
            ::Sleep(20);
        }
        if (first) {
            DWORD process = 0;
            ::GetWindowThreadProcessId(first, &process);
            // The first instance may bring its window to the front: this start has the right.
            ::AllowSetForegroundWindow(process);
            COPYDATASTRUCT data{argumentsMessage, static_cast<DWORD>(encoded.size()), encoded.data()};
            DWORD_PTR answer = 0;
            ::SendMessageTimeoutW(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                                  handOverMilliseconds, &answer);
        }
        return false;
    }
    mutex = std::move(owned);
    ready = Handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    listener = std::thread([this, name, onAnotherStart = std::move(onAnotherStart)]() mutable {
        listen(std::move(name), std::move(onAnotherStart));
    });
    ::WaitForSingleObject(ready.Get(), INFINITE);
    return true;
}

void SingleInstance::listen(std::wstring name, StartHandler onAnotherStart) {
    listenerThread = ::GetCurrentThreadId();
    Listener state{std::move(onAnotherStart)};
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = onListenerMessage;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.lpszClassName = windowClass;
    ::RegisterClassExW(&type);
    HWND window = ::CreateWindowExW(0, windowClass, name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    type.hInstance, &state);
    // The thread's queue exists now, so the quit that the destructor posts cannot be lost.
    MSG message;
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    ::SetEvent(ready.Get());
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::DispatchMessageW(&message);
    }
    if (window) {
        ::DestroyWindow(window);
    }
}

} // namespace VelmoraBundle::win32
