#include "platform/gtk/GtkPlatform.h"

#include <stdexcept>

#include "platform/Guard.h"
#include "platform/curl/CurlHttpClient.h"
#include "platform/gtk/TopWindow.h"
#include "platform/gtk/WebKitViewer.h"

namespace VelmoraBundle::gtk {

namespace {

// Until native dialogs are plugged in, every dialog is dismissed at once.
class DismissedDialogs final : public platform::Dialogs {
public:
    platform::DialogResult ShowMessageDialog(const platform::MessageDialogRequest&,
                                             platform::Window*) override {
        return platform::DialogResult::None;
    }
    std::vector<std::filesystem::path> ShowOpenFileDialog(const platform::FileDialogRequest&) override {
        return {};
    }
    std::optional<std::filesystem::path> ShowSaveDialog(const platform::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> ShowFolderDialog(const platform::FileDialogRequest&) override {
        return std::nullopt;
    }
};

} // namespace

GtkPlatform::GtkPlatform(std::unique_ptr<platform::HttpClient> http,
                         std::unique_ptr<platform::Dialogs> dialogs)
    : http(http ? std::move(http)
                : std::make_unique<curl::CurlHttpClient>([this](std::exception_ptr failure) {
                      // A download's handler failed on the client's thread; it is reported where
                      // every other failure is.
                      application.Post([failure] { platform::ReportUnhandledFailure(failure); });
                  })),
      dialogs(dialogs ? std::move(dialogs) : std::make_unique<DismissedDialogs>()) {}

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
