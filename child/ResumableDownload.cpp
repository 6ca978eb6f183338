#include "child/ResumableDownload.h"

#include <system_error>

#include "child/UpdateDownload.h"
#include "child/Updater.h"
#include "platform/Paths.h"

namespace VelmoraBundle {

namespace fs = std::filesystem;

namespace {

constexpr const char* partialExtension = ".partial";
// Enough of the hash to tell releases apart; the whole of it is checked once the file is in.
constexpr std::size_t hashDigits = 16;

std::string rolePrefix(const std::string& role) {
    return "download-" + role + "-";
}

} // namespace

void RemovePartialDownloads(const fs::path& dataFolder, const std::string& role, const fs::path& keep) {
    std::error_code error;
    for (const auto& item : fs::directory_iterator(dataFolder, error)) {
        const std::string name = platform::Utf8FromPath(item.path().filename());
        if (item.path() != keep && name.rfind(rolePrefix(role), 0) == 0 &&
            item.path().extension() == partialExtension) {
            fs::remove(item.path(), error);
        }
    }
}

fs::path PartialDownloadFile(const fs::path& dataFolder, const ReleaseStatement& statement) {
    return dataFolder /
           (rolePrefix(statement.Role) + statement.Sha256.substr(0, hashDigits) + partialExtension);
}

DownloadOutcome ResumeDownload(platform::HttpClient& client, const std::string& url,
                               const fs::path& dataFolder, const ReleaseStatement& statement,
                               std::optional<std::chrono::milliseconds> deadline,
                               const std::function<void(std::optional<double> percent)>& waiting) {
    const fs::path partial = PartialDownloadFile(dataFolder, statement);
    const std::int64_t size = statement.Size;
    RemovePartialDownloads(dataFolder, statement.Role, partial);
    std::error_code missing;
    const auto saved = static_cast<std::int64_t>(fs::file_size(partial, missing));
    if (!missing && saved == size) {
        return {DownloadEnd::Complete, {}}; // all in at an earlier start, which ended before its check
    }
    if (!missing && saved > size) {
        fs::remove(partial, missing);
    }
    Updater worker(client, url, partial);
    worker.MaximumBytes = size;
    worker.Resumable = true;
    worker.Deadline = deadline;
    RunDownload(worker, waiting);
    if (worker.Result) {
        return {DownloadEnd::Complete, {}};
    }
    if (worker.fileWasReceived) {
        return {DownloadEnd::ErrorStatus, worker.FailureMessage()};
    }
    // Cut when it ran past the size: a server that sends more than the release is not continued.
    const auto received = static_cast<std::int64_t>(fs::file_size(partial, missing));
    if (!missing && received >= size) {
        fs::remove(partial, missing);
        return {DownloadEnd::Overrun, worker.FailureMessage()};
    }
    return {DownloadEnd::Cut, worker.FailureMessage()};
}

} // namespace VelmoraBundle
