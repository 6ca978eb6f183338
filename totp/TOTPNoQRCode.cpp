// A build without zxing-cpp draws no QR code; the URI itself still serves for enrolment.
#include "totp/TOTP.h"

namespace VelmoraBundle {

std::optional<platform::Image> TOTP::ToQRCode(const std::string&, const std::string&, int, int) const {
    return std::nullopt;
}

} // namespace VelmoraBundle
