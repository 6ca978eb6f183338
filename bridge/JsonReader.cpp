#include "bridge/JsonReader.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/Errors.h"

namespace VelmoraBundle::json {

namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : text(text) {}

    Json Document() {
        // A byte order mark at the very start is skipped, as the library's parser does.
        if (text.substr(0, 3) == "\xEF\xBB\xBF") {
            position = 3;
        }
        Json root;
        values(root);
        skipSpace();
        // The library's parser also takes a NUL character for the end of the text.
        if (position != text.size() && text[position] != '\0') {
            fail("text after the value");
        }
        return root;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw JsonError("Invalid JSON at byte " + std::to_string(position) + ": " + what + ".");
    }

    void skipSpace() {
        while (position < text.size()) {
            const char c = text[position];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                return;
            }
            ++position;
        }
    }

    char next() {
        skipSpace();
        if (position == text.size()) {
            fail("unexpected end of the text");
        }
        return text[position];
    }

    void expect(char c) {
        if (next() != c) {
            fail(std::string("expected '") + c + "'");
        }
        ++position;
    }

    // Values without recursion: the containers being filled are kept on a stack of their own, so
    // that deep nesting from a page cannot exhaust the thread's stack.
    void values(Json& root) {
        std::vector<Json*> open;
        Json* slot = &root;
        while (true) {
            if (openValue(*slot)) {
                open.push_back(slot);
                slot = firstSlot(*slot);
                continue;
            }
            // The value is complete: close the containers it completes, or go to the next slot.
            while (true) {
                if (open.empty()) {
                    return;
                }
                Json& container = *open.back();
                const char c = next();
                ++position;
                if (c == ',') {
                    slot = container.is_object() ? &memberSlot(container) : &elementSlot(container);
                    break;
                }
                if (c != (container.is_object() ? '}' : ']')) {
                    --position;
                    fail("expected ',' or the end of the container");
                }
                open.pop_back();
            }
        }
    }

    // Reads a scalar or an empty container into the slot and returns false, or starts a container
    // that has members and returns true.
    bool openValue(Json& slot) {
        const char c = next();
        if (c == '{' || c == '[') {
            ++position;
            slot = c == '{' ? Json::object() : Json::array();
            if (next() == (c == '{' ? '}' : ']')) {
                ++position;
                return false;
            }
            return true;
        }
        if (c == '"') {
            slot = string();
        } else if (c == 't' || c == 'f' || c == 'n') {
            slot = literal();
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            slot = number();
        } else {
            fail("unexpected character");
        }
        return false;
    }

    Json* firstSlot(Json& container) {
        return container.is_object() ? &memberSlot(container) : &elementSlot(container);
    }

    Json& memberSlot(Json& object) {
        if (next() != '"') {
            fail("expected a member name");
        }
        const std::string name = string();
        expect(':');
        // A repeated name keeps its first place and takes the last value, as in the library.
        return object[name];
    }

    static Json& elementSlot(Json& array) {
        array.push_back(Json());
        return array.back();
    }

    Json literal() {
        for (const std::string_view word : {"true", "false", "null"}) {
            if (text.substr(position, word.size()) == word) {
                position += word.size();
                return word == "null" ? Json() : Json(word == "true");
            }
        }
        fail("unknown literal");
    }

    // The number's grammar is checked here; its value is what the library makes of the same
    // characters, so integers, unsigned and floating values come out exactly as with its parser.
    Json number() {
        const std::size_t start = position;
        const auto digits = [this] {
            const std::size_t first = position;
            while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
                ++position;
            }
            return position - first;
        };
        if (text[position] == '-') {
            ++position;
        }
        if (position < text.size() && text[position] == '0') {
            ++position;
        } else if (digits() == 0) {
            fail("a number without digits");
        }
        if (position < text.size() && text[position] == '.') {
            ++position;
            if (digits() == 0) {
                fail("no digits after the decimal point");
            }
        }
        if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
            ++position;
            if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
                ++position;
            }
            if (digits() == 0) {
                fail("no digits in the exponent");
            }
        }
        const std::string_view token = text.substr(start, position - start);
        try {
            return Json::parse(token.begin(), token.end());
        } catch (const Json::exception& error) {
            throw JsonError(error.what());
        }
    }

    static bool plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

    // The first position from `at` on that holds no plain character (or `end`).
    std::size_t skipPlain(std::size_t at, std::size_t end) const {
#ifdef __SSE2__
        while (end - at >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
            const __m128i care = _mm_or_si128(_mm_cmplt_epi8(chunk, _mm_set1_epi8(0x20)),
                                              _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')),
                                                           _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))));
            const unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(care));
            if (marks) {
                return at + static_cast<std::size_t>(__builtin_ctz(marks));
            }
            at += 16;
        }
#endif
        while (at < end && plain(static_cast<unsigned char>(text[at]))) {
            ++at;
        }
        return at;
    }

    // The position of the quote that ends the string whose characters start at `at`. Every
    // character is looked at about once, however many escapes the string holds.
    std::size_t stringEnd(std::size_t at) const {
        const auto find = [this](char c, std::size_t from, std::size_t to) -> std::size_t {
            const void* found = from < to ? std::memchr(text.data() + from, c, to - from) : nullptr;
            return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : to;
        };
        std::size_t quote = find('"', at, text.size());
        while (quote < text.size()) {
            const std::size_t slash = find('\\', at, quote);
            if (slash == quote) {
                return quote;
            }
            at = slash + 2;
            if (at > quote) {
                // The backslash escapes this quote: the string goes on.
                quote = find('"', at, text.size());
            }
        }
        throw JsonError("Invalid JSON at byte " + std::to_string(position) + ": a string without its end.");
    }

    unsigned hex4(std::size_t at, std::size_t end) {
        if (end - at < 4) {
            fail("a \\u escape without four hexadecimal digits");
        }
        unsigned value = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            const char c = text[i];
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                fail("a \\u escape without four hexadecimal digits");
            }
        }
        return value;
    }

    static void appendUtf8(std::string& out, std::uint32_t point) {
        if (point < 0x80) {
            out += static_cast<char>(point);
        } else if (point < 0x800) {
            out += static_cast<char>(0xC0 | (point >> 6));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            out += static_cast<char>(0xE0 | (point >> 12));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (point >> 18));
            out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
        }
    }

    // The length of the well-formed UTF-8 sequence at `at` (RFC 3629: no overlong forms, no
    // surrogates, nothing beyond U+10FFFF), or 0.
    std::size_t utf8Length(std::size_t at, std::size_t end) const {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
        const unsigned char lead = byte(at);
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return 0;
        }
        if (end - at < length || byte(at + 1) < low || byte(at + 1) > high) {
            return 0;
        }
        for (std::size_t i = at + 2; i < at + length; ++i) {
            if (byte(i) < 0x80 || byte(i) > 0xBF) {
                return 0;
            }
        }
        return length;
    }

    // The string at the current quote. Its room is reserved once, from the distance to its end:
    // escapes only ever shorten the text.
    std::string string() {
        const std::size_t end = stringEnd(position + 1);
        std::string out;
        out.reserve(end - position - 1);
        std::size_t at = position + 1;
        while (at < end) {
            const std::size_t run = at;
            at = skipPlain(at, end);
            out.append(text.data() + run, at - run);
            if (at == end) {
                break;
            }
            const auto c = static_cast<unsigned char>(text[at]);
            position = at;
            if (c >= 0x80) {
                const std::size_t length = utf8Length(at, end);
                if (length == 0) {
                    fail("text that is not UTF-8");
                }
                out.append(text.data() + at, length);
                at += length;
            } else if (c < 0x20) {
                fail("a control character inside a string");
            } else {
                at = escape(at, end, out);
            }
        }
        position = end + 1;
        return out;
    }

    // Decodes the escape at `at` (a backslash) and returns the position after it.
    std::size_t escape(std::size_t at, std::size_t end, std::string& out) {
        if (end - at < 2) {
            fail("an escape at the end of a string");
        }
        switch (text[at + 1]) {
        case '"':
            out += '"';
            return at + 2;
        case '\\':
            out += '\\';
            return at + 2;
        case '/':
            out += '/';
            return at + 2;
        case 'b':
            out += '\b';
            return at + 2;
        case 'f':
            out += '\f';
            return at + 2;
        case 'n':
            out += '\n';
            return at + 2;
        case 'r':
            out += '\r';
            return at + 2;
        case 't':
            out += '\t';
            return at + 2;
        case 'u':
            break;
        default:
            fail("an unknown escape");
        }
        std::uint32_t point = hex4(at + 2, end);
        at += 6;
        if (point >= 0xDC00 && point <= 0xDFFF) {
            fail("a low surrogate without its high one");
        }
        if (point >= 0xD800 && point <= 0xDBFF) {
            if (end - at < 6 || text[at] != '\\' || text[at + 1] != 'u') {
                fail("a high surrogate without its low one");
            }
            const std::uint32_t low = hex4(at + 2, end);
            if (low < 0xDC00 || low > 0xDFFF) {
                fail("a high surrogate without its low one");
            }
            point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
            at += 6;
        }
        appendUtf8(out, point);
        return at;
    }

    std::string_view text;
    std::size_t position = 0;
};

} // namespace

Json Read(std::string_view text) {
    return Reader(text).Document();
}

} // namespace VelmoraBundle::json
