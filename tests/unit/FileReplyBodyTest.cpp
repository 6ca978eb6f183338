// The reply of "internal_fileRead" as it leaves for the child application: the whole POST body,
// byte for byte, against a plain reference encoder, for files from empty to a few MiB (sizes
// around whole lines, and around the sizes where a writer's buffers would end).
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "platform/Paths.h"
#include "support/BridgeRig.h"

using namespace VelmoraBundle;
using test::BridgeRig;

namespace {

// RFC 4648 by the book: three bytes to four characters, "=" padding, a line break after every 76
// characters except at the end.
std::string referenceBase64(const std::string& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        std::uint32_t group = 0;
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
        for (std::size_t i = 0; i < 3; ++i) {
            group = group << 8 | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0u);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            text += i <= count ? alphabet[(group >> (18 - 6 * i)) & 63] : '=';
        }
    }
    std::string lines;
    for (std::size_t at = 0; at < text.size(); at += 76) {
        lines += (at > 0 ? "\n" : "") + text.substr(at, 76);
    }
    return lines;
}

std::string escapedLines(std::string text) {
    std::string escaped;
    for (const char c : text) {
        escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return escaped;
}

TEST(FileReplyBody, IsTheReferenceEncodingByteForByte) {
    BridgeRig rig;
    const auto desktop = rig.Platform.Folders().Desktop();
    std::filesystem::create_directories(desktop);
    std::mt19937 random(5);
    const std::size_t sizes[] = {0,
                                 1,
                                 2,
                                 3,
                                 56,
                                 57,
                                 58,
                                 114,
                                 12 * 1024,
                                 12 * 1024 + 1,
                                 16383,
                                 16384,
                                 16385,
                                 65536 + 7,
                                 57 * 16384,
                                 57 * 16384 + 1,
                                 (3 << 20) + 2};
    for (const std::size_t size : sizes) {
        std::string bytes(size, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(random());
        }
        const auto file = desktop / ("f" + std::to_string(size));
        std::ofstream(file, std::ios::binary) << bytes;
        const std::size_t before = rig.Platform.HttpClient.Requests().size();
        const std::string path = platform::Utf8FromPath(file);
        rig.Message("internal_fileRead", {{"path", path}});
        const auto posts = rig.Platform.HttpClient.Requests();
        ASSERT_EQ(posts.size(), before + 1) << size;
        // The path as a JSON text, with the backslashes of a Windows path escaped.
        const std::string quoted = Json(path).dump();
        EXPECT_TRUE(posts.back().Content == R"({"name":"internal_fileRead","data":{"result":true,"path":)" +
                                                quoted + R"(,"actualPath":)" + quoted + R"(,"data":")" +
                                                escapedLines(referenceBase64(bytes)) + "\"}}")
            << size;
    }
}

// Every other payload goes out as the JSON library writes it, invalid UTF-8 replaced; a text takes
// the short way only when that gives the same characters.
TEST(MessageBody, IsWhatTheLibraryWrites) {
    const std::string controls = [] {
        std::string all;
        for (int c = 0; c < 0x20; ++c) {
            all += static_cast<char>(c);
        }
        return all + "\x7f";
    }();
    // Long enough to be sent from where it lies, with breaks that fall on the pieces' edges.
    std::string longLines;
    for (int line = 0; line < 1200; ++line) {
        longLines += (line > 0 ? "\n" : "") + std::string(76, static_cast<char>('A' + line % 26));
    }
    const Json values[] = {
        nullptr,
        true,
        -12,
        std::uint64_t{18446744073709551615ULL},
        1.5,
        -0.0,
        1e300,
        "",
        "plain text",
        "line\nbreaks\n",
        "\n",
        "quote \" backslash \\ slash / at the ends\"",
        controls,
        std::string("A\nB\nCDEF\r\nQRSTUVWX\tY"),
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
        std::string("bad \xe9 byte, cut \xe2\x82 and lone \x80", 30),
        std::string("nul \0 inside", 12),
        longLines,
        longLines + "\n\n",
        Json{{"first", longLines}, {"second", "\n" + longLines}, {"after", 1}},
        Json::object(),
        Json::array(),
        Json{{"result", true}, {"list", {1, "two\n", nullptr, 3.25}}},
        Json{{"k\xe9y", "v"}, {"\n", Json::array({Json::object()})}},
        Json::array({Json{{"path", "'/a b'"},
                          {"length", std::uint64_t{1} << 63},
                          {"isFolder", false},
                          {"inner", Json{{"deeper", Json::array({Json::array({1, "x\\"})})}}}},
                     Json{{"name", "caf\xe9"}, {"permissions", -420}, {"t", 1e-7}}}),
    };
    BridgeRig rig;
    for (const Json& value : values) {
        for (const Json& data : {Json{{"value", value}, {"k\"ey\n", value}}, value}) {
            rig.View.SendMessage("name \"\n\xe9", data);
            const Json envelope = {{"name", "name \"\n\xe9"},
                                   {"data", data.is_null() ? Json::object() : data}};
            const std::string expected = envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
            EXPECT_EQ(rig.Platform.HttpClient.Requests().back().Content, expected)
                << data.dump(-1, ' ', true, Json::error_handler_t::replace);
        }
    }
}

} // namespace
