#include "bridge/JsonText.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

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

// Writes the escaped text without quotes through flush(data, size), a block at a time; false, with
// part of it written, at the first byte that is not ASCII (UTF-8 needs checking, which the
// library's own writer does).
template <typename Flush> bool escapeAscii(std::string_view text, Flush&& flush) {
    // The text goes through a small block that stays in the cache, and into `out` a block at a time.
    constexpr std::size_t blockSize = 16384;
    char block[blockSize];
    std::size_t used = 0;
    const char* position = text.data();
    const char* const end = position + text.size();
    while (position < end) {
        if (used > blockSize - 16) {
            flush(block, used);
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
            flush(block, used);
            return false;
        }
    }
    flush(block, used);
    return true;
}

bool appendAsciiEscaped(std::string& out, std::string_view text) {
    return escapeAscii(text, [&out](const char* data, std::size_t size) { out.append(data, size); });
}

// Text of many megabytes (a file's Base64) is escaped in pieces on several threads: first each
// piece's escaped length, then each piece in its place. Only plain ASCII can be cut anywhere: false,
// with nothing appended, when the text holds anything else.
bool appendLargeAscii(std::string& out, std::string_view text) {
    const std::size_t shares = SharesFor(text.size(), 4 << 20);
    const auto piece = [&](std::size_t share) {
        const std::size_t first = text.size() * share / shares;
        return text.substr(first, text.size() * (share + 1) / shares - first);
    };
    std::vector<std::size_t> sizes(shares, 0);
    std::vector<char> plain(shares, 0);
    RunInShares(shares, [&](std::size_t share) {
        plain[share] =
            escapeAscii(piece(share), [&](const char*, std::size_t size) { sizes[share] += size; });
    });
    std::vector<std::size_t> offsets(shares, out.size());
    for (std::size_t share = 0; share < shares; ++share) {
        if (!plain[share]) {
            return false;
        }
        if (share + 1 < shares) {
            offsets[share + 1] = offsets[share] + sizes[share];
        }
    }
    ReserveLarge(out, offsets.back() + sizes.back() + 1);
    out.resize(offsets.back() + sizes.back());
    RunInShares(shares, [&](std::size_t share) {
        char* at = out.data() + offsets[share];
        escapeAscii(piece(share), [&at](const char* data, std::size_t size) {
            std::memcpy(at, data, size);
            at += size;
        });
    });
    return true;
}

// Short texts (member names, names of files, dates) that need no escaping are copied as they are.
bool appendPlainShort(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (!plain(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    out.push_back('"');
    out += text;
    out.push_back('"');
    return true;
}

// Arrays of thousands of elements (a folder's listing) are written in pieces on several threads,
// joined in order.
constexpr std::size_t parallelElementsFrom = 2048;

template <typename Number> void appendNumber(std::string& out, Number number) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

void appendElements(std::string& out, const Json* first, const Json* end) {
    for (const Json* element = first; element != end; ++element) {
        if (element != first) {
            out.push_back(',');
        }
        AppendCompact(out, *element);
    }
}

void appendElementsInShares(std::string& out, const Json::array_t& elements) {
    const std::size_t shares = SharesFor(elements.size(), parallelElementsFrom / 2);
    std::vector<std::string> parts(shares);
    RunInShares(shares, [&](std::size_t share) {
        const std::size_t first = elements.size() * share / shares;
        const std::size_t end = elements.size() * (share + 1) / shares;
        appendElements(parts[share], elements.data() + first, elements.data() + end);
    });
    std::size_t size = out.size();
    for (const std::string& part : parts) {
        size += part.size() + 1;
    }
    ReserveLarge(out, size + 1);
    for (std::size_t share = 0; share < shares; ++share) {
        if (share > 0 && !parts[share].empty()) {
            out.push_back(',');
        }
        out += parts[share];
    }
}

} // namespace

void AppendString(std::string& out, std::string_view text) {
    if (text.size() <= 64 && appendPlainShort(out, text)) {
        return;
    }
    const std::size_t start = out.size();
    // Room for the text and a line break escaped every 64 characters or so; more grows as needed.
    ReserveLarge(out, start + text.size() + text.size() / 64 + 2);
    out.push_back('"');
    const bool ascii =
        text.size() >= (8u << 20) ? appendLargeAscii(out, text) : appendAsciiEscaped(out, text);
    if (!ascii) {
        // UTF-8 needs checking and, where invalid, replacing: the library's own writer does that.
        out.resize(start);
        out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    out.push_back('"');
}

void AppendCompact(std::string& out, const Json& value) {
    switch (value.type()) {
    case Json::value_t::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& [name, member] : value.get_ref<const Json::object_t&>()) {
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
        const auto& elements = value.get_ref<const Json::array_t&>();
        out.push_back('[');
        if (elements.size() >= parallelElementsFrom) {
            appendElementsInShares(out, elements);
        } else {
            appendElements(out, elements.data(), elements.data() + elements.size());
        }
        out.push_back(']');
        break;
    }
    case Json::value_t::string:
        AppendString(out, value.get_ref<const std::string&>());
        break;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case Json::value_t::number_integer:
        appendNumber(out, value.get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned:
        appendNumber(out, value.get<std::uint64_t>());
        break;
    default:
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

} // namespace VelmoraBundle::json
