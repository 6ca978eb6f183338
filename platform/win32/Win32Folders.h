#pragma once
// Special folders from the Known Folders API. The per-user application data is the roaming one,
// which Windows copies between the machines of a user's domain; settings live there too.
#include "platform/SpecialFolders.h"

namespace VelmoraBundle::win32 {

class Win32Folders : public platform::SpecialFolders {
public:
    // FOLDERID_RoamingAppData (%APPDATA%).
    std::filesystem::path UserData() override;
    // FOLDERID_RoamingAppData as well: Windows has no folder of preferences apart.
    std::filesystem::path UserPreferences() override;
    std::filesystem::path Desktop() override;
    std::filesystem::path Documents() override;
    // FOLDERID_Profile (%USERPROFILE%).
    std::filesystem::path Home() override;
    std::filesystem::path Fonts() override;
    // GetTempPathW.
    std::filesystem::path Temporary() override;
    // FOLDERID_ProgramData.
    std::filesystem::path SharedData() override;
    // FOLDERID_PublicDesktop and FOLDERID_PublicDocuments.
    std::filesystem::path SharedDesktop() override;
    std::filesystem::path SharedDocuments() override;
    // FOLDERID_ProgramData.
    std::filesystem::path SharedPreferences() override;
};

} // namespace VelmoraBundle::win32
