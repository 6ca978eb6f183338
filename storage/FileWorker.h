#pragma once
// One thread that does the page's file work (reads, saves, listings) in the order it was asked
// for, so that a large file or folder never holds the user-interface thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace VelmoraBundle {

class FileWorker {
public:
    FileWorker() = default;
    // Drops the jobs that have not started and waits for the one that runs.
    ~FileWorker();
    FileWorker(const FileWorker&) = delete;
    FileWorker& operator=(const FileWorker&) = delete;

    // Queues the job; the thread starts with the first. A job must not let a failure escape.
    void Run(std::function<void()> job);
    // Returns once every job queued so far is done (true), or when the time is up (false).
    bool WaitUntilIdle(std::chrono::milliseconds limit);
    // Drops the jobs that have not started, waits for the one that runs, and refuses new ones.
    void Stop();

private:
    void work();

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    bool running = false; // a job is being done
    bool stopping = false;
    std::thread thread;
};

} // namespace VelmoraBundle
