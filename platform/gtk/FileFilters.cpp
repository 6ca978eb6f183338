/*
 * Turns a filter text such as "Images|*.png;*.jpg|All|*.*" into named lists of patterns, and
 * separately rewrites a glob pattern so that its letters match in either case. Parsing splits at
 * "|" into alternating names and lists, then splits each list at ";", and drops an entry left
 * without patterns.
 */
#include "platform/gtk/FileFilters.h"

#include <cctype>

namespace VelmoraBundle::gtk {

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        // Empty parts are kept: in "|*.txt" the empty name still holds its place, so names and
        // lists stay paired.
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> patternsOf(const std::string& list) {
    std::vector<std::string> patterns;
    for (const auto& part : split(list, ';')) {
        std::string pattern = trimmed(part);
        // As a glob, "*.*" demands a dot and would miss a file called "README".
        if (pattern == "*.*") {
            pattern = "*";
        }
        if (!pattern.empty()) {
            patterns.push_back(std::move(pattern));
        }
    }
    return patterns;
}

} // namespace

std::vector<FileFilterEntry> ParseFileFilter(const std::string& text) {
    std::vector<FileFilterEntry> entries;
    if (trimmed(text).empty()) {
        return entries;
    }
    const auto items = split(text, '|');
    for (std::size_t i = 0; i < items.size(); i += 2) {
        const std::string name = trimmed(items[i]);
        // A last item without a partner is both name and list: "*.txt" alone gives the name
        // "*.txt" with that one pattern.
        const std::string list = i + 1 < items.size() ? items[i + 1] : items[i];
        FileFilterEntry entry{name.empty() ? trimmed(list) : name, patternsOf(list)};
        if (!entry.Patterns.empty()) {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

// Each letter outside brackets becomes a set of both cases: "*.Png" turns into "*.[pP][nN][gG]".
std::string CaseInsensitivePattern(const std::string& pattern) {
    std::string result;
    result.reserve(pattern.size() * 4);
    bool inBrackets = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(pattern[i]);
        // Tested before the brackets, so that "\[" opens no set and "\]" ends none.
        if (c == '\\' && i + 1 < pattern.size()) {
            result += pattern[i];
            result += pattern[++i];
        } else if (inBrackets) {
            result += pattern[i];
            inBrackets = c != ']';
        } else if (c == '[') {
            result += pattern[i];
            inBrackets = true;
            // A "]" right after the opening bracket (or "[!") is a member, not the end.
            if (i + 1 < pattern.size() && (pattern[i + 1] == '!' || pattern[i + 1] == '^')) {
                result += pattern[++i];
            }
            if (i + 1 < pattern.size() && pattern[i + 1] == ']') {
                result += pattern[++i];
            }
        } else if (std::isalpha(c)) {
            result += '[';
            result += static_cast<char>(std::tolower(c));
            result += static_cast<char>(std::toupper(c));
            result += ']';
        } else {
            result += pattern[i];
        }
    }
    return result;
}

} // namespace VelmoraBundle::gtk
