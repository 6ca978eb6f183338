#include "platform/gtk/GtkPlatform.h"

#include <stdexcept>

#include "platform/Guard.h"
#include "platform/curl/CurlHttpClient.h"
#include "platform/gtk/GtkDialogs.h"
#include "platform/gtk/TopWindow.h"
#include "platform/gtk/WebKitViewer.h"

namespace VelmoraBundle::gtk {

GtkPlatform::GtkPlatform(std::unique_ptr<platform::HttpClient> http,
                         std::unique_ptr<platform::Dialogs> dialogs)
    : http(http ? std::move(http)
                : std::make_unique<curl::CurlHttpClient>([this](std::exception_ptr failure) {
                      // A download's handler failed on the client's thread; it is reported where
                      // every other failure is.
                      application.Post([failure] { platform::ReportUnhandledFailure(failure); });
                  })),
      dialogs(dialogs ? std::move(dialogs) : std::make_unique<GtkDialogs>()) {}

GtkPlatform::~GtkPlatform() = default;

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
