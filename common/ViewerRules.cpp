/*
 * Decides from plain strings and enum values what a viewer allows, without touching an engine. The
 * address rules first check the form of a URL and then leave the question of belonging to
 * BelongsToApplication. The menu rules work in two steps: names become item kinds, and a list of
 * kinds becomes a list of flags. The one thing kept between calls is the constant table of names.
 */
#include "common/ViewerRules.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "common/UrlOrigin.h"

namespace VelmoraBundle {

namespace {

bool isNetworkAddress(const std::string& url) {
    std::string scheme = url.substr(0, url.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Without a colon substr returns the whole text, so a bare "http" would pass as a scheme if
    // the colon were not checked too.
    return url.find(':') != std::string::npos &&
           (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp");
}

bool leaves(ContextMenuItem item, bool inspector) {
    switch (item) {
    case ContextMenuItem::Inspect:
        return !inspector;
    case ContextMenuItem::Back:
    case ContextMenuItem::Forward:
    case ContextMenuItem::Stop:
    case ContextMenuItem::Reload:
    case ContextMenuItem::NewWindow:
    case ContextMenuItem::Download:
        return true;
    default:
        return false;
    }
}

} // namespace

ContextMenuItem ContextMenuItemNamed(const std::string& name) {
    static const std::map<std::string, ContextMenuItem> named = {
        {"back", ContextMenuItem::Back},
        {"forward", ContextMenuItem::Forward},
        {"reload", ContextMenuItem::Reload},
        {"stop", ContextMenuItem::Stop},
        {"openLinkInNewWindow", ContextMenuItem::NewWindow},
        {"openLinkInNewTab", ContextMenuItem::NewWindow},
        {"openImageInNewTab", ContextMenuItem::NewWindow},
        {"openMediaInNewTab", ContextMenuItem::NewWindow},
        {"webCapture", ContextMenuItem::NewWindow},
        {"share", ContextMenuItem::NewWindow},
        {"saveAs", ContextMenuItem::Download},
        {"saveLinkAs", ContextMenuItem::Download},
        {"saveImageAs", ContextMenuItem::Download},
        {"saveMediaAs", ContextMenuItem::Download},
        {"saveFrameAs", ContextMenuItem::Download},
        {"createQrCode", ContextMenuItem::Download},
        {"inspectElement", ContextMenuItem::Inspect},
    };
    const auto found = named.find(name);
    // Other is a kind that stays in the menu, so an engine item that must go needs an entry in the
    // table, spelled exactly.
    return found == named.end() ? ContextMenuItem::Other : found->second;
}

bool LeavesApplication(const std::string& applicationFolderURL, const std::string& url) {
    return !applicationFolderURL.empty() && isNetworkAddress(url) &&
           !BelongsToApplication(applicationFolderURL, url);
}

bool AcceptsSelfSignedCertificate(const std::string& localApplicationURL, const std::string& url) {
    std::string base = localApplicationURL;
    std::transform(base.begin(), base.end(), base.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string loopback = "https://127.0.0.1";
    const bool secureLoopback =
        base.rfind(loopback, 0) == 0 &&
        (base.size() == loopback.size() || base[loopback.size()] == ':' || base[loopback.size()] == '/');
    return secureLoopback && BelongsToApplication(localApplicationURL, url);
}

bool GrantsPagePermission(PagePermission permission, bool applicationPage) {
    return applicationPage &&
           (permission == PagePermission::Notifications || permission == PagePermission::ClipboardRead);
}

// Separators are judged against the last item kept, not the last one seen, so removed items
// between two separators do not leave both standing. Without the inspector, Back, Separator,
// Other, Separator, Inspect keeps just Other: the first separator has nothing above it, and the
// second is cleared after the loop.
std::vector<bool> KeptContextMenuItems(const std::vector<ContextMenuItem>& items, bool inspector) {
    std::vector<bool> kept(items.size(), false);
    bool lastKeptIsSeparator = true; // a separator at the top goes too
    // The size stands for "nothing kept yet", which also covers an empty menu.
    std::size_t lastKept = items.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const bool separator = items[i] == ContextMenuItem::Separator;
        if (separator ? lastKeptIsSeparator : leaves(items[i], inspector)) {
            continue;
        }
        kept[i] = true;
        lastKept = i;
        lastKeptIsSeparator = separator;
    }
    // Clearing one separator is enough, since the loop never keeps two in a row.
    if (lastKept < items.size() && items[lastKept] == ContextMenuItem::Separator) {
        kept[lastKept] = false;
    }
    return kept;
}

} // namespace VelmoraBundle
