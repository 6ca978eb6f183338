#pragma once
// The bridge's two scripts go into the top frame of the viewer's own page, and into no other page
// or frame of the web process (a pop-up's page shares it). The host's script world of every frame
// gets a function that sends the host script's requests to the viewer, each marked with whether
// its frame is the page's top frame.
#include <cstdint>

namespace VelmoraBundle::gtk {

// Once, when the web process starts, before any page exists. viewerPage: the page id of the
// viewer's own view (0: none, no page gets the bridge).
void OfferHostWorldRequests(std::uint64_t viewerPage);

} // namespace VelmoraBundle::gtk
