#pragma once
// File locks with flock(2): the lock belongs to the open file, so it ends with the process, and a
// second open of the same file, in this process or another, cannot take it meanwhile.
#include "platform/FileLocks.h"

namespace VelmoraBundle::posix {

class PosixFileLocks final : public platform::FileLocks {
public:
    std::unique_ptr<platform::FileLock> TryLock(const std::filesystem::path& file) override;
};

} // namespace VelmoraBundle::posix
