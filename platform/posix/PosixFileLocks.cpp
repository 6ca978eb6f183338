#include "platform/posix/PosixFileLocks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/Errors.h"

namespace VelmoraBundle::posix {

namespace {

class PosixFileLock final : public platform::FileLock {
public:
    explicit PosixFileLock(int descriptor) : descriptor(descriptor) {}
    ~PosixFileLock() override { ::close(descriptor); }
    PosixFileLock(const PosixFileLock&) = delete;
    PosixFileLock& operator=(const PosixFileLock&) = delete;

private:
    int descriptor;
};

[[noreturn]] void fail(int number, const std::string& what, const std::filesystem::path& file) {
    throw IOError(number, "Unable to " + what + " " + file.string() + ": " + std::strerror(number));
}

} // namespace

std::unique_ptr<platform::FileLock> PosixFileLocks::TryLock(const std::filesystem::path& file) {
    // Not inherited: a child started later must not keep the lock after the host is gone. Opened
    // for writing, as an exclusive lock needs where flock is emulated (NFS).
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        fail(errno, "open the lock file", file);
    }
    int result;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int number = errno;
        ::close(descriptor);
        if (number == EWOULDBLOCK) {
            return nullptr;
        }
        fail(number, "lock", file);
    }
    return std::make_unique<PosixFileLock>(descriptor);
}

} // namespace VelmoraBundle::posix
