#include "childapp/ChildConfig.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace VelmoraBundle::childapp {

std::filesystem::path ProgramFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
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
