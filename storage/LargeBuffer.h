#pragma once
// Buffers of many megabytes (a file's Base64 text, the body that carries it) fill faster when their
// pages exist before the first write: the kernel makes them in one call per thread, several
// threads at once, instead of taking one trap per page on the writing thread.
#include <cstddef>
#include <functional>
#include <string>

namespace VelmoraBundle {

// Asks the kernel to provide the pages of the range now. Contents are left as they are; where the
// kernel cannot, the pages come as they are first written, as usual.
void PopulateForWriting(char* data, std::size_t size);

// Runs work(0) … work(shares - 1), each on a thread of its own, and returns when all are done.
// When no more threads can be started, the calling thread does the remaining shares itself. A
// share that fails does not stop the others; the first failure is raised once all are done.
void RunInShares(std::size_t shares, const std::function<void(std::size_t share)>& work);

// How many shares a job of `size` bytes is worth: one for every `perShare` bytes, at most the
// number of cores (and at most eight), at least one.
std::size_t SharesFor(std::size_t size, std::size_t perShare);

// Reserves room for `capacity` characters; a large room is populated up front.
void ReserveLarge(std::string& text, std::size_t capacity);

} // namespace VelmoraBundle
