/*
 * Decides whether a URL lies under an application's base URL by comparing scheme, host, port and
 * path. Both URLs go through the same parse, so lower-casing and default ports apply to each side
 * alike, and one that cannot be read makes the answer false. ApplicationFolderURL works on the raw
 * string and keeps its letter case. BelongsToApplication does not call it, so a base that names a
 * file has to be reduced to its folder beforehand.
 */
#include "common/UrlOrigin.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

namespace VelmoraBundle {

namespace {

struct UrlParts {
    std::string Scheme;
    std::string Host;
    long Port = -1; // -1: no port and no default for the scheme
    std::string Path;
};

std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

long defaultPort(const std::string& scheme) {
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    return -1;
}

std::optional<long> parsePort(std::string_view text) {
    // Five digits are enough for 65535 and keep stol from overflowing; 99999 gets this far and
    // fails the range check below. Signs and blanks are refused as non-digits.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return std::nullopt;
    }
    const long port = std::stol(std::string(text));
    if (port > 65535) {
        return std::nullopt;
    }
    return port;
}

// Splits scheme://[userinfo@]host[:port]/path?query#fragment, everything lower-cased. A URL
// without "//" after its scheme (about:, data:) has no host and its rest as path.
std::optional<UrlParts> parse(std::string_view url) {
    // The first colon ends the scheme, so "localhost:8080/x" reads as scheme "localhost" with path
    // "8080/x" and no host.
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) {
        return std::nullopt;
    }
    const std::string_view scheme = url.substr(0, colon);
    if (!std::all_of(scheme.begin(), scheme.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; })) {
        return std::nullopt;
    }
    UrlParts parts;
    parts.Scheme = lower(scheme);
    std::string_view rest = url.substr(colon + 1);
    // Cut before the authority is sought, so that a "/" or "@" in the query is not taken for a
    // path or user information: "//h?x=/a" has host "h" and path "/".
    rest = rest.substr(0, rest.find_first_of("?#"));

    if (rest.substr(0, 2) != "//") {
        parts.Path = lower(rest);
        return parts;
    }
    rest.remove_prefix(2);
    const auto authorityEnd = rest.find('/');
    std::string_view authority = rest.substr(0, authorityEnd);
    parts.Path = authorityEnd == std::string_view::npos ? "/" : lower(rest.substr(authorityEnd));

    // Whatever precedes the last "@" is user information, not the host.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    // A bracketed IPv6 address contains colons itself, so the port is looked for only after the
    // "]": "[::1]:8080" gives host "[::1]" and port 8080.
    if (authority.substr(0, 1) == "[") {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') {
                return std::nullopt;
            }
            port = after.substr(1);
        }
    } else if (const auto portColon = authority.find(':'); portColon != std::string_view::npos) {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon + 1);
    }
    parts.Host = lower(host);
    // A colon with nothing after it counts as no port, too.
    if (port.empty()) {
        parts.Port = defaultPort(parts.Scheme);
    } else {
        const auto number = parsePort(port);
        if (!number) {
            return std::nullopt;
        }
        parts.Port = *number;
    }
    return parts;
}

// With base "/app", "/application" shares the prefix but goes on with "l", so it is refused. A
// base "/app/" already ends at a boundary and takes whatever follows, but not "/app" itself.
bool pathContinues(const std::string& basePath, const std::string& path) {
    if (basePath.empty()) {
        return true;
    }
    if (path.compare(0, basePath.size(), basePath) != 0) {
        return false;
    }
    return path.size() == basePath.size() || basePath.back() == '/' || path[basePath.size()] == '/';
}

} // namespace

std::string ApplicationFolderURL(const std::string& applicationURL) {
    const auto scheme = applicationURL.find("://");
    if (scheme == std::string::npos) {
        return applicationURL;
    }
    const auto pathStart = applicationURL.find('/', scheme + 3);
    const auto pathEnd = applicationURL.find_first_of("?#", scheme + 3);
    // A "/" found after the "?" or "#" belongs to the query or fragment, not to a path.
    if (pathStart == std::string::npos || (pathEnd != std::string::npos && pathEnd < pathStart)) {
        return applicationURL; // no path: the whole site
    }
    const std::string path = applicationURL.substr(0, pathEnd);
    const auto lastSlash = path.rfind('/');
    // Searching from the last slash ignores dots in folder names: "/v1.2/docs" holds no file name
    // and the URL comes back whole, with its query if it has one.
    if (path.find('.', lastSlash) == std::string::npos) {
        return applicationURL;
    }
    return path.substr(0, lastSlash + 1);
}

bool BelongsToApplication(const std::string& applicationURL, const std::string& url) {
    const auto base = parse(applicationURL);
    const auto target = parse(url);
    if (!base || !target) {
        return false;
    }
    return base->Scheme == target->Scheme && base->Host == target->Host && base->Port == target->Port &&
           pathContinues(base->Path, target->Path);
}

} // namespace VelmoraBundle
