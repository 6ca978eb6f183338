#pragma once
// The page's window.print(): the system's print dialog, over the page's window. A page printed to
// a file goes by default into the documents folder under the page's title, and the dialog keeps
// the person's last choices while the program runs.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/GLibHandles.h"

namespace VelmoraBundle::gtk {

class ViewerPrinting {
public:
    // Runs the dialog for operation, with parent as its parent window; returns once it is done.
    void Print(WebKitPrintOperation* operation, GtkWindow* parent, const std::string& title);

private:
    GObjectPtr<GtkPrintSettings> lastSettings;
};

// A file name made of a page's title: no folder separators or control characters, not empty.
std::string PrintFileName(const std::string& title);

} // namespace VelmoraBundle::gtk
