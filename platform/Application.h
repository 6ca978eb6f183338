#pragma once
// The application object of the platform: event loop, quit, posting to the user-interface
// thread, timers, the resources folder and a plain message box.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VelmoraBundle::platform {

// A timer on the user-interface thread. Its action runs guarded.
class Timer {
public:
    virtual ~Timer() = default;
    // true: fires every period until switched off; false: switched off.
    virtual void SetRepeating(bool repeating) = 0;
    virtual bool Repeating() const = 0;
};

class Application {
public:
    virtual ~Application() = default;

    // Runs the event loop until Quit; returns the quit status.
    virtual int Run() = 0;
    // Ends the event loop with this exit status. Safe to call more than once; the first status wins.
    virtual void Quit(int status) = 0;

    // Runs the action on the user-interface thread, after the actions posted before it.
    // Callable from any thread. The action runs guarded.
    virtual void Post(std::function<void()> action) = 0;

    // A timer that is created switched off.
    virtual std::unique_ptr<Timer> CreateTimer(int periodMilliseconds, std::function<void()> action) = 0;

    // The host's resources folder ("resources" beside the executable); empty when unknown.
    virtual std::filesystem::path ResourcesFolder() = 0;
    // The folder that holds the host's own executable.
    virtual std::filesystem::path ExecutableFolder() = 0;

    // Makes this process the one instance of the application with this identifier (the bundle
    // identifier), which also names its windows to the desktop. false: another instance runs
    // already and has been asked to come to the front and open what this start was given
    // (arguments: URLs and file paths); this process should end. Later starts of the same
    // identifier call onAnotherStart on the user-interface thread with what they were given (file
    // paths made absolute).
    using AnotherStartHandler = std::function<void(const std::vector<std::string>& arguments)>;
    virtual bool ClaimInstance(const std::string& /*identifier*/,
                               const std::vector<std::string>& /*arguments*/,
                               AnotherStartHandler /*onAnotherStart*/) {
        return true;
    }

    // A plain modal message box: the message and one OK button. Returns when dismissed.
    virtual void MessageBox(const std::string& message) = 0;

    // The host's build number (its non-release version), which a host release announced by the
    // update manifest must exceed. Set when the host is built (VELMORA_BUILD_NUMBER, default 0).
    virtual std::int64_t NonReleaseVersion() const;
};

} // namespace VelmoraBundle::platform
