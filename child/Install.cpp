// Installing the child application: updates announced by the update manifest, and the copy that
// ships in the resources folder.
#include "child/ApplicationFolder.h"
#include "child/BuildTarget.h"
#include "child/UpdateDownload.h"
#include "child/UpdateSignature.h"
#include "platform/Errors.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace fs = std::filesystem;

void View::applicationVerifyUpdate(const fs::path& file, const std::string& downloadURL) {
    VerifyDownloadSignature(platform.Http(), mProject.UpdatePublicKey, file, downloadURL);
}

void View::applicationUpdateIfNeeded() {
    if (!dataPath || dataPath->empty()) {
        raiseException("Unable to locate user path.");
    }
    const fs::path folder = *dataPath / "application";
    RecoverInterruptedInstall(folder, mProject.ExecutableName + platform::ExecutableExtension);
    fs::create_directories(folder);
    if (mProject.UpdateURL.empty()) {
        return;
    }
    // Updates are code from the network: without a key to check them, none is installed.
    if (mProject.UpdatePublicKey.empty()) {
        platform.Log().Warning(
            "Child application updates need a public key; the update URL is not checked.");
        return;
    }

    // From here on a failure only means no update this time (a cancelled loader still ends).
    try {
        const std::optional<ManifestRelease> release =
            FetchManifestRelease(platform.Http(), mProject.UpdateURL, "child");
        if (!release) {
            return;
        }
        const std::int64_t installed = appConfig ? ConfigurationVersion(*appConfig) : 0;
        if (installed >= release->Version || release->DownloadURL.empty()) {
            return;
        }

        const fs::path archive = folder / "payload.zip";
        Updater worker(platform.Http(), release->DownloadURL, archive);
        // Unpacked only once its signature is checked.
        worker.ExtractOnReceive = false;
        RunDownload(worker, [this](double percent) {
            loaderPost({{"state", static_cast<int>(LoadStates::Updating)}, {"value", percent}});
            loaderYield();
        });

        if (worker.Result) {
            bool verified = false;
            try {
                applicationVerifyUpdate(archive, release->DownloadURL);
                verified = true;
            } catch (const SignatureError& error) {
                std::error_code ignored;
                fs::remove(archive, ignored);
                platform.Log().Warning("Child application update not installed: " +
                                        std::string(error.what()));
            }
            if (verified) {
                try {
                    worker.Extract();
                } catch (const IOError&) {
                    // Not an archive, or not safe to unpack: it stays where it is, nothing of it is unpacked.
                }
            }
        }
        applicationLoadConfig();
    } catch (const std::exception&) {
        // Unreachable, slow, empty or damaged manifest, failed download: loading goes on.
    }
}

void View::applicationCopyIfNeeded() {
    if (!dataPath || dataPath->empty()) {
        raiseException("Unable to locate user path.");
    }
    const fs::path folder = *dataPath / "application";
    const std::string executable = mProject.ExecutableName + platform::ExecutableExtension;
    RecoverInterruptedInstall(folder, executable);

    std::error_code error;
    const fs::path compiled = resourceFolder / "compiled";
    if (resourceFolder.empty() || !fs::is_directory(compiled, error)) {
        return;
    }
    const fs::path shipped = compiled / build::PlatformName;
    // The shipped copy goes in when nothing runnable is installed, or when it is newer than what
    // is; an update newer than the shipped copy stays.
    if (fs::is_directory(shipped, error) && (ApplicationMissing(folder, executable) ||
                                             ApplicationVersion(shipped) > ApplicationVersion(folder))) {
        InstallFolderCopy(shipped, folder);
    }
    applicationLoadConfig();
}

} // namespace VelmoraBundle
