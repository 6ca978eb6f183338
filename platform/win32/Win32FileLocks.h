#pragma once
// Cross-process file locks on Windows: an exclusive LockFileEx of the file's first byte, which
// the system lets go when the handle closes or the process ends.
#include "platform/FileLocks.h"

namespace VelmoraBundle::win32 {

class Win32FileLocks final : public platform::FileLocks {
public:
    std::unique_ptr<platform::FileLock> TryLock(const std::filesystem::path& file) override;
};

} // namespace VelmoraBundle::win32
