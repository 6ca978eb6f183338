#pragma once
// Native dialogs on GTK 3: message dialogs with the page's own three buttons, and file chooser
// dialogs for opening files, saving a file and selecting a folder. Every dialog is modal, runs
// its own loop until the user ends it, and is gone when the call returns.
#include <gtk/gtk.h>

#include <vector>

#include "platform/Dialogs.h"
#include "platform/gtk/GLibHandles.h"

namespace VelmoraBundle::gtk {

class GtkDialogs final : public platform::Dialogs {
public:
    platform::DialogResult ShowMessageDialog(const platform::MessageDialogRequest& request,
                                             platform::Window* parent = nullptr) override;
    std::vector<std::filesystem::path>
    ShowOpenFileDialog(const platform::FileDialogRequest& request) override;
    std::optional<std::filesystem::path> ShowSaveDialog(const platform::FileDialogRequest& request) override;
    std::optional<std::filesystem::path>
    ShowFolderDialog(const platform::FileDialogRequest& request) override;
};

// The chooser filters of the page's filter text (see FileFilters.h), matching without regard to
// letter case; none for an empty text, so that every file shows.
std::vector<GObjectPtr<GtkFileFilter>> FileChooserFilters(const std::string& filter);

// The themed icon a message dialog shows for an icon code: none for -1, the information icon for
// codes it does not know.
const char* MessageDialogIconName(int icon);

} // namespace VelmoraBundle::gtk
