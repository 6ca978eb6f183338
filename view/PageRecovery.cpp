// The page's process ended under a living host: the page is loaded again, once; a page that ends
// again within a minute is left to the person, who gets the host's page with "Reload".
#include "common/UrlOrigin.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {
constexpr auto endsApart = std::chrono::minutes(1);
} // namespace

void View::onViewerProcessEnded(platform::HtmlViewer& viewer, const std::string& reason) {
    const auto now = platform.Time().Now();
    const bool reloading = !pageProcessEndedAt || now - *pageProcessEndedAt >= endsApart;
    pageProcessEndedAt = now;
    // The page that was shown, where it is the application's; else its first page.
    std::string page = viewer.CurrentURL();
    if (page.empty() || !BelongsToApplication(ApplicationFolderURL(URL), page)) {
        page = URL;
    }
    platform.Log().Error("The page's process ended (" + reason + "); " +
                         (reloading ? "loading " + page + " again." : "it ended twice within a minute."));
    PageProcessEnded(reason, reloading);
    if (reloading) {
        viewer.LoadURL(page);
    } else {
        viewer.ShowProcessEnded(page, "Its process " + reason + " twice within a minute.");
    }
}

} // namespace VelmoraBundle
