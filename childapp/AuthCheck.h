#pragma once
// Checks the authentication codes that reach the child (the host's "Bundle-Auth" header, the
// page's event-stream request) against its own one-time code, whose secret is the bundle
// identifier shared with the host.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "totp/TOTP.h"

namespace VelmoraBundle::childapp {

class AuthCheck {
public:
    using Moment = std::chrono::system_clock::time_point;

    // Raises std::invalid_argument for an empty secret.
    explicit AuthCheck(const std::string& secret);

    // Whether the text carries the code of the current step, the previous or the next one.
    bool Accepts(std::string_view code) const;

    // The clock the check reads; tests replace it.
    void SetClock(std::function<Moment()> clock);

private:
    TOTP totp;
};

} // namespace VelmoraBundle::childapp
