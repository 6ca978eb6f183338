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
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/FileText.h"

namespace VelmoraBundle::test {

class PrivateDisplay {
public:
    PrivateDisplay() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid = ::fork();
        if (pid == 0) {
            // The server goes with the test, also when the test is killed: nothing else would end it.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (fds[1] == 3) {
                ::fcntl(3, F_SETFD, 0);
            } else {
                ::dup2(fds[1], 3); // the copy is not closed on exec
            }
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid < 0) {
            ::close(fds[0]);
            throw std::runtime_error("Xvfb could not be started");
        }
        const std::string number = ReadLine(fds[0]);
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
