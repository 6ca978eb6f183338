#pragma once
// Special folders by the XDG Base Directory rules: an XDG variable counts only when it holds an
// absolute path, otherwise the folder below the home folder is used. Without a home folder the
// per-user folders are empty (the platform has none).
#include "platform/SpecialFolders.h"

namespace VelmoraBundle::posix {

class PosixFolders : public platform::SpecialFolders {
public:
    // $XDG_DATA_HOME, or ~/.local/share.
    std::filesystem::path UserData() override;
    // $XDG_CONFIG_HOME, or ~/.config.
    std::filesystem::path UserPreferences() override;
    // ~/Desktop and ~/Documents; a desktop backend knows the user's localised names.
    std::filesystem::path Desktop() override;
    std::filesystem::path Documents() override;
    // $HOME, or the password database's entry for the user.
    std::filesystem::path Home() override;
    // The user's font folder below the per-user data folder.
    std::filesystem::path Fonts() override;
    // $TMPDIR, or /tmp.
    std::filesystem::path Temporary() override;
    std::filesystem::path SharedData() override { return "/usr/local/share"; }
    std::filesystem::path SharedDesktop() override { return "/usr/share"; }
    std::filesystem::path SharedDocuments() override { return "/usr/share"; }
    std::filesystem::path SharedPreferences() override { return "/etc/xdg"; }

protected:
    // The folder below the home folder, or empty without a home folder.
    std::filesystem::path belowHome(const std::filesystem::path& relative);
};

} // namespace VelmoraBundle::posix
