#include "platform/gtk/GtkPlatform.h"

#include <stdexcept>

#include "platform/Guard.h"
#include "platform/curl/CurlHttpClient.h"
#include "platform/gtk/GtkDialogs.h"
#include "platform/gtk/TopWindow.h"
#include "platform/gtk/WebKitViewer.h"

namespace VelmoraBundle::gtk {

GtkPlatform::GtkPlatform(std::unique_ptr<platform::HttpClient> http,
                         std::unique_ptr<platform::Dialogs> dialogs, bool logToStandardError)
    : http(http ? std::move(http)
                : std::make_unique<curl::CurlHttpClient>([this](std::exception_ptr failure) {
                      // A download's handler failed on the client's thread; it is reported where
                      // every other failure is.
                      application.Post([failure] { platform::ReportUnhandledFailure(failure); });
                  })),
      dialogs(dialogs ? std::move(dialogs) : std::make_unique<GtkDialogs>()), log({}, logToStandardError) {
    application.SetNoticeLog([this](const std::string& line) { log.Notice(line); });
    // The child's output goes to the host's log, each line labelled with the stream it came from.
    processes.SetOutputLog([this](const std::string& line, bool standardError) {
        log.Write(standardError ? platform::LogPriority::Notice : platform::LogPriority::Info,
                  (standardError ? "child stderr: " : "child stdout: ") + line);
    });
}

GtkPlatform::~GtkPlatform() {
    // The log goes before the processes: no reader may hand it a line from here on.
    processes.SetOutputLog(nullptr);
}

std::unique_ptr<platform::Window> GtkPlatform::CreateWindow() {
    return std::make_unique<TopWindow>();
}

std::unique_ptr<platform::HtmlViewer> GtkPlatform::CreateViewer(platform::Window& window,
                                                                const platform::HtmlViewerOptions& options) {
    auto* top = dynamic_cast<TopWindow*>(&window);
    if (!top) {
        throw std::logic_error("The viewer needs a window of the GTK platform.");
    }
    return std::make_unique<WebKitViewer>(*top, options);
}

} // namespace VelmoraBundle::gtk
