// Installing the child application: the view's steps forward to the Installer component.
#include "child/ApplicationFolder.h"
#include "child/BuildTarget.h"
#include "child/Installer.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace fs = std::filesystem;

ReleaseStatement View::applicationReleaseStatement(Installer& installer, const std::string& downloadURL) {
    return installer.FetchStatement(downloadURL);
}

Installer View::applicationInstaller() {
    if (!dataPath || dataPath->empty()) {
        raiseException("Unable to locate user path.");
    }
    InstallerSettings settings;
    settings.ApplicationFolder = *dataPath / "application";
    settings.ExecutableFileName = mProject.ExecutableName.empty()
                                      ? std::string()
                                      : mProject.ExecutableName + platform::ExecutableExtension;
    settings.BundleID = mProject.BundleID;
    settings.UpdateURL = mProject.UpdateURL;
    settings.UpdatePublicKey = mProject.UpdatePublicKey;
    settings.Deadlines = mProject.UpdateTimeLimits;
    Installer installer(platform.Http(), platform.Log(), std::move(settings));
    installer.Waiting = [this](std::optional<double> percent) {
        if (percent) {
            loaderPost({{"state", static_cast<int>(LoadStates::Updating)}, {"value", *percent}});
        }
        loaderYield();
    };
    return installer;
}

void View::applicationUpdateIfNeeded() {
    Installer installer = applicationInstaller();
    installer.StatementSource = [this, &installer](const std::string& url) {
        return applicationReleaseStatement(installer, url);
    };
    installer.Recover();
    const std::int64_t installed = appConfig ? ConfigurationVersion(*appConfig) : 0;
    if (installer.UpdateIfNeeded(installed)) {
        applicationLoadConfig();
    }
}

void View::applicationCopyIfNeeded() {
    Installer installer = applicationInstaller();
    installer.Recover();
    std::error_code error;
    const fs::path compiled = resourceFolder / "compiled";
    if (resourceFolder.empty() || !fs::is_directory(compiled, error)) {
        return;
    }
    installer.CopyIfNeeded(compiled / build::PlatformName);
    applicationLoadConfig();
}

} // namespace VelmoraBundle
