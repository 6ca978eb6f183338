#include "platform/posix/Guardian.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace VelmoraBundle::posix {

namespace {

// From the fork of the guardian on, only async-signal-safe calls: the host has other threads,
// whose locks the copy may hold. Processes are made with the raw clone call for the same reason
// (the library's fork runs handlers that take such locks).
pid_t cloneProcess(unsigned long flags) {
    return static_cast<pid_t>(::syscall(SYS_clone, flags | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
}

void sendNumber(int socket, int number) {
    while (::send(socket, &number, sizeof number, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

[[noreturn]] void fail(int status, int number) {
    sendNumber(status, number);
    ::_exit(127);
}

void closeAllBut(int first, int second) {
    if (first > second) {
        const int kept = first;
        first = second;
        second = kept;
    }
    if (first > 0) {
        ::close_range(0, static_cast<unsigned>(first) - 1, 0);
    }
    if (second > first + 1) {
        ::close_range(static_cast<unsigned>(first) + 1, static_cast<unsigned>(second) - 1, 0);
    }
    ::close_range(static_cast<unsigned>(second) + 1, ~0U, 0);
}

[[noreturn]] void becomeChild(const ChildStart& start, pid_t guardian) {
    // Dispositions set to "ignore" and the blocked mask survive exec; the child starts clean.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            ::sigaction(signal, &standard, nullptr);
        }
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // The host learns the child's process id, as it sees it, from this message's credentials.
    sendNumber(start.Status, 0);
    if (::setpgid(0, 0) != 0) {
        fail(start.Status, errno);
    }
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        fail(start.Status, errno);
    }
    // The guardian may have ended before the signal was armed; then nobody would send it.
    if (::getppid() != guardian) {
        ::_exit(127);
    }
    if (::dup2(start.DevNull, STDIN_FILENO) < 0) {
        fail(start.Status, errno);
    }
    if ((start.Output >= 0 && ::dup2(start.Output, STDOUT_FILENO) < 0) ||
        (start.Error >= 0 && ::dup2(start.Error, STDERR_FILENO) < 0)) {
        fail(start.Status, errno);
    }
    // Descriptors the host left inheritable (sockets, files) are not the child's business.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(start.Path, start.Arguments, start.Environment);
    fail(start.Status, errno);
}

// Writes the decimal digits of number at text and returns the end.
char* appendNumber(char* text, long number) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (count > 0) {
        *text++ = digits[--count];
    }
    return text;
}

char* appendText(char* text, const char* more) {
    while (*more != '\0') {
        *text++ = *more++;
    }
    return text;
}

// Sends the signal to every process descended from pid, the deepest first, so that none of them
// ends and hands its children on before they were signalled. Each thread has its own children.
void signalDescendants(pid_t pid, int signal) {
    char path[96];
    *appendText(appendNumber(appendText(path, "/proc/"), pid), "/task") = '\0';
    const int tasks = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) {
        return;
    }
    char entries[1024];
    long got;
    while ((got = ::getdents64(tasks, entries, sizeof entries)) > 0) {
        for (long offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
            offset += entry->d_reclen;
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
                continue;
            }
            char* end = appendText(appendNumber(appendText(path, "/proc/"), pid), "/task/");
            *appendText(appendText(end, entry->d_name), "/children") = '\0';
            const int children = ::open(path, O_RDONLY | O_CLOEXEC);
            if (children < 0) {
                continue;
            }
            // "pid pid pid ": read in pieces, a number may span two of them.
            char text[256];
            long child = 0;
            ssize_t read;
            while ((read = ::read(children, text, sizeof text)) > 0) {
                for (ssize_t at = 0; at < read; ++at) {
                    if (text[at] >= '0' && text[at] <= '9') {
                        child = child * 10 + (text[at] - '0');
                    } else if (child > 0) {
                        signalDescendants(static_cast<pid_t>(child), signal);
                        ::kill(static_cast<pid_t>(child), signal);
                        child = 0;
                    }
                }
            }
            ::close(children);
        }
    }
    ::close(tasks);
}

// Every process of the tree but the guardian.
void signalTree(Containment containment, int signal) {
    if (containment == Containment::Subreaper) {
        signalDescendants(::getpid(), signal);
    } else {
        // In its own PID namespace the guardian sees only the tree.
        ::kill(-1, signal);
    }
}

// Nothing of the tree is left when this returns: the guardian ends and, in a namespace, the
// kernel ends the rest before the host can reap it; as a subreaper it ends them itself, and
// every descendant whose parent ends becomes its child until none is left.
[[noreturn]] void endTree(Containment containment) {
    if (containment == Containment::Subreaper) {
        while (true) {
            signalTree(containment, SIGKILL);
            if (::waitpid(-1, nullptr, 0) < 0 && errno != EINTR) {
                break;
            }
        }
    }
    ::_exit(0);
}

[[noreturn]] void runGuardian(Containment containment, const ChildStart& start, int socket, int hostEnd) {
    ::close(hostEnd);
    // The terminal's and the session's signals are meant for the host, which stops the child
    // itself when it can; the guardian ends only with the host or the tree.
    struct sigaction action {};
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP) {
            continue;
        }
        const bool ignored = signal == SIGINT || signal == SIGTERM || signal == SIGHUP || signal == SIGQUIT ||
                             signal == SIGPIPE || signal == SIGTSTP;
        action.sa_handler = ignored ? SIG_IGN : SIG_DFL;
        ::sigaction(signal, &action, nullptr);
    }
    sigset_t watched;
    ::sigemptyset(&watched);
    ::sigaddset(&watched, SIGCHLD);
    ::sigaddset(&watched, SIGALRM);
    ::sigprocmask(SIG_SETMASK, &watched, nullptr);
    const int signals = ::signalfd(-1, &watched, SFD_CLOEXEC);
    ::setsid();
    if (signals < 0 || (containment == Containment::Subreaper && ::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)) {
        fail(start.Status, errno);
    }

    // The host first gives the guardian its namespace's user and group ids.
    char byte = 0;
    ssize_t got;
    while ((got = ::read(socket, &byte, 1)) < 0 && errno == EINTR) {
    }
    if (got != 1) {
        ::_exit(0);
    }
    const pid_t self = ::getpid();
    const pid_t child = cloneProcess(0);
    if (child == 0) {
        becomeChild(start, self);
    }
    if (child < 0) {
        fail(start.Status, errno);
    }
    // Nothing of the host's or the child's stays open here: the child's pipes end with the child.
    closeAllBut(socket, signals);

    bool childEnded = false;
    bool stopping = false;
    auto stop = [&] {
        if (!stopping) {
            stopping = true;
            signalTree(containment, SIGTERM);
            ::alarm(GuardianGraceSeconds);
        }
    };
    pollfd events[2] = {{socket, POLLIN, 0}, {signals, POLLIN, 0}};
    while (true) {
        if (::poll(events, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (events[1].revents != 0) {
            signalfd_siginfo info{};
            if (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info) &&
                info.ssi_signo == SIGALRM) {
                break; // the grace is over
            }
            while (true) {
                const pid_t ended = ::waitpid(-1, nullptr, WNOHANG);
                if (ended == child) {
                    // What the child started goes the same way as on a stop.
                    childEnded = true;
                    const char report = GuardianChildEnded;
                    ::send(socket, &report, 1, MSG_NOSIGNAL);
                    stop();
                }
                if (ended > 0 || (ended < 0 && errno == EINTR)) {
                    continue;
                }
                if (ended < 0 && errno == ECHILD && childEnded) {
                    ::_exit(0); // the whole tree has ended
                }
                break;
            }
        }
        if (events[0].revents != 0) {
            got = ::read(socket, &byte, 1);
            if (got == 1) {
                stop();
            } else if (got == 0 || errno != EINTR) {
                break; // the host has ended or let go
            }
        }
    }
    endTree(containment);
}

bool writeFile(const std::string& path, const std::string& text) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    const bool written = ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(file) == 0 && written;
}

// The user and group ids inside the guardian's user namespace are the user's own.
bool mapIdentity(pid_t guardian) {
    const std::string process = "/proc/" + std::to_string(guardian);
    const std::string user = std::to_string(::geteuid());
    const std::string group = std::to_string(::getegid());
    // Without privilege the group map may be written only once setgroups is refused for good.
    return writeFile(process + "/setgroups", "deny") &&
           writeFile(process + "/uid_map", user + " " + user + " 1") &&
           writeFile(process + "/gid_map", group + " " + group + " 1");
}

void reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

pid_t AwaitChild(int status) {
    pid_t child = 0;
    while (true) {
        int number = 0;
        iovec part{&number, sizeof number};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(status, &message, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got == 0) {
            return child; // closed by exec, or by a guardian that could not start the child
        }
        if (got != static_cast<ssize_t>(sizeof number) || number != 0) {
            return 0;
        }
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS) {
                ucred credentials{};
                std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
                child = credentials.pid;
            }
        }
    }
}

pid_t StartGuardian(Containment first, const ChildStart& start, int guardianEnd, int hostEnd) {
    for (auto containment = first;;
         containment = static_cast<Containment>(static_cast<int>(containment) + 1)) {
        const unsigned long flags = containment == Containment::PidNamespace ? CLONE_NEWPID
                                    : containment == Containment::UserPidNamespace
                                        ? CLONE_NEWUSER | CLONE_NEWPID
                                        : 0;
        // No host signal handler may run in the guardian before it sets its own.
        sigset_t all, previous;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &previous);
        const pid_t guardian = cloneProcess(flags);
        if (guardian == 0) {
            runGuardian(containment, start, guardianEnd, hostEnd);
        }
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (guardian < 0) {
            if (containment == Containment::Subreaper) {
                return -1;
            }
            continue; // refused here: the next way
        }
        if (containment == Containment::UserPidNamespace && !mapIdentity(guardian)) {
            ::kill(guardian, SIGKILL);
            reap(guardian);
            continue;
        }
        const char go = GuardianGo;
        if (::send(hostEnd, &go, 1, MSG_NOSIGNAL) != 1) {
            ::kill(guardian, SIGKILL);
            reap(guardian);
            return -1;
        }
        return guardian;
    }
}

} // namespace VelmoraBundle::posix
