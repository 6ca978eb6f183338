#include "childapp/AuthCheck.h"

#include "totp/AuthCode.h"

namespace VelmoraBundle::childapp {

AuthCheck::AuthCheck(const std::string& secret) : totp(secret) {}

bool AuthCheck::Accepts(std::string_view code) const {
    const auto number = AuthCodeDecode(code);
    return number && totp.Verify(*number);
}

void AuthCheck::SetClock(std::function<Moment()> clock) {
    totp.SetClock(std::move(clock));
}

} // namespace VelmoraBundle::childapp
