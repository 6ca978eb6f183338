#pragma once
// Driving real programs on the test's X display: starting them with an environment of their
// own, finding their windows, pressing the mouse and keys with xdotool, asking a window to
// close as its close button would, and screenshots with their pixels.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/WindowGeometry.h"

extern char** environ;

namespace VelmoraBundle::test {

// The output of a shell command (standard output only), by default without the final line break.
inline std::string ShellOutput(const std::string& command, bool trim = true) {
    std::string output;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) {
        return output;
    }
    std::array<char, 4096> buffer{};
    size_t read = 0;
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        output.append(buffer.data(), read);
    }
    pclose(pipe);
    while (trim && !output.empty() && (output.back() == '\n' || output.back() == ' ')) {
        output.pop_back();
    }
    return output;
}

inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The environment of a program run with a home folder of the test's own: its data, configuration
// and cache folders below it, and no accessibility bus to look for.
inline std::map<std::string, std::string> PrivateHomeEnvironment(const std::filesystem::path& home) {
    return {
        {"HOME", home.string()},
        {"XDG_DATA_HOME", (home / ".local/share").string()},
        {"XDG_CONFIG_HOME", (home / ".config").string()},
        {"XDG_CACHE_HOME", (home / ".cache").string()},
        {"NO_AT_BRIDGE", "1"},
    };
}

// A program started in a process group of its own, its output in a log file; ended (the whole
// group) when the object goes.
class Program {
public:
    Program(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& environment, const std::filesystem::path& log) {
        std::map<std::string, std::string> merged;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            const auto equals = text.find('=');
            if (equals != std::string::npos) {
                merged[text.substr(0, equals)] = text.substr(equals + 1);
            }
        }
        for (const auto& [name, value] : environment) {
            merged[name] = value;
        }
        std::vector<std::string> envText;
        for (const auto& [name, value] : merged) {
            envText.push_back(name + "=" + value);
        }
        std::vector<std::string> argText{executable.string()};
        argText.insert(argText.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv, envp;
        for (auto& text : argText) {
            argv.push_back(text.data());
        }
        argv.push_back(nullptr);
        for (auto& text : envText) {
            envp.push_back(text.data());
        }
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const int failed =
            posix_spawn(&Pid, executable.c_str(), &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (failed) {
            throw std::runtime_error("Cannot start " + executable.string());
        }
    }
    ~Program() {
        if (!exitStatus) {
            kill(-Pid, SIGTERM);
            if (!WaitExit(std::chrono::seconds(3))) {
                kill(-Pid, SIGKILL);
                WaitExit(std::chrono::seconds(3));
            }
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The exit status once the program has ended, waiting at most this long.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout) {
        WaitFor([this] { return poll(); }, timeout);
        return exitStatus;
    }
    bool Running() { return !poll(); }

    pid_t Pid = 0;

private:
    bool poll() {
        if (exitStatus) {
            return true;
        }
        int status = 0;
        if (waitpid(Pid, &status, WNOHANG) == Pid) {
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        return false;
    }
    std::optional<int> exitStatus;
};

inline std::vector<unsigned long> VisibleWindows(pid_t pid, const std::string& name = {}) {
    std::string command = "xdotool search --onlyvisible --pid " + std::to_string(pid);
    if (!name.empty()) {
        command += " --all --name '" + name + "'";
    }
    std::vector<unsigned long> windows;
    std::istringstream lines(ShellOutput(command));
    for (unsigned long id = 0; lines >> id;) {
        windows.push_back(id);
    }
    return windows;
}

// The program's visible windows of this name once there is one; empty when none shows in time.
inline std::vector<unsigned long> WaitForWindows(pid_t pid, const std::string& name,
                                                 std::chrono::milliseconds timeout) {
    std::vector<unsigned long> windows;
    WaitFor([&] { return !(windows = VisibleWindows(pid, name)).empty(); }, timeout);
    return windows;
}

inline WindowGeometry GeometryOf(unsigned long window) {
    return ParseWindowGeometry(window,
                               ShellOutput("xdotool getwindowgeometry --shell " + std::to_string(window)));
}

// The first visible window of the program with this size, if any.
inline std::optional<WindowGeometry> VisibleWindowSized(pid_t pid, int width, int height) {
    for (unsigned long id : VisibleWindows(pid)) {
        const auto geometry = GeometryOf(id);
        if (geometry.Width == width && geometry.Height == height) {
            return geometry;
        }
    }
    return std::nullopt;
}

inline std::pair<int, int> DisplaySize() {
    std::istringstream size(ShellOutput("xdotool getdisplaygeometry"));
    int width = 0, height = 0;
    size >> width >> height;
    return {width, height};
}

// Asks the window to close as its close button does (WM_DELETE_WINDOW).
inline void RequestClose(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        throw std::runtime_error("no X display");
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

struct Rgb {
    int Red = 0, Green = 0, Blue = 0;
};

// Saves a picture of the whole screen.
inline bool Screenshot(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    return std::system(("import -window root '" + file.string() + "' 2>/dev/null").c_str()) == 0;
}

inline Rgb PixelAt(const std::filesystem::path& file, int x, int y) {
    const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
    std::istringstream values(ShellOutput("convert '" + file.string() + "' -format '%[fx:int(255*" + at +
                                          ".r+0.5)] %[fx:int(255*" + at + ".g+0.5)] %[fx:int(255*" + at +
                                          ".b+0.5)]' info:"));
    Rgb pixel;
    values >> pixel.Red >> pixel.Green >> pixel.Blue;
    return pixel;
}

// A row of pixels of a picture, from (x, y) rightwards.
inline std::vector<Rgb> PixelRow(const std::filesystem::path& file, int x, int y, int width) {
    const std::string bytes =
        ShellOutput("convert '" + file.string() + "' -crop " + std::to_string(width) + "x1+" +
                        std::to_string(x) + "+" + std::to_string(y) + " -depth 8 rgb:-",
                    false);
    std::vector<Rgb> row;
    for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
        row.push_back({static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(bytes[i + 1]),
                       static_cast<unsigned char>(bytes[i + 2])});
    }
    return row;
}

} // namespace VelmoraBundle::test
