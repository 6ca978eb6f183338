#pragma once
// Which requests of page script may reach the bridge at all.
#include <string>

#include "platform/HtmlViewer.h"

namespace VelmoraBundle {

// Only the application's own top document in the host's own view: the bridge reads and writes any
// file the user may, so a frame of another origin inside the page, a window a page opened (whatever
// its document: a network address, blob:, data:, a blank page that script writes into) and a page
// the view was led away to get nothing. applicationFolderURL: as ApplicationFolderURL gives it.
bool MayUseBridge(const std::string& applicationFolderURL, const platform::RequestSender& sender);

} // namespace VelmoraBundle
