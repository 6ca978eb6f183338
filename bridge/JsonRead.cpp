#include "bridge/JsonRead.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/Errors.h"

namespace VelmoraBundle::json {

namespace {

// Strings at least this long (as written, between their quotes) are read apart from the rest.
constexpr std::size_t longString = 64 * 1024;

struct Span {
    std::size_t begin;
    std::size_t end;
};

// Where each string of the text starts and ends (its characters, without the quotes), in order.
// For JSON text these are the strings the library's parser meets; text that is not JSON fails
// in the parser before any difference matters.
std::vector<Span> stringSpans(std::string_view text) {
    std::vector<Span> spans;
    std::size_t at = text.find('"');
    while (at != std::string_view::npos) {
        const std::size_t begin = at + 1;
        std::size_t quote = text.find('"', begin);
        for (std::size_t slash = text.find('\\', begin); quote != std::string_view::npos && slash < quote;
             slash = text.find('\\', slash + 2)) {
            if (slash + 1 == quote) {
                // The backslash escapes this quote: the string goes on.
                quote = text.find('"', quote + 1);
            }
        }
        if (quote == std::string_view::npos) {
            break;
        }
        spans.push_back({begin, quote});
        at = text.find('"', quote + 1);
    }
    return spans;
}

// The end of the piece of a string's characters that starts at `from`: about one long string's
// size on, but never inside an escape or between the two halves of a surrogate pair, nor before
// one of the (at most three) continuation bytes of a UTF-8 sequence. Each piece is then valid JSON
// string content exactly when the whole is.
std::size_t pieceEnd(std::string_view characters, std::size_t from) {
    const auto part = [&characters](std::size_t at, std::size_t length) {
        return at <= characters.size() ? characters.substr(at, length) : std::string_view();
    };
    const auto escapeEnd = [&](std::size_t slash) {
        std::size_t length = 2;
        if (part(slash + 1, 1) == "u") {
            const std::string_view code = part(slash + 2, 2);
            const bool high = code.size() == 2 && (code[0] == 'd' || code[0] == 'D') &&
                              std::string_view("89abAB").find(code[1]) != std::string_view::npos;
            length = high && part(slash + 6, 2) == "\\u" ? 12 : 6;
        }
        return std::min(slash + length, characters.size());
    };
    std::size_t end = std::min(from + longString, characters.size());
    for (std::size_t slash = characters.find('\\', from); slash < end; slash = characters.find('\\', slash)) {
        slash = escapeEnd(slash);
        end = std::max(end, slash);
    }
    for (int continuation = 0; continuation < 3 && end < characters.size() &&
                               (static_cast<unsigned char>(characters[end]) & 0xC0) == 0x80;
         ++continuation) {
        ++end;
    }
    return end;
}

// A long string's value, read by the library piece by piece into a string sized once: escapes
// only ever shorten the text.
std::string longValue(std::string_view characters) {
    std::string value;
    value.reserve(characters.size());
    std::string piece;
    for (std::size_t at = 0; at < characters.size();) {
        const std::size_t end = pieceEnd(characters, at);
        piece.assign(1, '"').append(characters.substr(at, end - at)).push_back('"');
        try {
            value += Json::parse(piece).get_ref<const std::string&>();
        } catch (const Json::exception& error) {
            throw JsonError(error.what());
        }
        at = end;
    }
    return value;
}

// Builds the value from the parser's events. The containers being filled are kept on a stack of
// their own (the library's parser does not recurse either), so deep nesting from a page cannot
// exhaust the thread's stack.
class Builder final : public Json::json_sax_t {
public:
    Builder(std::string_view text, std::vector<Span> spans) : text(text), spans(std::move(spans)) {}

    bool null() override { return place(nullptr); }
    bool boolean(bool value) override { return place(value); }
    bool number_integer(number_integer_t value) override { return place(value); }
    bool number_unsigned(number_unsigned_t value) override { return place(value); }
    bool number_float(number_float_t value, const string_t&) override { return place(value); }
    bool string(string_t& value) override { return place(stringValue(value)); }
    bool binary(binary_t& value) override { return place(std::move(value)); }

    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    // A repeated name keeps its first place and takes the last value, as with Json::parse.
    bool key(string_t& name) override {
        member = &(*containers.back())[stringValue(name)];
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        failure = error.what();
        return false;
    }

    Json Root;
    std::string failure;

private:
    // The parser hands over its own buffer, which it clears before the next token anyway, so it is
    // moved, not copied. A long string was left out of the parser's text and is read here.
    std::string stringValue(std::string& parsed) {
        const std::size_t index = strings++;
        if (index < spans.size() && spans[index].end - spans[index].begin >= longString) {
            const Span span = spans[index];
            return longValue(text.substr(span.begin, span.end - span.begin));
        }
        return std::move(parsed);
    }

    template <typename Value> bool place(Value&& value) {
        put(std::forward<Value>(value));
        return true;
    }

    // Puts the value in its place: the root, the next element of the innermost array, or the
    // member whose name was read last.
    template <typename Value> Json& put(Value&& value) {
        if (containers.empty()) {
            Root = Json(std::forward<Value>(value));
            return Root;
        }
        Json& container = *containers.back();
        if (container.is_array()) {
            container.emplace_back(std::forward<Value>(value));
            return container.back();
        }
        *member = Json(std::forward<Value>(value));
        return *member;
    }

    bool open(Json container) {
        containers.push_back(&put(std::move(container)));
        return true;
    }

    bool close() {
        containers.pop_back();
        return true;
    }

    std::string_view text;
    std::vector<Span> spans;
    std::size_t strings = 0;
    std::vector<Json*> containers;
    Json* member = nullptr;
};

// The text with the characters of its long strings left out, or empty when it has none. The
// library's parser holds each string it reads twice over (as written and as read) in buffers that
// grow by doubling; a file of hundreds of megabytes would cost three to four times its size there.
std::string withoutLongStrings(std::string_view text, const std::vector<Span>& spans) {
    std::string shortened;
    std::size_t kept = 0;
    for (const Span& span : spans) {
        if (span.end - span.begin >= longString) {
            shortened.append(text.substr(kept, span.begin - kept));
            kept = span.end;
        }
    }
    if (kept != 0) {
        shortened.append(text.substr(kept));
    }
    return shortened;
}

} // namespace

Json Read(std::string_view text) {
    std::vector<Span> spans = stringSpans(text);
    const std::string shortened = withoutLongStrings(text, spans);
    const std::string_view parsed = shortened.empty() ? text : shortened;
    Builder builder(text, std::move(spans));
    bool read = false;
    try {
        read = Json::sax_parse(parsed.begin(), parsed.end(), &builder);
    } catch (const Json::exception& error) {
        throw JsonError(error.what());
    }
    if (!read) {
        throw JsonError(builder.failure.empty() ? "Invalid JSON." : builder.failure);
    }
    return std::move(builder.Root);
}

} // namespace VelmoraBundle::json
