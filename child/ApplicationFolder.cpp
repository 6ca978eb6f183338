#include "child/ApplicationFolder.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

namespace VelmoraBundle {

namespace fs = std::filesystem;

namespace {

// A sibling of folder named after it: before + its name + after, kept in the system's own form
// (a narrow string would pass through the code page on Windows).
fs::path siblingOf(const fs::path& folder, const char* before, const char* after) {
    fs::path name(before);
    name += folder.filename();
    name += after;
    return folder.parent_path() / name;
}

// Where an install keeps its copy until it is complete, and the folder it replaces until the
// new one is in place.
fs::path incomingFolder(const fs::path& folder) {
    return siblingOf(folder, ".", ".incoming");
}
fs::path outgoingFolder(const fs::path& folder) {
    return siblingOf(folder, ".", ".outgoing");
}
// A kept folder that is no longer wanted, or a folder on its way out, until it is removed.
fs::path retiredFolder(const fs::path& folder) {
    return siblingOf(folder, ".", ".retired");
}
fs::path failedVersionFile(const fs::path& folder) {
    return folder.parent_path() / "failed-version.json";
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
        const bool keptRuns = !ApplicationMissing(outgoing, executableFileName);
        if (ApplicationMissing(folder, executableFileName) && keptRuns) {
            fs::remove_all(folder, error);
            fs::rename(outgoing, folder, error);
        } else if (!keptRuns) {
            fs::remove_all(outgoing, error);
        }
    }
    fs::remove_all(retiredFolder(folder), error);
    fs::remove_all(incomingFolder(folder), error);
}

fs::path KeptFolder(const fs::path& folder) {
    return outgoingFolder(folder);
}

bool HasKeptFolder(const fs::path& folder, const std::string& executableFileName) {
    std::error_code error;
    return fs::is_directory(outgoingFolder(folder), error) &&
           !ApplicationMissing(outgoingFolder(folder), executableFileName);
}

void RestoreKeptFolder(const fs::path& folder) {
    const fs::path retired = retiredFolder(folder);
    std::error_code ignored;
    fs::remove_all(retired);
    fs::rename(folder, retired);
    // Cut short here, the next start finds no application but a runnable kept one and puts it back.
    fs::rename(outgoingFolder(folder), folder);
    fs::remove_all(retired, ignored);
}

void RetireKeptFolder(const fs::path& folder) {
    std::error_code ignored;
    if (fs::exists(outgoingFolder(folder), ignored)) {
        fs::remove_all(retiredFolder(folder), ignored);
        fs::rename(outgoingFolder(folder), retiredFolder(folder), ignored);
    }
}

std::int64_t FailedVersion(const fs::path& folder) {
    std::ifstream stream(failedVersionFile(folder), std::ios::binary);
    if (!stream) {
        return 0;
    }
    return ConfigurationVersion(Json::parse(std::istreambuf_iterator<char>(stream), {}, nullptr, false));
}

void RecordFailedVersion(const fs::path& folder, std::int64_t version, const std::string& reason) {
    if (version <= FailedVersion(folder)) {
        return;
    }
    // Written aside and renamed, so that a start cut short leaves the old record or the new one.
    const fs::path file = failedVersionFile(folder);
    const fs::path written = siblingOf(file, "", ".new");
    {
        std::ofstream stream(written, std::ios::binary | std::ios::trunc);
        stream << Json{{"version", version}, {"reason", reason}}.dump(-1, ' ', false,
                                                                      Json::error_handler_t::replace)
               << "\n";
        if (!stream.flush()) {
            throw fs::filesystem_error("Unable to write", written, std::make_error_code(std::errc::io_error));
        }
    }
    fs::rename(written, file);
}

fs::path StagingFolder(const fs::path& folder) {
    return incomingFolder(folder);
}

void SwapInFolder(const fs::path& incoming, const fs::path& folder, const std::string& executableFileName) {
    const fs::path outgoing = outgoingFolder(folder);
    std::error_code ignored;
    const bool replacing = fs::exists(folder);
    // A kept folder still there means the folder's child never answered: the kept one stays the
    // way back, and the folder goes aside to be removed.
    const bool keeping = HasKeptFolder(folder, executableFileName);
    const fs::path aside = keeping ? retiredFolder(folder) : outgoing;
    if (replacing) {
        fs::remove_all(aside);
        fs::rename(folder, aside);
    }
    // Cut short here, the next start finds no application but a complete outgoing one and puts
    // it back (RecoverInterruptedInstall).
    try {
        fs::rename(incoming, folder);
    } catch (...) {
        if (replacing) {
            fs::rename(aside, folder, ignored);
        }
        fs::remove_all(incoming, ignored);
        throw;
    }
    if (keeping || (replacing && ApplicationMissing(aside, executableFileName))) {
        fs::remove_all(aside, ignored);
    }
}

void InstallFolderCopy(const fs::path& source, const fs::path& folder,
                       const std::string& executableFileName) {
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
    SwapInFolder(incoming, folder, executableFileName);
}

} // namespace VelmoraBundle
