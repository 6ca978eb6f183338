#pragma once
// The platform's special folders. An empty path means the platform has no such folder.
#include <filesystem>

namespace VelmoraBundle::platform {

class SpecialFolders {
public:
    virtual ~SpecialFolders() = default;
    // Per-user application data ($XDG_DATA_HOME, or ~/.local/share).
    virtual std::filesystem::path UserData() = 0;
    // Per-user preferences ($XDG_CONFIG_HOME, or ~/.config).
    virtual std::filesystem::path UserPreferences() = 0;
    virtual std::filesystem::path Desktop() = 0;
    virtual std::filesystem::path Documents() = 0;
    virtual std::filesystem::path Home() = 0;
    virtual std::filesystem::path Fonts() = 0;
    virtual std::filesystem::path Temporary() = 0;
    virtual std::filesystem::path SharedData() = 0;
    virtual std::filesystem::path SharedDesktop() = 0;
    virtual std::filesystem::path SharedDocuments() = 0;
    virtual std::filesystem::path SharedPreferences() = 0;
};

} // namespace VelmoraBundle::platform
