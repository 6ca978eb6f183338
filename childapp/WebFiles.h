#pragma once
// The child's static web files: which file a request path names, and its media type.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace VelmoraBundle::childapp {

// The regular file inside the (canonical) root that the decoded request path names; "/" names
// "index.html". Nothing for paths that could leave the root or reach hidden files: segments that
// are empty, ".", "..", start with a dot or hold a backslash or NUL, and files whose real
// location (symbolic links followed) is outside the root.
std::optional<std::filesystem::path> ResolveWebFile(const std::filesystem::path& root,
                                                    std::string_view requestPath);

// The media type for a file name's extension, "application/octet-stream" when unknown. Scripts
// are "text/javascript", which browsers require of ES modules.
std::string MediaTypeFor(const std::filesystem::path& file);

} // namespace VelmoraBundle::childapp
