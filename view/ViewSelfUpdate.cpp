// The host's own update: a newer host release named by the update manifest is downloaded into
// the data folder (never inside the application folder, which a child update in the same start may
// swap out while the system's installer still reads the file) by the Installer, checked against its
// publisher's release statement and opened with the system's default action (an installer); the window then
// closes so the installer can work.
#include <filesystem>
#include <system_error>

#include "child/Installer.h"
#include "view/View.h"

namespace VelmoraBundle {

void View::selfUpdateIfNeeded() {
    Installer installer = applicationInstaller();
    installer.StatementSource = [this, &installer](const std::string& url) {
        return applicationReleaseStatement(installer, url);
    };
    // Before anything is written into the application folder: an install cut short is put right.
    installer.Recover();
    if (mProject.UpdateURL.empty()) {
        std::filesystem::create_directories(*dataPath / "application");
        return;
    }
    const std::optional<std::filesystem::path> installerFile =
        installer.DownloadHostRelease(platform.App().NonReleaseVersion());
    if (installerFile) {
        // Opening starts a program beside the host and brings it to the front, and closing the
        // window runs its closing protocol: both belong to the user-interface thread. A view
        // gone by then has nothing left to do.
        platform.App().Post([queue = loaderQueue, file = *installerFile] {
            View* owner = nullptr;
            {
                std::lock_guard lock(queue->mutex);
                owner = queue->owner;
            }
            if (owner && owner->platform.Shell().OpenFile(file)) {
                owner->Quit();
            }
        });
    }
    try {
        applicationLoadConfig();
    } catch (const std::exception&) {
        // A configuration that cannot be read is the launch's to report.
    }
}

} // namespace VelmoraBundle
