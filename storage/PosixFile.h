#pragma once
// Whole-file reading and writing over POSIX descriptors. Failures raise IOError with errno and
// strerror's text.
#include <cstddef>
#include <filesystem>
#include <memory>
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

// The bytes of a file, read in one buffer without initialising it first.
struct FileBytes {
    std::unique_ptr<char[]> Data;
    std::size_t Size = 0;
    std::string_view View() const { return {Data.get(), Size}; }
};

// Opens an existing file for reading.
FileDescriptor OpenForReading(const std::filesystem::path& file);
// Reads everything from the descriptor's current position to its end.
FileBytes ReadAll(const FileDescriptor& file);
// The file's size now: a hint only, the file may change while it is read.
std::size_t SizeHint(const FileDescriptor& file);
// Reads until the buffer is full or the file ends; returns the bytes read.
std::size_t ReadSome(const FileDescriptor& file, char* buffer, std::size_t size);
// Creates the file, or truncates an existing one, for writing.
FileDescriptor OpenForWriting(const std::filesystem::path& file);
// Writes all the bytes at the descriptor's position.
void WriteAll(const FileDescriptor& file, std::string_view bytes);

// An IOError for the current errno.
[[noreturn]] void RaiseErrno();

} // namespace VelmoraBundle
