/*
 * Builds the HTML of an error page as one string, from a template on disk or a built-in one. The
 * caller's texts are escaped first and then put in for their placeholders, while the template's
 * own markup passes through unchanged. The template is read anew on each call, so no state is kept
 * between calls.
 */
#include "common/ViewerErrorPage.h"

#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace VelmoraBundle {

namespace {

// Without its file the page keeps its texts and its button.
constexpr const char* fallbackPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>{{title}}</title></head><body>"
    "<h1>{{title}}</h1><p>The application at {{address}} {{what}}</p><p>{{reason}}</p>"
    "<button id=\"try-again\" autofocus data-address=\"{{address}}\" "
    "onclick=\"location.href = this.dataset.address\">{{button}}</button></body></html>";

// Quotes are replaced as well because the built-in page also puts the address inside a
// double-quoted attribute. The input is walked once, so the ampersands that the replacements bring
// in are not escaped again.
std::string escaped(const std::string& text) {
    std::string result;
    for (const char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        case '\'':
            result += "&#39;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

// Fills the placeholders in one pass, so that a value that holds a placeholder's text stays text.
std::string filled(const std::string& page, const std::vector<std::pair<std::string, std::string>>& values) {
    std::string result;
    std::size_t at = 0;
    while (at < page.size()) {
        bool replaced = false;
        for (const auto& [placeholder, value] : values) {
            // Near the end of the page compare sees just the bytes that are left, so a cut-off
            // placeholder does not match and is copied as text.
            if (page.compare(at, placeholder.size(), placeholder) == 0) {
                result += value;
                at += placeholder.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            result += page[at++];
        }
    }
    return result;
}

} // namespace

const ErrorPageTexts ErrorPageTexts::LoadFailed = {"This page could not be loaded", "could not be loaded.",
                                                   "Try again"};
const ErrorPageTexts ErrorPageTexts::ProcessEnded = {"This page stopped", "stopped working.", "Reload"};

std::string ViewerErrorPage(const std::filesystem::path& resourcesFolder, const std::string& address,
                            const std::string& reason, const ErrorPageTexts& texts) {
    std::string page;
    if (std::ifstream file(resourcesFolder / "error-page.html", std::ios::binary); file) {
        std::ostringstream text;
        text << file.rdbuf();
        page = text.str();
    }
    // A file that could not be opened and one that is empty both end here with an empty page.
    if (page.empty()) {
        page = fallbackPage;
    }
    page = filled(page, {{"{{title}}", escaped(texts.Title)},
                         {"{{what}}", escaped(texts.What)},
                         {"{{button}}", escaped(texts.Button)},
                         {"{{reason}}", escaped(reason)},
                         {"{{address}}", escaped(address)}});
    return page;
}

} // namespace VelmoraBundle
