#pragma once
// Everything the core needs of the platform, in one place. The real program composes the GTK,
// libcurl and POSIX backends; the headless tests use the fakes of platform/fake.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/FileLocks.h"
#include "platform/HtmlViewer.h"
#include "platform/Http.h"
#include "platform/Processes.h"
#include "platform/SpecialFolders.h"
#include "platform/SystemLog.h"
#include "platform/Window.h"

namespace VelmoraBundle::platform {

struct HtmlViewerOptions {
    // Where the viewer keeps its website data (cache, cookies, local storage).
    std::filesystem::path DataFolder;
    // The child application's own local URL. A self-signed certificate is accepted for it alone,
    // and only when it is https on the loopback address; empty accepts none.
    std::string LocalApplicationURL;
    // The pin ("sha256//…") of the public key that the child's HTTPS server showed the host at its
    // first answer. When set, the self-signed certificate must carry that key.
    std::string LocalApplicationKeyPin;
    // The engine's developer tools (the inspector) may be opened.
    bool DeveloperTools = false;
};

class Platform {
public:
    virtual ~Platform() = default;
    virtual Application& App() = 0;
    virtual std::unique_ptr<Window> CreateWindow() = 0;
    virtual std::unique_ptr<HtmlViewer> CreateViewer(Window& window, const HtmlViewerOptions& options) = 0;
    virtual HttpClient& Http() = 0;
    virtual Processes& Process() = 0;
    virtual SpecialFolders& Folders() = 0;
    virtual SystemLog& Log() = 0;
    virtual Clock& Time() = 0;
    virtual Desktop& Shell() = 0;
    virtual Dialogs& Dialog() = 0;
    virtual FileLocks& Locks() = 0;
};

} // namespace VelmoraBundle::platform
