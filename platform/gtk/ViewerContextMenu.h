#pragma once
// The page's context menu, kept to the application's rules (KeptContextMenuItems): the editing
// and spelling items stay, "Inspect Element" only where the inspector is on.
#include <webkit2/webkit2.h>

namespace VelmoraBundle::gtk {

// Takes the items out of menu, and the separators that would then stand at an end or twice.
void KeepApplicationRules(WebKitContextMenu* menu, bool inspector);

} // namespace VelmoraBundle::gtk
