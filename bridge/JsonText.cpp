#include "bridge/JsonText.h"

#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "storage/LargeBuffer.h"

namespace VelmoraBundle::json {

namespace {

constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highs = 0x8080808080808080ULL;

constexpr std::uint64_t zeroByte(std::uint64_t word) {
    return (word - ones) & ~word & highs;
}

// Marks (the high bit of) the bytes that are control characters, quotes, backslashes or not ASCII.
// Bytes above the first marked one may be marked wrongly, but the lowest mark is always right.
constexpr std::uint64_t careMarks(std::uint64_t word) {
    const std::uint64_t control = (word - ones * 0x20) & ~word & highs;
    return (control | zeroByte(word ^ (ones * '"')) | zeroByte(word ^ (ones * '\\')) | word) & highs;
}

constexpr bool plain(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// Writes the escape of a character that cannot stand as it is; returns its length (at most 6).
std::size_t writeEscape(char* out, unsigned char c) {
    char letter = 0;
    switch (c) {
    case '"':
        letter = '"';
        break;
    case '\\':
        letter = '\\';
        break;
    case '\b':
        letter = 'b';
        break;
    case '\f':
        letter = 'f';
        break;
    case '\n':
        letter = 'n';
        break;
    case '\r':
        letter = 'r';
        break;
    case '\t':
        letter = 't';
        break;
    default: {
        constexpr char hex[] = "0123456789abcdef";
        const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        std::memcpy(out, escaped, sizeof escaped);
        return sizeof escaped;
    }
    }
    out[0] = '\\';
    out[1] = letter;
    return 2;
}

} // namespace

void AppendString(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    // Room for the text and a line break escaped every 64 characters or so; more grows as needed.
    ReserveLarge(out, start + text.size() + text.size() / 64 + 2);
    out.push_back('"');
    // The text goes through a small block that stays in the cache, and into `out` a block at a time.
    constexpr std::size_t blockSize = 16384;
    char block[blockSize];
    std::size_t used = 0;
    const char* position = text.data();
    const char* const end = position + text.size();
    while (position < end) {
        if (used > blockSize - 16) {
            out.append(block, used);
            used = 0;
        }
#ifdef __SSE2__
        if (end - position >= 16) {
            // Sixteen characters are copied at once; only those before the first that needs care
            // count. As signed bytes, control characters and non-ASCII bytes are all below 0x20.
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(position));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(block + used), chunk);
            const __m128i care = _mm_or_si128(_mm_cmplt_epi8(chunk, _mm_set1_epi8(0x20)),
                                              _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')),
                                                           _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))));
            const unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(care));
            const std::size_t clean = marks ? static_cast<std::size_t>(std::countr_zero(marks)) : 16;
            used += clean;
            position += clean;
            if (clean == 16) {
                continue;
            }
        }
#endif
        if (end - position >= 8) {
            // Eight characters are copied at once; only those before the first marked one count.
            std::uint64_t word;
            std::memcpy(&word, position, 8);
            std::memcpy(block + used, position, 8);
            const std::uint64_t marks = careMarks(word);
            const int unmarked = std::endian::native == std::endian::little ? std::countr_zero(marks)
                                                                            : std::countl_zero(marks);
            const std::size_t clean = static_cast<std::size_t>(unmarked) / 8;
            used += clean;
            position += clean;
            if (clean == 8) {
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(*position++);
        if (plain(c)) {
            block[used++] = static_cast<char>(c);
        } else if (c < 0x80) {
            used += writeEscape(block + used, c);
        } else {
            // UTF-8 needs checking and, where invalid, replacing: the library's own writer does that.
            out.resize(start);
            out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
            return;
        }
    }
    out.append(block, used);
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
