#pragma once
// Base64 (RFC 4648) for file content of any size.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace VelmoraBundle {

class Base64Error : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// With a line length, lines of that many characters are separated by "\n".
std::string Base64Encode(std::string_view bytes, std::size_t lineLength = 0);
// Strict: line breaks and blanks are skipped; any other character, bad padding or a bad length
// raises Base64Error.
std::string Base64Decode(std::string_view text);

} // namespace VelmoraBundle
