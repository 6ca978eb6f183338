#pragma once
// Base64 (RFC 4648) as the host writes file contents (lines of 76 characters separated by "\n"),
// read where it lies inside a posted JSON text: the library's coder would first need the string's
// escapes undone, a copy of the whole text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace VelmoraBundle::childapp {

// The bytes of a JSON string (its text with the quotes) that holds Base64; line breaks, written
// as the escapes \n or \r, and blanks are skipped. Nothing when it holds anything else.
std::optional<std::string> DecodeBase64JsonString(std::string_view quoted);

} // namespace VelmoraBundle::childapp
