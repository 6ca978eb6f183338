/*
 * Filters a WebKit context menu in place: each entry is reduced to a kind, KeptContextMenuItems
 * judges the whole list of kinds, and the entries it turns down are removed. Items, kinds and
 * answers are matched by index alone, so the three must keep the same order and length.
 */
#include "platform/gtk/ViewerContextMenu.h"

#include <vector>

#include "common/ViewerRules.h"

namespace VelmoraBundle::gtk {

namespace {

// Separators are tested first, since they have no stock action to switch on. Variants for links,
// images, frames and media fold into one kind; an unlisted action, such as copying, becomes Other.
ContextMenuItem itemOf(WebKitContextMenuItem* item) {
    if (webkit_context_menu_item_is_separator(item)) {
        return ContextMenuItem::Separator;
    }
    switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
        return ContextMenuItem::Back;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
        return ContextMenuItem::Forward;
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
        return ContextMenuItem::Stop;
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
        return ContextMenuItem::Reload;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
        return ContextMenuItem::NewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
        return ContextMenuItem::Download;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
        return ContextMenuItem::Inspect;
    default:
        return ContextMenuItem::Other;
    }
}

} // namespace

void KeepApplicationRules(WebKitContextMenu* menu, bool inspector) {
    std::vector<WebKitContextMenuItem*> items;
    std::vector<ContextMenuItem> kinds;
    for (GList* entry = webkit_context_menu_get_items(menu); entry; entry = entry->next) {
        items.push_back(WEBKIT_CONTEXT_MENU_ITEM(entry->data));
        kinds.push_back(itemOf(items.back()));
    }
    // Decided first: removing releases the item, and the list changes under the walk.
    const std::vector<bool> kept = KeptContextMenuItems(kinds, inspector);
    // Indexes refer to the copied vector, not the live menu, so a removal shifts nothing: with
    // kept {false, false, true} the first two items go and the third stays.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!kept[i]) {
            webkit_context_menu_remove(menu, items[i]);
        }
    }
}

} // namespace VelmoraBundle::gtk
