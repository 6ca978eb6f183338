#pragma once
// The real program's platform: GTK 3 and WebKitGTK for the user interface, POSIX for processes
// and the system log. Built on the thread that becomes the user-interface thread.
#include <memory>

#include "platform/Platform.h"
#include "platform/gtk/GtkApplication.h"
#include "platform/gtk/GtkDesktop.h"
#include "platform/gtk/GtkFolders.h"
#include "platform/posix/PosixFileLocks.h"
#include "platform/posix/PosixProcesses.h"
#include "platform/posix/SyslogLog.h"

namespace VelmoraBundle::gtk {

class GtkPlatform final : public platform::Platform {
public:
    // Parts left null get this backend's own: libcurl for HTTP, GTK dialogs. logToStandardError
    // also copies the system log's lines to the standard error stream.
    // Raises a runtime error when no display can be opened.
    explicit GtkPlatform(std::unique_ptr<platform::HttpClient> http = nullptr,
                         std::unique_ptr<platform::Dialogs> dialogs = nullptr,
                         bool logToStandardError = false);
    ~GtkPlatform() override;

    platform::Application& App() override { return application; }
    std::unique_ptr<platform::Window> CreateWindow() override;
    std::unique_ptr<platform::HtmlViewer> CreateViewer(platform::Window& window,
                                                       const platform::HtmlViewerOptions& options) override;
    platform::HttpClient& Http() override { return *http; }
    platform::Processes& Process() override { return processes; }
    platform::SpecialFolders& Folders() override { return folders; }
    platform::SystemLog& Log() override { return log; }
    platform::Clock& Time() override { return platform::SystemClock(); }
    platform::Desktop& Shell() override { return desktop; }
    platform::Dialogs& Dialog() override { return *dialogs; }
    platform::FileLocks& Locks() override { return locks; }

private:
    GtkApplication application;
    std::unique_ptr<platform::HttpClient> http;
    std::unique_ptr<platform::Dialogs> dialogs;
    posix::PosixProcesses processes;
    GtkFolders folders;
    posix::SyslogLog log;
    GtkDesktop desktop;
    posix::PosixFileLocks locks;
};

} // namespace VelmoraBundle::gtk
