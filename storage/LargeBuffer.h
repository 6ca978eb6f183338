#pragma once
// Buffers of many megabytes (a file's Base64 text, the body that carries it) fill faster when their
// pages exist before the first write: the kernel makes them in one call per thread, several
// threads at once, instead of taking one trap per page on the writing thread.
#include <cstddef>
#include <string>

namespace VelmoraBundle {

// Asks the kernel to provide the pages of the range now. Contents are left as they are; where the
// kernel cannot, the pages come as they are first written, as usual.
void PopulateForWriting(char* data, std::size_t size);

// Reserves room for `capacity` characters; a large room is populated up front.
void ReserveLarge(std::string& text, std::size_t capacity);

} // namespace VelmoraBundle
