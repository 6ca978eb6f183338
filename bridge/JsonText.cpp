#include "bridge/JsonText.h"

#include <cstdint>
#include <cstring>

namespace VelmoraBundle::json {

namespace {

constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highs = 0x8080808080808080ULL;

constexpr std::uint64_t zeroByte(std::uint64_t word) {
    return (word - ones) & ~word & highs;
}

// Whether any of the eight bytes is a control character, a quote, a backslash or not ASCII.
constexpr bool needsCare(std::uint64_t word) {
    const std::uint64_t control = (word - ones * 0x20) & ~word & highs;
    return ((control | zeroByte(word ^ (ones * '"')) | zeroByte(word ^ (ones * '\\')) | word) & highs) != 0;
}

constexpr bool plain(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

void appendEscape(std::string& out, unsigned char c) {
    switch (c) {
    case '"':
        out += "\\\"";
        break;
    case '\\':
        out += "\\\\";
        break;
    case '\b':
        out += "\\b";
        break;
    case '\f':
        out += "\\f";
        break;
    case '\n':
        out += "\\n";
        break;
    case '\r':
        out += "\\r";
        break;
    case '\t':
        out += "\\t";
        break;
    default: {
        constexpr char hex[] = "0123456789abcdef";
        const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.append(escaped, sizeof escaped);
    }
    }
}

} // namespace

void AppendString(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    // Room for the text and a line break escaped every 64 characters or so; more grows as needed.
    out.reserve(start + text.size() + text.size() / 64 + 2);
    out.push_back('"');
    const char* position = text.data();
    const char* const end = position + text.size();
    while (position < end) {
        const char* run = position;
        std::uint64_t word;
        while (end - position >= 8 && (std::memcpy(&word, position, 8), !needsCare(word))) {
            position += 8;
        }
        while (position < end && plain(static_cast<unsigned char>(*position))) {
            ++position;
        }
        out.append(run, static_cast<std::size_t>(position - run));
        if (position == end) {
            break;
        }
        const auto c = static_cast<unsigned char>(*position);
        if (c >= 0x80) {
            // UTF-8 needs checking and, where invalid, replacing: the library's own writer does that.
            out.resize(start);
            out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
            return;
        }
        appendEscape(out, c);
        ++position;
    }
    out.push_back('"');
}

void AppendCompact(std::string& out, const Json& value) {
    switch (value.type()) {
    case Json::value_t::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& [name, member] : value.items()) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            AppendString(out, name);
            out.push_back(':');
            AppendCompact(out, member);
        }
        out.push_back('}');
        break;
    }
    case Json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& element : value) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            AppendCompact(out, element);
        }
        out.push_back(']');
        break;
    }
    case Json::value_t::string:
        AppendString(out, value.get_ref<const std::string&>());
        break;
    default:
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

} // namespace VelmoraBundle::json
