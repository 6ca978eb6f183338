#pragma once
// The real program's platform on Windows: Win32 windows and dialogs, WebView2 for the viewer,
// libcurl for HTTP, processes in Job Objects. Built on the thread that becomes the
// user-interface thread (a single-threaded COM apartment).
#include <functional>
#include <memory>

#include "Win32Application.h"
#include "Win32Desktop.h"
#include "Win32FileLocks.h"
#include "Win32Folders.h"
#include "Win32Log.h"
#include "Win32Processes.h"
#include "platform/Platform.h"

namespace VelmoraBundle::win32 {

class Win32Platform final : public platform::Platform {
public:
    // Parts left null get this backend's own: libcurl for HTTP, Win32 dialogs. logToStandardError
    // also copies the log's lines to the standard error stream.
    explicit Win32Platform(std::unique_ptr<platform::HttpClient> http = nullptr,
                           std::unique_ptr<platform::Dialogs> dialogs = nullptr,
                           bool logToStandardError = false);
    ~Win32Platform() override;

    platform::Application& App() override { return application; }
    std::unique_ptr<platform::Window> CreateWindow() override;
    // Without a WebView2 runtime the person is told so once and the ending handler runs.
    std::unique_ptr<platform::HtmlViewer> CreateViewer(platform::Window& window,
                                                       const platform::HtmlViewerOptions& options) override;
    platform::HttpClient& Http() override { return *http; }
    platform::Processes& Process() override { return processes; }
    platform::SpecialFolders& Folders() override { return folders; }
    platform::SystemLog& Log() override;
    platform::Clock& Time() override { return platform::SystemClock(); }
    platform::Desktop& Shell() override { return desktop; }
    platform::Dialogs& Dialog() override { return *dialogs; }
    platform::FileLocks& Locks() override { return locks; }

    // How the host ends on its own or when the session ends, as a termination request would end
    // it (the application's closing protocol); without one the event loop quits with status 0.
    void SetEndingHandler(std::function<void()> ending) { this->ending = std::move(ending); }

private:
    class TeeLog;
    void endRequested();

    Win32Application application;
    std::unique_ptr<platform::HttpClient> http;
    std::unique_ptr<platform::Dialogs> dialogs;
    Win32Processes processes;
    Win32Folders folders;
    std::unique_ptr<TeeLog> log;
    Win32Desktop desktop;
    Win32FileLocks locks;
    std::function<void()> ending;
    bool runtimeMissingTold = false;
};

} // namespace VelmoraBundle::win32
