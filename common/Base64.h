#pragma once
// Base64 (RFC 4648, standard alphabet, "=" padding) with OpenSSL's block coder, for file contents
// on the bridge and for keys and signatures.
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace VelmoraBundle {

// Text that is not valid base64: a character outside the alphabet, misplaced or missing
// padding, or a length that is not a whole number of four-character groups.
class Base64Error : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The base64 text of the bytes. With a line length, a "\n" follows every `lineLength`
// characters except at the very end.
std::string Base64Encode(std::string_view bytes, std::size_t lineLength = 0);

// Appends the base64 text of `bytes` in lines of `lineLength` characters (a multiple of 4) to
// `text`, which holds nothing or the lines of the bytes before these: a file is encoded a piece at
// a time. Every piece but the last must be a whole number of lines' worth (lineLength / 4 * 3
// bytes each).
void Base64AppendLines(std::string& text, std::string_view bytes, std::size_t lineLength);

// Decodes base64 text a piece at a time: `write` gets the bytes in order, at most `pieceSize`
// at once (and at least 3). Line breaks, spaces and tabs are skipped; anything else
// that is not base64 raises Base64Error, possibly after some pieces went out: check the text with
// Base64Validate first where that matters.
void Base64DecodeTo(std::string_view text, const std::function<void(std::string_view)>& write,
                    std::size_t pieceSize = 1 << 20);

// Raises Base64Error as Base64Decode would, without keeping the bytes.
void Base64Validate(std::string_view text);

// The bytes of base64 text, by the rules of Base64DecodeTo.
std::string Base64Decode(std::string_view text);

} // namespace VelmoraBundle
