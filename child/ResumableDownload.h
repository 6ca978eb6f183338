#pragma once
// Downloads that continue where an earlier start left off (the connection lost, the host closed,
// the machine off). Each is saved in a partial file of the data folder, outside the application
// folder that every install replaces, named by the release's role and hash so that it only ever
// continues the same file; the rest is asked for with an HTTP Range request.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "child/UpdateSignature.h"
#include "platform/Http.h"

namespace VelmoraBundle {

// The partial file in the data folder for the release that the statement describes.
std::filesystem::path PartialDownloadFile(const std::filesystem::path& dataFolder,
                                          const ReleaseStatement& statement);

// Removes the role's partial files in the data folder, but keep: those of releases that are no
// longer wanted.
void RemovePartialDownloads(const std::filesystem::path& dataFolder, const std::string& role,
                            const std::filesystem::path& keep = {});

enum class DownloadEnd {
    // The file holds `size` bytes: whether they are the right ones is the caller's check.
    Complete,
    // Cut short: what arrived stays for the next start to continue.
    Cut,
    // Answered with an error status, whose body the file now holds.
    ErrorStatus,
    // The server sent more than the statement's size: nothing of it is kept.
    Overrun,
};

struct DownloadOutcome {
    DownloadEnd End = DownloadEnd::Cut;
    // Why no whole body came (refused, too large, past its deadline); empty when one did.
    std::string Failure;
};

// Downloads url into the release's partial file in the data folder (PartialDownloadFile),
// continuing the bytes it holds, bounded by the statement's size and by deadline; a file that
// already holds that many bytes is not downloaded again, one that holds more starts over. Partial
// files of other releases of the same role go first. waiting is called with the progress in
// percent, when worth reporting, while the download runs; what it raises passes on, the file kept.
DownloadOutcome ResumeDownload(platform::HttpClient& client, const std::string& url,
                               const std::filesystem::path& dataFolder, const ReleaseStatement& statement,
                               std::optional<std::chrono::milliseconds> deadline,
                               const std::function<void(std::optional<double> percent)>& waiting);

} // namespace VelmoraBundle
