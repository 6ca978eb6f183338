#include "storage/ShellQuote.h"

namespace VelmoraBundle {

namespace {
bool isPlain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '_' || c == '-' || c == '+' || c == ',' || c == ':' || c == '@' || c == '%';
}
} // namespace

std::string ShellQuote(const std::string& text) {
    bool plain = !text.empty();
    for (unsigned char c : text) {
        plain = plain && isPlain(c);
    }
    if (plain) {
        return text;
    }
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

} // namespace VelmoraBundle
