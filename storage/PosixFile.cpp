/*
 * Opens regular files and moves bytes through their descriptors, turning each failed system call
 * into an IOError. Both open functions check the path's type first, then go through openRegular,
 * which checks the opened item again and hands back an owning FileDescriptor. Reading and writing
 * loop over partial transfers and calls interrupted by a signal, so callers see only complete
 * results or an exception.
 */
#include "storage/PosixFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Errors.h"

namespace VelmoraBundle {

namespace {

// Raises the refusal of an item that is not a regular file.
void requireRegular(mode_t mode) {
    if (S_ISDIR(mode)) {
        throw IOError(EISDIR, std::strerror(EISDIR));
    }
    if (!S_ISREG(mode)) {
        throw IOError(EINVAL, "Not a regular file.");
    }
}

// Opens with O_NONBLOCK, so that an item swapped for a pipe after the check cannot hold the open,
// and checks again what was opened; then reads and writes block as usual.
FileDescriptor openRegular(const std::filesystem::path& file, int flags) {
    // Mode 0666 is narrowed by the process's umask and matters only when the file is created.
    // O_CLOEXEC keeps the descriptor out of programs started by exec.
    FileDescriptor descriptor(::open(file.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666));
    if (descriptor.Get() < 0) {
        RaiseErrno();
    }
    struct stat status {};
    if (::fstat(descriptor.Get(), &status) != 0) {
        RaiseErrno();
    }
    requireRegular(status.st_mode);
    // F_SETFL leaves the access mode alone, so 0 clears O_NONBLOCK without making the file
    // unreadable or unwritable.
    if (::fcntl(descriptor.Get(), F_SETFL, 0) != 0) {
        RaiseErrno();
    }
    return descriptor;
}

} // namespace

void RaiseErrno() {
    // Copied first, because strerror and the building of the exception may change errno.
    const int number = errno;
    throw IOError(number, std::strerror(number));
}

FileDescriptor::~FileDescriptor() {
    if (descriptor >= 0) {
        ::close(descriptor);
    }
}

void FileDescriptor::Close() {
    const int closing = descriptor;
    // Cleared before the close, so that the destructor does not close the number again when this
    // throws; by then another thread may have been given the same number.
    descriptor = -1;
    if (closing >= 0 && ::close(closing) != 0 && errno != EINTR) {
        RaiseErrno();
    }
}

FileDescriptor OpenForReading(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        RaiseErrno();
    }
    requireRegular(status.st_mode);
    return openRegular(file, O_RDONLY);
}

FileDescriptor OpenForWriting(const std::filesystem::path& file) {
    struct stat status {};
    // A missing file passes, since the open below creates it; other stat failures are raised.
    if (::stat(file.c_str(), &status) == 0) {
        requireRegular(status.st_mode);
    } else if (errno != ENOENT) {
        RaiseErrno();
    }
    return openRegular(file, O_WRONLY | O_CREAT | O_TRUNC);
}

std::size_t FileSize(const FileDescriptor& file) {
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0) {
        RaiseErrno();
    }
    return status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 0;
}

std::size_t ReadSome(const FileDescriptor& file, char* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t count = ::read(file.Get(), buffer + filled, size - filled);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            RaiseErrno();
        }
        // End of file: the result is then smaller than size, or 0 if nothing was left.
        if (count == 0) {
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    return filled;
}

void WriteAll(const FileDescriptor& file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(file.Get(), bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            RaiseErrno();
        }
        // A write may take only part of the bytes; the rest goes out in the next round.
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

} // namespace VelmoraBundle
