#pragma once
// Desktop services: the default browser and default applications, file types, the OS version.
#include <filesystem>
#include <string>

namespace VelmoraBundle::platform {

// What a caller already knows of a file from a stat of its own.
enum class FileKind { Unknown, Folder, RegularFile, Other };

struct OperatingSystemVersion {
    long long Major = 0;
    long long Minor = 0;
    long long Patch = 0;
    std::string Build; // may be empty
    std::string Text;  // the numbers joined by points, the build text in parentheses
};

class Desktop {
public:
    virtual ~Desktop() = default;
    // Opens the URL in the default web browser. False when that failed.
    virtual bool OpenURL(const std::string& url) = 0;
    // Opens the file with its default application (as a double-click would). False when that failed.
    virtual bool OpenFile(const std::filesystem::path& file) = 0;
    // The MIME type name guessed from the file's name and content. The path comes as text (a path
    // object would split it into its parts again), and a known kind spares the platform a stat of
    // its own: a listing of thousands of files has both already. With Unknown it looks itself.
    // Safe to call from any thread: a listing guesses on several at once.
    virtual std::string GuessMimeType(const std::string& file, FileKind kind) = 0;
    virtual OperatingSystemVersion SystemVersion() = 0;
};

} // namespace VelmoraBundle::platform
