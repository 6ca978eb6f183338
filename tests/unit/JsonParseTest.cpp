// The bridge's parser gives what the JSON library's parser gives, and refuses what it refuses, and
// text that nests too deeply.
#include <gtest/gtest.h>

#include "common/JsonAccess.h"
#include "platform/Errors.h"

using namespace VelmoraBundle;

namespace {

// Either both fail or both give the same value, member order included.
void expectSameAsLibrary(const std::string& text) {
    std::optional<Json> expected;
    try {
        expected = Json::parse(text);
    } catch (const Json::exception&) {
    }
    if (!expected) {
        EXPECT_THROW(json::Parse(text), JsonError) << text;
        return;
    }
    try {
        const Json value = json::Parse(text);
        EXPECT_EQ(value.dump(-1, ' ', true), expected->dump(-1, ' ', true)) << text;
    } catch (const JsonError& error) {
        ADD_FAILURE() << text << ": " << error.what();
    }
}

TEST(JsonParse, ReadsWhatTheLibraryReads) {
    const std::string cases[] = {
        "{}",
        "[]",
        "0",
        "-0",
        "-0.0",
        "1.5e3",
        "1E-2",
        "1e+2",
        "123456789012345678901234567890",
        "9223372036854775807",
        "9223372036854775808",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "1e400",
        "true",
        "false",
        "null",
        "\"\"",
        " \t\r\n{ \"a\" : [ 1 , 2 , { } , [ ] , \"x\" ] } \n",
        R"({"method":"internal_fileSave","parameters":{"path":"{desktop}/a","data":"aGk=\nAA=="}})",
        R"({"b":1,"a":2,"b":3})",
        R"({"a":{"x":1},"a":[2]})",
        R"([[[[[[[[[[]]]]]]]]]])",
        R"("escapes \" \\ \/ \b \f \n \r \t \u0041 \u00e9 \u20AC \ud83d\ude00 \u0000")",
        "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf\"",
        "\xEF\xBB\xBF{\"bom\":1}",
        std::string("\"") + std::string(100, 'x') + "\\n" + std::string(37, 'y') + "\"",
        R"(["\\", "\\\"", "a\\\\"])",
    };
    for (const std::string& text : cases) {
        expectSameAsLibrary(text);
    }
}

TEST(JsonParse, RefusesWhatTheLibraryRefuses) {
    const std::string cases[] = {
        "",
        " ",
        "{",
        "[",
        "]",
        "{]",
        "[}",
        "{\"a\"}",
        "{\"a\":}",
        "{\"a\":1,}",
        "[1,]",
        "[,1]",
        "{,}",
        "{a:1}",
        "{'a':1}",
        "01",
        "-",
        "1.",
        ".5",
        "1e",
        "1e+",
        "+1",
        "0x10",
        "NaN",
        "Infinity",
        "tru",
        "truex",
        "nul",
        "[1 2]",
        "{\"a\":1 \"b\":2}",
        "\"unterminated",
        "\"bad \\x escape\"",
        "\"\\u12\"",
        "\"\\u12G4\"",
        "\"\\ud83d\"",
        "\"\\ude00\"",
        "\"\\ud83d\\u0041\"",
        "\"tab\there\"",
        "\"line\nbreak\"",
        "\"\xc3\"",
        "\"\xc0\xaf\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xff\"",
        "\"\xe2\x82\"",
        "{} {}",
        "[1] x",
        "\xEF\xBB{}",
        "/* comment */ {}",
        "{\"a\":1}\x00",
        std::string("{\"a\":1}\0", 8),
        std::string("\"a\0b\"", 5),
    };
    for (const std::string& text : cases) {
        expectSameAsLibrary(text);
    }
}

TEST(JsonParse, NestingUpToTheLimitIsReadAndDeeperIsRefused) {
    const auto nested = [](std::size_t depth, char open, char close) {
        return std::string(depth, open) + std::string(depth, close);
    };
    const std::size_t limit = json::MaxDepth;
    for (const char open : {'[', '{'}) {
        std::string deepest = nested(limit, '[', ']');
        if (open == '{') {
            deepest.clear();
            for (std::size_t i = 0; i < limit; ++i) {
                deepest += i + 1 < limit ? "{\"a\":" : "{";
            }
            deepest += std::string(limit, '}');
        }
        const Json value = json::Parse(deepest);
        std::size_t levels = 0;
        for (const Json* inner = &value; inner && (inner->is_array() || inner->is_object());) {
            ++levels;
            inner = inner->empty() ? nullptr : &*inner->begin();
        }
        EXPECT_EQ(levels, limit) << open;
        EXPECT_THROW(json::Parse("[" + deepest + "]"), JsonError) << open;
    }
    // Far deeper text is refused at the limit, before its levels are built.
    EXPECT_THROW(json::Parse(nested(200'000, '[', ']')), JsonError);
    EXPECT_THROW(json::Parse(std::string(10'000'000, '[')), JsonError);
}

TEST(JsonParse, LongStringsWithManyEscapesReadInOnePass) {
    std::string data;
    for (int i = 0; i < 200'000; ++i) {
        data += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=\\n";
    }
    const std::string text = "{\"data\":\"" + data + "\"}";
    expectSameAsLibrary(text);
}

// Long strings are read apart from the rest of the text, 64 KiB at a time: escapes, surrogate
// pairs and UTF-8 sequences across those places, good and bad, read as the library reads them.
TEST(JsonParse, LongStringsAcrossTheirPieces) {
    const std::string sequences[] = {
        "\\n",
        "\\\\",
        "\\\"",
        "\\u00e9",
        "\\ud83d\\ude00",
        "\xc3\xa9",
        "\xe2\x82\xac",
        "\xf0\x9f\x98\x80",
        // not JSON
        "\\ud83d",
        "\\ude00",
        "\\ud83d\\u0041",
        "\\u12G4",
        "\\x",
        "\xc3",
        "\xe2\x82",
        "\xc0\xaf",
        "\x01",
        "\\ud83d\\n",
        "\x80\x80\x80\x80\x80",
    };
    const std::size_t piece = 64 * 1024;
    for (const std::string& sequence : sequences) {
        for (std::size_t offset = piece - 12; offset <= piece + 2; ++offset) {
            std::string characters(offset, 'a');
            characters += sequence;
            characters += std::string(piece + 100 - characters.size() % 100, 'b');
            expectSameAsLibrary("{\"name\":\"x\",\"data\":\"" + characters + "\",\"after\":[\"" + sequence +
                                "\",1]}");
        }
    }
    // A long member name, a long string as the whole text, ones that do not end or end in an
    // escape cut short, and long runs of escapes.
    const std::string name(piece * 2, 'n');
    expectSameAsLibrary("{\"" + name + "\":1,\"" + name + "\":2}");
    expectSameAsLibrary("\"" + name + "\"");
    expectSameAsLibrary("[\"" + name);
    expectSameAsLibrary("[\"" + name + "\\\"]");
    expectSameAsLibrary("[\"" + name + "\\ud8\"]");
    expectSameAsLibrary("[\"" + name + "\\u\"]");
    std::string escapes;
    for (int i = 0; i < 30'000; ++i) {
        escapes += "\\u00e9\\ud83d\\ude00";
    }
    expectSameAsLibrary("[\"" + escapes + "\"]");
    expectSameAsLibrary("[\"" + escapes + "\\ud83d\"]");
}

} // namespace
