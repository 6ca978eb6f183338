#include "child/Installer.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include "child/ApplicationFolder.h"
#include "child/InstallerFile.h"
#include "child/ResumableDownload.h"
#include "child/UpdateDownload.h"
#include "child/ZipExtract.h"
#include "common/TextCompare.h"
#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/Paths.h"

namespace VelmoraBundle {

namespace fs = std::filesystem;

namespace {

constexpr const char* archiveName = "payload.zip";
constexpr const char* statementName = "download.release";

// The download as the host wrote it: a link put in its place is not followed.
platform::File openDownload(const fs::path& file) {
    try {
        return platform::File::OpenOwnFile(file);
    } catch (const IOError&) {
        throw UpdateRejected("Unable to open the download " + platform::Utf8FromPath(file) + ".");
    }
}

} // namespace

std::int64_t AvailableBytes(const fs::path& path) {
    std::error_code error;
    const fs::space_info space = fs::space(path, error);
    if (error) {
        // Unknown: the writes themselves still fail on a full disk.
        return std::numeric_limits<std::int64_t>::max();
    }
    const auto bytes = static_cast<unsigned long long>(space.available);
    return bytes > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(bytes);
}

Installer::Installer(platform::HttpClient& client, platform::SystemLog& log, InstallerSettings settings)
    : client(client), log(log), settings(std::move(settings)) {}

void Installer::Recover() {
    RecoverInterruptedInstall(settings.ApplicationFolder, settings.ExecutableFileName);
    std::error_code ignored;
    fs::remove(settings.ApplicationFolder / archiveName, ignored);
    fs::remove(settings.ApplicationFolder / statementName, ignored);
}

Installer::Downloaded Installer::download(const std::string& url, const fs::path& file,
                                          std::int64_t maximumBytes, std::chrono::milliseconds deadline) {
    Updater worker(client, url, file);
    worker.MaximumBytes = maximumBytes;
    worker.Deadline = deadline;
    RunDownload(worker, [this](std::optional<double> percent) {
        if (Waiting) {
            Waiting(percent);
        }
    });
    return {worker.Result, worker.FailureMessage()};
}

DownloadOutcome Installer::resumableDownload(const std::string& url, const ReleaseStatement& statement) {
    return ResumeDownload(client, url, settings.ApplicationFolder.parent_path(), statement,
                          settings.Deadlines.ForDownload(statement.Size),
                          [this](std::optional<double> percent) {
                              if (Waiting) {
                                  Waiting(percent);
                              }
                          });
}

ReleaseStatement Installer::FetchStatement(const std::string& downloadURL) {
    const std::string url = downloadURL + ".release";
    const fs::path file = settings.ApplicationFolder / statementName;
    const Downloaded fetched = download(url, file, MaximumStatementBytes, settings.Deadlines.Statement);
    std::string text;
    {
        std::ifstream stream(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(stream), {});
    }
    std::error_code ignored;
    fs::remove(file, ignored);
    if (!fetched.Failure.empty()) {
        // The failure names the URL.
        throw SignatureError("Unable to fetch the release statement: " + fetched.Failure + ".");
    }
    if (!fetched.Complete) {
        throw SignatureError("Unable to fetch the release statement " + url + ".");
    }
    return ReadReleaseStatement(settings.UpdatePublicKey, text);
}

ReleaseStatement Installer::checkedStatement(const ManifestRelease& release, const std::string& role) {
    const ReleaseStatement statement =
        StatementSource ? StatementSource(release.DownloadURL) : FetchStatement(release.DownloadURL);
    // The manifest is not signed: what it says only counts where the statement says the same.
    if (statement.Role != role) {
        throw UpdateRejected("The download is a \"" + statement.Role + "\" release, not a \"" + role +
                             "\" one.");
    }
    if (statement.Version != release.Version) {
        throw UpdateRejected("The download is version " + std::to_string(statement.Version) +
                             ", the manifest announces " + std::to_string(release.Version) + ".");
    }
    if (statement.Size > MaximumDownloadBytes) {
        throw UpdateRejected("The download is larger than " + std::to_string(MaximumDownloadBytes) +
                             " bytes.");
    }
    const std::int64_t available = AvailableBytes(settings.ApplicationFolder);
    if (statement.Size > available) {
        throw UpdateRejected("The download needs " + std::to_string(statement.Size) + " bytes; " +
                             std::to_string(available) + " are free.");
    }
    return statement;
}

void Installer::checkStaged(const fs::path& staged, std::int64_t version,
                            std::int64_t installedVersion) const {
    std::ifstream stream(staged / "application.json", std::ios::binary);
    const Json configuration = Json::parse(std::istreambuf_iterator<char>(stream), {}, nullptr, false);
    if (!configuration.is_object()) {
        throw UpdateRejected("The update has no readable application.json.");
    }
    const std::int64_t stagedVersion = ConfigurationVersion(configuration);
    if (stagedVersion != version || stagedVersion <= installedVersion) {
        throw UpdateRejected("The update's application.json says version " + std::to_string(stagedVersion) +
                             ", not " + std::to_string(version) + ".");
    }
    const auto bundle = configuration.find("bundleId");
    if (bundle != configuration.end() &&
        (!bundle->is_string() || !EqualIgnoringCase(bundle->get<std::string>(), settings.BundleID))) {
        throw UpdateRejected("The update is for another application (" + bundle->dump() + ").");
    }
    std::error_code error;
    if (!settings.ExecutableFileName.empty() &&
        !fs::is_regular_file(
            fs::symlink_status(staged / platform::PathFromUtf8(settings.ExecutableFileName), error))) {
        throw UpdateRejected("The update's " + settings.ExecutableFileName + " is not a regular file.");
    }
}

void Installer::install(const ManifestRelease& release, const ReleaseStatement& statement,
                        std::int64_t installedVersion) {
    const fs::path& folder = settings.ApplicationFolder;
    const fs::path archive = PartialDownloadFile(folder.parent_path(), statement);
    const fs::path staged = StagingFolder(folder);
    // The unpacked copy goes whatever happens.
    struct Cleanup {
        fs::path staged;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(staged, ignored);
        }
    } cleanup{staged};

    std::optional<platform::File> file;
    for (bool again = false; !file; again = true) {
        std::error_code missing;
        const bool continued = fs::exists(archive, missing);
        const DownloadOutcome outcome = resumableDownload(release.DownloadURL, statement);
        if (outcome.End != DownloadEnd::Complete) {
            std::error_code ignored;
            if (outcome.End == DownloadEnd::ErrorStatus) {
                fs::remove(archive, ignored);
            }
            throw UpdateRejected("The download of " + release.DownloadURL + " did not complete" +
                                 (outcome.Failure.empty() ? "" : ": " + outcome.Failure) +
                                 (outcome.End == DownloadEnd::Cut ? "; the next start continues it." : "."));
        }
        // From here on the download is only this open file: its name is gone before it is checked,
        // so nothing renamed over it later is read, and a file that fails its check is gone.
        file.emplace(openDownload(archive));
        fs::remove(archive);
        try {
            VerifyFileAgainstStatement(*file, statement);
        } catch (const SignatureError&) {
            // What an earlier start saved may have been damaged (a machine that went off while it
            // was written): the download is made once more from its start.
            if (!continued || again) {
                throw;
            }
            file.reset();
        }
    }

    fs::remove_all(staged);
    fs::create_directories(staged);
    try {
        ExtractZip(*file, staged, std::min(MaximumUnpackedBytes, AvailableBytes(staged)));
    } catch (const IOError& failure) {
        throw UpdateRejected(std::string("Unable to unpack the update: ") + failure.what());
    }
    checkStaged(staged, release.Version, installedVersion);
    SwapInFolder(staged, folder, settings.ExecutableFileName);
}

bool Installer::UpdateIfNeeded(std::int64_t installedVersion) {
    fs::create_directories(settings.ApplicationFolder);
    if (settings.UpdateURL.empty()) {
        return false;
    }
    // Updates are code from the network: without a key to check them, none is installed.
    if (settings.UpdatePublicKey.empty()) {
        log.Warning("Child application updates need a public key; the update URL is not checked.");
        return false;
    }
    try {
        const std::optional<ManifestRelease> release =
            FetchManifestRelease(client, settings.UpdateURL, "child");
        if (release && installedVersion >= release->Version) {
            // Nothing newer is wanted: what an earlier start saved of a download is of no use.
            RemovePartialDownloads(settings.ApplicationFolder.parent_path(), "child");
        }
        if (!release || installedVersion >= release->Version || release->DownloadURL.empty()) {
            return false;
        }
        if (release->Version <= FailedVersion(settings.ApplicationFolder)) {
            log.Notice("Child application version " + std::to_string(release->Version) +
                       " failed to answer before; it is not installed again.");
            return false;
        }
        install(*release, checkedStatement(*release, "child"), installedVersion);
        return true;
    } catch (const SignatureError& failure) {
        log.Warning(std::string("Child application update not installed: ") + failure.what());
    } catch (const UpdateRejected& failure) {
        log.Warning(std::string("Child application update not installed: ") + failure.what());
    } catch (const std::exception&) {
        // Unreachable, slow, empty or damaged manifest: loading goes on.
    }
    return false;
}

std::optional<std::int64_t> Installer::DownloadUpdateAhead(std::int64_t installedVersion) {
    if (settings.UpdateURL.empty() || settings.UpdatePublicKey.empty()) {
        return std::nullopt;
    }
    try {
        const std::optional<ManifestRelease> release =
            FetchManifestRelease(client, settings.UpdateURL, "child");
        if (!release || installedVersion >= release->Version || release->DownloadURL.empty() ||
            release->Version <= FailedVersion(settings.ApplicationFolder)) {
            return std::nullopt;
        }
        const ReleaseStatement statement = checkedStatement(*release, "child");
        const fs::path partial = PartialDownloadFile(settings.ApplicationFolder.parent_path(), statement);
        const DownloadOutcome outcome = resumableDownload(release->DownloadURL, statement);
        if (outcome.End != DownloadEnd::Complete) {
            std::error_code ignored;
            if (outcome.End == DownloadEnd::ErrorStatus) {
                fs::remove(partial, ignored);
            }
            return std::nullopt;
        }
        try {
            const platform::File file = openDownload(partial);
            VerifyFileAgainstStatement(file, statement);
        } catch (...) {
            std::error_code ignored;
            fs::remove(partial, ignored);
            throw;
        }
        return release->Version;
    } catch (const SignatureError& failure) {
        log.Warning(std::string("Child application update not downloaded: ") + failure.what());
    } catch (const UpdateRejected& failure) {
        log.Warning(std::string("Child application update not downloaded: ") + failure.what());
    } catch (const std::exception&) {
        // Unreachable, slow, empty or damaged manifest: the next check tries again.
    }
    return std::nullopt;
}

void Installer::CopyIfNeeded(const fs::path& shipped) {
    std::error_code error;
    const fs::path& folder = settings.ApplicationFolder;
    // The shipped copy goes in when nothing runnable is installed, or when it is newer than what
    // is and did not fail to answer before; an update newer than the shipped copy stays.
    if (!fs::is_directory(shipped, error)) {
        return;
    }
    const std::int64_t shippedVersion = ApplicationVersion(shipped);
    if (ApplicationMissing(folder, settings.ExecutableFileName) ||
        (shippedVersion > ApplicationVersion(folder) && shippedVersion > FailedVersion(folder))) {
        InstallFolderCopy(shipped, folder, settings.ExecutableFileName);
    }
}

std::optional<fs::path> Installer::DownloadHostRelease(std::int64_t hostBuild) {
    fs::create_directories(settings.ApplicationFolder);
    if (settings.UpdateURL.empty()) {
        return std::nullopt;
    }
    if (settings.UpdatePublicKey.empty()) {
        log.Warning("Host updates need a public key; the update URL is not checked.");
        return std::nullopt;
    }
    fs::path installer;
    try {
        const std::optional<ManifestRelease> release =
            FetchManifestRelease(client, settings.UpdateURL, "parent");
        if (release && hostBuild >= release->Version) {
            RemovePartialDownloads(settings.ApplicationFolder.parent_path(), "host");
        }
        if (!release || hostBuild >= release->Version || release->DownloadURL.empty()) {
            return std::nullopt;
        }
        const ReleaseStatement statement = checkedStatement(*release, "host");
        // In the data folder, where no swap of the application folder removes it while the
        // system's installer may still read it.
        const fs::path saved =
            settings.ApplicationFolder.parent_path() / InstallerFileName(release->DownloadURL);
        const fs::path partial = PartialDownloadFile(settings.ApplicationFolder.parent_path(), statement);
        const DownloadOutcome outcome = resumableDownload(release->DownloadURL, statement);
        if (outcome.End == DownloadEnd::ErrorStatus) {
            // An error page stays where the installer would have been, as it always has.
            fs::rename(partial, saved);
        }
        if (!outcome.Failure.empty()) {
            log.Warning("Host update not installed: the download did not complete: " + outcome.Failure + ".");
        }
        if (outcome.End != DownloadEnd::Complete) {
            return std::nullopt;
        }
        // A file that fails its check goes.
        installer = partial;
        {
            const platform::File file = openDownload(partial);
            VerifyFileAgainstStatement(file, statement);
        }
        fs::rename(partial, saved);
        return saved;
    } catch (const SignatureError& failure) {
        log.Warning(std::string("Host update not installed: ") + failure.what());
    } catch (const UpdateRejected& failure) {
        log.Warning(std::string("Host update not installed: ") + failure.what());
    } catch (const std::exception&) {
        // A failed check leaves the host as it is; loading goes on.
        return std::nullopt;
    }
    std::error_code ignored;
    if (!installer.empty()) {
        fs::remove(installer, ignored);
    }
    return std::nullopt;
}

} // namespace VelmoraBundle
