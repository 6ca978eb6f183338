#pragma once
// The demo child's listeners: plain HTTP and HTTPS on 127.0.0.1, serving the web files, taking
// the host's posts for a page session and handing them to that page's event stream.
//
//   GET|HEAD /…                        the web files ("/" is index.html); open to every caller on
//                                      the loopback, as the host's answer poll and the viewer's
//                                      page loads carry no code
//   GET /velmorabundle/application     {"bundleId"}, the secret of the page library's codes
//   POST /velmorabundle/<session>      from the host; "Bundle-Auth" must carry a valid code, and
//                                      "Bundle-Secret" the launch's secret when there is one
//   GET /velmorabundle/events/<session>?auth=<code>[&after=<event id>]
//                                      the page's Server-Sent Events stream
//
// Every request must name this listener in its Host header (see HostCheck.h). Connections of
// other local users are closed unread, and each request has a deadline (ConnectionGate.h).
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "childapp/Options.h"

namespace VelmoraBundle::childapp {

class ChildServer {
public:
    // Raises std::runtime_error when the HTTPS certificate cannot be made, and
    // std::invalid_argument for an empty bundle identifier. With a launch secret (the host's
    // VELMORA_BUNDLE_SECRET), a post must carry it in "Bundle-Secret".
    ChildServer(const Options& options, const std::string& bundleId, std::filesystem::path webRoot,
                std::string launchSecret = {});
    ~ChildServer();
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;

    // Binds the listeners to 127.0.0.1; raises std::runtime_error naming the port that is taken.
    void Bind();
    // Serves on threads of its own until Stop.
    void Start();
    // Ends every event stream and listener and waits for their threads.
    void Stop();

    // The clock the code checks read; tests replace it.
    void SetClock(std::function<std::chrono::system_clock::time_point()> clock);

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace VelmoraBundle::childapp
