/*
 * Owns one file descriptor and closes it on destruction, on reset or when another is moved in.
 * Ownership moves through release, which leaves -1 behind, so two owners never close the same
 * descriptor.
 */
#pragma once
// A file descriptor that is closed when its owner goes.
#include <unistd.h>

namespace VelmoraBundle::posix {

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        // Without this check, moving an object into itself would close its own descriptor.
        if (this != &other) {
            reset();
            fd = other.release();
        }
        return *this;
    }
    int get() const { return fd; }
    // Zero is a valid descriptor, so only negative values mean empty.
    explicit operator bool() const { return fd >= 0; }
    // The caller must close the returned descriptor from here on.
    int release() {
        int kept = fd;
        fd = -1;
        return kept;
    }
    void reset() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

private:
    int fd;
};

} // namespace VelmoraBundle::posix
