#include "windowMain.h"

#include <iostream>

#include "Identity.h"

windowMain::windowMain(VelmoraBundle::platform::Platform& platform) : View(platform) {}

void windowMain::Opening() {
    auto& project = Project();
    project.BundleID = app::BundleID;
    project.ExecutableName = app::ChildName;
    project.UpdateURL = app::UpdateURL;
    project.UpdatePublicKey = app::UpdatePublicKey;
    for (const std::string& scheme : app::URLSchemes) {
        if (!scheme.empty()) {
            project.URLSchemes.push_back(scheme);
        }
    }
    project.RememberPosition = true;
    project.RememberSize = true;
    Window().SetTitle(app::Title);
}

// Links out of the application open in the user's browser.
void windowMain::LinkPressed(const std::string& url) {
    Platform().Shell().OpenURL(url);
}

// The page's own messages: every name the host does not know arrives here.
void windowMain::MessageReceived(const std::string& name, const VelmoraBundle::Json& parameters) {
    std::clog << "message from the page: " << name << " " << parameters.dump() << std::endl;
}
