#pragma once
// Native dialogs on Windows: message dialogs with the page's own three buttons through
// TaskDialogIndirect (common controls 6, which the program's manifest asks for), and the
// shell's file dialogs (IFileOpenDialog, IFileSaveDialog) for opening files, saving a file and
// selecting a folder. Every dialog is modal and gone when the call returns.
#include "WindowsApi.h"

#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace VelmoraBundle::win32 {

class Win32Dialogs final : public platform::Dialogs {
public:
    platform::DialogResult ShowMessageDialog(const platform::MessageDialogRequest& request,
                                             platform::Window* parent = nullptr) override;
    std::vector<std::filesystem::path>
    ShowOpenFileDialog(const platform::FileDialogRequest& request) override;
    std::optional<std::filesystem::path> ShowSaveDialog(const platform::FileDialogRequest& request) override;
    std::optional<std::filesystem::path>
    ShowFolderDialog(const platform::FileDialogRequest& request) override;
};

// The task dialog's icon resource for an icon code: null for -1 (none), the information icon
// for codes it does not know. Question has no task-dialog icon of its own.
PCWSTR MessageDialogIcon(int icon);

// The shell dialog's file types for the page's filter text: (name, "*.a;*.b") pairs.
std::vector<std::pair<std::wstring, std::wstring>> FileDialogTypes(const std::string& filter);

} // namespace VelmoraBundle::win32
