// The host's own update: a newer host release named by the update manifest is downloaded into
// the application folder, checked against its publisher's signature and opened with the
// system's default action (an installer); the window then closes so the installer can work.
#include <filesystem>
#include <system_error>

#include "child/InstallerFile.h"
#include "child/UpdateDownload.h"
#include "child/UpdateSignature.h"
#include "view/View.h"

namespace VelmoraBundle {

void View::selfUpdateIfNeeded() {
    if (!dataPath || dataPath->empty()) {
        raiseException("Unable to locate user path.");
    }
    const std::filesystem::path applicationFolder = *dataPath / "application";
    std::filesystem::create_directories(applicationFolder);

    if (mProject.UpdateURL.empty()) {
        return;
    }
    // Only std::exception failures are dropped: the loader's own cancellation passes through.
    try {
        if (mProject.UpdatePublicKey.empty()) {
            platform.Log().Warning("Host updates need a public key; the update URL is not checked.");
            return;
        }

        const std::optional<ManifestRelease> release =
            FetchManifestRelease(platform.Http(), mProject.UpdateURL, "parent");
        if (!release || platform.App().NonReleaseVersion() >= release->Version ||
            release->DownloadURL.empty()) {
            return;
        }

        const std::filesystem::path installer = applicationFolder / InstallerFileName(release->DownloadURL);
        Updater worker(platform.Http(), release->DownloadURL, installer);
        // The file is checked before anything is done with it.
        worker.ExtractOnReceive = false;
        RunDownload(worker, [this](double percent) {
            loaderPost({{"state", static_cast<int>(LoadStates::Updating)}, {"value", percent}});
            loaderYield();
        });

        if (worker.Result) {
            try {
                VerifyDownloadSignature(platform.Http(), mProject.UpdatePublicKey, installer,
                                        release->DownloadURL);
            } catch (const SignatureError& failure) {
                std::error_code ignored;
                std::filesystem::remove(installer, ignored);
                platform.Log().Warning(std::string("Host update not installed: ") + failure.what());
                applicationLoadConfig();
                return;
            }
            bool unpacked = false;
            try {
                // A ZIP archive is unpacked into the application folder and leaves nothing to open.
                worker.Extract();
                unpacked = true;
            } catch (const IOError&) {
                // Not an archive: the installer stays in place to be opened.
            }
            if (!unpacked) {
                // Opening starts a program beside the host and brings it to the front, and closing
                // the window runs its closing protocol: both belong to the user-interface thread.
                // A view gone by then has nothing left to do.
                platform.App().Post([queue = loaderQueue, installer] {
                    View* owner = nullptr;
                    {
                        std::lock_guard lock(queue->mutex);
                        owner = queue->owner;
                    }
                    if (owner && owner->platform.Shell().OpenFile(installer)) {
                        owner->Quit();
                    }
                });
            }
        }
        applicationLoadConfig();
    } catch (const std::exception&) {
        // A failed check leaves the host as it is; loading goes on.
    }
}

} // namespace VelmoraBundle
