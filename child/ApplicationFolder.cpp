#include "child/ApplicationFolder.h"

#include <fstream>
#include <iterator>
#include <limits>

namespace VelmoraBundle {

namespace fs = std::filesystem;

namespace {

// Where an install keeps its copy until it is complete, and the folder it replaces until the
// new one is in place.
fs::path incomingFolder(const fs::path& folder) {
    return folder.parent_path() / ("." + folder.filename().string() + ".incoming");
}
fs::path outgoingFolder(const fs::path& folder) {
    return folder.parent_path() / ("." + folder.filename().string() + ".outgoing");
}

} // namespace

std::int64_t ConfigurationVersion(const Json& configuration) {
    if (!configuration.is_object()) {
        return 0;
    }
    const auto version = configuration.find("version");
    if (version == configuration.end() || !version->is_number()) {
        return 0;
    }
    if (version->is_number_float()) {
        // Beyond the integer range the conversion would be undefined: such a version is as new
        // (or as old) as versions get.
        const double value = version->get<double>();
        constexpr double limit = 9.2e18;
        if (value >= limit) {
            return std::numeric_limits<std::int64_t>::max();
        }
        return value <= -limit ? std::numeric_limits<std::int64_t>::min() : static_cast<std::int64_t>(value);
    }
    if (version->is_number_unsigned() &&
        version->get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return version->get<std::int64_t>();
}

std::int64_t ApplicationVersion(const fs::path& folder) {
    std::ifstream stream(folder / "application.json", std::ios::binary);
    if (!stream) {
        return 0;
    }
    return ConfigurationVersion(Json::parse(std::istreambuf_iterator<char>(stream), {}, nullptr, false));
}

bool ApplicationMissing(const fs::path& folder, const std::string& executableFileName) {
    std::error_code error;
    if (executableFileName.empty()) {
        return !fs::is_directory(folder, error) || fs::is_empty(folder, error);
    }
    return !fs::is_regular_file(folder / executableFileName, error);
}

void RecoverInterruptedInstall(const fs::path& folder, const std::string& executableFileName) {
    std::error_code error;
    const fs::path outgoing = outgoingFolder(folder);
    if (fs::is_directory(outgoing, error)) {
        if (ApplicationMissing(folder, executableFileName) &&
            !ApplicationMissing(outgoing, executableFileName)) {
            fs::remove_all(folder, error);
            fs::rename(outgoing, folder, error);
        }
        fs::remove_all(outgoing, error);
    }
    fs::remove_all(incomingFolder(folder), error);
}

fs::path StagingFolder(const fs::path& folder) {
    return incomingFolder(folder);
}

void SwapInFolder(const fs::path& incoming, const fs::path& folder) {
    const fs::path outgoing = outgoingFolder(folder);
    std::error_code ignored;
    const bool replacing = fs::exists(folder);
    if (replacing) {
        fs::remove_all(outgoing);
        fs::rename(folder, outgoing);
    }
    // Cut short here, the next start finds no application but a complete outgoing one and puts
    // it back (RecoverInterruptedInstall).
    try {
        fs::rename(incoming, folder);
    } catch (...) {
        if (replacing) {
            fs::rename(outgoing, folder, ignored);
        }
        fs::remove_all(incoming, ignored);
        throw;
    }
    if (replacing) {
        fs::remove_all(outgoing, ignored);
    }
}

void InstallFolderCopy(const fs::path& source, const fs::path& folder) {
    const fs::path incoming = incomingFolder(folder);
    std::error_code ignored;
    fs::remove_all(incoming);
    fs::create_directories(folder.parent_path());
    try {
        // Regular files keep their permission bits, so the executable stays executable.
        fs::copy(source, incoming, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    } catch (...) {
        fs::remove_all(incoming, ignored);
        throw;
    }
    SwapInFolder(incoming, folder);
}

} // namespace VelmoraBundle
