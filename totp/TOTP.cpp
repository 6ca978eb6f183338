// Placeholder until one-time passwords land.
#include "totp/TOTP.h"

#include <stdexcept>

namespace VelmoraBundle {
TOTP::TOTP(const std::string& secret) : Secret(secret) {
    if (secret.empty()) {
        throw std::invalid_argument("Invalid TOTP Secret supplied.");
    }
}
std::string TOTP::Base32Encode(const std::vector<std::uint8_t>&) { return {}; }
std::uint64_t TOTP::Generate(Moment) const { return 0; }
std::vector<std::int64_t> TOTP::GenerateBackupCodes(std::int64_t) const { return {}; }
std::optional<platform::Image> TOTP::ToQRCode(const std::string&, const std::string&, int, int) const { return std::nullopt; }
std::string TOTP::ToURI(const std::string&, const std::string&) const { return {}; }
bool TOTP::Verify(std::uint64_t) const { return false; }
} // namespace VelmoraBundle
