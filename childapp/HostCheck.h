#pragma once
// Protection against DNS rebinding: a page of another site whose name was made to point at
// 127.0.0.1 reaches the child with that site's name in "Host"; only our own names pass.
#include <string_view>

namespace VelmoraBundle::childapp {

// Whether the Host header names this listener: "127.0.0.1:<port>" or "localhost:<port>" (any
// letter case), or the bare name when the port is the scheme's default one.
bool IsOwnHost(std::string_view host, int port, int defaultPort);

} // namespace VelmoraBundle::childapp
