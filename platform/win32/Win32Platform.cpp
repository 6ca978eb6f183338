#include "Win32Platform.h"

#include <iostream>
#include <stdexcept>

#include "WebViewRuntimeMissing.h"
#include "WebViewViewer.h"
#include "Win32Dialogs.h"
#include "Win32Window.h"
#include "platform/Guard.h"
#include "platform/curl/CurlHttpClient.h"

namespace VelmoraBundle::win32 {

// The log file, and a copy of each line on standard error when asked for.
class Win32Platform::TeeLog final : public platform::SystemLog {
public:
    TeeLog(std::filesystem::path userData, bool toStandardError)
        : file(std::move(userData)), toStandardError(toStandardError) {}
    void Critical(const std::string& line) override { Write(platform::LogPriority::Critical, line); }
    void Write(platform::LogPriority priority, const std::string& line) override {
        file.Write(priority, line);
        if (toStandardError) {
            std::cerr << line << std::endl;
        }
    }
    void Identify(const std::string& identifier) override { file.Identify(identifier); }

private:
    Win32Log file;
    bool toStandardError;
};

Win32Platform::Win32Platform(std::unique_ptr<platform::HttpClient> http,
                             std::unique_ptr<platform::Dialogs> dialogs, bool logToStandardError)
    : http(http ? std::move(http)
                : std::make_unique<curl::CurlHttpClient>([this](std::exception_ptr failure) {
                      // A download's handler failed on the client's thread; it is reported where
                      // every other failure is.
                      application.Post([failure] { platform::ReportUnhandledFailure(failure); });
                  })),
      dialogs(dialogs ? std::move(dialogs) : std::make_unique<Win32Dialogs>()),
      log(std::make_unique<TeeLog>(folders.UserData(), logToStandardError)) {
    application.SetNoticeLog([this](const std::string& line) { log->Notice(line); });
    application.SetSessionEndHandler([this] { endRequested(); });
}

Win32Platform::~Win32Platform() = default;

platform::SystemLog& Win32Platform::Log() {
    return *log;
}

std::unique_ptr<platform::Window> Win32Platform::CreateWindow() {
    return std::make_unique<Win32Window>(Win32Window::Kind::Main);
}

std::unique_ptr<platform::HtmlViewer>
Win32Platform::CreateViewer(platform::Window& window, const platform::HtmlViewerOptions& options) {
    auto* own = dynamic_cast<Win32Window*>(&window);
    if (!own || !own->Handle()) {
        throw std::logic_error("The viewer needs an open window of the Win32 platform.");
    }
    if (!WebViewRuntimeVersion()) {
        // The warmed and the final viewer both come here: the person is told once. Asked from the
        // loader's update, the host ends after it, from the message loop.
        if (!runtimeMissingTold) {
            runtimeMissingTold = true;
            WebViewRuntimeMissingTell(*dialogs, desktop, &window);
            application.Post([this] { endRequested(); });
        }
        return AbsentViewer();
    }
    return CreateWebViewViewer(own->Handle(), options);
}

void Win32Platform::endRequested() {
    if (ending) {
        ending();
    } else {
        application.Quit(0);
    }
}

} // namespace VelmoraBundle::win32
