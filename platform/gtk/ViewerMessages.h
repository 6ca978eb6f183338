#pragma once
// Names of the messages between the viewer and its web process extension.

namespace VelmoraBundle::gtk {

// Web process to viewer: a top-frame navigation to this address (a string) was refused.
inline constexpr const char* OutsideNavigationMessage = "velmorabundle-outside-navigation";

// What a refused top-frame request is turned into: an address that fails without a request.
inline constexpr const char* RefusedNavigationAddress = "velmorabundle-refused:";

} // namespace VelmoraBundle::gtk
