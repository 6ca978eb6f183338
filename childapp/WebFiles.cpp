/*
 * Maps a request path to a file under the web root, and a file name to its media type. The path is
 * checked first as text, segment by segment, and then by the file's real location. The root must
 * already be canonical, because its components are compared with those of the resolved path. A
 * refused path and a missing file give the same empty result.
 */
#include "childapp/WebFiles.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace VelmoraBundle::childapp {

std::optional<std::filesystem::path> ResolveWebFile(const std::filesystem::path& root,
                                                    std::string_view requestPath) {
    if (requestPath.empty() || requestPath.front() != '/') {
        return std::nullopt;
    }
    std::string relative(requestPath.substr(1));
    if (relative.empty()) {
        relative = "index.html";
    }
    std::filesystem::path file = root;
    std::size_t start = 0;
    // For "css/a.css" the segments are "css" and "a.css"; start then becomes 10, past the length
    // 9, and the loop ends. The <= lets "css/" yield an empty last segment, which is refused.
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string_view segment = std::string_view(relative).substr(start, end - start);
        if (segment.empty() || segment.front() == '.' || segment.find('\\') != std::string_view::npos ||
            segment.find('\0') != std::string_view::npos) {
            return std::nullopt;
        }
        file /= std::string(segment);
        start = end + 1;
    }
    std::error_code error;
    const auto real = std::filesystem::canonical(file, error);
    if (error || !std::filesystem::is_regular_file(real, error)) {
        return std::nullopt;
    }
    // Compares whole components, so that "/web2/a" does not pass for the root "/web".
    const auto [rootEnd, realEnd] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    if (rootEnd != root.end()) {
        return std::nullopt;
    }
    return real;
}

std::string MediaTypeFor(const std::filesystem::path& file) {
    static const std::array<std::pair<const char*, const char*>, 14> types{{
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    // Lower-cased because the table is, so "A.PNG" matches ".png".
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [known, type] : types) {
        if (extension == known) {
            return type;
        }
    }
    return "application/octet-stream";
}

} // namespace VelmoraBundle::childapp
