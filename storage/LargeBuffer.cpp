#include "storage/LargeBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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

void populate(std::uintptr_t first, std::uintptr_t end) {
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}
} // namespace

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
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t shares = std::clamp<std::size_t>(size / largeSize, 1, std::min(mostThreads, cores));
    const std::uintptr_t share = ((end - first) / shares + page - 1) / page * page;
    std::vector<std::jthread> helpers;
    std::uintptr_t start = first;
    for (std::size_t i = 1; i < shares && start + share < end; ++i, start += share) {
        try {
            helpers.emplace_back(populate, start, start + share);
        } catch (const std::system_error&) {
            break; // no more threads now: this one does the rest
        }
    }
    populate(start, end);
}

void ReserveLarge(std::string& text, std::size_t capacity) {
    if (capacity <= text.capacity()) {
        return;
    }
    text.reserve(capacity);
    PopulateForWriting(text.data() + text.size(), text.capacity() - text.size());
}

} // namespace VelmoraBundle
