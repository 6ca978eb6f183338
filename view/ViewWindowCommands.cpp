// The page's commands for the window that shows it. None has a reply; unknown ones do nothing.
#include "common/TextCompare.h"
#include "view/View.h"

namespace VelmoraBundle {

void View::receivedWindowMessage(const std::string& command) {
    const auto is = [&command](const char* name) { return EqualIgnoringCase(command, name); };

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
