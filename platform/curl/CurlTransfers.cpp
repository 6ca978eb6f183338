/*
 * Runs submitted transfers in a loop on the executor's thread. Other threads put work into the
 * incoming and cancelled queues under the mutex and wake the loop; run empties both, drives
 * libcurl and hands each ended transfer to finish or fail, which report through raise. During a
 * download libcurl calls WriteDownload and WatchDownload from inside that loop, and they guard the
 * transfer's state with its EventsMutex. Event handlers run without the executor's mutex held, so
 * they may call Submit or Cancel.
 */
#include "platform/curl/CurlTransfers.h"

#include <unistd.h>

#include <map>

#include "platform/Errors.h"
#include "platform/Paths.h"

namespace VelmoraBundle::curl {

namespace {
// How long the thread sleeps in libcurl when nothing happens; new work wakes it early.
constexpr int idlePollMilliseconds = 1000;
} // namespace

Executor::Executor(std::function<void(std::exception_ptr)> failureSink)
    : failureSink(std::move(failureSink)), multi(curl_multi_init()) {
    if (!multi) {
        throw NetworkError("Unable to start the HTTP client.");
    }
}

std::shared_ptr<Executor> Executor::Create(std::function<void(std::exception_ptr)> failureSink) {
    auto executor = std::make_shared<Executor>(std::move(failureSink));
    // The thread owns a reference, so dropping the last outside one does not end it: the owner has
    // to call Shutdown. This is also why the thread starts here and not in the constructor, where
    // no shared_ptr exists yet.
    executor->thread = std::thread([self = executor] { self->run(); });
    return executor;
}

Executor::~Executor() {
    Shutdown();
}

void Executor::Submit(std::shared_ptr<Transfer> transfer) {
    {
        std::lock_guard lock(mutex);
        if (stopping) {
            throw NetworkError("The HTTP client is shut down.");
        }
        // Restarts the idle clock, so that time between creating the transfer and submitting it
        // does not count as silence.
        transfer->LastData = std::chrono::steady_clock::now();
        incoming.push_back(std::move(transfer));
    }
    // A multi handle may not be used by two threads at once, but curl_multi_wakeup may be called
    // from any. That is why the work itself goes through the queues.
    curl_multi_wakeup(multi.get());
}

void Executor::Cancel(std::shared_ptr<Transfer> transfer) {
    {
        std::lock_guard lock(mutex);
        if (stopping) {
            // The ending loop takes every active transfer off the multi handle anyway, and raise
            // stays silent for a cancelled one.
            return;
        }
        cancelled.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi.get());
}

void Executor::Shutdown() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    // False on a second call, after the join or detach, which makes Shutdown repeatable.
    if (thread.joinable()) {
        curl_multi_wakeup(multi.get());
        if (thread.get_id() == std::this_thread::get_id()) {
            // Shut down from one of its own handlers: the loop ends at its next turn, and the
            // thread holds the executor until then.
            thread.detach();
        } else {
            thread.join();
        }
    }
}

void Executor::run() {
    std::map<CURL*, std::shared_ptr<Transfer>> active;
    while (true) {
        std::vector<std::shared_ptr<Transfer>> added;
        std::vector<std::shared_ptr<Transfer>> removed;
        bool stop;
        {
            std::lock_guard lock(mutex);
            added.swap(incoming);
            removed.swap(cancelled);
            stop = stopping;
        }
        // Additions come before removals: a transfer submitted and cancelled within the same turn
        // must be in the map for its removal to find it. The other way round it would keep
        // running.
        for (auto& transfer : added) {
            CURL* easy = transfer->Request.Handle.get();
            if (curl_multi_add_handle(multi.get(), easy) == CURLM_OK) {
                active.emplace(easy, std::move(transfer));
            } else {
                fail(*transfer, "Unable to start the request.");
            }
        }
        for (const auto& transfer : removed) {
            CURL* easy = transfer->Request.Handle.get();
            // Erases nothing if the transfer has already ended, and then its finished file is left
            // alone.
            if (active.erase(easy)) {
                curl_multi_remove_handle(multi.get(), easy);
                transfer->File.reset();
                if (!transfer->Events.KeepPartial) {
                    std::error_code ignored;
                    std::filesystem::remove(transfer->Destination, ignored);
                }
            }
        }
        if (stop) {
            break;
        }

        int running = 0;
        curl_multi_perform(multi.get(), &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            // Both values are read before the handle is removed, since removal invalidates the
            // message.
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            const auto found = active.find(easy);
            curl_multi_remove_handle(multi.get(), easy);
            if (found != active.end()) {
                // Taken out of the map first; this local reference keeps the transfer alive even
                // if its handler releases the connection.
                const std::shared_ptr<Transfer> transfer = std::move(found->second);
                active.erase(found);
                finish(*transfer, result);
            }
        }
        // A wakeup sent since the queues were emptied is remembered and makes this return at once,
        // so no submission waits out the full second.
        curl_multi_poll(multi.get(), nullptr, 0, idlePollMilliseconds, nullptr);
    }

    std::vector<std::shared_ptr<Transfer>> abandoned;
    {
        std::lock_guard lock(mutex);
        abandoned.swap(incoming);
    }
    // Easy handles have to leave the multi handle before they are cleaned up.
    for (auto& [easy, transfer] : active) {
        curl_multi_remove_handle(multi.get(), easy);
        abandoned.push_back(std::move(transfer));
    }
    for (const auto& transfer : abandoned) {
        fail(*transfer, "The HTTP client was shut down.");
    }
}

// CURLE_OK says that the exchange completed, not that the server agreed: FileReceived gets the
// status code and has to judge it. On failure Status is not written.
void Executor::finish(Transfer& transfer, CURLcode result) {
    if (result != CURLE_OK) {
        fail(transfer, FailureText(result, transfer.Request.ErrorText, transfer.URL));
        return;
    }
    long code = 0;
    curl_easy_getinfo(transfer.Request.Handle.get(), CURLINFO_RESPONSE_CODE, &code);
    if (transfer.Status) {
        *transfer.Status = static_cast<int>(code);
    }
    if (!transfer.IsDownload) {
        return;
    }
    // The whole body is on disk before anyone is told.
    std::FILE* file = transfer.File.release();
    // Closing flushes the last buffered bytes, so a full disk may show only here. The file was
    // released first because the deleter ignores that result, and because a failed fclose must not
    // be repeated.
    if (file && std::fclose(file) != 0) {
        fail(transfer, "Unable to write " + platform::Utf8FromPath(transfer.Destination));
        return;
    }
    raise(transfer, [&transfer, code] {
        if (transfer.Events.FileReceived) {
            transfer.Events.FileReceived(static_cast<int>(code));
        }
    });
}

void Executor::fail(Transfer& transfer, const std::string& message) {
    if (!transfer.IsDownload) {
        return; // nobody waits for an asynchronous request
    }
    // Closed before the handler runs, so that the handler finds all partial data on disk.
    transfer.File.reset();
    // A failed download has no body; what arrived of it is kept only for a later one to continue.
    if (!transfer.Events.KeepPartial) {
        std::error_code ignored;
        std::filesystem::remove(transfer.Destination, ignored);
    }
    raise(transfer, [&transfer, &message] {
        if (transfer.Events.Failed) {
            transfer.Events.Failed(message);
        }
    });
}

// Runs the event at once on the calling thread, which is why callers may capture by reference. The
// lock makes another thread that wants to set Cancelled wait until the handler has returned.
// Exceptions stop here, as one leaving the thread would end the process.
void Executor::raise(Transfer& transfer, const std::function<void()>& event) {
    std::lock_guard lock(transfer.EventsMutex);
    if (transfer.Cancelled) {
        return;
    }
    try {
        event();
    } catch (...) {
        if (failureSink) {
            failureSink(std::current_exception());
        }
    }
}

namespace {

// The start of the range that a partial response carries ("bytes 100-199/200"); -1 without one.
long long rangeStart(CURL* easy) {
    curl_header* header = nullptr;
    if (curl_easy_header(easy, "Content-Range", 0, CURLH_HEADER, -1, &header) != CURLHE_OK) {
        return -1;
    }
    long long start = -1;
    return std::sscanf(header->value, "bytes %lld-", &start) == 1 ? start : -1;
}

// At the first data of a resumed download: appends when the server sent the rest of the file,
// and otherwise starts the file again (a server that ignores Range sends the whole of it).
bool placeBody(Transfer& transfer) {
    if (transfer.BodyPlaced) {
        return true;
    }
    // Set before the decision, so later pieces of the same body skip it and cannot empty the file
    // again.
    transfer.BodyPlaced = true;
    if (transfer.Events.ResumeFrom <= 0) {
        return true;
    }
    long code = 0;
    CURL* easy = transfer.Request.Handle.get();
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    // The status alone is not enough: with ResumeFrom 100, "bytes 100-199/200" continues the file,
    // while a 206 starting at 0 would put the wrong bytes after the first 100.
    if (code == 206 && rangeStart(easy) == transfer.Events.ResumeFrom) {
        transfer.BodyOffset = transfer.Events.ResumeFrom;
        return true;
    }
    transfer.Received = 0;
    std::FILE* file = transfer.File.get();
    // Flushed first, or bytes still in the stream's buffer could reach the file after it was
    // emptied.
    const bool emptied = std::fflush(file) == 0 && ::ftruncate(::fileno(file), 0) == 0;
    if (code == 206) {
        // A part from elsewhere cannot continue the file; the next download starts it over.
        std::snprintf(transfer.Request.ErrorText, sizeof transfer.Request.ErrorText,
                      "The server sent another part of the file than the one asked for");
        return false;
    }
    return emptied;
}

} // namespace

std::size_t WriteDownload(char* data, std::size_t size, std::size_t count, void* opaque) {
    auto& transfer = *static_cast<Transfer*>(opaque);
    const std::size_t bytes = size * count;
    std::lock_guard lock(transfer.EventsMutex);
    // Refusing data once Cancelled is set stops the writing even before the loop has handled the
    // cancellation.
    if (transfer.Cancelled || !transfer.File || !placeBody(transfer)) {
        return CURL_WRITEFUNC_ERROR;
    }
    const std::optional<std::int64_t> bound = transfer.Events.MaximumBytes;
    // Compares with the room left, before anything is written: with a bound of 1000 and 900
    // received, 100 bytes pass and 101 fail.
    if (bound && static_cast<std::int64_t>(bytes) > *bound - transfer.Received) {
        std::snprintf(transfer.Request.ErrorText, sizeof transfer.Request.ErrorText,
                      "The download is larger than %lld bytes", static_cast<long long>(*bound));
        return CURL_WRITEFUNC_ERROR;
    }
    if (std::fwrite(data, 1, bytes, transfer.File.get()) != bytes) {
        return CURL_WRITEFUNC_ERROR;
    }
    transfer.Received += static_cast<std::int64_t>(bytes);
    transfer.LastData = std::chrono::steady_clock::now();
    curl_off_t total = -1;
    curl_easy_getinfo(transfer.Request.Handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    if (total > 0) {
        // For "bytes 100-199/200" the announced length is 100; the offset of 100 makes the
        // reported total 200. An unknown length is reported as 0.
        total += transfer.BodyOffset; // announced is the size of the part sent
    }
    if (transfer.Events.ReceivingProgressed) {
        try {
            transfer.Events.ReceivingProgressed(transfer.Received, total > 0 ? total : 0);
        } catch (...) {
            // An exception from the progress handler fails the download, so it ends in Failed and
            // does not reach failureSink.
            return CURL_WRITEFUNC_ERROR;
        }
    }
    return bytes;
}

// libcurl calls this regularly even when nothing arrives, and a result other than 0 aborts the
// transfer. As the clock starts at Submit, connecting and waiting for the response count as idle
// time too.
int WatchDownload(void* opaque, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(opaque);
    std::lock_guard lock(transfer.EventsMutex);
    if (std::chrono::steady_clock::now() - transfer.LastData > transfer.IdleLimit) {
        std::snprintf(transfer.Request.ErrorText, sizeof transfer.Request.ErrorText,
                      "No data received for %lld seconds",
                      static_cast<long long>(
                          std::chrono::duration_cast<std::chrono::seconds>(transfer.IdleLimit).count()));
        return 1;
    }
    return 0;
}

// Reports every byte as taken, since a smaller count would fail the request. Without a write
// callback libcurl would print the body to standard output.
std::size_t DiscardBody(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

} // namespace VelmoraBundle::curl
