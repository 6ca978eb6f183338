#include "platform/gtk/GtkDialogs.h"

#include <array>
#include <memory>
#include <string>

#include "platform/gtk/FileFilters.h"
#include "platform/gtk/TopWindow.h"

namespace VelmoraBundle::gtk {

namespace {

// A dialog is a toplevel that GTK keeps alive until it is destroyed.
struct WidgetDestroy {
    void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
};
using DialogPtr = std::unique_ptr<GtkWidget, WidgetDestroy>;

struct GSListFree {
    void operator()(GSList* list) const { g_slist_free_full(list, g_free); }
};

// GTK's own wording, in the user's language, for texts the page leaves empty.
const char* gtkText(const char* text) {
    return g_dgettext("gtk30", text);
}

// --- message dialogs ---

// Response identifiers of the three buttons; GTK's own responses are negative.
enum ButtonResponse : gint { actionResponse = 1, cancelResponse = 2, alternateResponse = 3 };

GtkMessageType messageType(int icon) {
    switch (icon) {
    case -1:
        return GTK_MESSAGE_OTHER;
    case 1:
        return GTK_MESSAGE_WARNING;
    case 2:
        return GTK_MESSAGE_ERROR;
    case 3:
        return GTK_MESSAGE_QUESTION;
    default:
        return GTK_MESSAGE_INFO;
    }
}

// GtkMessageDialog draws no icon of its own since GTK 3.12; the image goes in front of the
// texts, in the box that holds them.
void addIcon(GtkMessageDialog* dialog, int icon) {
    const char* name = MessageDialogIconName(icon);
    GtkWidget* box = gtk_widget_get_parent(gtk_message_dialog_get_message_area(dialog));
    if (!name || !GTK_IS_BOX(box)) {
        return;
    }
    GtkWidget* image = gtk_image_new_from_icon_name(name, GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    gtk_widget_show(image);
    gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(box), image, 0);
}

struct PlacedButton {
    platform::DialogButton Button;
    ButtonResponse Response;
    GtkWidget* Widget = nullptr;
};

// The buttons the keys press. Enter presses the default button wherever the focus is, and
// nothing when there is none; Escape presses the cancel button, and without one closes the
// dialog with no answer.
struct MessageKeys {
    GtkWidget* DefaultButton = nullptr;
    GtkWidget* CancelButton = nullptr;
};

gboolean onMessageKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    const auto* keys = static_cast<const MessageKeys*>(data);
    GtkWidget* target = nullptr;
    switch (event->keyval) {
    case GDK_KEY_Escape:
        if (!keys->CancelButton) {
            return FALSE;
        }
        target = keys->CancelButton;
        break;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        if (!keys->DefaultButton) {
            return TRUE;
        }
        target = keys->DefaultButton;
        break;
    default:
        return FALSE;
    }
    gtk_button_clicked(GTK_BUTTON(target));
    return TRUE;
}

platform::DialogResult resultOf(gint response) {
    switch (response) {
    case actionResponse:
        return platform::DialogResult::Action;
    case cancelResponse:
        return platform::DialogResult::Cancel;
    case alternateResponse:
        return platform::DialogResult::Alternate;
    default:
        return platform::DialogResult::None;
    }
}

// --- file chooser dialogs ---

// A button with the page's caption taken literally, or GTK's own mnemonic text when it is empty.
void addChooserButton(GtkDialog* dialog, const std::string& caption, const char* ownText, gint response) {
    if (caption.empty()) {
        gtk_dialog_add_button(dialog, gtkText(ownText), response);
        return;
    }
    GtkWidget* button = gtk_button_new_with_label(caption.c_str());
    gtk_widget_set_can_default(button, TRUE);
    gtk_widget_show(button);
    gtk_dialog_add_action_widget(dialog, button, response);
}

// The folder the file dialogs open in: the one last used in this program, which runs one
// application, else the user's home folder. Never "Recent", where nothing typed can be chosen.
std::filesystem::path& lastFolder() {
    static std::filesystem::path folder;
    return folder;
}

std::filesystem::path startFolder() {
    std::error_code error;
    if (!lastFolder().empty() && std::filesystem::is_directory(lastFolder(), error)) {
        return lastFolder();
    }
    return g_get_home_dir();
}

void rememberFolder(const std::filesystem::path& folder) {
    if (!folder.empty()) {
        lastFolder() = folder;
    }
}

struct ChooserKind {
    GtkFileChooserAction Action;
    const char* OwnTitle;
    const char* OwnAccept;
};

DialogPtr newChooser(const platform::FileDialogRequest& request, const ChooserKind& kind) {
    const char* title = request.Title.empty() ? gtkText(kind.OwnTitle) : request.Title.c_str();
    DialogPtr dialog(gtk_file_chooser_dialog_new(title, nullptr, kind.Action, nullptr, nullptr));
    GtkDialog* asDialog = GTK_DIALOG(dialog.get());
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());

    addChooserButton(asDialog, request.CancelButtonCaption, "_Cancel", GTK_RESPONSE_CANCEL);
    addChooserButton(asDialog, request.ActionButtonCaption, kind.OwnAccept, GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(asDialog, GTK_RESPONSE_ACCEPT);
    gtk_window_set_modal(GTK_WINDOW(dialog.get()), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog.get()), GTK_WIN_POS_CENTER);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_current_folder(chooser, startFolder().c_str());

    for (auto& filter : FileChooserFilters(request.Filter)) {
        // The chooser takes its own reference.
        gtk_file_chooser_add_filter(chooser, filter.get());
    }
    if (!request.PromptText.empty()) {
        GtkWidget* prompt = gtk_label_new(request.PromptText.c_str());
        gtk_label_set_xalign(GTK_LABEL(prompt), 0);
        gtk_label_set_line_wrap(GTK_LABEL(prompt), TRUE);
        gtk_widget_show(prompt);
        gtk_file_chooser_set_extra_widget(chooser, prompt);
    }
    // Only a save dialog has a name to propose; the open and folder choosers have no field for one.
    if (kind.Action == GTK_FILE_CHOOSER_ACTION_SAVE && !request.SuggestedFilename.empty()) {
        gtk_file_chooser_set_current_name(chooser, request.SuggestedFilename.c_str());
    }
    return dialog;
}

std::optional<std::filesystem::path> chosenFile(GtkFileChooser* chooser) {
    const GCharPtr name(gtk_file_chooser_get_filename(chooser));
    if (!name) {
        return std::nullopt;
    }
    return std::filesystem::path(name.get());
}

std::optional<std::filesystem::path> runForOne(const platform::FileDialogRequest& request,
                                               const ChooserKind& kind) {
    const DialogPtr dialog = newChooser(request, kind);
    if (kind.Action == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog.get()), TRUE);
    }
    if (gtk_dialog_run(GTK_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT) {
        return std::nullopt;
    }
    auto chosen = chosenFile(GTK_FILE_CHOOSER(dialog.get()));
    if (chosen) {
        rememberFolder(kind.Action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? *chosen
                                                                            : chosen->parent_path());
    }
    return chosen;
}

} // namespace

const char* MessageDialogIconName(int icon) {
    switch (icon) {
    case -1:
        return nullptr;
    case 1:
        return "dialog-warning";
    case 2:
        return "dialog-error";
    case 3:
        return "dialog-question";
    default:
        return "dialog-information";
    }
}

std::vector<GObjectPtr<GtkFileFilter>> FileChooserFilters(const std::string& filter) {
    std::vector<GObjectPtr<GtkFileFilter>> filters;
    for (const auto& entry : ParseFileFilter(filter)) {
        GtkFileFilter* made = gtk_file_filter_new();
        g_object_ref_sink(made);
        GObjectPtr<GtkFileFilter> owned(made);
        gtk_file_filter_set_name(made, entry.Name.c_str());
        for (const auto& pattern : entry.Patterns) {
            gtk_file_filter_add_pattern(made, CaseInsensitivePattern(pattern).c_str());
        }
        filters.push_back(std::move(owned));
    }
    return filters;
}

platform::DialogResult GtkDialogs::ShowMessageDialog(const platform::MessageDialogRequest& request,
                                                     platform::Window* parent) {
    // A dialog of a window stays over it; without one it stands on its own.
    auto* top = dynamic_cast<TopWindow*>(parent);
    const DialogPtr dialog(gtk_message_dialog_new(top ? top->Handle() : nullptr, GTK_DIALOG_MODAL,
                                                  messageType(request.Icon), GTK_BUTTONS_NONE, "%s",
                                                  request.Message.c_str()));
    GtkDialog* asDialog = GTK_DIALOG(dialog.get());
    gtk_window_set_title(GTK_WINDOW(dialog.get()), request.Title.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog.get()),
                            top ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    if (!request.Explanation.empty()) {
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog.get()), "%s",
                                                 request.Explanation.c_str());
    }
    addIcon(GTK_MESSAGE_DIALOG(dialog.get()), request.Icon);

    // The dialog's own buttons, where the page describes none: a single "OK".
    const auto hidden = [](const char* caption) {
        return platform::DialogButton{caption, false, false, false};
    };
    std::array<PlacedButton, 3> buttons{{
        {request.ActionButton.value_or(platform::DialogButton{}), actionResponse},
        {request.CancelButton.value_or(hidden("Cancel")), cancelResponse},
        {request.AlternateButton.value_or(hidden("")), alternateResponse},
    }};

    // Left to right: alternate, cancel, action, so that the action button sits at the end of the
    // row where GTK puts the affirmative one.
    for (auto* placed : {&buttons[2], &buttons[1], &buttons[0]}) {
        if (!placed->Button.Visible) {
            continue;
        }
        placed->Widget = gtk_button_new_with_label(placed->Button.Caption.c_str());
        gtk_widget_set_can_default(placed->Widget, TRUE);
        gtk_widget_show(placed->Widget);
        gtk_dialog_add_action_widget(asDialog, placed->Widget, placed->Response);
    }

    // When several buttons claim a role, the first visible one in action, cancel, alternate order
    // has it.
    MessageKeys keys;
    for (const auto& placed : buttons) {
        if (!placed.Widget) {
            continue;
        }
        if (!keys.DefaultButton && placed.Button.Default) {
            keys.DefaultButton = placed.Widget;
        }
        if (!keys.CancelButton && placed.Button.Cancel) {
            keys.CancelButton = placed.Widget;
        }
    }
    if (keys.DefaultButton) {
        gtk_widget_grab_default(keys.DefaultButton);
        gtk_widget_grab_focus(keys.DefaultButton);
    }
    g_signal_connect(dialog.get(), "key-press-event", G_CALLBACK(onMessageKeyPress), &keys);

    const gint response = gtk_dialog_run(asDialog);
    g_signal_handlers_disconnect_by_data(dialog.get(), &keys);
    return resultOf(response);
}

std::vector<std::filesystem::path>
GtkDialogs::ShowOpenFileDialog(const platform::FileDialogRequest& request) {
    const DialogPtr dialog = newChooser(request, {GTK_FILE_CHOOSER_ACTION_OPEN, "Open File", "_Open"});
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_file_chooser_set_select_multiple(chooser, request.AllowMultipleSelections);

    std::vector<std::filesystem::path> chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT) {
        return chosen;
    }
    const std::unique_ptr<GSList, GSListFree> names(gtk_file_chooser_get_filenames(chooser));
    for (const GSList* item = names.get(); item; item = item->next) {
        chosen.emplace_back(static_cast<const char*>(item->data));
    }
    if (!chosen.empty()) {
        rememberFolder(chosen.front().parent_path());
    }
    return chosen;
}

std::optional<std::filesystem::path> GtkDialogs::ShowSaveDialog(const platform::FileDialogRequest& request) {
    return runForOne(request, {GTK_FILE_CHOOSER_ACTION_SAVE, "Save File", "_Save"});
}

std::optional<std::filesystem::path>
GtkDialogs::ShowFolderDialog(const platform::FileDialogRequest& request) {
    return runForOne(request, {GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Select Folder", "_Select"});
}

} // namespace VelmoraBundle::gtk
