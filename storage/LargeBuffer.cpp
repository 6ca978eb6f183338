#include "storage/LargeBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14
#endif

namespace VelmoraBundle {

namespace {
constexpr std::size_t largeSize = 4 << 20;
constexpr std::size_t mostThreads = 8;

// Set while a thread does a share: work that shares itself out again inside a share (a JSON
// array of long texts) runs on that thread instead of starting threads of threads.
thread_local bool insideShare = false;

class ShareScope {
public:
    ShareScope() : outer(insideShare) { insideShare = true; }
    ~ShareScope() { insideShare = outer; }
    ShareScope(const ShareScope&) = delete;
    ShareScope& operator=(const ShareScope&) = delete;

private:
    bool outer;
};

void populate(std::uintptr_t first, std::uintptr_t end) {
    if (end > first) {
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
    }
}
} // namespace

void RunInShares(std::size_t shares, const std::function<void(std::size_t share)>& work) {
    // A failure on a helper thread (memory that ran out) comes back to the caller, first one first.
    std::vector<std::exception_ptr> failures(shares);
    const auto guarded = [&](std::size_t share) {
        const ShareScope scope;
        try {
            work(share);
        } catch (...) {
            failures[share] = std::current_exception();
        }
    };
    std::size_t next = insideShare ? 0 : 1;
    if (!insideShare) {
        std::vector<std::jthread> helpers;
        for (; next < shares; ++next) {
            try {
                helpers.emplace_back(guarded, next);
            } catch (const std::system_error&) {
                break;
            }
        }
        if (shares > 0) {
            guarded(0);
        }
    }
    // What no helper took (none are started inside a share) is done here, in order.
    for (; next < shares; ++next) {
        guarded(next);
    }
    for (const auto& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

std::size_t SharesFor(std::size_t size, std::size_t perShare) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(size / perShare, 1, std::min(mostThreads, cores));
}

void PopulateForWriting(char* data, std::size_t size) {
    if (size < largeSize) {
        return;
    }
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Only whole pages inside the range: the pages at its edges may hold other data.
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
    if (end <= first) {
        return;
    }
    // Huge pages where the system gives them on request: one fault and one allocation for 2 MiB
    // instead of 512.
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    const std::size_t shares = SharesFor(size, largeSize);
    const std::uintptr_t pages = (end - first) / page;
    RunInShares(shares, [&](std::size_t share) {
        populate(first + pages * share / shares * page, first + pages * (share + 1) / shares * page);
    });
}

void ReserveLarge(std::string& text, std::size_t capacity) {
    if (capacity <= text.capacity()) {
        return;
    }
    text.reserve(capacity);
    PopulateForWriting(text.data() + text.size(), text.capacity() - text.size());
}

} // namespace VelmoraBundle
