/*
 * Shows message boxes as task dialogs and file choices through the shell's COM dialogs. A message
 * request becomes a list of placed buttons, then a task dialog configuration, and the pressed
 * identifier is mapped back to a DialogResult. The file dialogs share applyTexts and itemPath, and
 * run in the order create, set options, set texts, show, read the result. They need COM started on
 * the calling thread; a failure there looks the same to the caller as a cancelled dialog.
 */
#include "Win32Dialogs.h"

#include <commctrl.h>
#include <shobjidl.h>

#include "WideText.h"
#include "Win32Window.h"
#include "platform/gtk/FileFilters.h"

namespace VelmoraBundle::win32 {

namespace {

// The task dialog's identifiers of the three buttons; its own (IDCANCEL...) are below 100.
enum ButtonId : int { actionId = 101, cancelId = 102, alternateId = 103 };

// A null parent, one of another backend or one already closed falls back to the calling thread's
// active window. That may be null too, and the dialog then has no owner.
HWND ownerOf(platform::Window* parent) {
    if (auto* window = dynamic_cast<Win32Window*>(parent); window && window->Handle()) {
        return window->Handle();
    }
    return ::GetActiveWindow();
}

// A COM interface pointer, released when it goes.
template <class Interface> class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (pointer) {
            pointer->Release();
        }
    }
    // A copy would hold the same pointer without a reference of its own, and the interface would
    // be released twice.
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    Interface* operator->() const { return pointer; }
    // For filling an empty pointer only: a call that writes over a held one would lose its
    // reference.
    Interface** Out() { return &pointer; }
    Interface* Get() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }

private:
    Interface* pointer = nullptr;
};

// Owns a string that the shell allocated with the COM task allocator, which must also free it.
// Freeing null does nothing, so a failed call needs no special case.
class CoText {
public:
    ~CoText() { ::CoTaskMemFree(text); }
    PWSTR* Out() { return &text; }
    std::filesystem::path Path() const {
        return text ? std::filesystem::path(text) : std::filesystem::path();
    }

private:
    PWSTR text = nullptr;
};

// Texts the page leaves empty are the dialog's own.
void applyTexts(IFileDialog& dialog, const platform::FileDialogRequest& request) {
    if (!request.Title.empty()) {
        dialog.SetTitle(Widen(request.Title).c_str());
    }
    if (!request.ActionButtonCaption.empty()) {
        dialog.SetOkButtonLabel(Widen(request.ActionButtonCaption).c_str());
    }
    if (!request.PromptText.empty()) {
        dialog.SetFileNameLabel(Widen(request.PromptText).c_str());
    }
    if (!request.SuggestedFilename.empty()) {
        dialog.SetFileName(Widen(request.SuggestedFilename).c_str());
    }
    // The specs hold bare pointers into these strings, so the list has to stay alive and unchanged
    // until SetFileTypes has been called.
    const auto types = FileDialogTypes(request.Filter);
    if (!types.empty()) {
        std::vector<COMDLG_FILTERSPEC> specs;
        for (const auto& type : types) {
            specs.push_back({type.first.c_str(), type.second.c_str()});
        }
        dialog.SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    }
}

std::optional<std::filesystem::path> itemPath(IShellItem& item) {
    CoText path;
    // Fails for shell items without a path on disk, such as virtual folders.
    if (FAILED(item.GetDisplayName(SIGDN_FILESYSPATH, path.Out()))) {
        return std::nullopt;
    }
    return path.Path();
}

// The one chosen item of a dialog that has been shown and confirmed.
std::optional<std::filesystem::path> chosenPath(IFileDialog& dialog) {
    ComPtr<IShellItem> item;
    if (FAILED(dialog.GetResult(item.Out())) || !item) {
        return std::nullopt;
    }
    return itemPath(*item.Get());
}

std::optional<std::filesystem::path> showSingle(REFCLSID kind, FILEOPENDIALOGOPTIONS extra,
                                                const platform::FileDialogRequest& request) {
    ComPtr<IFileDialog> dialog;
    if (FAILED(::CoCreateInstance(kind, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                  reinterpret_cast<void**>(dialog.Out())))) {
        return std::nullopt;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    // The dialog's preset options are read first and added to; setting only the new ones would
    // switch the presets off.
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_FORCEFILESYSTEM | extra);
    applyTexts(*dialog.Get(), request);
    // Cancelling also comes back as a failed HRESULT, so this covers both the person's refusal and
    // a real error.
    if (FAILED(dialog->Show(::GetActiveWindow()))) {
        return std::nullopt;
    }
    return chosenPath(*dialog.Get());
}

} // namespace

// The result for 3 is a resource identifier that has to go through LoadIconW, while the TD_ icons
// go to the task dialog as they are. Null means no icon; numbers not listed get the information
// icon.
PCWSTR MessageDialogIcon(int icon) {
    switch (icon) {
    case -1:
        return nullptr;
    case 1:
        return TD_WARNING_ICON;
    case 2:
        return TD_ERROR_ICON;
    case 3:
        return MAKEINTRESOURCEW(32514); // IDI_QUESTION, loaded from the system
    default:
        return TD_INFORMATION_ICON;
    }
}

std::vector<std::pair<std::wstring, std::wstring>> FileDialogTypes(const std::string& filter) {
    std::vector<std::pair<std::wstring, std::wstring>> types;
    for (const gtk::FileFilterEntry& entry : gtk::ParseFileFilter(filter)) {
        std::wstring patterns;
        for (const std::string& pattern : entry.Patterns) {
            // Patterns are joined as the dialog expects them: "*.png" and "*.jpg" become
            // "*.png;*.jpg". A lone "*" turns into "*.*", the usual Windows form for all files.
            patterns += (patterns.empty() ? L"" : L";") + Widen(pattern == "*" ? "*.*" : pattern);
        }
        types.emplace_back(Widen(entry.Name), patterns);
    }
    return types;
}

platform::DialogResult Win32Dialogs::ShowMessageDialog(const platform::MessageDialogRequest& request,
                                                       platform::Window* parent) {
    struct Placed {
        platform::DialogButton Button;
        int Id;
        std::wstring Caption;
        int Shown; // its identifier in the task dialog
    };
    std::vector<Placed> placed;
    const auto place = [&placed](const std::optional<platform::DialogButton>& button, int id,
                                 bool shownWhenAbsent) {
        // A missing action button becomes a visible OK, while a missing cancel or alternate button
        // is made invisible and dropped. A message with no buttons given thus still has one that
        // answers Action.
        const platform::DialogButton given =
            button.value_or(platform::DialogButton{"OK", true, false, shownWhenAbsent});
        if (given.Visible) {
            placed.push_back({given, id, Widen(given.Caption), id});
        }
    };
    place(request.ActionButton, actionId, true);
    place(request.CancelButton, cancelId, false);
    place(request.AlternateButton, alternateId, false);

    // The button that Escape presses carries the dialog's own IDCANCEL, which the key sends.
    std::vector<TASKDIALOG_BUTTON> buttons;
    int defaultId = 0;
    int escapeId = 0;
    // Runs only after the last button is placed, because the task dialog's list points into the
    // captions and a growing vector would move them.
    for (Placed& button : placed) {
        // Only the first button marked as cancel takes IDCANCEL, since identifiers must differ.
        // Its own identifier is kept in escapeId: a cancel button 102 is shown as IDCANCEL and
        // turned back into 102 after the dialog.
        if (button.Button.Cancel && !escapeId) {
            escapeId = button.Id;
            button.Shown = IDCANCEL;
        }
        buttons.push_back({button.Shown, button.Caption.c_str()});
        // Read after the change above, so a button that is both cancel and default is named by the
        // identifier the dialog knows. If none is marked, 0 leaves the choice to the dialog, which
        // takes the first button.
        if (button.Button.Default && !defaultId) {
            defaultId = button.Shown;
        }
    }
    // The configuration stores pointers only, so the wide texts need names that last until the
    // dialog has closed.
    const std::wstring title = Widen(request.Title);
    const std::wstring message = Widen(request.Message);
    const std::wstring explanation = Widen(request.Explanation);

    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = ownerOf(parent);
    config.hInstance = nullptr;
    // Escape and the close box end the dialog with no answer unless a button is the cancel one.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = title.c_str();
    config.pszMainInstruction = message.c_str();
    config.pszContent = explanation.empty() ? nullptr : explanation.c_str();
    if (PCWSTR icon = MessageDialogIcon(request.Icon)) {
        if (request.Icon == 3) {
            // The icon handle and the icon name share one union in the configuration, and this
            // flag tells the dialog which of them is set.
            config.dwFlags |= TDF_USE_HICON_MAIN;
            config.hMainIcon = ::LoadIconW(nullptr, icon);
        } else {
            config.pszMainIcon = icon;
        }
    }
    config.cButtons = static_cast<UINT>(buttons.size());
    config.pButtons = buttons.empty() ? nullptr : buttons.data();
    // Without custom buttons the dialog has its own OK, which answers nothing.
    config.dwCommonButtons = buttons.empty() ? TDCBF_OK_BUTTON : 0;
    config.nDefaultButton = defaultId;

    int pressed = 0;
    if (FAILED(::TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) {
        return platform::DialogResult::None;
    }
    // With no cancel button escapeId is 0, so a dismissed dialog reaches the default case and
    // answers None. So does the dialog's own OK.
    if (pressed == IDCANCEL) {
        // The cancel button, or the dialog dismissed without one.
        pressed = escapeId;
    }
    switch (pressed) {
    case actionId:
        return platform::DialogResult::Action;
    case cancelId:
        return platform::DialogResult::Cancel;
    case alternateId:
        return platform::DialogResult::Alternate;
    default:
        return platform::DialogResult::None;
    }
}

std::vector<std::filesystem::path>
Win32Dialogs::ShowOpenFileDialog(const platform::FileDialogRequest& request) {
    std::vector<std::filesystem::path> chosen;
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                  reinterpret_cast<void**>(dialog.Out())))) {
        return chosen;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // FOS_NODEREFERENCELINKS returns a chosen shortcut itself, not the file it points to.
    // FOS_FORCEFILESYSTEM limits the choice to items that have a path.
    dialog->SetOptions(
        options | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_NODEREFERENCELINKS |
        (request.AllowMultipleSelections ? static_cast<FILEOPENDIALOGOPTIONS>(FOS_ALLOWMULTISELECT) : 0));
    applyTexts(*dialog.Get(), request);
    if (FAILED(dialog->Show(::GetActiveWindow()))) {
        return chosen;
    }
    ComPtr<IShellItemArray> items;
    if (FAILED(dialog->GetResults(items.Out())) || !items) {
        return chosen;
    }
    // Stays 0 if the count cannot be read, which gives an empty list.
    DWORD count = 0;
    items->GetCount(&count);
    for (DWORD index = 0; index < count; ++index) {
        ComPtr<IShellItem> item;
        // An item that cannot be read or has no path is skipped, so the list may be shorter than
        // the selection.
        if (SUCCEEDED(items->GetItemAt(index, item.Out())) && item) {
            if (auto path = itemPath(*item.Get())) {
                chosen.push_back(std::move(*path));
            }
        }
    }
    return chosen;
}

std::optional<std::filesystem::path>
Win32Dialogs::ShowSaveDialog(const platform::FileDialogRequest& request) {
    // The dialog itself asks before an existing file is chosen, so a returned path may name a file
    // that the person agreed to replace.
    return showSingle(CLSID_FileSaveDialog, FOS_OVERWRITEPROMPT, request);
}

std::optional<std::filesystem::path>
Win32Dialogs::ShowFolderDialog(const platform::FileDialogRequest& request) {
    // The open dialog serves here too: FOS_PICKFOLDERS makes it choose folders instead of files.
    return showSingle(CLSID_FileOpenDialog, FOS_PICKFOLDERS, request);
}

} // namespace VelmoraBundle::win32
