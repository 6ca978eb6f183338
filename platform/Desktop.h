#pragma once
// Desktop services: the default browser and default applications, file types, the OS version.
#include <filesystem>
#include <string>

namespace VelmoraBundle::platform {

struct OperatingSystemVersion {
    long long Major = 0;
    long long Minor = 0;
    long long Patch = 0;
    std::string Build;  // may be empty
    std::string Text;   // the numbers joined by points, the build text in parentheses
};

class Desktop {
public:
    virtual ~Desktop() = default;
    // Opens the URL in the default web browser. False when that failed.
    virtual bool OpenURL(const std::string& url) = 0;
    // Opens the file with its default application (as a double-click would). False when that failed.
    virtual bool OpenFile(const std::filesystem::path& file) = 0;
    // The MIME type name guessed from the file's name and content.
    virtual std::string GuessMimeType(const std::filesystem::path& file) = 0;
    virtual OperatingSystemVersion SystemVersion() = 0;
};

} // namespace VelmoraBundle::platform
