#pragma once
// Base64 (RFC 4648) as the host writes file contents: lines of 76 characters separated by "\n".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace VelmoraBundle::childapp {

inline constexpr std::size_t Base64LineBytes = 57; // the bytes of one line of 76 characters

// The bytes of a JSON string (its text with the quotes) that holds Base64; line breaks, written
// as the escapes \n or \r, and blanks are skipped. Nothing when it holds anything else.
std::optional<std::string> DecodeBase64JsonString(std::string_view quoted);

// Appends the bytes as Base64 lines, each ended by "\n" except a last one when `last`. The bytes
// are a whole number of lines unless `last`.
void AppendBase64Lines(std::string_view bytes, bool last, std::string& out);

} // namespace VelmoraBundle::childapp
