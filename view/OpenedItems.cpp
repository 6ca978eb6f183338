/*
 * Splits a start's arguments into URLs to hand on, existing files and refused text, keeping their
 * order within each list. The scheme is read first: a declared one settles the argument at once,
 * and the rest is turned into a path, from a file: URL or as given. The caller's existingFile then
 * decides whether that path counts, so nothing here touches the disk itself.
 */
#include "view/OpenedItems.h"

#include <cctype>

#include "common/HexDigit.h"
#include "common/TextCompare.h"

namespace VelmoraBundle {

namespace {

// The scheme of a URL ("myapp" of "myapp://invite/7"), if text starts with one.
std::optional<std::string> schemeOf(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
    }
    return text.substr(0, colon);
}


// The path of a local file: URL (no host, or "localhost"), with its escapes undone; a path with
// an escaped NUL or a bad escape names no file.
std::optional<std::string> filePath(const std::string& url) {
    // Relies on the caller having matched the scheme "file" in whatever case, which makes the
    // prefix five characters long.
    std::string rest = url.substr(5); // after "file:"
    if (rest.rfind("//", 0) == 0) {
        const auto slash = rest.find('/', 2);
        if (slash == std::string::npos) {
            return std::nullopt;
        }
        const std::string host = rest.substr(2, slash - 2);
        if (!host.empty() && !EqualIgnoringCase(host, "localhost")) {
            return std::nullopt;
        }
        rest = rest.substr(slash);
    }
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // Only a literal ? or # ends the path; an escaped one, such as %23, is decoded below and
        // stays part of the name.
        if (rest[i] == '?' || rest[i] == '#') {
            break;
        }
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // Both digits must lie inside the text, so a cut-off "%4" at the end gives -1 and is
        // refused. For "%20" the digits are 2 and 0, and 2 * 16 + 0 = 32 is a space.
        const int high = i + 2 < rest.size() ? HexDigitValue(rest[i + 1]) : -1;
        const int low = i + 2 < rest.size() ? HexDigitValue(rest[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
            return std::nullopt;
        }
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return path;
}

} // namespace

OpenedItems SortOpened(const std::vector<std::string>& arguments, const std::vector<std::string>& schemes,
                       const ExistingFile& existingFile, std::vector<std::string>& refused) {
    OpenedItems items;
    for (const std::string& argument : arguments) {
        const auto scheme = schemeOf(argument);
        bool declared = false;
        for (const std::string& known : schemes) {
            declared = declared || (scheme && EqualIgnoringCase(*scheme, known));
        }
        if (declared) {
            items.URLs.push_back(argument);
            continue;
        }
        std::optional<std::string> path;
        if (scheme && EqualIgnoringCase(*scheme, "file")) {
            path = filePath(argument);
        } else if (!argument.empty() && argument[0] != '-' && argument.find('\0') == std::string::npos) {
            // A file name with a colon, such as "notes:1.txt", also lands here, because its
            // apparent scheme is not declared. A leading dash is refused even when such a file
            // exists.
            path = argument;
        }
        const auto existing = path ? existingFile(*path) : std::nullopt;
        if (existing) {
            items.Paths.push_back(*existing);
        } else {
            refused.push_back(argument);
        }
    }
    return items;
}

} // namespace VelmoraBundle
