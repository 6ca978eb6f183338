#pragma once
// Where the host's own update lands before it is opened.
#include <string>
#include <string_view>

namespace VelmoraBundle {

// "update." followed by the extension of the file that the download URL names: the text after
// the last point of the URL's last path segment, the query and the fragment left out, or that
// whole segment when it has no point. The name never holds a path separator, so it stays a
// file of the folder it is put in.
std::string InstallerFileName(std::string_view downloadURL);

} // namespace VelmoraBundle
