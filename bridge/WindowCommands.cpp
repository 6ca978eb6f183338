// The page's commands for the window that shows it. None has a reply; unknown ones do nothing.
#include <algorithm>
#include <cctype>

#include "view/View.h"

namespace VelmoraBundle {

namespace {
bool sameText(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}
} // namespace

void View::receivedWindowMessage(const std::string& command) {
    const auto is = [&command](const char* name) { return sameText(command, name); };

    if (is("close")) {
        // The same close as Quit's: the whole closing protocol, which the subclass may refuse.
        window->Close();
    } else if (is("minimize")) {
        window->Minimize();
    } else if (is("maximize")) {
        window->Maximize();
    } else if (is("restore")) {
        window->Restore();
    } else if (is("hide")) {
        window->Hide();
    } else if (is("show")) {
        window->Show(nullptr);
    }
}

} // namespace VelmoraBundle
