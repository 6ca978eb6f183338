#pragma once
// The project settings: the build-time choices that turn the generic host view into one application.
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
};

} // namespace VelmoraBundle
