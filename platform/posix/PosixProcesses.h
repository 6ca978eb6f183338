#pragma once
// Processes on POSIX systems: the child application is started by a guardian process of its own,
// which keeps every process descended from the child together (in a PID namespace where the
// system allows one, else as a child subreaper; see Guardian.h), so that stopping the child also
// ends whatever it started, whatever session or group that moved to, and so does the host's end
// in any way, SIGKILL included. A watcher thread per child notices when the tree has ended.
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
#include "platform/posix/Guardian.h"
#include "platform/posix/UniqueFd.h"

namespace VelmoraBundle::posix {

class PosixProcesses final : public platform::Processes {
public:
    // Containment from `first` on (weaker ways where the system refuses it); the tests ask for
    // each way.
    explicit PosixProcesses(Containment first = Containment::PidNamespace);
    // Ends the tree of every child still running, at once.
    ~PosixProcesses() override;
    PosixProcesses(const PosixProcesses&) = delete;
    PosixProcesses& operator=(const PosixProcesses&) = delete;

    std::int64_t Start(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment = {}) override;
    // Only for processes that Start returned and that were not stopped yet: SIGTERM to every
    // process of the child's tree, SIGKILL after 2 seconds to what is left, and returns once
    // nothing of it is left. False for a process that this object does not know or that had
    // already ended by itself.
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
    std::int64_t spawn(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment);
    void runStarter();
    void outputRead(int output, int error);

    // Starts run one at a time on this thread, which lives as long as the object; so only one
    // start at a time adds a record, or settles the earlier one under an id that came again.
    std::thread starter;
    std::mutex starterMutex;
    std::condition_variable starterWake;
    std::deque<std::function<void()>> starterJobs;
    bool starterDone = false;

    struct Child {
        pid_t guardian = -1;
        // The host's end of the guardian's socket: closing it (or shutting it for writing) makes
        // the guardian end the whole tree at once.
        UniqueFd guardianSocket;
        std::thread watcher;
        // A stop has begun (SIGTERM sent), or the child ended by itself and the guardian asked
        // the rest to end; at killAt the guardian is told to end what is left.
        bool stopping = false;
        std::chrono::steady_clock::time_point killAt;
        bool killed = false;
        // The child itself has ended (what it started may still be going).
        bool ended = false;
        // The tree is gone and the guardian reaped.
        bool done = false;
    };
    // Notes the child's end as the guardian reports it, and reaps the guardian once the tree is
    // gone.
    void watch(Child& child);

    const Containment firstContainment;
    std::mutex childrenMutex;
    std::condition_variable childrenChanged;
    // Shared with a Stop that waits, so that a record dropped meanwhile stays valid for it.
    std::map<pid_t, std::shared_ptr<Child>> children;
    // Under childrenMutex: drops the record if it is still the one under that id, and hands over
    // its watcher to be joined.
    std::thread forget(pid_t pid, const std::shared_ptr<Child>& child);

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
