#include "platform/posix/PosixProcesses.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <string_view>

namespace VelmoraBundle::posix {

namespace {

using namespace std::chrono_literals;

// The host's environment with the given "NAME=value" entries in place of variables of their names.
std::vector<std::string> environmentWith(const std::vector<std::string>& added) {
    const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view name = nameOf(*entry);
        if (std::none_of(added.begin(), added.end(),
                         [&](const std::string& a) { return nameOf(a) == name; })) {
            variables.emplace_back(*entry);
        }
    }
    variables.insert(variables.end(), added.begin(), added.end());
    return variables;
}

// How long the tree has to end after SIGTERM before what is left is killed.
constexpr auto stopGrace = std::chrono::seconds(GuardianGraceSeconds);

// Lets the guardian end the tree at once; the host still hears the guardian's reports and end.
void letGo(int guardianSocket) {
    ::shutdown(guardianSocket, SHUT_WR);
}

void reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

PosixProcesses::PosixProcesses(Containment first) : firstContainment(first) {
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
    // A child nobody stopped goes at once: the watchers then reap the guardians.
    std::vector<std::thread> watchers;
    {
        std::lock_guard lock(childrenMutex);
        for (auto& [pid, child] : children) {
            if (!child->done && !child->killed) {
                letGo(child->guardianSocket.get());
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
                                   const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& environment) {
    std::packaged_task<std::int64_t()> task([&] { return spawn(executable, arguments, environment); });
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
                                   const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& environment) {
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
    std::vector<std::string> variables = environmentWith(environment);
    std::vector<char*> envp;
    for (auto& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    UniqueFd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    int statusEnds[2], socketEnds[2];
    if (!devNull || ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, statusEnds) != 0) {
        return 0;
    }
    UniqueFd statusHost(statusEnds[0]);
    UniqueFd statusChild(statusEnds[1]);
    const int passCredentials = 1;
    if (::setsockopt(statusHost.get(), SOL_SOCKET, SO_PASSCRED, &passCredentials, sizeof passCredentials) !=
            0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socketEnds) != 0) {
        return 0;
    }
    UniqueFd guardianHost(socketEnds[0]);
    UniqueFd guardianOwn(socketEnds[1]);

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

    ChildStart start;
    start.Path = path.c_str();
    start.Arguments = argv.data();
    start.Environment = envp.data();
    start.DevNull = devNull.get();
    start.Output = outputChild.get();
    start.Error = errorChild.get();
    start.Status = statusChild.get();
    const pid_t guardian = StartGuardian(firstContainment, start, guardianOwn.get(), guardianHost.get());
    guardianOwn.reset();
    statusChild.reset();
    outputChild.reset();
    errorChild.reset();
    if (guardian < 0) {
        return 0;
    }
    const pid_t pid = AwaitChild(statusHost.get());
    if (pid <= 0) {
        // The guardian ends whatever got started, and then itself.
        guardianHost.reset();
        reap(guardian);
        return 0;
    }

    if (logged) {
        std::lock_guard lock(readersMutex);
        readers.emplace_back([this, output = outputHost.release(), error = errorHost.release()] {
            outputRead(output, error);
        });
    }

    auto child = std::make_shared<Child>();
    child->guardian = guardian;
    child->guardianSocket = std::move(guardianHost);
    std::unique_lock lock(childrenMutex);
    if (const auto previous = children.find(pid); previous != children.end()) {
        // The guardian reaps a child that ends, so its id may come again: the child it named has
        // ended, and what is left of that tree goes now.
        const auto ended = previous->second;
        if (!ended->killed) {
            letGo(ended->guardianSocket.get());
            ended->killed = true;
        }
        childrenChanged.wait(lock, [&] { return ended->done; });
        std::thread watcher = forget(pid, ended);
        lock.unlock();
        if (watcher.joinable()) {
            watcher.join();
        }
        lock.lock();
    }
    children.emplace(pid, child);
    child->watcher = std::thread([this, &record = *child] { watch(record); });
    return pid;
}

std::thread PosixProcesses::forget(pid_t pid, const std::shared_ptr<Child>& child) {
    const auto found = children.find(pid);
    if (found == children.end() || found->second != child) {
        return {}; // someone else did
    }
    std::thread watcher = std::move(child->watcher);
    children.erase(found);
    return watcher;
}

void PosixProcesses::watch(Child& child) {
    const int socket = child.guardianSocket.get();
    pollfd readable{socket, POLLIN, 0};
    while (true) {
        if (::poll(&readable, 1, -1) < 0 && errno == EINTR) {
            continue;
        }
        // Read under the lock, so that Stop sees a report either unread or noted.
        std::unique_lock lock(childrenMutex);
        char report = 0;
        const ssize_t got = ::recv(socket, &report, 1, MSG_DONTWAIT);
        if (got == 1) {
            child.ended = child.ended || report == GuardianChildEnded;
            if (!child.stopping) {
                // The child ended by itself; the guardian asks the rest to end.
                child.stopping = true;
                child.killAt = std::chrono::steady_clock::now() + stopGrace;
            }
            continue;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        // The guardian has ended, and with it the tree.
        lock.unlock();
        reap(child.guardian);
        lock.lock();
        child.ended = true;
        child.done = true;
        childrenChanged.notify_all();
        return;
    }
}

bool PosixProcesses::Stop(std::int64_t processId) {
    const auto pid = static_cast<pid_t>(processId);
    std::unique_lock lock(childrenMutex);
    const auto found = children.find(pid);
    if (found == children.end()) {
        return false;
    }
    const auto record = found->second;
    Child& child = *record;
    char report = 0;
    const bool endReported = ::recv(child.guardianSocket.get(), &report, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
    const bool wasRunning = !child.done && !child.stopping && !endReported;
    if (!child.done && !child.stopping) {
        child.stopping = true;
        child.killAt = std::chrono::steady_clock::now() + stopGrace;
        if (!endReported) {
            const char stop = GuardianStop;
            ::send(child.guardianSocket.get(), &stop, 1, MSG_NOSIGNAL);
        }
    }
    if (!childrenChanged.wait_until(lock, child.killAt, [&] { return child.done; })) {
        if (!child.killed) {
            letGo(child.guardianSocket.get());
            child.killed = true;
        }
        childrenChanged.wait(lock, [&] { return child.done; });
    }
    std::thread watcher = forget(pid, record);
    lock.unlock();
    if (watcher.joinable()) {
        watcher.join();
    }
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
