// The host's own update: a newer host release named by the update manifest is downloaded into
// the application folder, checked against its publisher's signature and opened with the
// system's default action (an installer); the window then closes so the installer can work.
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "child/InstallerFile.h"
#include "child/Manifest.h"
#include "child/UpdateSignature.h"
#include "child/Updater.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {

constexpr int manifestTimeoutSeconds = 1;
// Between two progress updates while the installer downloads. The loader thread runs beside the
// user-interface thread, so it waits rather than spinning and flooding that thread with updates.
constexpr std::chrono::milliseconds progressInterval{10};

} // namespace

void View::selfUpdateIfNeeded() {
    if (!dataPath) {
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
            platform.Log().Critical("Host updates need a public key; the update URL is not checked.");
            return;
        }

        std::string manifest;
        {
            auto connection = platform.Http().CreateConnection();
            manifest = connection->Send("GET", mProject.UpdateURL, manifestTimeoutSeconds);
        }
        if (manifest.empty()) {
            return;
        }
        const ManifestRelease release = ReadManifestRelease(manifest, "parent");
        if (platform.App().NonReleaseVersion() >= release.Version) {
            return;
        }
        if (release.DownloadURL.empty()) {
            return;
        }

        const std::filesystem::path installer = applicationFolder / InstallerFileName(release.DownloadURL);
        Updater worker(platform.Http(), release.DownloadURL, installer);
        // The file is checked before anything is done with it.
        worker.ExtractOnReceive = false;
        worker.Start();
        while (worker.Running()) {
            loaderPost({{"state", static_cast<int>(LoadStates::Updating)},
                        {"value", worker.PercentComplete.load()}});
            loaderYield();
            std::this_thread::sleep_for(progressInterval);
        }

        if (worker.Result) {
            try {
                VerifyDownloadSignature(platform.Http(), mProject.UpdatePublicKey, installer,
                                        release.DownloadURL);
            } catch (const SignatureError& failure) {
                std::error_code ignored;
                std::filesystem::remove(installer, ignored);
                platform.Log().Critical(std::string("Host update not installed: ") + failure.what());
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
