#pragma once
// Desktop services on Windows: the default program of a file or URL through the shell
// (ShellExecuteExW, which also starts a downloaded installer), types by the registry's
// "Content Type" of an extension, and the system's version.
#include <string_view>

#include "platform/Desktop.h"

namespace VelmoraBundle::win32 {

class Win32Desktop : public platform::Desktop {
public:
    bool OpenURL(const std::string& url) override;
    bool OpenFile(const std::filesystem::path& file) override;
    std::string GuessMimeType(const std::string& file, platform::FileKind kind) override;
    // RtlGetVersion's numbers, which unlike GetVersionEx's are not those of a compatibility mode.
    platform::OperatingSystemVersion SystemVersion() override;
};

// "10.0.19045" and, with a build text, "10.0.19045 (Service Pack 1)".
platform::OperatingSystemVersion WindowsVersion(long long major, long long minor, long long build,
                                                std::string_view servicePack);

} // namespace VelmoraBundle::win32
