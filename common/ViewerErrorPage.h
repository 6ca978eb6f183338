#pragma once
// The page the viewer shows of its own when a load of the application fails, or when the page's
// process ended: what happened, the address, and a button that loads the address again.
#include <filesystem>
#include <string>

namespace VelmoraBundle {

struct ErrorPageTexts {
    std::string Title;  // the heading and the window's title
    std::string What;   // what happened to the application at the address
    std::string Button; // the button that loads the address again

    static const ErrorPageTexts LoadFailed;   // "Try again"
    static const ErrorPageTexts ProcessEnded; // "Reload"
};

// The page for address; reason says what went wrong. The page is made from "error-page.html" in
// the resources folder, with its texts HTML-escaped.
std::string ViewerErrorPage(const std::filesystem::path& resourcesFolder, const std::string& address,
                            const std::string& reason,
                            const ErrorPageTexts& texts = ErrorPageTexts::LoadFailed);

} // namespace VelmoraBundle
