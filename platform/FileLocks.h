#pragma once
// Locks that hold across processes: one process at a time owns a file's lock, until it lets go or
// ends (a host that crashes leaves no stale lock behind).
#include <filesystem>
#include <memory>

namespace VelmoraBundle::platform {

// Held while it lives.
class FileLock {
public:
    virtual ~FileLock() = default;
};

class FileLocks {
public:
    virtual ~FileLocks() = default;
    // Takes the lock of the file, which is made (empty) when missing; nothing when another holder
    // has it, in this process or another. Never waits. Raises IOError when the file cannot be
    // made or opened or the lock cannot be asked for.
    virtual std::unique_ptr<FileLock> TryLock(const std::filesystem::path& file) = 0;
};

} // namespace VelmoraBundle::platform
