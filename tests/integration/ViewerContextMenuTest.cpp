// The page's context menu as WebKit offers it, trimmed to what keeps the application's rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gtk/ViewerContextMenu.h"
#include "support/GtkLoop.h"

using namespace VelmoraBundle;

namespace {

// No stock item has no action: it stands for a separator here.
constexpr auto separatorItem = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;

// A menu of WebKit's own items.
WebKitContextMenu* menuOf(const std::vector<WebKitContextMenuAction>& actions) {
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (WebKitContextMenuAction action : actions) {
        webkit_context_menu_append(menu, action == separatorItem
                                             ? webkit_context_menu_item_new_separator()
                                             : webkit_context_menu_item_new_from_stock_action(action));
    }
    return menu;
}

std::vector<WebKitContextMenuAction> actionsOf(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuAction> actions;
    for (GList* entry = webkit_context_menu_get_items(menu); entry; entry = entry->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(entry->data);
        actions.push_back(webkit_context_menu_item_is_separator(item)
                              ? separatorItem
                              : webkit_context_menu_item_get_stock_action(item));
    }
    return actions;
}

struct Case {
    std::string What;
    std::vector<WebKitContextMenuAction> Offered;
    bool Inspector;
    std::vector<WebKitContextMenuAction> Kept;
};

TEST(ViewerContextMenu, KeepsEditingAndDropsWhatLeavesTheApplication) {
    if (!test::GtkAvailable()) {
        GTEST_SKIP() << "no display";
    }
    const std::vector<Case> cases = {
        {"the page itself",
         {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
          WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD, separatorItem,
          WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
         false,
         {}},
        {"a link",
         {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
          WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
          separatorItem, WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
         false,
         {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD}},
        {"an image and a video",
         {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
          WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
          WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, separatorItem,
          WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
          WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY},
         false,
         {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, separatorItem,
          WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY}},
        {"an editable field, with the inspector on",
         {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, separatorItem, separatorItem,
          WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
          separatorItem, WEBKIT_CONTEXT_MENU_ACTION_RELOAD, separatorItem,
          WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
         true,
         {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, separatorItem, WEBKIT_CONTEXT_MENU_ACTION_CUT,
          WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE, separatorItem,
          WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT}},
    };
    for (const Case& entry : cases) {
        WebKitContextMenu* menu = menuOf(entry.Offered);
        gtk::KeepApplicationRules(menu, entry.Inspector);
        EXPECT_EQ(actionsOf(menu), entry.Kept) << entry.What;
        g_object_unref(menu);
    }
}

} // namespace
