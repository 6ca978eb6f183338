// Links and files opened with the application: sorted, told to the subclass at once and to the
// page once it has a session, so that nothing given at start-up is lost. Files dropped onto the
// page are told to it too.
#include <filesystem>

#include "platform/Paths.h"
#include "view/OpenedItems.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {

std::optional<std::string> existingFile(const std::string& path) {
    std::error_code error;
    std::filesystem::path native;
    try {
        native = platform::PathFromUtf8(path);
    } catch (const IOError&) {
        return std::nullopt; // no name the system could hold
    }
    const std::filesystem::path absolute = std::filesystem::absolute(native, error);
    if (error || !std::filesystem::exists(absolute, error)) {
        return std::nullopt;
    }
    return platform::Utf8FromPath(absolute.lexically_normal());
}

} // namespace

void View::applicationOpen(const std::vector<std::string>& arguments) {
    std::vector<std::string> refused;
    const OpenedItems items = SortOpened(arguments, mProject.URLSchemes, existingFile, refused);
    for (const std::string& argument : refused) {
        platform.Log().Warning("Refused to open \"" + argument +
                               "\": neither a URL of the application's schemes nor an existing file.");
    }
    if (items.Empty()) {
        return;
    }
    Opened(items.URLs, items.Paths);
    openedPending.push_back({{"urls", items.URLs}, {"paths", items.Paths}});
    openedDeliver();
}

// The page has the files' bytes from its drop event; the paths let it use the file calls on them.
void View::onViewerFilesDropped(platform::HtmlViewer&, const std::vector<std::string>& paths) {
    {
        std::lock_guard lock(sessionMutex);
        if (sessionId.empty() || paths.empty()) {
            return;
        }
    }
    SendMessage("internal_filesDropped", {{"paths", paths}});
}

void View::openedDeliver() {
    {
        std::lock_guard lock(sessionMutex);
        if (sessionId.empty()) {
            return;
        }
    }
    // Taken first: a reply's wait may run the loop, and with it another start.
    const std::vector<Json> pending = std::move(openedPending);
    openedPending.clear();
    for (const Json& opened : pending) {
        SendMessage("internal_opened", opened);
    }
}

} // namespace VelmoraBundle
