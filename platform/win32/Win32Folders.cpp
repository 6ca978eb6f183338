#include "Win32Folders.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace VelmoraBundle::win32 {

namespace {

// The folder's path, or empty when this system has none (or it cannot be made).
std::filesystem::path knownFolder(REFKNOWNFOLDERID folder) {
    wchar_t* path = nullptr;
    std::filesystem::path found;
    if (SUCCEEDED(::SHGetKnownFolderPath(folder, KF_FLAG_DEFAULT, nullptr, &path)) && path) {
        found = path;
    }
    ::CoTaskMemFree(path);
    return found;
}

} // namespace

std::filesystem::path Win32Folders::UserData() {
    return knownFolder(FOLDERID_RoamingAppData);
}

std::filesystem::path Win32Folders::UserPreferences() {
    return knownFolder(FOLDERID_RoamingAppData);
}

std::filesystem::path Win32Folders::Desktop() {
    return knownFolder(FOLDERID_Desktop);
}

std::filesystem::path Win32Folders::Documents() {
    return knownFolder(FOLDERID_Documents);
}

std::filesystem::path Win32Folders::Home() {
    return knownFolder(FOLDERID_Profile);
}

std::filesystem::path Win32Folders::Fonts() {
    return knownFolder(FOLDERID_Fonts);
}

std::filesystem::path Win32Folders::Temporary() {
    wchar_t path[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, path);
    if (length == 0 || length > MAX_PATH) {
        return {};
    }
    return std::filesystem::path(std::wstring(path, length)).parent_path();
}

std::filesystem::path Win32Folders::SharedData() {
    return knownFolder(FOLDERID_ProgramData);
}

std::filesystem::path Win32Folders::SharedDesktop() {
    return knownFolder(FOLDERID_PublicDesktop);
}

std::filesystem::path Win32Folders::SharedDocuments() {
    return knownFolder(FOLDERID_PublicDocuments);
}

std::filesystem::path Win32Folders::SharedPreferences() {
    return knownFolder(FOLDERID_ProgramData);
}

} // namespace VelmoraBundle::win32
