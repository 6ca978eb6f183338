#pragma once
// A listener's accept loop, in place of httplib's own: a connection from another local user's
// program is closed before anything is read from it, so that nobody else can hold a worker, and
// every admitted one is served under the deadlines of its requests (ConnectionDeadlines.h).
// httplib's loop hands each connection straight to its queue, with no place for either.
#include <httplib.h>

#include <atomic>
#include <cstddef>

#include "childapp/ConnectionDeadlines.h"

namespace VelmoraBundle::childapp {

class ConnectionGate {
public:
    // The server must be bound to listening (its routes are what the workers serve).
    ConnectionGate(httplib::Server& server, socket_t listening, ConnectionDeadlines& deadlines,
                   std::size_t workers);
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;

    // Takes connections until Stop, then waits for the workers.
    void Run();
    // Ends Run's loop; may be called from any thread.
    void Stop();

private:
    void serve(socket_t connection);

    httplib::Server& server;
    const socket_t listening;
    ConnectionDeadlines& deadlines;
    const std::size_t workers;
    std::atomic<bool> stopping{false};
};

} // namespace VelmoraBundle::childapp
