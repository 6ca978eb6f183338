/*
 * Starts a program with a home folder of its own and follows it from outside. The constructor
 * spawns it with standard output on a pipe, and a reader thread turns each line that parses as
 * JSON into a stored event. Test code waits for events on a condition variable, and for the exit
 * by polling waitpid. Window queries and clicks go through xdotool commands instead. The mutex
 * guards the events and the ended flag, which the reader shares with the callers.
 */
#pragma once
// Runs velmorabundle-run as a child process for end-to-end tests: its event lines, its exit
// status, and its window as the X server sees it (through xdotool).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/WindowGeometry.h"

extern char** environ;

namespace VelmoraBundle::test {

// Runs a shell command and returns its standard output without the final line break.
inline std::string CommandOutput(const std::string& command) {
    // Stays empty when the command cannot be started, just as for a command that prints nothing.
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        size_t read = 0;
        while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
            output.append(buffer.data(), read);
        }
        pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    return output;
}

// Polls until the condition holds or the time is up.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look after the deadline: it catches a condition that came true during the final
    // sleep, and gives a timeout of zero its one test.
    return condition();
}

// Owns the process and the reader thread. It cannot be copied, since the thread works on this very
// object and the process must be reaped once.
class HostProcess {
public:
    // home: the folder that becomes HOME and holds the XDG folders of this run. errors: a file
    // that takes the standard error, when given.
    HostProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& home, const std::filesystem::path& errors = {}) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            // Drops every XDG_ variable, also those not set again below, so the user's own folders
            // do not reach the run. The rest, such as DISPLAY, is passed on.
            if (text.rfind("HOME=", 0) == 0 || text.rfind("XDG_", 0) == 0) {
                continue;
            }
            environment.push_back(text);
        }
        std::filesystem::create_directories(home / "runtime");
        // The XDG rules ask for a runtime folder that only its owner can enter.
        std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
        environment.push_back("HOME=" + home.string());
        environment.push_back("XDG_DATA_HOME=" + (home / ".local/share").string());
        environment.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
        environment.push_back("XDG_CACHE_HOME=" + (home / ".cache").string());
        environment.push_back("XDG_RUNTIME_DIR=" + (home / "runtime").string());
        // Keeps GTK from looking for an accessibility bus.
        environment.push_back("NO_AT_BRIDGE=1");

        std::vector<std::string> argv = {program.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // These pointers lead into the strings of argv and environment, so neither vector may
        // change until posix_spawn has returned.
        std::vector<char*> argvPointers, envPointers;
        for (auto& text : argv) {
            argvPointers.push_back(text.data());
        }
        argvPointers.push_back(nullptr);
        for (auto& text : environment) {
            envPointers.push_back(text.data());
        }
        envPointers.push_back(nullptr);

        int pipeEnds[2];
        // With close-on-exec the program inherits neither pipe end as such; the copy that dup2
        // puts on standard output lacks the flag and stays open.
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        // Without a file the program shares the test's own standard error. A given file is emptied
        // at each start.
        if (!errors.empty()) {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        // posix_spawn returns the error number itself, so anything but 0 is a failure.
        const int failed =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argvPointers.data(), envPointers.data());
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its writing end, or the reader would never see the end of input
        // after the program has gone.
        close(pipeEnds[1]);
        if (failed != 0) {
            close(pipeEnds[0]);
            throw std::runtime_error("Could not start " + program.string());
        }
        // Comes last, after everything that can throw, so a failed start leaves no thread to join.
        // The descriptor now belongs to readLines, which closes it.
        reader = std::thread([this, fd = pipeEnds[0]] { readLines(fd); });
    }

    ~HostProcess() {
        // Without a status the process was not reaped yet: it is killed and waited for. This comes
        // before the join, because the reader runs until the pipe's end of input.
        if (!status) {
            kill(pid, SIGKILL);
            Wait(std::chrono::seconds(10));
        }
        if (reader.joinable()) {
            reader.join();
        }
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    pid_t Pid() const { return pid; }

    // Returns a copy, so the caller can go through it without the lock while more events arrive.
    std::vector<nlohmann::json> Events() const {
        std::lock_guard lock(mutex);
        return events;
    }
    // Waits for an event line that the predicate accepts; returns it.
    std::optional<nlohmann::json> WaitForEvent(const std::function<bool(const nlohmann::json&)>& accept,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex);
        std::optional<nlohmann::json> found;
        // Each wake-up searches from the first event, so one that arrived before the call is found
        // too. The predicate runs with the mutex held and must not call Events() or Count(), which
        // lock it again.
        arrived.wait_for(lock, timeout, [&] {
            for (const auto& event : events) {
                if (accept(event)) {
                    found = event;
                    return true;
                }
            }
            // Once the output has ended no event can follow, so the wait stops without a match
            // instead of using up the timeout.
            return ended;
        });
        return found;
    }
    std::optional<nlohmann::json> WaitForEvent(const std::string& name,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return WaitForEvent([&](const nlohmann::json& event) { return event.value("event", "") == name; },
                            timeout);
    }
    int Count(const std::string& name) const {
        int count = 0;
        for (const auto& event : Events()) {
            count += event.value("event", "") == name ? 1 : 0;
        }
        return count;
    }

    // The exit status, once the process has ended within the time; -1 for a signal.
    std::optional<int> Wait(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // A process can be reaped only once, so the status is kept and later calls return it at
        // once. With a timeout of zero there is still one look.
        while (!status) {
            int raw = 0;
            const pid_t done = waitpid(pid, &raw, WNOHANG);
            if (done == pid) {
                // An exit with 3 gives 3; an end by SIGKILL gives -1.
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status;
    }
    // Only sends the signal; Wait tells when and how the process ended.
    void Terminate() { kill(pid, SIGTERM); }

    // The host's visible top-level window, if any.
    std::string VisibleWindow() const {
        const std::string ids =
            CommandOutput("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
        // xdotool prints one id per line and the first is taken: "111\n222" gives "111". With no
        // window the result is empty.
        return ids.substr(0, ids.find('\n'));
    }
    std::string WindowName(const std::string& window) const {
        return CommandOutput("xdotool getwindowname " + window + " 2>/dev/null");
    }
    WindowGeometry Geometry(const std::string& window) const {
        return ParseWindowGeometry(
            std::strtoul(window.c_str(), nullptr, 10),
            CommandOutput("xdotool getwindowgeometry --shell " + window + " 2>/dev/null"));
    }
    // Clicks at a point of the window's content area.
    void Click(const std::string& window, int x, int y) const {
        // The coordinates count from the window's top left corner, and button 1 is the left one.
        CommandOutput("xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
                      std::to_string(y) + " click 1");
    }

private:
    // Runs on the reader thread. A read may end in the middle of a line: after {"event":"a"}, a
    // line break and {"ev, the first line is parsed and {"ev stays in pending until the next read
    // completes it.
    void readLines(int fd) {
        std::string pending;
        std::array<char, 4096> buffer{};
        while (true) {
            const ssize_t read = ::read(fd, buffer.data(), buffer.size());
            if (read <= 0) {
                break;
            }
            pending.append(buffer.data(), static_cast<size_t>(read));
            size_t newline = 0;
            while ((newline = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, newline);
                pending.erase(0, newline + 1);
                try {
                    auto event = nlohmann::json::parse(line);
                    // Locked only after parsing, so waiting callers are held up just for the push.
                    // A line that fails to parse never gets here.
                    std::lock_guard lock(mutex);
                    events.push_back(std::move(event));
                } catch (const nlohmann::json::exception&) {
                    // Not an event line.
                }
                arrived.notify_all();
            }
        }
        close(fd);
        // The flag is set under the lock, so a waiter cannot check it, miss the change and then
        // sleep through the notification.
        std::lock_guard lock(mutex);
        ended = true;
        arrived.notify_all();
    }

    pid_t pid = -1;
    // Set by Wait alone and not touched by the reader thread, so the mutex does not cover it.
    std::optional<int> status;
    std::thread reader;
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::vector<nlohmann::json> events;
    bool ended = false;
};

} // namespace VelmoraBundle::test
