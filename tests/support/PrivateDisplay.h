#pragma once
// An X server of the test's own (Xvfb, on a display number it picks itself), so that windows,
// keyboard focus and pointer of parallel tests never meet. DISPLAY names it while it lives, and
// names the earlier display again afterwards.
#include <csignal>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace VelmoraBundle::test {

class PrivateDisplay {
public:
    PrivateDisplay() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* arguments[] = {const_cast<char*>("Xvfb"),
                             const_cast<char*>("-displayfd"),
                             const_cast<char*>("3"),
                             const_cast<char*>("-screen"),
                             const_cast<char*>("0"),
                             const_cast<char*>("1280x1024x24"),
                             const_cast<char*>("-nolisten"),
                             const_cast<char*>("tcp"),
                             nullptr};
        const int spawned = ::posix_spawnp(&pid, "Xvfb", &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            ::close(fds[0]);
            throw std::runtime_error("Xvfb could not be started");
        }
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) {
            stop();
            throw std::runtime_error("Xvfb reported no display");
        }
        Name = ":" + number;
        if (const char* earlier = std::getenv("DISPLAY")) {
            previous = earlier;
        }
        ::setenv("DISPLAY", Name.c_str(), 1);
    }
    ~PrivateDisplay() {
        stop();
        if (previous) {
            ::setenv("DISPLAY", previous->c_str(), 1);
        } else {
            ::unsetenv("DISPLAY");
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    std::string Name;

private:
    void stop() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    pid_t pid = -1;
    std::optional<std::string> previous;
};

} // namespace VelmoraBundle::test
