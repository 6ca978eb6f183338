#include "platform/posix/PosixFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace VelmoraBundle::posix {

namespace {

// The variable's value when it is an absolute path, else empty.
std::filesystem::path absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') {
        return {};
    }
    return value;
}

std::filesystem::path passwordHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) {
        return {};
    }
    return found->pw_dir;
}

} // namespace

std::filesystem::path PosixFolders::Home() {
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') {
        return home;
    }
    return passwordHome();
}

std::filesystem::path PosixFolders::belowHome(const std::filesystem::path& relative) {
    std::filesystem::path home = Home();
    return home.empty() ? home : home / relative;
}

std::filesystem::path PosixFolders::UserData() {
    std::filesystem::path folder = absoluteVariable("XDG_DATA_HOME");
    return folder.empty() ? belowHome(".local/share") : folder;
}

std::filesystem::path PosixFolders::UserPreferences() {
    std::filesystem::path folder = absoluteVariable("XDG_CONFIG_HOME");
    return folder.empty() ? belowHome(".config") : folder;
}

std::filesystem::path PosixFolders::Desktop() {
    return belowHome("Desktop");
}

std::filesystem::path PosixFolders::Documents() {
    return belowHome("Documents");
}

std::filesystem::path PosixFolders::Fonts() {
    std::filesystem::path data = UserData();
    return data.empty() ? data : data / "fonts";
}

std::filesystem::path PosixFolders::Temporary() {
    std::filesystem::path folder = absoluteVariable("TMPDIR");
    return folder.empty() ? std::filesystem::path("/tmp") : folder;
}

} // namespace VelmoraBundle::posix
