#pragma once
// The bridge's authentication code: a one-time code written as decimal digits, each digit's
// character code written as two hexadecimal digits ("123" becomes "313233").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace VelmoraBundle::childapp {

std::string EncodeAuthCode(std::uint64_t code);

// The code that a header value carries; leading zeros do no harm. Nothing for text that is not
// pairs of hex digits naming decimal digits, and for numbers too long to be a code at all.
std::optional<std::uint64_t> DecodeAuthCode(std::string_view text);

} // namespace VelmoraBundle::childapp
