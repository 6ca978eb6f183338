#pragma once
// An open POSIX file descriptor, closed when it goes away.
#include <unistd.h>

namespace VelmoraBundle::posix {

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : descriptor(descriptor) {}
    ~FileDescriptor() {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor(other.descriptor) { other.descriptor = -1; }
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    int Get() const { return descriptor; }
    // Gives the descriptor up to the caller, who closes it.
    int Release() {
        const int released = descriptor;
        descriptor = -1;
        return released;
    }

private:
    int descriptor;
};

} // namespace VelmoraBundle::posix
