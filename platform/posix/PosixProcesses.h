#pragma once
// Processes on POSIX systems: the child application runs in a process group of its own, so that
// stopping it also ends whatever it started. A guardian process per child ends that group when
// the host ends in any way, SIGKILL included, and a watcher thread reaps a child that ends.
// Its standard output and error can be read line by line into the host's log.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/Processes.h"

namespace VelmoraBundle::posix {

class PosixProcesses final : public platform::Processes {
public:
    PosixProcesses();
    // Kills the group of every child still running and reaps them.
    ~PosixProcesses() override;
    PosixProcesses(const PosixProcesses&) = delete;
    PosixProcesses& operator=(const PosixProcesses&) = delete;

    std::int64_t Start(const std::filesystem::path& executable,
                       const std::vector<std::string>& arguments) override;
    // Only for processes that Start returned and that were not stopped yet: SIGTERM to the group,
    // SIGKILL after 2 seconds if any member is left, and the child reaped. False for a process
    // that this object does not know or that had already ended by itself.
    bool Stop(std::int64_t processId) override;
    bool Ended(std::int64_t processId) override;
    bool CanListen(int port) override;
    bool Accepts(int port) override;

    // Children started from now on write their standard output (standardError false) and error
    // into this, one call per line, on a reading thread; without it they share the host's.
    // Clearing it waits until no line is being handed over.
    using OutputLog = std::function<void(const std::string& line, bool standardError)>;
    void SetOutputLog(OutputLog log);

    std::int64_t RandomInteger(std::int64_t low, std::int64_t high) override;

private:
    std::int64_t spawn(const std::filesystem::path& executable, const std::vector<std::string>& arguments);
    void runStarter();
    void outputRead(int output, int error);

    // The kernel's parent-death signal follows the thread that forked, not the process, so
    // children are forked on this thread, which lives as long as the object.
    std::thread starter;
    std::mutex starterMutex;
    std::condition_variable starterWake;
    std::deque<std::function<void()>> starterJobs;
    bool starterDone = false;

    struct Child {
        pid_t guardian = -1;
        // The host's end of the guardian's pipe: closing it makes the guardian end the group.
        int guardianPipe = -1;
        std::thread watcher;
        // A stop has begun (SIGTERM sent); SIGKILL follows at killAt unless the group is gone.
        bool stopping = false;
        std::chrono::steady_clock::time_point killAt;
        bool killed = false;
        // The child itself has ended (its group may still be going).
        bool ended = false;
        // The group is gone and the child reaped.
        bool done = false;
    };
    // Waits for the child to end, ends the rest of its group, lets the guardian go, reaps both.
    void watch(pid_t pid, Child& child);

    std::mutex childrenMutex;
    std::condition_variable childrenChanged;
    std::map<pid_t, std::unique_ptr<Child>> children;

    std::mutex outputMutex;
    OutputLog outputLog;
    std::mutex readersMutex;
    std::vector<std::thread> readers;
    // Written once by the destructor: every reader stops, whether or not its child still runs.
    int readersStop[2] = {-1, -1};

    std::mutex randomMutex;
    std::mt19937_64 random;
};

} // namespace VelmoraBundle::posix
