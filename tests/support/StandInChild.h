#pragma once
// The end-to-end tests' stand-in child in the demo's data folder: newer than the shipped copy, so
// that the demo keeps it; it serves the page "Demo Page".
#include <filesystem>
#include <fstream>

namespace VelmoraBundle::test {

inline void InstallStandInChild(const std::filesystem::path& home) {
    const auto application = home / ".local/share/com.velmorabundle.demo/application";
    std::filesystem::create_directories(application);
    std::filesystem::copy_file(std::filesystem::path(VELMORA_BIN_DIR).parent_path() / "tests" /
                                   "velmora-e2e-child",
                               application / "velmorabundleweb");
    std::ofstream(application / "application.json")
        << R"({"version": 999, "bundleId": "com.velmorabundle.demo"})";
}

} // namespace VelmoraBundle::test
