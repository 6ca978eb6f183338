#include "platform/gtk/ViewerContextMenu.h"

#include <algorithm>
#include <array>

namespace VelmoraBundle::gtk {

namespace {

constexpr std::array leavingActions = {
    WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
    WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
    WEBKIT_CONTEXT_MENU_ACTION_STOP,
    WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK,
};

bool leaves(WebKitContextMenuAction action, bool inspector) {
    if (action == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT) {
        return !inspector;
    }
    return std::find(leavingActions.begin(), leavingActions.end(), action) != leavingActions.end();
}

bool separator(WebKitContextMenuItem* item) {
    return webkit_context_menu_item_is_separator(item);
}

} // namespace

void KeepApplicationRules(WebKitContextMenu* menu, bool inspector) {
    // Collected first: removing releases the item, and the list changes under the walk.
    GList* doomed = nullptr;
    bool lastKeptIsSeparator = true; // a separator at the top is doomed too
    for (GList* entry = webkit_context_menu_get_items(menu); entry; entry = entry->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(entry->data);
        const bool gone = separator(item)
                              ? lastKeptIsSeparator
                              : leaves(webkit_context_menu_item_get_stock_action(item), inspector);
        if (gone) {
            doomed = g_list_prepend(doomed, item);
        } else {
            lastKeptIsSeparator = separator(item);
        }
    }
    for (GList* entry = doomed; entry; entry = entry->next) {
        webkit_context_menu_remove(menu, WEBKIT_CONTEXT_MENU_ITEM(entry->data));
    }
    g_list_free(doomed);
    const guint count = webkit_context_menu_get_n_items(menu);
    if (count > 0) {
        WebKitContextMenuItem* last = webkit_context_menu_get_item_at_position(menu, count - 1);
        if (separator(last)) {
            webkit_context_menu_remove(menu, last);
        }
    }
}

} // namespace VelmoraBundle::gtk
