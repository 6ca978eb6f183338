/*
 * Walks JSON text once, with a recursive scanner that moves a single position forward and builds
 * nothing but the outermost object's keys. ObjectMembers starts it at the opening brace; the
 * scanner checks the grammar, calls itself for nested values and records each outermost key with a
 * view of its value. The views point into the caller's text, which must outlive them unchanged.
 * FindMember then searches the collected list.
 */
#include "childapp/JsonSpans.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "common/JsonAccess.h"

namespace VelmoraBundle::childapp {

namespace {

// The host's own bound: the scan recurses once per level.
constexpr int deepest = static_cast<int>(json::MaxDepth);

// A method that fails may leave the position in the middle of a token, so a false result must end
// the scan; nothing here backs up to try another reading.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text(text) {}

    void space() {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) {
            ++at;
        }
    }
    bool end() const { return at >= text.size(); }
    // The zero returned at the end fits no token, so callers need no bounds check of their own. A
    // real zero byte in the text is refused by the same branches.
    char peek() const { return end() ? '\0' : text[at]; }

    // Leaves the position just after the closing quote, so that a span taken around the call
    // includes both quotes.
    bool string() {
        if (peek() != '"') {
            return false;
        }
        ++at;
        while (at < text.size()) {
            // Without the cast, the bytes of non-ASCII characters could be negative where char is
            // signed, and the control character test below would refuse them.
            const auto c = static_cast<unsigned char>(text[at++]);
            if (c == '"') {
                return true;
            }
            if (c < 0x20) {
                return false;
            }
            if (c == '\\') {
                if (end()) {
                    return false;
                }
                // The escaped character is consumed here, so that an escaped quote does not end
                // the string.
                const char escaped = text[at++];
                if (escaped == 'u') {
                    for (int i = 0; i < 4; ++i) {
                        if (end() || !std::isxdigit(static_cast<unsigned char>(text[at++]))) {
                            return false;
                        }
                    }
                } else if (std::string_view("\"\\/bfnrt").find(escaped) == std::string_view::npos) {
                    return false;
                }
            }
        }
        return false;
    }

    bool digits() {
        const std::size_t start = at;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            ++at;
        }
        return at > start;
    }

    bool number() {
        if (peek() == '-') {
            ++at;
        }
        // A leading zero stands alone: in [01] the number ends after the 0, and the array then
        // finds a 1 where a comma or bracket must come and fails.
        if (peek() == '0') {
            ++at;
        } else if (!digits()) {
            return false;
        }
        if (peek() == '.') {
            ++at;
            if (!digits()) {
                return false;
            }
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at;
            if (peek() == '+' || peek() == '-') {
                ++at;
            }
            if (!digits()) {
                return false;
            }
        }
        return true;
    }

    bool literal(std::string_view word) {
        // substr stops at the end of the text, so a cut-off "tru" compares unequal instead of
        // being read past its end.
        if (text.substr(at, word.size()) != word) {
            return false;
        }
        at += word.size();
        return true;
    }

    // One value, with nested ones; the members of an object at the top are collected.
    bool value(int depth, std::vector<JsonMember>* members = nullptr) {
        // The outermost object has depth 0, so a value at depth deepest still passes and one level
        // more is refused, which bounds the recursion.
        if (depth > deepest) {
            return false;
        }
        switch (peek()) {
        case '{': {
            ++at;
            space();
            if (peek() == '}') {
                ++at;
                return true;
            }
            while (true) {
                space();
                const std::size_t keyStart = at;
                if (!string()) {
                    return false;
                }
                const std::string_view key = text.substr(keyStart, at - keyStart);
                space();
                if (peek() != ':') {
                    return false;
                }
                ++at;
                space();
                const std::size_t valueStart = at;
                // The list is not passed on: members of nested objects are checked but never
                // collected.
                if (!value(depth + 1)) {
                    return false;
                }
                if (members) {
                    members->push_back({nlohmann::json::parse(key).get<std::string>(),
                                        text.substr(valueStart, at - valueStart)});
                }
                space();
                // After a comma the loop demands another key, so {"a":1,} fails.
                if (peek() == ',') {
                    ++at;
                    continue;
                }
                if (peek() == '}') {
                    ++at;
                    return true;
                }
                return false;
            }
        }
        case '[': {
            ++at;
            space();
            if (peek() == ']') {
                ++at;
                return true;
            }
            while (true) {
                space();
                if (!value(depth + 1)) {
                    return false;
                }
                space();
                if (peek() == ',') {
                    ++at;
                    continue;
                }
                if (peek() == ']') {
                    ++at;
                    return true;
                }
                return false;
            }
        }
        case '"':
            return string();
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

private:
    std::string_view text;
    std::size_t at = 0;
};

} // namespace

std::optional<std::vector<JsonMember>> ObjectMembers(std::string_view text) {
    Scanner scanner(text);
    scanner.space();
    if (scanner.peek() != '{') {
        return std::nullopt;
    }
    std::vector<JsonMember> members;
    try {
        if (!scanner.value(0, &members)) {
            return std::nullopt;
        }
    } catch (const nlohmann::json::exception&) {
        return std::nullopt; // a key that is not valid text (a lone surrogate escape)
    }
    // Only white space may follow the closing brace: "{} {}" is refused as a whole.
    scanner.space();
    if (!scanner.end()) {
        return std::nullopt;
    }
    return members;
}

const JsonMember* FindMember(const std::vector<JsonMember>& members, std::string_view key) {
    const JsonMember* found = nullptr;
    // The search runs to the end so that a repeated key gives its last member: for {"a":1,"a":2}
    // the one with 2. The pointer leads into the caller's vector and lasts only as long as that
    // vector is unchanged.
    for (const JsonMember& member : members) {
        if (member.Key == key) {
            found = &member;
        }
    }
    return found;
}

} // namespace VelmoraBundle::childapp
