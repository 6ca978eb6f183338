// The file interface over POSIX descriptors.
#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "UniqueFd.h"
#include "platform/Errors.h"

namespace VelmoraBundle::platform {

namespace {

[[noreturn]] void raiseErrno() {
    const int number = errno;
    throw IOError(number, std::strerror(number));
}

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
int openRegular(const std::filesystem::path& file, int flags) {
    posix::UniqueFd descriptor(::open(file.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666));
    if (descriptor.get() < 0) {
        raiseErrno();
    }
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) {
        raiseErrno();
    }
    requireRegular(status.st_mode);
    if (::fcntl(descriptor.get(), F_SETFL, 0) != 0) {
        raiseErrno();
    }
    return descriptor.release();
}

int descriptorOf(std::intptr_t handle) {
    return static_cast<int>(handle);
}

} // namespace

File::~File() {
    if (handle != closed) {
        ::close(descriptorOf(handle));
    }
}

void File::Close() {
    const int closing = descriptorOf(handle);
    handle = closed;
    if (closing >= 0 && ::close(closing) != 0 && errno != EINTR) {
        raiseErrno();
    }
}

File File::OpenForReading(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        raiseErrno();
    }
    requireRegular(status.st_mode);
    return File(openRegular(file, O_RDONLY));
}

File File::OpenOwnFile(const std::filesystem::path& file) {
    return File(openRegular(file, O_RDONLY | O_NOFOLLOW));
}

File File::OpenForWriting(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) == 0) {
        requireRegular(status.st_mode);
    } else if (errno != ENOENT) {
        raiseErrno();
    }
    return File(openRegular(file, O_WRONLY | O_CREAT | O_TRUNC));
}

std::uint64_t File::Size() const {
    struct stat status {};
    if (::fstat(descriptorOf(handle), &status) != 0) {
        raiseErrno();
    }
    return status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

std::size_t File::ReadSome(char* buffer, std::size_t size) const {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t count = ::read(descriptorOf(handle), buffer + filled, size - filled);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            raiseErrno();
        }
        if (count == 0) {
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    return filled;
}

void File::WriteAll(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t count = ::write(descriptorOf(handle), bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            raiseErrno();
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

std::int64_t File::Seek(std::int64_t offset, Origin origin) const {
    const int whence = origin == Origin::Begin ? SEEK_SET : origin == Origin::Current ? SEEK_CUR : SEEK_END;
    const off_t position = ::lseek(descriptorOf(handle), static_cast<off_t>(offset), whence);
    if (position < 0) {
        raiseErrno();
    }
    return position;
}

} // namespace VelmoraBundle::platform
