#pragma once
// Installing the child application: the shipped copy, updates that the update manifest announces,
// and the host's own installer. An update is checked before it is downloaded (its publisher's
// signed release statement), bounded while it downloads, checked again once it is in (its size
// and hash), unpacked from that same open file into a folder beside the installed one, checked
// once more (its configuration) and only then swapped in. Whatever fails on the way leaves the
// installed child as it was and removes the unpacked copy; a download cut short stays in its
// partial file for the next start to continue, one that fails its check is deleted.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "child/Manifest.h"
#include "child/ResumableDownload.h"
#include "child/UpdateDeadlines.h"
#include "child/UpdateSignature.h"
#include "child/Updater.h"
#include "platform/Http.h"
#include "platform/SystemLog.h"

namespace VelmoraBundle {

// The largest download that an update may be, whatever its statement says.
constexpr std::int64_t MaximumDownloadBytes = std::int64_t{1} << 30;
// The largest release statement; a real one is a few hundred bytes.
constexpr std::int64_t MaximumStatementBytes = 4096;

// An update that is turned down: its text says why, for the system log.
class UpdateRejected : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct InstallerSettings {
    // The installed child application's folder ("application" in the data folder).
    std::filesystem::path ApplicationFolder;
    // The child's executable file name; empty when the project names none.
    std::string ExecutableFileName;
    // An update whose configuration names another "bundleId" is turned down.
    std::string BundleID;
    std::string UpdateURL;
    std::string UpdatePublicKey;
    UpdateDeadlines Deadlines;
};

class Installer {
public:
    Installer(platform::HttpClient& client, platform::SystemLog& log, InstallerSettings settings);

    // Called again and again while a download runs, with the progress in percent when that is
    // worth reporting (changed, about ten times a second at most); it yields to the other
    // threads. What it raises (a cancelled loader) cancels the download and passes on.
    std::function<void(std::optional<double> percent)> Waiting;
    // The checked release statement for a download URL. By default FetchStatement; a test may
    // put another source in its place.
    std::function<ReleaseStatement(const std::string& downloadURL)> StatementSource;

    // Completes or rolls back an install cut short, and removes a download left behind.
    void Recover();
    // Installs the newer child release that the manifest announces, when there is one and it
    // passes every check. Failures of the manifest and the download are dropped; a release that
    // is turned down goes to the system log. Returns whether a release was installed.
    bool UpdateIfNeeded(std::int64_t installedVersion);
    // Downloads the newer child release that the manifest announces into its partial file and
    // checks it, without installing it: the next UpdateIfNeeded installs it without a download.
    // Returns its version once it is ready; nothing when there is none, the download was cut
    // (continued by the next call) or it was turned down (logged, the file deleted).
    std::optional<std::int64_t> DownloadUpdateAhead(std::int64_t installedVersion);
    // Installs the shipped copy when nothing runnable is installed or it is newer.
    void CopyIfNeeded(const std::filesystem::path& shipped);
    // Downloads the host release that the manifest announces when it is newer than hostBuild,
    // into the data folder (beside the application folder, which a child update swaps out
    // while the system's installer may still be reading the file), named by InstallerFileName,
    // and returns its path once it has passed every check; nothing when there is none or it was
    // turned down (logged). A response with an error status stays where it was stored, as the
    // host's own update has always left it.
    std::optional<std::filesystem::path> DownloadHostRelease(std::int64_t hostBuild);

    // Fetches downloadURL + ".release" (at most MaximumStatementBytes, within the statement's
    // deadline) and checks it with the public key. Raises SignatureError.
    ReleaseStatement FetchStatement(const std::string& downloadURL);

private:
    struct Downloaded {
        // The whole body is in, with status 200.
        bool Complete = false;
        // Why no body came (refused, too large, past its deadline); empty when one did.
        std::string Failure;
    };
    // Runs a download bounded in size and time to its end.
    Downloaded download(const std::string& url, const std::filesystem::path& file, std::int64_t maximumBytes,
                        std::chrono::milliseconds deadline);
    // Downloads the release into its partial file in the data folder, continuing what an earlier
    // start saved of it, within the download deadline for its size.
    DownloadOutcome resumableDownload(const std::string& url, const ReleaseStatement& statement);
    ReleaseStatement checkedStatement(const ManifestRelease& release, const std::string& role);
    void install(const ManifestRelease& release, const ReleaseStatement& statement,
                 std::int64_t installedVersion);
    void checkStaged(const std::filesystem::path& staged, std::int64_t version,
                     std::int64_t installedVersion) const;

    platform::HttpClient& client;
    platform::SystemLog& log;
    InstallerSettings settings;
};

// Free bytes for an unprivileged writer on the file system that holds the path.
std::int64_t AvailableBytes(const std::filesystem::path& path);

} // namespace VelmoraBundle
