#pragma once
// The Win32 application object: the message loop of the user-interface thread (a single-threaded
// COM apartment, as WebView2 and the shell's dialogs need), a hidden window that posted actions,
// timers and the end of the session arrive at, the modal message box and the one instance per
// identifier.
#include "WindowsApi.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "Win32SingleInstance.h"
#include "platform/Application.h"

namespace VelmoraBundle::win32 {

// CoInitializeEx for the calling thread, undone when it goes.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialised = false;
};

class Win32Application final : public platform::Application {
public:
    // The calling thread becomes the user-interface thread. Raises a runtime error when the
    // message window cannot be made.
    Win32Application();
    ~Win32Application() override;
    Win32Application(const Win32Application&) = delete;
    Win32Application& operator=(const Win32Application&) = delete;

    int Run() override;
    void Quit(int status) override;
    void Post(std::function<void()> action) override;
    std::unique_ptr<platform::Timer> CreateTimer(int periodMilliseconds,
                                                 std::function<void()> action) override;
    std::filesystem::path ResourcesFolder() override;
    std::filesystem::path ExecutableFolder() override;
    void MessageBox(const std::string& message) override;
    // The first instance hears of later starts through its single-instance window; a later start
    // hands its arguments over, lets the first come to the front, and ends.
    bool ClaimInstance(const std::string& identifier, const std::vector<std::string>& arguments,
                       AnotherStartHandler onAnotherStart) override;

    // Where the line goes that tells of a later start's hand-over.
    void SetNoticeLog(std::function<void(const std::string&)> notice) { this->notice = std::move(notice); }

    // Called when the session ends (log-off, shut-down), before Windows ends the process: the
    // handler must have ended what it needs to when it returns.
    void SetSessionEndHandler(std::function<void()> handler) { sessionEnd = std::move(handler); }
    // The window that posted actions and timers arrive at.
    HWND MessageWindow() const { return window; }

    // Runs action on each tick of a timer of the message window until it is stopped.
    UINT_PTR timerStart(int periodMilliseconds, std::function<void()> action);
    void timerStop(UINT_PTR id);

private:
    static LRESULT CALLBACK onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void postedDrain();

    ComApartment apartment;
    HWND window = nullptr;
    std::optional<int> quitStatus;

    std::mutex postMutex;
    std::deque<std::function<void()>> posted;
    bool drainPosted = false;

    UINT_PTR timerNext = 1;
    std::map<UINT_PTR, std::shared_ptr<std::function<void()>>> timers;

    SingleInstance instance;
    std::function<void(const std::string&)> notice;
    std::function<void()> sessionEnd;
};

} // namespace VelmoraBundle::win32
