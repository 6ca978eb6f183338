#include "storage/PosixFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Errors.h"

namespace VelmoraBundle {

void RaiseErrno() {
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
    descriptor = -1;
    if (closing >= 0 && ::close(closing) != 0 && errno != EINTR) {
        RaiseErrno();
    }
}

FileDescriptor OpenForReading(const std::filesystem::path& file) {
    FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (descriptor.Get() < 0) {
        RaiseErrno();
    }
    return descriptor;
}

FileBytes ReadAll(const FileDescriptor& file) {
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0) {
        RaiseErrno();
    }
    // The size is a hint: the file may change while it is read, so keep reading until the end.
    std::size_t capacity = status.st_size > 0 ? static_cast<std::size_t>(status.st_size) + 1 : 64 * 1024;
    FileBytes bytes;
    bytes.Data = std::make_unique_for_overwrite<char[]>(capacity);
    while (true) {
        if (bytes.Size == capacity) {
            const std::size_t larger = capacity * 2;
            auto grown = std::make_unique_for_overwrite<char[]>(larger);
            std::memcpy(grown.get(), bytes.Data.get(), bytes.Size);
            bytes.Data = std::move(grown);
            capacity = larger;
        }
        const ssize_t count = ::read(file.Get(), bytes.Data.get() + bytes.Size, capacity - bytes.Size);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            RaiseErrno();
        }
        if (count == 0) {
            return bytes;
        }
        bytes.Size += static_cast<std::size_t>(count);
    }
}

std::size_t SizeHint(const FileDescriptor& file) {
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
        if (count == 0) {
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    return filled;
}

FileDescriptor OpenForWriting(const std::filesystem::path& file) {
    FileDescriptor descriptor(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (descriptor.Get() < 0) {
        RaiseErrno();
    }
    return descriptor;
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
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

} // namespace VelmoraBundle
