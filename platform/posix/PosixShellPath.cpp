/*
 * Turns a text into one word for a POSIX shell command line. Text made only of characters that the
 * table marks as plain is returned unchanged, so common paths stay readable; anything else goes
 * into single quotes, where the shell expands nothing. The table is built at compile time.
 */
#include "platform/ShellPath.h"

#include <algorithm>
#include <array>

namespace VelmoraBundle::platform {

namespace {

constexpr std::array<bool, 256> makePlainTable() {
    std::array<bool, 256> table{};
    for (unsigned char c = 'a'; c <= 'z'; ++c) {
        table[c] = true;
    }
    for (unsigned char c = 'A'; c <= 'Z'; ++c) {
        table[c] = true;
    }
    for (unsigned char c = '0'; c <= '9'; ++c) {
        table[c] = true;
    }
    for (unsigned char c : {'/', '.', '_', '-', '+', ',', ':', '@', '%'}) {
        table[c] = true;
    }
    return table;
}

constexpr std::array<bool, 256> plainTable = makePlainTable();

} // namespace

std::string ShellPath(std::string_view text) {
    // An empty text counts as not plain: it comes out as '' and so stays an argument of its own.
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        // The cast keeps bytes above 127 from becoming negative indexes; they are not marked
        // plain, so UTF-8 names get quoted.
        return plainTable[static_cast<unsigned char>(c)];
    });
    if (plain) {
        return std::string(text);
    }
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (std::size_t quote; (quote = text.find('\'')) != std::string_view::npos;) {
        quoted += text.substr(0, quote);
        quoted += "'\\''";
        text.remove_prefix(quote + 1);
    }
    quoted += text;
    quoted += '\'';
    return quoted;
}

} // namespace VelmoraBundle::platform
