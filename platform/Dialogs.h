#pragma once
// Native message dialogs and open-file, save and select-folder dialogs. All modal.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace VelmoraBundle::platform {

class Window;

struct DialogButton {
    std::string Caption = "OK";
    bool Default = true;
    bool Cancel = false;
    bool Visible = true;
};

struct MessageDialogRequest {
    std::string Title;
    std::string Message;
    std::string Explanation;
    int Icon = 0; // -1 none, 0 note, 1 caution, 2 stop, 3 question
    // An absent button is the dialog's own: the action button visible, the others hidden.
    std::optional<DialogButton> ActionButton;
    std::optional<DialogButton> CancelButton;
    std::optional<DialogButton> AlternateButton;
};

enum class DialogResult { None = -1, Action = 0, Cancel = 1, Alternate = 2 };

struct FileDialogRequest {
    std::string ActionButtonCaption;
    std::string CancelButtonCaption;
    std::string Filter; // "Description|pattern;pattern|Description|pattern"
    std::string PromptText;
    std::string SuggestedFilename;
    std::string Title;
    bool AllowMultipleSelections = false; // open-file dialog only
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // parent null: application-modal, on its own.
    virtual DialogResult ShowMessageDialog(const MessageDialogRequest& request, Window* parent = nullptr) = 0;
    // The chosen files as the dialog reports them (links not resolved); empty when cancelled.
    virtual std::vector<std::filesystem::path> ShowOpenFileDialog(const FileDialogRequest& request) = 0;
    virtual std::optional<std::filesystem::path> ShowSaveDialog(const FileDialogRequest& request) = 0;
    virtual std::optional<std::filesystem::path> ShowFolderDialog(const FileDialogRequest& request) = 0;
};

} // namespace VelmoraBundle::platform
