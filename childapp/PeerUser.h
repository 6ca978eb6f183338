#pragma once
// Whose program is at the other end of a loopback connection.
#include <httplib.h>

namespace VelmoraBundle::childapp {

// Whether the process that made the peer's end of this accepted loopback connection runs as the
// same user as this one. The child's port is visible to every local user, but only the user's
// own programs (the host, its viewer) have any business with it. False whenever the answer cannot
// be found (the peer has gone already, the system does not tell). Linux asks the kernel for the
// user of the peer's socket; Windows finds the peer's process and compares its token's user.
bool PeerIsOwnUser(socket_t connection);

} // namespace VelmoraBundle::childapp
