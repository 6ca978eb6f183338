#pragma once
// The authentication code form of a one-time password: its decimal digits, each written as the
// two hexadecimal digits of its character code (123 gives "313233"). The page sends it as the
// method name of a bridge message; the host sends it in the "Bundle-Auth" header.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace VelmoraBundle {

// The code's decimal digits (no leading zeros) in lowercase hexadecimal.
std::string AuthCodeEncode(std::uint64_t code);

// The number written in `method`; leading zero digits do no harm. Anything else (empty text, an
// odd length, a character that is not hexadecimal, decoded text that is not all decimal digits,
// a number beyond 64 bits) gives no number.
std::optional<std::uint64_t> AuthCodeDecode(std::string_view method);

} // namespace VelmoraBundle
