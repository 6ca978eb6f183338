/*
 * Runs the message loop of the user-interface thread and brings posted actions, timer ticks and
 * the session's end to it through one hidden window. Post queues an action under a mutex and posts
 * a message; onMessage passes that message to postedDrain, which runs the action on the loop's
 * thread. Timers are ids that map to actions, looked up at each tick. Quit records a status and
 * wakes the loop, and Run returns that status.
 */
#include "Win32Application.h"

#include <objbase.h>

#include <algorithm>
#include <stdexcept>

#include "HiddenWindow.h"
#include "WideText.h"
#include "platform/Guard.h"

namespace VelmoraBundle::win32 {

namespace {

constexpr UINT postedMessage = WM_APP + 1;
constexpr const wchar_t* windowClass = L"VelmoraBundle.Application";

class Win32Timer final : public platform::Timer {
public:
    Win32Timer(Win32Application& application, int period, std::function<void()> action)
        : application(application), period(period), action(std::move(action)) {}
    // Stopping here means no later tick calls the action. The application is held by reference, so
    // it must outlive the timer.
    ~Win32Timer() override { SetRepeating(false); }
    Win32Timer(const Win32Timer&) = delete;
    Win32Timer& operator=(const Win32Timer&) = delete;

    void SetRepeating(bool repeating) override {
        // Asking for the state the timer is already in does nothing: a second start neither makes
        // another timer nor restarts the period.
        if (repeating && !id) {
            id = application.timerStart(period, action);
        } else if (!repeating && id) {
            application.timerStop(id);
            id = 0;
        }
    }
    bool Repeating() const override { return id != 0; }

private:
    Win32Application& application;
    int period;
    std::function<void()> action;
    UINT_PTR id = 0;
};

} // namespace

ComApartment::ComApartment() {
    // S_FALSE, the answer when the thread was already initialised this way, counts as success and
    // also needs its CoUninitialize.
    initialised = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
}

ComApartment::~ComApartment() {
    if (initialised) {
        ::CoUninitialize();
    }
}

Win32Application::Win32Application() {
    // A top-level window, not a message-only one: those hear nothing of the session's end.
    window = MakeHiddenWindow(windowClass, onMessage, this, HiddenWindowKind::TopLevel,
                              "The application's message window");
}

Win32Application::~Win32Application() {
    for (const auto& timer : timers) {
        ::KillTimer(window, timer.first);
    }
    ::DestroyWindow(window);
}

int Win32Application::Run() {
    MSG message;
    // The status is checked before each wait, so one set before Run returns at once. WM_QUIT or a
    // failed GetMessageW also ends the loop, giving 0 when no status was set.
    while (!quitStatus && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return quitStatus.value_or(0);
}

void Win32Application::Quit(int status) {
    // The first status stands: Quit(3) followed by Quit(0) makes Run return 3.
    if (!quitStatus) {
        quitStatus = status;
    }
    // Wakes the loop, which then sees the status.
    ::PostMessageW(window, WM_NULL, 0, 0);
}

void Win32Application::Post(std::function<void()> action) {
    std::lock_guard lock(postMutex);
    posted.push_back(std::move(action));
    // One message at a time stands for the queue: the window's queue never fills up with them.
    if (!drainPosted) {
        // If the message cannot be posted the flag stays false, and the next Post tries again with
        // both actions in the queue.
        drainPosted = ::PostMessageW(window, postedMessage, 0, 0) != 0;
    }
}

// One action per message, the next one's message posted before it runs: an action that runs a
// loop of its own (a modal dialog) leaves the actions posted meanwhile to that loop.
void Win32Application::postedDrain() {
    std::function<void()> action;
    {
        std::lock_guard lock(postMutex);
        if (posted.empty()) {
            drainPosted = false;
            return;
        }
        action = std::move(posted.front());
        posted.pop_front();
        drainPosted = !posted.empty() && ::PostMessageW(window, postedMessage, 0, 0) != 0;
    }
    // Runs with the mutex released, because the action may call Post, which locks it again.
    platform::RunGuarded(action);
}

std::unique_ptr<platform::Timer> Win32Application::CreateTimer(int periodMilliseconds,
                                                               std::function<void()> action) {
    return std::make_unique<Win32Timer>(*this, periodMilliseconds, std::move(action));
}

UINT_PTR Win32Application::timerStart(int periodMilliseconds, std::function<void()> action) {
    // Ids start at 1, so that Win32Timer can use 0 for a stopped timer.
    const UINT_PTR id = timerNext++;
    timers[id] = std::make_shared<std::function<void()>>(std::move(action));
    ::SetTimer(window, id, static_cast<UINT>(std::max(periodMilliseconds, USER_TIMER_MINIMUM)), nullptr);
    return id;
}

void Win32Application::timerStop(UINT_PTR id) {
    ::KillTimer(window, id);
    // KillTimer does not remove ticks already in the message queue; with the entry erased,
    // onMessage finds no action for them and drops them.
    timers.erase(id);
}

std::filesystem::path Win32Application::ExecutableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        // A length equal to the buffer's size means the path was cut off, so the buffer doubles:
        // 260, 520, 1040 and so on up to 33280, after which the result is an empty path.
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path).parent_path();
        }
        if (path.size() >= 32768) {
            return {};
        }
        path.resize(path.size() * 2);
    }
}

std::filesystem::path Win32Application::ResourcesFolder() {
    const auto folder = ExecutableFolder();
    // Appending to an empty folder would give the relative path "resources", which depends on the
    // current directory, so the empty path is passed on instead.
    return folder.empty() ? folder : folder / "resources";
}

void Win32Application::MessageBox(const std::string& message) {
    ::MessageBoxW(nullptr, Widen(message).c_str(), L"", MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
}

bool Win32Application::ClaimInstance(const std::string& identifier, const std::vector<std::string>& arguments,
                                     AnotherStartHandler onAnotherStart) {
    return instance.Claim(identifier, arguments,
                          [this, onAnotherStart](const std::vector<std::string>& given) {
                              // Posted, so that both handlers run later from the loop; the
                              // arguments are copied because the reference may not last until
                              // then. The notice is read when the action runs, so it can be set
                              // after the claim.
                              Post([this, onAnotherStart, given] {
                                  if (notice) {
                                      std::string line = "A later start handed over:";
                                      for (const std::string& argument : given) {
                                          line += " \"" + argument + "\"";
                                      }
                                      notice(line);
                                  }
                                  if (onAnotherStart) {
                                      onAnotherStart(given);
                                  }
                              });
                          });
}

LRESULT CALLBACK Win32Application::onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The object's pointer arrives with this message and is stored for later ones. Messages that
    // come earlier find null and get the default handling, as this one does too, since creation
    // needs its result.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Application*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message == postedMessage) {
        self->postedDrain();
        return 0;
    }
    // A wParam of 0 means the session is not ending after all, and the handler is not called.
    if (self && message == WM_ENDSESSION && wParam) {
        if (self->sessionEnd) {
            platform::RunGuarded(self->sessionEnd);
        }
        return 0;
    }
    if (self && message == WM_TIMER) {
        const auto found = self->timers.find(wParam);
        if (found != self->timers.end()) {
            // Held here: the action may stop its own timer.
            const auto action = found->second;
            platform::RunGuarded(*action);
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace VelmoraBundle::win32
