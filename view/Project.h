#pragma once
// The project settings: the build-time choices that turn the generic host view into one application.
#include <optional>
#include <string>
#include <vector>

#include "child/UpdateDeadlines.h"

namespace VelmoraBundle {

class Project {
public:
    std::string ApplicationURL;
    std::string BundleID = "com.velmorabundle.application";
    bool ChildIsDebugging = false;
    std::string ExecutableName;
    bool RememberPosition = true;
    bool RememberSize = false;
    bool Secure = false;
    std::string UpdateURL;
    // The publisher's Ed25519 public key (Base64 of its 32 bytes) that update downloads are signed with.
    std::string UpdatePublicKey;
    // How long the release statement and the update downloads may take before the start goes on
    // without them.
    UpdateDeadlines UpdateTimeLimits;
    // WebKit's inspector (F12, Ctrl+Shift+I, "Inspect Element"): for development builds only.
    bool DeveloperTools = false;
    // The URL schemes the application opens ("myapp" for myapp://…), as its desktop entry declares
    // them; a start given a URL of another scheme refuses it.
    std::vector<std::string> URLSchemes;
    // How long the launch waits for the child's first answer. A newer child that does not answer
    // in this time (or exits) is replaced by the version before it.
    int LaunchWaitSeconds = 30;
    // While the window is open, the update manifest is checked again every this many hours, and
    // a newer child is downloaded in the background for the next start to install. Absent: only
    // at start.
    std::optional<double> UpdateCheckHours;
};

} // namespace VelmoraBundle
