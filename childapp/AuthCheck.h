#pragma once
// Checks the "Bundle-Auth" header of the host's posts against the child's own one-time code,
// whose secret is the bundle identifier shared with the host.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace VelmoraBundle::childapp {

class AuthCheck {
public:
    using Moment = std::chrono::system_clock::time_point;

    // Raises std::invalid_argument for an empty secret.
    explicit AuthCheck(const std::string& secret);

    // Whether the header carries the code of the current step, the previous or the next one.
    bool Accepts(std::string_view header) const;

    // The clock the check reads; tests replace it.
    void SetClock(std::function<Moment()> clock);

private:
    std::string secret;
    std::function<Moment()> clock;
};

} // namespace VelmoraBundle::childapp
