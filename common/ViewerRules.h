#pragma once
// The viewers' decisions that do not depend on their engine: where the application's window may
// go, which certificate that nobody vouches for is taken, which permissions a page gets and which
// items its context menu keeps. Each viewer maps its engine's events onto these.
#include <string>
#include <vector>

namespace VelmoraBundle {

// Whether a navigation of the viewer's top document to url leaves the application: a network
// address outside applicationFolderURL (ApplicationFolderURL's form). Such a navigation is refused
// before its request is sent. With no application known, nothing leaves it; addresses that are
// not on the network (about:blank, data:) are the engine's and the host's to judge.
bool LeavesApplication(const std::string& applicationFolderURL, const std::string& url);

// A load of the page that has had no answer after this long stops, and the viewer's own page says
// that the application did not answer in time.
constexpr int LoadAnswerMilliseconds = 8000;

// Only the child's own HTTPS server on the loopback address may present a certificate that
// nobody vouches for (it makes one at every start): url must belong to localApplicationURL, and
// that must be https on 127.0.0.1. The key pin is checked besides, by the viewer.
bool AcceptsSelfSignedCertificate(const std::string& localApplicationURL, const std::string& url);

enum class PagePermission { Notifications, ClipboardRead, Other };

// Notifications and reading the clipboard (the engines ask only after a gesture of the person)
// are granted to the application's own pages; everything else (camera, location, …) and anything
// for other pages stays denied.
bool GrantsPagePermission(PagePermission permission, bool applicationPage);

// What an item of the engine's context menu does, as far as the rules tell items apart.
enum class ContextMenuItem {
    Separator,
    Back,
    Forward,
    Stop,
    Reload,
    NewWindow, // opens a link, an image, a frame or a capture in another window
    Download,  // saves a link, an image, the page or its media
    Inspect,
    Other, // editing, spelling, copying, …
};

// An item that the engine knows by a name (WebView2 names its items so: "back", "saveImageAs",
// "inspectElement", …); a name it does not know is Other.
ContextMenuItem ContextMenuItemNamed(const std::string& name);

// Which items of a menu stay: nothing that navigates past the host, opens another window or
// downloads; "Inspect" only where the inspector is on; no separator at either end or after
// another. One flag for each item, in the menu's order.
std::vector<bool> KeptContextMenuItems(const std::vector<ContextMenuItem>& items, bool inspector);

} // namespace VelmoraBundle
