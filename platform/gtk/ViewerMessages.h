#pragma once
// Names of the messages between the viewer and its web process extension.

namespace VelmoraBundle::gtk {

// Web process to viewer: a top-frame navigation to this address (a string) was refused.
inline constexpr const char* OutsideNavigationMessage = "velmorabundle-outside-navigation";

// Web process to viewer: a request of the host's script, with whether the frame it runs in is the
// page's top frame and the request's text ("(bs)"). The reply carries the answer (a string).
inline constexpr const char* PageRequestMessage = "velmorabundle-page-request";

// What a refused top-frame request is turned into: an address that fails without a request.
inline constexpr const char* RefusedNavigationAddress = "velmorabundle-refused:";

} // namespace VelmoraBundle::gtk
