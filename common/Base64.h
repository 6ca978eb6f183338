#pragma once
// Base64 (RFC 4648, standard alphabet, "=" padding) for file contents on the bridge. Both
// directions write into one buffer sized up front, so whole files of hundreds of megabytes
// cost one allocation and no copies.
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

// Writes whole lines: `bytes` holds a whole number of lines' worth (lineLength / 4 * 3 bytes each,
// lineLength a multiple of 4), and every line is followed by "\n". `out` has room for them all.
void Base64EncodeLines(std::string_view bytes, std::size_t lineLength, char* out);

// Appends the Base64 text of bytes that come piece by piece (a file read in chunks) to `text`:
// after Finish, the appended text equals Base64Encode of all the pieces together. Whole lines are
// encoded as each piece arrives, so the bytes never need to be held all at once.
class Base64Appender {
public:
    // continuing: `text` already ends in whole lines, each with its line break, that the new
    // text continues (so the last break goes when nothing follows).
    Base64Appender(std::string& text, std::size_t lineLength, bool continuing = false);
    void Append(std::string_view bytes);
    void Finish();

private:
    std::string& text;
    const std::size_t lineLength;
    const std::size_t rowBytes; // bytes of one whole line (or one block without line breaks)
    std::string carried;        // bytes not yet making a whole row
    std::string staging;        // the rows of one piece, before they are appended
    bool wroteRows = false;
};

// Decodes base64 text (the rules of Base64Decode) a piece at a time: `write` gets the bytes in
// order, at most `pieceSize` at once. Text that is not base64 raises Base64Error, possibly after
// some pieces went out: check the text with Base64Validate first where that matters.
void Base64DecodeTo(std::string_view text, const std::function<void(std::string_view)>& write,
                    std::size_t pieceSize = 1 << 20);

// Raises Base64Error as Base64Decode would, without keeping the bytes.
void Base64Validate(std::string_view text);

// The bytes of base64 text. Line breaks, spaces and tabs are skipped; anything else that is
// not base64 raises Base64Error.
std::string Base64Decode(std::string_view text);

} // namespace VelmoraBundle
