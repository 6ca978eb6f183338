// The bulk JSON writer gives exactly the library's compact text, invalid UTF-8 replaced.
#include <gtest/gtest.h>

#include "bridge/JsonText.h"

using namespace VelmoraBundle;

namespace {

std::string compact(const Json& value) {
    std::string out = "<";
    json::AppendCompact(out, value);
    return out;
}

TEST(JsonText, WritesWhatTheLibraryWrites) {
    const std::string controls = [] {
        std::string all;
        for (int c = 0; c < 0x20; ++c) {
            all += static_cast<char>(c);
        }
        return all + "\x7f";
    }();
    const Json cases[] = {
        nullptr,
        true,
        -12,
        std::uint64_t{18446744073709551615ULL},
        1.5,
        -0.0,
        1e300,
        "",
        "plain text that is longer than one word of eight bytes",
        "quote \" backslash \\ slash / at the ends\"",
        controls,
        std::string("A\nB\nCDEFGHIJKLMNOP\nQRSTUVWX\tY"),
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
        std::string("bad \xe9 byte, cut \xe2\x82 and lone \x80", 30),
        Json::object(),
        Json::array(),
        Json{{"name", "internal_fileRead"},
             {"data", {{"result", true}, {"list", {1, "two", nullptr, 3.25}}}}},
        Json{{"k\xe9y", "v"}, {"\n", Json::array({Json::object()})}},
        // Long enough to be written in pieces on several threads.
        [] {
            Json many = Json::array();
            for (int i = 0; i < 5000; ++i) {
                many.push_back(
                    Json{{"i", i}, {"odd", i % 2 == 1}, {"name", "child " + std::to_string(i)}, {"x", -i}});
            }
            return many;
        }(),
    };
    for (const Json& value : cases) {
        EXPECT_EQ(compact(value), "<" + value.dump(-1, ' ', false, Json::error_handler_t::replace))
            << value.dump(-1, ' ', true, Json::error_handler_t::replace);
    }
}

TEST(JsonText, EveryPositionOfASpecialCharacterInALongRun) {
    for (const char special : {'"', '\\', '\n', '\x01', '\x1f'}) {
        for (std::size_t at = 0; at < 20; ++at) {
            std::string text(20, 'x');
            text[at] = special;
            std::string out;
            json::AppendString(out, text);
            EXPECT_EQ(out, Json(text).dump()) << at;
        }
    }
}

TEST(JsonText, TextOfManyBlocksKeepsEveryEscapeWhereverTheBlocksEnd) {
    std::string text;
    const std::string pattern = std::string("Base64+/=text\n\"quoted\"\\\x01\x1f\t", 30);
    while (text.size() < (9 << 20)) {
        text += pattern.substr(0, text.size() % pattern.size() + 1);
    }
    for (const std::string& value : {text, text + "caf\xc3\xa9", "\xe9" + text}) {
        std::string out = "[";
        json::AppendString(out, value);
        EXPECT_EQ(out, "[" + Json(value).dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}

} // namespace
