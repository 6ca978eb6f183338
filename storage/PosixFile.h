#pragma once
// Whole-file reading and writing over POSIX descriptors. Only regular files are opened: a folder,
// a pipe or a device is refused before it is opened, so that nothing waits for a writer that never
// comes or reads without end. Failures raise IOError with errno and strerror's text.
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace VelmoraBundle {

// An open file descriptor, closed when it goes away.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : descriptor(descriptor) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor(other.descriptor) { other.descriptor = -1; }
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    int Get() const { return descriptor; }
    // Closes now and reports a failure of the close itself (data that did not reach the disk).
    void Close();

private:
    int descriptor;
};

// Opens an existing regular file for reading (links followed). IOError EISDIR for a folder,
// EINVAL for anything else that is not a regular file.
FileDescriptor OpenForReading(const std::filesystem::path& file);
// Creates the file, or truncates an existing regular file, for writing; refuses what
// OpenForReading refuses.
FileDescriptor OpenForWriting(const std::filesystem::path& file);
// The open file's size now: the file may still change while it is read.
std::size_t FileSize(const FileDescriptor& file);
// Reads until the buffer is full or the file ends; returns the bytes read.
std::size_t ReadSome(const FileDescriptor& file, char* buffer, std::size_t size);
// Writes all the bytes at the descriptor's position.
void WriteAll(const FileDescriptor& file, std::string_view bytes);

// An IOError for the current errno.
[[noreturn]] void RaiseErrno();

} // namespace VelmoraBundle
