#include "storage/FileWorker.h"

#include <utility>

namespace VelmoraBundle {

FileWorker::~FileWorker() {
    Stop();
}

void FileWorker::Run(std::function<void()> job) {
    std::lock_guard lock(mutex);
    if (stopping) {
        return;
    }
    jobs.push_back(std::move(job));
    if (!thread.joinable()) {
        thread = std::thread([this] { work(); });
    }
    changed.notify_all();
}

bool FileWorker::WaitUntilIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [this] { return jobs.empty() && !running; });
}

void FileWorker::Stop() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
        jobs.clear();
        changed.notify_all();
    }
    if (thread.joinable()) {
        thread.join();
    }
}

void FileWorker::work() {
    std::unique_lock lock(mutex);
    while (true) {
        changed.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (stopping) {
            return;
        }
        std::function<void()> job = std::move(jobs.front());
        jobs.pop_front();
        running = true;
        lock.unlock();
        job();
        // The job's storage (a file's text) goes before the next job starts.
        job = nullptr;
        lock.lock();
        running = false;
        changed.notify_all();
    }
}

} // namespace VelmoraBundle
