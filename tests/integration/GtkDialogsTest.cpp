// The GTK dialogs on an X server of the test's own, answered with xdotool as a person would:
// keys and clicks on the real dialog while its modal loop runs.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/FileFilters.h"
#include "platform/gtk/GtkDialogs.h"
#include "support/PrivateDisplay.h"
#include "support/ScratchFolder.h"

// Last, and without the X11 macro that would take the name of DialogResult::None.
#include <gdk/gdkx.h>
#undef None

using namespace VelmoraBundle;
using platform::DialogButton;
using platform::DialogResult;
namespace fs = std::filesystem;

namespace {

// GTK is set up once per process, on a display of its own.
bool gtkReady() {
    // The static runs this once and remembers the result, so after one failure every test of the
    // fixture skips. The variables are set before gtk_init_check because GTK reads its environment
    // while it starts.
    static bool ready = [] {
        ::setenv("NO_AT_BRIDGE", "1", 1);
        ::setenv("GTK_THEME", "Adwaita", 1);
        // No session bus here: settings stay in memory instead of warning on every change.
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        try {
            static test::PrivateDisplay display; // lives as long as the process
        } catch (const std::exception&) {
            return false;
        }
        // gtk_init_check reports a display it cannot open, where gtk_init would end the whole test
        // process.
        return static_cast<bool>(gtk_init_check(nullptr, nullptr));
    }();
    return ready;
}

// What a person does, on a thread of its own so that the dialog's loop keeps running.
class Person {
public:
    // Destroying a std::thread that is still joinable ends the process, so the last run is always
    // waited for.
    ~Person() { Wait(); }
    // Runs xdotool with the arguments; gives up after a while instead of hanging the test.
    void Does(const std::string& arguments) { Does(std::vector<std::string>{arguments}); }
    // One xdotool run after the other ("type" takes every argument behind it as text).
    void Does(const std::vector<std::string>& steps) {
        // A joinable thread must not be assigned to, so an earlier run is finished first. This
        // also keeps two xdotool runs from mixing their keys, but it blocks the caller until the
        // earlier run is over.
        Wait();
        // The steps are captured by value, because the caller's vector may be gone while the
        // thread still works through them.
        thread = std::thread([this, steps] {
            for (const auto& step : steps) {
                // The shell splits the step into arguments, so a path inside a step needs its own
                // quotes. Each step may take up to 20 seconds before timeout stops it.
                status = std::system(("timeout 20 xdotool " + step + " >/dev/null 2>&1").c_str());
            }
        });
    }
    void Wait() {
        if (thread.joinable()) {
            thread.join();
        }
    }
    std::atomic<int> status{0};

private:
    std::thread thread;
};

// The dialog of that title while it is on screen.
GtkWidget* shownDialog(const std::string& title) {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* item = toplevels; item; item = item->next) {
        auto* widget = static_cast<GtkWidget*>(item->data);
        // A window whose title was never set gives null and matches nothing, while an empty title
        // can be looked up with "". The replace question of the save chooser is found that way.
        const char* shownTitle = GTK_IS_WINDOW(widget) ? gtk_window_get_title(GTK_WINDOW(widget)) : nullptr;
        // Mapped, not merely visible: an action needs a window that is on screen to be focused or
        // clicked.
        if (GTK_IS_DIALOG(widget) && gtk_widget_get_mapped(widget) && shownTitle && title == shownTitle) {
            found = widget;
        }
    }
    g_list_free(toplevels);
    return found;
}

// Watches, while it lives, for the dialog of that title: calls the action on the user-interface
// thread once the dialog is on screen, and closes a dialog still there after half a minute, so
// that a test that went wrong fails instead of hanging.
class DialogWatch {
public:
    // Create the watch before the call that shows the dialog. That call does not return until the
    // dialog is answered, and the timer fires inside the dialog's own loop.
    explicit DialogWatch(std::string title, std::function<void(GtkWidget*)> action = {})
        : title(std::move(title)), action(std::move(action)) {
        source = g_timeout_add(20, &DialogWatch::onPoll, this);
    }
    // The poll always asks to continue, so the source is still there to be removed. Without the
    // removal the timer would go on calling into a destroyed watch.
    ~DialogWatch() { g_source_remove(source); }
    // The timer holds this object's address, so a copy would not be the one polled, and its
    // destructor would remove the same source again.
    DialogWatch(const DialogWatch&) = delete;
    DialogWatch& operator=(const DialogWatch&) = delete;

    // Called while the dialog is still there a few seconds after the action (or the last call),
    // at most three times: for a person whose keys went in before the dialog was ready.
    void Again(std::function<void(GtkWidget*)> retry) { again = std::move(retry); }

private:
    static gboolean onPoll(gpointer data) {
        auto* self = static_cast<DialogWatch*>(data);
        GtkWidget* dialog = shownDialog(self->title);
        const auto now = std::chrono::steady_clock::now();
        // The action runs once in the life of the watch, at the first poll that finds the dialog.
        if (dialog && !self->seen) {
            self->seen = true;
            self->actedAt = now;
            if (self->action) {
                self->action(dialog);
            }
        } else if (dialog && self->again && self->retries < 3 &&
                   now - self->actedAt > std::chrono::seconds(4)) {
            ++self->retries;
            self->actedAt = now;
            self->again(dialog);
        }
        // The time counts from the creation of the watch, not from the appearance of the dialog.
        // The response ends the dialog's loop, so the blocked call in the test returns and the
        // failure is reported.
        if (dialog && std::chrono::steady_clock::now() - self->start > std::chrono::seconds(30)) {
            ADD_FAILURE() << "the dialog \"" << self->title << "\" was not answered";
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
        }
        return G_SOURCE_CONTINUE;
    }
    std::string title;
    std::function<void(GtkWidget*)> action;
    std::function<void(GtkWidget*)> again;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point actedAt;
    bool seen = false;
    int retries = 0;
    guint source = 0;
};

// Puts the widget in first and then its children in container order, each followed by its own
// descendants. The callers rely on this order when they compare captions and texts as lists.
void collect(GtkWidget* widget, std::vector<GtkWidget*>& into) {
    into.push_back(widget);
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child; child = child->next) {
            collect(static_cast<GtkWidget*>(child->data), into);
        }
        // Frees the list alone; the widgets still belong to their container.
        g_list_free(children);
    }
}

// The widget itself is among the candidates, and subclasses of the type match too.
std::vector<GtkWidget*> descendants(GtkWidget* widget, GType type) {
    std::vector<GtkWidget*> all;
    collect(widget, all);
    std::vector<GtkWidget*> matching;
    for (GtkWidget* each : all) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(each, type)) {
            matching.push_back(each);
        }
    }
    return matching;
}

// The visible buttons of the dialog's button row, left to right.
std::vector<GtkWidget*> rowButtons(GtkWidget* dialog) {
    // GTK 3 marks the action area as deprecated, yet it is the row whose buttons and order the
    // tests compare; the macros silence the warning for this one call.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* area = gtk_dialog_get_action_area(GTK_DIALOG(dialog));
    G_GNUC_END_IGNORE_DEPRECATIONS
    std::vector<GtkWidget*> buttons;
    for (GtkWidget* button : descendants(area, GTK_TYPE_BUTTON)) {
        if (gtk_widget_get_visible(button)) {
            buttons.push_back(button);
        }
    }
    return buttons;
}

// A button without a label, such as one with only an icon, gives an empty string. A mnemonic
// underscore stays in the text, so GTK's own button reads "_Cancel".
std::string label(GtkWidget* button) {
    const char* text = gtk_button_get_label(GTK_BUTTON(button));
    return text ? text : "";
}

// Null when no visible button has exactly this caption, so the caller has to check before
// clicking.
GtkWidget* buttonLabelled(GtkWidget* dialog, const std::string& caption) {
    for (GtkWidget* button : rowButtons(dialog)) {
        if (label(button) == caption) {
            return button;
        }
    }
    return nullptr;
}

// The xdotool arguments that move the pointer onto the widget's middle and click.
std::string clickOn(GtkWidget* widget) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int x = 0, y = 0, originX = 0, originY = 0;
    // The middle is first taken relative to the toplevel, then moved by that window's place on the
    // screen. For an 80 by 30 button the middle is (40, 15); if that is (200, 120) in a window at
    // (100, 50), the pointer goes to 300 170. With --sync the click waits until the pointer has
    // moved.
    gtk_widget_translate_coordinates(widget, top, allocation.width / 2, allocation.height / 2, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(top), &originX, &originY);
    return "mousemove --sync " + std::to_string(originX + x) + " " + std::to_string(originY + y) + " click 1";
}

// Keys typed into the dialog once it has the focus.
std::string keysInto(GtkWidget* dialog, const std::string& keys) {
    // The window must already be realised to have an X id, which holds for a dialog that a watch
    // has found on screen. The keys are part of the same xdotool run, so they follow the wait for
    // the focus.
    const auto window = gdk_x11_window_get_xid(gtk_widget_get_window(dialog));
    return "windowfocus --sync " + std::to_string(window) + " " + keys;
}

struct GtkDialogsTest : ::testing::Test {
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so no test of this fixture touches
        // GTK without a display.
        if (!gtkReady()) {
            GTEST_SKIP() << "no X server for the dialogs";
        }
    }
    gtk::GtkDialogs dialogs;
    Person person;
};

// The three flags of each button are, in order: takes Enter, takes Escape, is shown. Save takes
// Enter, Cancel takes Escape and Don't Save takes neither, so only a click can choose it.
platform::MessageDialogRequest threeButtons(const std::string& title) {
    platform::MessageDialogRequest request;
    request.Title = title;
    request.Message = "Save the changes to the document?";
    request.Explanation = "Your changes are lost if you don't save them.";
    request.Icon = 1;
    request.ActionButton = DialogButton{"Save", true, false, true};
    request.CancelButton = DialogButton{"Cancel", false, true, true};
    request.AlternateButton = DialogButton{"Don't Save", false, false, true};
    return request;
}

// --- message dialogs ---

TEST_F(GtkDialogsTest, EnterEscapeAndAClickAnswerTheThreeButtons) {
    {
        // Each dialog has its own title and its own block, so a watch is gone before the next
        // dialog opens and cannot answer the wrong one.
        DialogWatch watch("Enter",
                          [this](GtkWidget* dialog) { person.Does(keysInto(dialog, "key Return")); });
        EXPECT_EQ(dialogs.ShowMessageDialog(threeButtons("Enter")), DialogResult::Action);
    }
    {
        DialogWatch watch("Escape",
                          [this](GtkWidget* dialog) { person.Does(keysInto(dialog, "key Escape")); });
        EXPECT_EQ(dialogs.ShowMessageDialog(threeButtons("Escape")), DialogResult::Cancel);
    }
    {
        DialogWatch watch("Click", [this](GtkWidget* dialog) {
            GtkWidget* third = buttonLabelled(dialog, "Don't Save");
            // A failed assertion leaves only this callback. The dialog then stays open until the
            // watch closes it after 30 seconds.
            ASSERT_NE(third, nullptr);
            person.Does(clickOn(third));
        });
        EXPECT_EQ(dialogs.ShowMessageDialog(threeButtons("Click")), DialogResult::Alternate);
    }
}

TEST_F(GtkDialogsTest, MessageDialogShowsTheTextsIconAndButtonsInTheirRow) {
    std::vector<std::string> captions, texts;
    std::string defaultCaption, focusCaption;
    // The callback fills the variables by reference while ShowMessageDialog is still running, so
    // they are complete when the expectations after it read them.
    DialogWatch watch("Layout", [&](GtkWidget* dialog) {
        for (GtkWidget* button : rowButtons(dialog)) {
            captions.push_back(label(button));
            if (gtk_widget_has_default(button)) {
                defaultCaption = label(button);
            }
            if (gtk_window_get_focus(GTK_WINDOW(dialog)) == button) {
                focusCaption = label(button);
            }
        }
        for (GtkWidget* text : descendants(dialog, GTK_TYPE_LABEL)) {
            // The caption of a button is a label too; leaving those out keeps only the message and
            // the explanation.
            if (gtk_widget_get_visible(text) && !GTK_IS_BUTTON(gtk_widget_get_parent(text))) {
                texts.push_back(gtk_label_get_text(GTK_LABEL(text)));
            }
        }
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), nullptr);
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
        // The response of a window that is closed without a button, which has to come back as
        // None.
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
    });
    EXPECT_EQ(dialogs.ShowMessageDialog(threeButtons("Layout")), DialogResult::None);
    // The row runs from alternate over cancel to action, the reverse of the order in which roles
    // are claimed.
    EXPECT_EQ(captions, (std::vector<std::string>{"Don't Save", "Cancel", "Save"}));
    EXPECT_EQ(texts, (std::vector<std::string>{"Save the changes to the document?",
                                               "Your changes are lost if you don't save them."}));
    EXPECT_EQ(defaultCaption, "Save");
    EXPECT_EQ(focusCaption, "Save");
}

TEST_F(GtkDialogsTest, IconCodesShowTheirIcons) {
    // Code -1 shows no icon, and a code outside the known ones, here 9, falls back to the
    // information icon.
    const struct {
        int code;
        std::string icon;
    } cases[] = {{-1, ""},
                 {0, "dialog-information"},
                 {1, "dialog-warning"},
                 {2, "dialog-error"},
                 {3, "dialog-question"},
                 {9, "dialog-information"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        std::string shown;
        platform::MessageDialogRequest request;
        request.Title = "Icon " + std::to_string(c.code);
        request.Icon = c.code;
        DialogWatch watch(request.Title, [&](GtkWidget* dialog) {
            for (GtkWidget* image : descendants(dialog, GTK_TYPE_IMAGE)) {
                // An image that was not set by icon name leaves this null and is passed over. With
                // code -1 nothing is found and shown stays empty, as that case expects.
                const char* name = nullptr;
                gtk_image_get_icon_name(GTK_IMAGE(image), &name, nullptr);
                if (name && gtk_widget_get_visible(image)) {
                    shown = name;
                }
            }
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
        });
        dialogs.ShowMessageDialog(request);
        EXPECT_EQ(shown, c.icon);
    }
}

// Each case opens a real dialog, sends it keys and compares both the answer and the visible row.
// Roles are claimed in the order action, cancel, alternate, so with B and C both flagged for
// Escape the cancel button B wins, and C gets it only when B is hidden.
TEST_F(GtkDialogsTest, TheFirstVisibleClaimantOfARoleHasIt) {
    struct Case {
        const char* what;
        platform::MessageDialogRequest request;
        std::string key;
        DialogResult expected;
        std::vector<std::string> row;
    };
    // std::nullopt stands for a button the request leaves out, which differs from an empty
    // DialogButton{}: that one appears as a further OK.
    const auto make = [](std::optional<DialogButton> action, std::optional<DialogButton> cancel,
                         std::optional<DialogButton> alternate) {
        platform::MessageDialogRequest request;
        request.ActionButton = action;
        request.CancelButton = cancel;
        request.AlternateButton = alternate;
        return request;
    };
    const Case cases[] = {
        {"the dialog's own buttons: a single OK, Enter presses it",
         {},
         "Return",
         DialogResult::Action,
         {"OK"}},
        {"the dialog's own buttons: Escape gives no button", {}, "Escape", DialogResult::None, {"OK"}},
        {"an empty cancel object is a second default OK; the action button keeps Enter",
         make(std::nullopt, DialogButton{}, std::nullopt),
         "Return",
         DialogResult::Action,
         {"OK", "OK"}},
        {"a hidden action button leaves Enter to the cancel button",
         make(DialogButton{"Go", true, false, false}, DialogButton{"Stop", true, false, true}, std::nullopt),
         "Return",
         DialogResult::Cancel,
         {"Stop"}},
        {"no default button: Enter presses none, not even the focused one",
         make(DialogButton{"A", false, false, true}, DialogButton{"B", false, false, true}, std::nullopt),
         "Return sleep 0.3 key Escape",
         DialogResult::None,
         {"B", "A"}},
        {"several cancel flags: the first one in order wins",
         make(DialogButton{"A", true, false, true}, DialogButton{"B", false, true, true},
              DialogButton{"C", false, true, true}),
         "Escape",
         DialogResult::Cancel,
         {"C", "B", "A"}},
        {"a hidden cancel-flagged button does not take Escape",
         make(DialogButton{"A", true, false, true}, DialogButton{"B", false, true, false},
              DialogButton{"C", false, true, true}),
         "Escape",
         DialogResult::Alternate,
         {"C", "A"}},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::MessageDialogRequest request = c.request;
        // The number gives each case a title of its own, by which its watch finds the right
        // dialog.
        request.Title = "Roles " + std::to_string(++number);
        std::vector<std::string> row;
        DialogWatch watch(request.Title, [&](GtkWidget* dialog) {
            for (GtkWidget* button : rowButtons(dialog)) {
                row.push_back(label(button));
            }
            // A key text may hold more xdotool commands: "Return sleep 0.3 key Escape" presses
            // Return, waits and then presses Escape. Had Return pressed a button, the result would
            // be that button and not None.
            person.Does(keysInto(dialog, "key " + c.key));
        });
        EXPECT_EQ(dialogs.ShowMessageDialog(request), c.expected);
        // Makes sure this run has sent its last key before the next case opens a dialog.
        person.Wait();
        EXPECT_EQ(row, c.row);
    }
}

// --- file choosers ---

TEST(GtkFileFilters, TheWindowsFormBecomesNamedCaseInsensitiveFilters) {
    struct Case {
        std::string filter;
        std::vector<gtk::FileFilterEntry> entries;
    };
    // The text is read as pairs of name and patterns, and patterns are split at semicolons,
    // trimmed and dropped when empty. "Data|*.csv|*.tsv" gives the pair Data with *.csv, and the
    // piece left over serves as both name and pattern. An empty name is replaced by its pattern, a
    // name without patterns gives no entry, and *.* becomes * so that names without a dot match
    // too.
    const Case cases[] = {
        {"", {}},
        {"  ", {}},
        {"Images|*.png;*.jpg|All files|*", {{"Images", {"*.png", "*.jpg"}}, {"All files", {"*"}}}},
        {"Text (*.txt)| *.txt ; ;*.md ", {{"Text (*.txt)", {"*.txt", "*.md"}}}},
        {"Everything|*.*", {{"Everything", {"*"}}}},
        {"*.csv", {{"*.csv", {"*.csv"}}}},
        {"Data|*.csv|*.tsv", {{"Data", {"*.csv"}}, {"*.tsv", {"*.tsv"}}}},
        {"|*.log", {{"*.log", {"*.log"}}}},
        {"Nothing|", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        const auto entries = gtk::ParseFileFilter(c.filter);
        // Stops here when the counts differ, because the loop indexes both lists by the same
        // number.
        ASSERT_EQ(entries.size(), c.entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].Name, c.entries[i].Name);
            EXPECT_EQ(entries[i].Patterns, c.entries[i].Patterns);
        }
    }
    // Each letter outside brackets becomes a set of its two cases; dots, digits and wildcards stay
    // as they are.
    EXPECT_EQ(gtk::CaseInsensitivePattern("*.png"), "*.[pP][nN][gG]");
    // In the pattern itself the doubled backslash is a single one, so \* is an escaped star and is
    // kept as a pair, while the letters around it are still widened.
    EXPECT_EQ(gtk::CaseInsensitivePattern("report-?[0-9].t\\*t"),
              "[rR][eE][pP][oO][rR][tT]-?[0-9].[tT]\\*[tT]");
    // A set already in the pattern is copied unchanged, so its a stays lower case only.
    EXPECT_EQ(gtk::CaseInsensitivePattern("[!a]x"), "[!a][xX]");
    // A closing bracket right after the opening one belongs to the set, so the set here ends at
    // the second ] and only the x is widened.
    EXPECT_EQ(gtk::CaseInsensitivePattern("[]a]x"), "[]a][xX]");
}

TEST_F(GtkDialogsTest, ChooserFiltersMatchNamesInAnyLetterCase) {
    const auto filters = gtk::FileChooserFilters("Images|*.png;*.jpg|All files|*");
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_STREQ(gtk_file_filter_get_name(filters[0].get()), "Images");
    const auto matches = [&](std::size_t filter, const char* name) {
        // Only the display name is filled in, and contains tells the filter so; this works as long
        // as the filters ask for nothing but that name.
        GtkFileFilterInfo info{};
        info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
        info.display_name = name;
        return static_cast<bool>(gtk_file_filter_filter(filters[filter].get(), &info));
    };
    EXPECT_TRUE(matches(0, "photo.png"));
    EXPECT_TRUE(matches(0, "PHOTO.PNG"));
    EXPECT_TRUE(matches(0, "Photo.Jpg"));
    EXPECT_FALSE(matches(0, "photo.gif"));
    // A pattern has to match the whole name, so .png in the middle is not enough.
    EXPECT_FALSE(matches(0, "photo.png.txt"));
    EXPECT_TRUE(matches(1, "anything"));
    EXPECT_TRUE(gtk::FileChooserFilters("").empty());
}

// Holds copies of what a chooser shows, so the tests can compare it after the dialog has been
// answered.
struct ChooserLook {
    std::string title, prompt, currentName;
    std::vector<std::string> buttons, filters;
    bool multiple = false;
};

ChooserLook lookAt(GtkWidget* dialog) {
    ChooserLook look;
    look.title = gtk_window_get_title(GTK_WINDOW(dialog)) ? gtk_window_get_title(GTK_WINDOW(dialog)) : "";
    for (GtkWidget* button : rowButtons(dialog)) {
        look.buttons.push_back(label(button));
    }
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // The prompt is looked for in the chooser's extra widget; without a label there it stays
    // empty.
    if (GtkWidget* extra = gtk_file_chooser_get_extra_widget(chooser); extra && GTK_IS_LABEL(extra)) {
        look.prompt = gtk_label_get_text(GTK_LABEL(extra));
    }
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    for (GSList* item = filters; item; item = item->next) {
        look.filters.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(item->data)));
    }
    // GTK hands over the list but keeps the filters, so only the list is freed.
    g_slist_free(filters);
    look.multiple = gtk_file_chooser_get_select_multiple(chooser);
    // The name field belongs to the save mode, so the other choosers leave currentName empty. GTK
    // returns the name as a new string, which has to be freed here.
    if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gchar* name = gtk_file_chooser_get_current_name(chooser);
        look.currentName = name ? name : "";
        g_free(name);
    }
    return look;
}

TEST_F(GtkDialogsTest, ChoosersShowThePagesTextsOrGtksOwn) {
    platform::FileDialogRequest request;
    request.ActionButtonCaption = "Use_these";
    request.CancelButtonCaption = "Not now";
    request.Filter = "Images|*.png|All files|*";
    request.PromptText = "Pick the pictures for the album";
    request.SuggestedFilename = "album.txt";
    request.Title = "Album pictures";
    request.AllowMultipleSelections = true;

    std::vector<ChooserLook> looks;
    // Shared by the four watches below, so the looks pile up in the order in which the dialogs are
    // shown: open, save, folder, and save with an empty request.
    const auto lookAndCancel = [&](GtkWidget* dialog) {
        looks.push_back(lookAt(dialog));
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    };
    {
        DialogWatch watch("Album pictures", lookAndCancel);
        EXPECT_TRUE(dialogs.ShowOpenFileDialog(request).empty());
    }
    {
        DialogWatch watch("Album pictures", lookAndCancel);
        EXPECT_FALSE(dialogs.ShowSaveDialog(request));
    }
    {
        DialogWatch watch("Album pictures", lookAndCancel);
        EXPECT_FALSE(dialogs.ShowFolderDialog(request));
    }
    {
        // The request has no title, so the watch has to look for the one the save chooser then
        // gets.
        DialogWatch watch("Save File", lookAndCancel);
        EXPECT_FALSE(dialogs.ShowSaveDialog(platform::FileDialogRequest{}));
    }

    // A dialog that was not looked at would leave fewer entries, and the indexes below would run
    // past the end.
    ASSERT_EQ(looks.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(looks[i].title, "Album pictures");
        EXPECT_EQ(looks[i].buttons, (std::vector<std::string>{"Not now", "Use_these"}));
        EXPECT_EQ(looks[i].prompt, "Pick the pictures for the album");
        EXPECT_EQ(looks[i].filters, (std::vector<std::string>{"Images", "All files"}));
    }
    EXPECT_TRUE(looks[0].multiple);
    EXPECT_EQ(looks[1].currentName, "album.txt");
    // Empty texts: GTK's own captions and no prompt, filter or name.
    EXPECT_EQ(looks[3].buttons, (std::vector<std::string>{"_Cancel", "_Save"}));
    EXPECT_EQ(looks[3].prompt, "");
    EXPECT_TRUE(looks[3].filters.empty());
    EXPECT_EQ(looks[3].currentName, "");
}

struct GtkChoosers : GtkDialogsTest {
    test::ScratchFolder scratch;
    fs::path folder = scratch.Path / "pictures";
    void SetUp() override {
        // A skip in the base SetUp returns only from that function, so the folder is made in a
        // skipped test as well.
        GtkDialogsTest::SetUp();
        fs::create_directories(folder);
    }
    // The person acts on the dialog of that title once it is there: the first step once it has
    // the focus, the others after it.
    std::unique_ptr<DialogWatch> typesInto(const std::string& title, std::vector<std::string> steps,
                                           std::vector<std::string> again = {}) {
        // On the heap, since a watch cannot be copied and its timer holds its address. The
        // callbacks keep their own copies of the steps, which need at least one entry because the
        // focus command is put in front of the first. They also use the fixture's person, so the
        // watch must not outlive the fixture.
        auto watch = std::make_unique<DialogWatch>(title, [this, steps](GtkWidget* dialog) mutable {
            steps.front() = keysInto(dialog, steps.front());
            person.Does(steps);
        });
        // Without steps for a second try, the watch calls its action once and then only guards the
        // time limit.
        if (!again.empty()) {
            watch->Again([this, again](GtkWidget* dialog) mutable {
                again.front() = keysInto(dialog, again.front());
                person.Does(again);
            });
        }
        return watch;
    }
};

TEST_F(GtkChoosers, EscapeCancelsEachChooser) {
    platform::FileDialogRequest request;
    request.Title = "Cancel me";
    {
        // Pressing Escape again is harmless: a retry comes only while the dialog is still open, so
        // only when the first key had no effect.
        auto watch = typesInto("Cancel me", {"key Escape"}, {"key Escape"});
        EXPECT_TRUE(dialogs.ShowOpenFileDialog(request).empty());
    }
    {
        auto watch = typesInto("Cancel me", {"key Escape"}, {"key Escape"});
        EXPECT_FALSE(dialogs.ShowSaveDialog(request));
    }
    {
        auto watch = typesInto("Cancel me", {"key Escape"}, {"key Escape"});
        EXPECT_FALSE(dialogs.ShowFolderDialog(request));
    }
}

TEST_F(GtkChoosers, OpenChoosesTwoFiles) {
    std::ofstream(folder / "one.png") << "1";
    std::ofstream(folder / "two.png") << "2";
    platform::FileDialogRequest request;
    request.Title = "Open two";
    request.AllowMultipleSelections = true;
    // Into the folder by its path, then every file of it; all over again when the keys went in
    // too early, since the location may not have taken the path.
    const std::vector<std::string> steps = {"key ctrl+l",
                                            "sleep 0.3 type --delay 20 '" + folder.string() + "/'",
                                            "sleep 0.5 key Return sleep 1 key ctrl+a sleep 0.3 key Return"};
    // The sleeps add up to 2.1 s, and typing a path of 50 characters at 20 ms each adds about 1 s.
    // One pass thus ends before the watch tries again after 4 s.
    auto watch = typesInto("Open two", steps, steps);
    const auto chosen = dialogs.ShowOpenFileDialog(request);
    // A set, so the order in which the chooser returns the files does not matter.
    const std::set<fs::path> got(chosen.begin(), chosen.end());
    EXPECT_EQ(got, (std::set<fs::path>{folder / "one.png", folder / "two.png"}));
}

TEST_F(GtkChoosers, SaveTakesTheTypedPathAndAsksBeforeReplacing) {
    platform::FileDialogRequest request;
    request.Title = "Save new";
    // The typed path has to replace this name: ctrl+a selects the text in the name field and
    // typing overwrites it, so the result must be the target.
    request.SuggestedFilename = "unused.txt";
    const fs::path target = folder / "new.txt";
    {
        auto watch =
            typesInto("Save new", {"key ctrl+a", "type --delay 20 '" + target.string() + "'", "key Return"});
        EXPECT_EQ(dialogs.ShowSaveDialog(request), target);
    }
    // The dialog only returns a path, so the test writes the file itself; now that it exists,
    // saving over it raises the question.
    std::ofstream(target) << "old";
    request.Title = "Save over";
    // The question whether to replace the file comes up (a dialog without a title); its default
    // answer replaces the file.
    auto watch = typesInto(
        "Save over", {"key ctrl+a", "type --delay 20 '" + target.string() + "'", "sleep 0.3 key Return"});
    // Both watches are active at once, each finding its dialog by title. The Return for the
    // question goes through the same person, who first finishes the steps typed into the chooser,
    // so the two inputs cannot overlap.
    auto question = typesInto("", {"key Return"});
    EXPECT_EQ(dialogs.ShowSaveDialog(request), target);
}

TEST_F(GtkChoosers, FolderChoosesTheTypedFolder) {
    fs::create_directories(folder / "album");
    platform::FileDialogRequest request;
    request.Title = "Pick folder";
    // Out of the recent files, where GTK offers no folder to choose, then the folder by its path.
    const std::vector<std::string> pickAlbum = {
        "key alt+Home", "sleep 0.5 key ctrl+l",
        "sleep 0.3 type --delay 20 '" + (folder / "album").string() + "'", "sleep 0.5 key Return"};
    // The same steps serve as the retry. They start with alt+Home, so a second pass begins from a
    // known folder wherever the first one stopped.
    auto watch = typesInto("Pick folder", pickAlbum, pickAlbum);
    EXPECT_EQ(dialogs.ShowFolderDialog(request), folder / "album");
}

} // namespace
