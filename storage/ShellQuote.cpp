/*
 * Quotes text for a POSIX shell, appending to a buffer the caller may reuse. A table built at
 * compile time decides whether the text can stay bare.
 */
#include "storage/ShellQuote.h"

#include <algorithm>
#include <array>

namespace VelmoraBundle {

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

void AppendShellQuoted(std::string& out, std::string_view text) {
    // Empty text must become '' or the shell would see no argument at all.
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return plainTable[static_cast<unsigned char>(c)];
    });
    if (plain) {
        out += text;
        return;
    }
    out += '\'';
    // Each round closes the quotes, adds an escaped quote and reopens them: it's becomes
    // 'it'\''s'.
    for (std::size_t quote; (quote = text.find('\'')) != std::string_view::npos;) {
        out += text.substr(0, quote);
        out += "'\\''";
        text.remove_prefix(quote + 1);
    }
    out += text;
    out += '\'';
}

std::string ShellQuote(std::string_view text) {
    std::string quoted;
    AppendShellQuoted(quoted, text);
    return quoted;
}

} // namespace VelmoraBundle
