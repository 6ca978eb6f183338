#include "Win32SingleInstance.h"

#include <windows.h>

#include "WideText.h"

namespace VelmoraBundle::win32 {

namespace {

std::wstring objectName(const std::string& identifier, const wchar_t* kind) {
    std::wstring name = Widen(identifier);
    for (wchar_t& c : name) {
        if (c == L'\\') {
            c = L'_';
        }
    }
    return L"Local\\VelmoraBundle." + name + L"." + kind;
}

} // namespace

std::wstring SingleInstance::MutexName(const std::string& identifier) {
    return objectName(identifier, L"instance");
}

std::wstring SingleInstance::EventName(const std::string& identifier) {
    return objectName(identifier, L"started");
}

SingleInstance::~SingleInstance() {
    if (waiter.joinable()) {
        ::SetEvent(stopping.Get());
        waiter.join();
    }
}

bool SingleInstance::Claim(const std::string& identifier, std::function<void()> onAnotherStart) {
    // Auto-reset: each later start wakes the first instance once.
    Handle event(::CreateEventW(nullptr, FALSE, FALSE, EventName(identifier).c_str()));
    Handle owned(::CreateMutexW(nullptr, TRUE, MutexName(identifier).c_str()));
    if (!owned || !event) {
        // No kernel objects: nothing can tell instances apart, so this one runs.
        return true;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::SetEvent(event.Get());
        return false;
    }
    mutex = std::move(owned);
    started = std::move(event);
    stopping = Handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    waiter = std::thread([this, onAnotherStart = std::move(onAnotherStart)] {
        const HANDLE events[] = {started.Get(), stopping.Get()};
        while (::WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0) {
            if (onAnotherStart) {
                onAnotherStart();
            }
        }
    });
    return true;
}

} // namespace VelmoraBundle::win32
