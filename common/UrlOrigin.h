#pragma once
// Whether a URL belongs to the application behind a base URL. Used by the viewer's navigation and
// by the bridge to tell the application's pages from everything else.
#include <string>

namespace VelmoraBundle {

// True when url has the scheme, host and port of applicationURL (letter case ignored; a missing
// port is the scheme's default, 80 for http and 443 for https) and, when applicationURL has a
// path, url's path continues that path at a "/" boundary ("/app" holds "/app" and "/app/x", not
// "/application"). Query and fragment play no part. A URL that cannot be read belongs nowhere.
bool BelongsToApplication(const std::string& applicationURL, const std::string& url);

// An application URL names a folder. One whose last path segment is a file name (it holds a
// ".", as in "/docs/index.html") stands for the folder that holds the file ("/docs/"), so that the
// file's sibling pages belong to the application too. Query and fragment are dropped with it.
std::string ApplicationFolderURL(const std::string& applicationURL);

} // namespace VelmoraBundle
