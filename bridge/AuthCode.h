#pragma once
// Placeholder until the authentication-code helper lands: the same signatures, a minimal body.
// A TOTP code written as decimal digits, each digit's character code as two hexadecimal digits.
#include <cstdint>
#include <optional>
#include <string>

namespace VelmoraBundle {

std::string AuthCodeEncode(std::uint64_t code);
// The code, or nothing when the text is not such a code.
std::optional<std::uint64_t> AuthCodeDecode(const std::string& text);

} // namespace VelmoraBundle
