#include "platform/posix/PosixProcesses.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <stdexcept>

namespace VelmoraBundle::posix {

namespace {

using namespace std::chrono_literals;

// How long the group has to end after SIGTERM before it gets SIGKILL.
constexpr auto stopGrace = 2s;
// How long the kernel gets to finish the members after SIGKILL.
constexpr auto killGrace = 1s;
constexpr auto stopPoll = 20ms;

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd; }
    explicit operator bool() const { return fd >= 0; }
    UniqueFd(UniqueFd&& other) noexcept : fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd = other.release();
        }
        return *this;
    }
    int release() {
        int kept = fd;
        fd = -1;
        return kept;
    }
    void reset() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

private:
    int fd;
};

// Runs in the forked child: only async-signal-safe calls from here on. A failure is written to
// the status pipe, which the parent reads until exec closes it.
[[noreturn]] void fail(int statusPipe, int number) {
    ssize_t written;
    do {
        written = ::write(statusPipe, &number, sizeof number);
    } while (written < 0 && errno == EINTR);
    ::_exit(127);
}

// output and error: the ends of the pipes that become the child's standard output and error, or
// -1 to leave the host's.
[[noreturn]] void becomeChild(const char* path, char* const* argv, int devNull, int output, int error,
                              int statusPipe, pid_t host) {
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

    if (::setpgid(0, 0) != 0) {
        fail(statusPipe, errno);
    }
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        fail(statusPipe, errno);
    }
    // The host may have ended before the signal was armed; then nobody would send it.
    if (::getppid() != host) {
        ::_exit(127);
    }
    if (::dup2(devNull, STDIN_FILENO) < 0) {
        fail(statusPipe, errno);
    }
    if ((output >= 0 && ::dup2(output, STDOUT_FILENO) < 0) ||
        (error >= 0 && ::dup2(error, STDERR_FILENO) < 0)) {
        fail(statusPipe, errno);
    }
    // Descriptors the host left inheritable (sockets, files) are not the child's business.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execv(path, argv);
    fail(statusPipe, errno);
}

// Runs in the forked guardian: only async-signal-safe calls. It holds the reading end of a pipe
// whose writing end only the host holds; when the host ends in any way (SIGKILL included) or lets
// go of it, the read sees the end of the file and the child's whole process group is killed.
[[noreturn]] void becomeGuardian(int hostPipe, pid_t group) {
    struct sigaction action {};
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP) {
            continue;
        }
        // The terminal's and the session's signals are meant for the host, which ends the group
        // itself when it can; the guardian only ends with the host.
        const bool ignored = signal == SIGINT || signal == SIGTERM || signal == SIGHUP || signal == SIGQUIT ||
                             signal == SIGPIPE || signal == SIGTSTP;
        action.sa_handler = ignored ? SIG_IGN : SIG_DFL;
        ::sigaction(signal, &action, nullptr);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setsid();
    // Nothing of the host's stays open here (its standard output, other guardians' pipes).
    if (hostPipe > 0) {
        ::close_range(0, static_cast<unsigned>(hostPipe) - 1, 0);
    }
    ::close_range(static_cast<unsigned>(hostPipe) + 1, ~0U, 0);
    char byte;
    while (true) {
        const ssize_t got = ::read(hostPipe, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR)) {
            break;
        }
    }
    ::kill(-group, SIGKILL);
    ::_exit(0);
}

// Reaps the process; true when it is reaped (or the system reaps children by itself).
bool reap(pid_t pid, bool wait) {
    pid_t result;
    do {
        result = ::waitpid(pid, nullptr, wait ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    return result == pid || (result < 0 && errno == ECHILD);
}

// Waits until the process has ended, without reaping it: while it is a zombie its id, and so its
// group's id, cannot be given to another process.
void waitEnded(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
}

// Whether any live (not yet dead) process is in the group. Dead members that nobody reaps yet
// still count for kill(), so /proc is asked where it exists.
bool groupAlive(pid_t group) {
    std::error_code error;
    std::filesystem::directory_iterator entries("/proc", error);
    if (error) {
        return ::kill(-group, 0) == 0 || errno == EPERM;
    }
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream statFile(entry.path() / "stat");
        std::string stat;
        if (!std::getline(statFile, stat)) {
            continue;
        }
        // "pid (command) state ppid pgrp ...": the command may hold spaces and parentheses.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        long parent = 0, processGroup = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &parent, &processGroup) != 3) {
            continue;
        }
        if (processGroup == group && state != 'Z' && state != 'X') {
            return true;
        }
    }
    return false;
}

} // namespace

PosixProcesses::PosixProcesses() {
    if (::pipe2(readersStop, O_CLOEXEC) != 0) {
        readersStop[0] = readersStop[1] = -1;
    }
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
    random.seed(seed);
    starter = std::thread([this] { runStarter(); });
}

PosixProcesses::~PosixProcesses() {
    {
        std::lock_guard lock(starterMutex);
        starterDone = true;
    }
    starterWake.notify_all();
    starter.join();
    // A child nobody stopped goes at once: the watchers then end its group and reap it.
    std::vector<std::thread> watchers;
    {
        std::lock_guard lock(childrenMutex);
        for (auto& [pid, child] : children) {
            if (!child->done) {
                ::kill(-pid, SIGKILL);
                child->stopping = true;
                child->killed = true;
            }
            watchers.push_back(std::move(child->watcher));
        }
    }
    for (auto& watcher : watchers) {
        watcher.join();
    }
    // Readers of output still held open by anything stop now.
    if (readersStop[1] >= 0) {
        const char stop = 1;
        while (::write(readersStop[1], &stop, 1) < 0 && errno == EINTR) {
        }
    }
    {
        std::lock_guard lock(readersMutex);
        for (auto& reader : readers) {
            reader.join();
        }
    }
    for (int end : readersStop) {
        if (end >= 0) {
            ::close(end);
        }
    }
}

void PosixProcesses::SetOutputLog(OutputLog log) {
    std::lock_guard lock(outputMutex);
    outputLog = std::move(log);
}

void PosixProcesses::outputRead(int output, int error) {
    UniqueFd outputEnd(output);
    UniqueFd errorEnd(error);
    // A line longer than this is handed over in pieces, so that a child cannot grow the host.
    constexpr std::size_t longestLine = 4096;
    std::string pending[2];
    auto hand = [this](std::string& text, bool standardError, bool all) {
        std::size_t start = 0;
        while (true) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                if (all ? start < text.size() : text.size() - start >= longestLine) {
                    end = all ? text.size() : start + longestLine;
                } else {
                    break;
                }
            }
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (!line.empty()) {
                std::lock_guard lock(outputMutex);
                if (outputLog) {
                    outputLog(line, standardError);
                }
            }
            start = end < text.size() && text[end] == '\n' ? end + 1 : end;
        }
        text.erase(0, start);
    };
    pollfd watched[3] = {
        {outputEnd.get(), POLLIN, 0}, {errorEnd.get(), POLLIN, 0}, {readersStop[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (::poll(watched, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (watched[2].revents != 0) {
            break;
        }
        for (int stream = 0; stream < 2; ++stream) {
            if (watched[stream].fd < 0 || watched[stream].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(watched[stream].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                watched[stream].fd = -1; // poll skips it from now on
                --open;
                continue;
            }
            pending[stream].append(buffer, static_cast<std::size_t>(got));
            hand(pending[stream], stream == 1, false);
        }
    }
    hand(pending[0], false, true);
    hand(pending[1], true, true);
}

void PosixProcesses::runStarter() {
    std::unique_lock lock(starterMutex);
    while (true) {
        starterWake.wait(lock, [this] { return starterDone || !starterJobs.empty(); });
        if (starterJobs.empty()) {
            return;
        }
        auto job = std::move(starterJobs.front());
        starterJobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

std::int64_t PosixProcesses::Start(const std::filesystem::path& executable,
                                   const std::vector<std::string>& arguments) {
    std::packaged_task<std::int64_t()> task([&] { return spawn(executable, arguments); });
    auto result = task.get_future();
    {
        std::lock_guard lock(starterMutex);
        if (starterDone) {
            return 0;
        }
        starterJobs.emplace_back([&task] { task(); });
    }
    starterWake.notify_all();
    return result.get();
}

std::int64_t PosixProcesses::spawn(const std::filesystem::path& executable,
                                   const std::vector<std::string>& arguments) {
    // Everything the child needs is made before fork: afterwards it may not allocate.
    const std::string path = executable.string();
    std::vector<std::string> texts;
    texts.reserve(arguments.size() + 1);
    texts.push_back(path);
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    UniqueFd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    int pipeEnds[2];
    if (!devNull || ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return 0;
    }
    UniqueFd statusRead(pipeEnds[0]);
    UniqueFd statusWrite(pipeEnds[1]);
    const pid_t host = ::getpid();

    // The child's ends lose O_CLOEXEC when dup2 puts them in place; the host's stay with it.
    UniqueFd outputHost, outputChild, errorHost, errorChild;
    bool logged = false;
    {
        std::lock_guard lock(outputMutex);
        logged = static_cast<bool>(outputLog);
    }
    if (logged) {
        int outputEnds[2], errorEnds[2];
        if (::pipe2(outputEnds, O_CLOEXEC) != 0) {
            return 0;
        }
        outputHost = UniqueFd(outputEnds[0]);
        outputChild = UniqueFd(outputEnds[1]);
        if (::pipe2(errorEnds, O_CLOEXEC) != 0) {
            return 0;
        }
        errorHost = UniqueFd(errorEnds[0]);
        errorChild = UniqueFd(errorEnds[1]);
    }

    // No host signal handler may run in the child before it resets them.
    sigset_t all, previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0) {
        becomeChild(path.c_str(), argv.data(), devNull.get(), outputChild.get(), errorChild.get(),
                    statusWrite.get(), host);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) {
        return 0;
    }
    statusWrite.reset();
    outputChild.reset();
    errorChild.reset();

    // End of file: exec succeeded (the pipe closed on exec). A number: the child's setup failed.
    int childError = 0;
    ssize_t got;
    do {
        got = ::read(statusRead.get(), &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    if (got != 0) {
        reap(pid, true);
        return 0;
    }

    int guardianEnds[2];
    pid_t guardian = -1;
    if (::pipe2(guardianEnds, O_CLOEXEC) == 0) {
        ::pthread_sigmask(SIG_SETMASK, &all, &previous);
        guardian = ::fork();
        if (guardian == 0) {
            becomeGuardian(guardianEnds[0], pid);
        }
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        ::close(guardianEnds[0]);
    }
    if (guardian < 0) {
        // Without a guardian the child's helpers could outlive a killed host: no child at all.
        ::kill(-pid, SIGKILL);
        reap(pid, true);
        return 0;
    }

    if (logged) {
        std::lock_guard lock(readersMutex);
        readers.emplace_back([this, output = outputHost.release(), error = errorHost.release()] {
            outputRead(output, error);
        });
    }

    auto child = std::make_unique<Child>();
    child->guardian = guardian;
    child->guardianPipe = guardianEnds[1];
    Child& record = *child;
    std::lock_guard lock(childrenMutex);
    children.emplace(pid, std::move(child));
    record.watcher = std::thread([this, pid, &record] { watch(pid, record); });
    return pid;
}

void PosixProcesses::watch(pid_t pid, Child& child) {
    waitEnded(pid);
    {
        std::lock_guard lock(childrenMutex);
        child.ended = true;
        if (!child.stopping) {
            // The child ended by itself: what it started goes the same way as on a stop.
            child.stopping = true;
            child.killAt = std::chrono::steady_clock::now() + stopGrace;
            ::kill(-pid, SIGTERM);
        }
    }
    // The leader is a zombie until the group is empty, so the group's id stays ours.
    const auto giveUp = std::chrono::steady_clock::now() + stopGrace + killGrace;
    while (groupAlive(pid) && std::chrono::steady_clock::now() < giveUp) {
        {
            std::lock_guard lock(childrenMutex);
            if (!child.killed && std::chrono::steady_clock::now() >= child.killAt) {
                ::kill(-pid, SIGKILL);
                child.killed = true;
            }
        }
        std::this_thread::sleep_for(stopPoll);
    }
    // The guardian lets go (it kills an empty group) and is reaped, then the child.
    ::close(child.guardianPipe);
    reap(child.guardian, true);
    std::lock_guard lock(childrenMutex);
    reap(pid, true);
    child.done = true;
    childrenChanged.notify_all();
}

bool PosixProcesses::Stop(std::int64_t processId) {
    const auto pid = static_cast<pid_t>(processId);
    std::unique_lock lock(childrenMutex);
    const auto found = children.find(pid);
    if (found == children.end()) {
        return false;
    }
    Child& child = *found->second;
    // Signals go to the group only while its leader is unreaped (not done): only then is the
    // group's id still ours.
    const bool wasRunning = !child.done && !child.stopping;
    if (!child.done && !child.stopping) {
        child.stopping = true;
        child.killAt = std::chrono::steady_clock::now() + stopGrace;
        ::kill(-pid, SIGTERM);
    }
    if (!childrenChanged.wait_until(lock, child.killAt, [&] { return child.done; })) {
        if (!child.killed) {
            ::kill(-pid, SIGKILL);
            child.killed = true;
        }
        childrenChanged.wait(lock, [&] { return child.done; });
    }
    std::thread watcher = std::move(child.watcher);
    children.erase(found);
    lock.unlock();
    watcher.join();
    return wasRunning;
}

bool PosixProcesses::Ended(std::int64_t processId) {
    std::lock_guard lock(childrenMutex);
    const auto found = children.find(static_cast<pid_t>(processId));
    return found == children.end() || found->second->ended;
}

namespace {

// A TCP socket and the loopback address of the port; no socket for a port out of range.
UniqueFd loopbackSocket(int port, sockaddr_in& address) {
    if (port <= 0 || port > 65535) {
        return UniqueFd();
    }
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

} // namespace

bool PosixProcesses::CanListen(int port) {
    sockaddr_in address;
    const UniqueFd socket = loopbackSocket(port, address);
    return socket && ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           ::listen(socket.get(), 1) == 0;
}

bool PosixProcesses::Accepts(int port) {
    sockaddr_in address;
    const UniqueFd socket = loopbackSocket(port, address);
    if (!socket) {
        return false;
    }
    // On the loopback a connection is refused or taken at once; nothing to wait for.
    int result;
    do {
        result = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

std::int64_t PosixProcesses::RandomInteger(std::int64_t low, std::int64_t high) {
    if (low > high) {
        throw std::invalid_argument("The lower end of the range is above its upper end.");
    }
    std::lock_guard lock(randomMutex);
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
}

} // namespace VelmoraBundle::posix
