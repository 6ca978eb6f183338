#include "childapp/ChildConfig.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#ifdef _WIN32
#include <windows.h>
#endif

namespace VelmoraBundle::childapp {

std::filesystem::path ProgramFolder() {
#ifdef _WIN32
    // Wide characters, so a folder with any name works; grown until the name fits.
    std::wstring name(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            throw std::runtime_error("cannot find the program's own file");
        }
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

std::string LaunchSecret() {
    const char* secret = std::getenv("VELMORA_BUNDLE_SECRET");
    return secret ? secret : "";
}

std::string ReadBundleId(const std::filesystem::path& applicationJson) {
    std::ifstream stream(applicationJson, std::ios::binary);
    if (!stream) {
        throw std::runtime_error("cannot read " + applicationJson.string());
    }
    std::stringstream text;
    text << stream.rdbuf();
    const auto document = nlohmann::json::parse(text.str(), nullptr, false);
    const auto bundleId = document.is_object() ? document.find("bundleId") : document.end();
    if (!document.is_object() || bundleId == document.end() || !bundleId->is_string() ||
        bundleId->get<std::string>().empty()) {
        throw std::runtime_error(applicationJson.string() + " holds no \"bundleId\" text");
    }
    return bundleId->get<std::string>();
}

} // namespace VelmoraBundle::childapp
