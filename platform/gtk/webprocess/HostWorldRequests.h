#pragma once
// The host's script world in every frame of the web process gets a function that sends the page's
// requests to the viewer, each marked with whether its frame is the page's top frame.

namespace VelmoraBundle::gtk {

// Once, when the web process starts, before any page exists.
void OfferHostWorldRequests();

} // namespace VelmoraBundle::gtk
