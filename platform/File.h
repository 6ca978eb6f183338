#pragma once
// Whole-file reading and writing of regular files. Only regular files are opened: a folder, a
// pipe or a device is refused before it is opened, so that nothing waits for a writer that never
// comes or reads without end. Failures raise IOError with the system's error number and text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>

namespace VelmoraBundle::platform {

// An open regular file, closed when it goes away.
class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept : handle(other.handle) { other.handle = closed; }
    // Takes the other's file; this one's is closed with the other.
    File& operator=(File&& other) noexcept {
        std::swap(handle, other.handle);
        return *this;
    }

    // Opens an existing regular file for reading, links followed. IOError EISDIR for a folder,
    // EINVAL for anything else that is not a regular file.
    static File OpenForReading(const std::filesystem::path& file);
    // The same, but a symbolic link in the file's own place is refused rather than followed: a
    // download that the host itself wrote is read only as that file.
    static File OpenOwnFile(const std::filesystem::path& file);
    // Creates the file, or truncates an existing regular file, for writing; refuses what
    // OpenForReading refuses.
    static File OpenForWriting(const std::filesystem::path& file);

    // The open file's size now: the file may still change while it is read.
    std::uint64_t Size() const;
    // Reads until the buffer is full or the file ends; returns the bytes read.
    std::size_t ReadSome(char* buffer, std::size_t size) const;
    // Writes all the bytes at the file's position.
    void WriteAll(std::string_view bytes) const;
    // Moves the position to offset bytes from the start (Begin), the position (Current) or the
    // end (End); returns the new position from the start.
    enum class Origin { Begin, Current, End };
    std::int64_t Seek(std::int64_t offset, Origin origin) const;
    // Closes now and reports a failure of the close itself (data that did not reach the disk).
    void Close();

private:
    // The system's handle of the open file, opaque to the callers.
    static constexpr std::intptr_t closed = -1;
    explicit File(std::intptr_t handle) : handle(handle) {}
    std::intptr_t handle = closed;
};

} // namespace VelmoraBundle::platform
