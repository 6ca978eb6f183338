// Looking into a large post without building it: the outline of its JSON and its Base64 content.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "childapp/Base64Text.h"
#include "childapp/JsonSpans.h"
#include "childapp/LargeReply.h"
#include "common/Base64.h"

using namespace VelmoraBundle::childapp;

namespace {

TEST(ChildJsonSpans, TellsOneValidObjectFromAnythingElse) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"a":1,"b":[true,false,null,{"c":"d\"\u00e9"}],"e":-0.5e+3})", true},
        {" \n{}\t", true},
        {R"({"a":1,})", false},
        {R"({"a":01})", false},
        {R"({"a":"line
break"})",
         false},
        {R"({"a":"\x"})", false},
        {R"({"a":1} {})", false},
        {R"([1,2])", false},
        {R"({"a":tru})", false},
        {R"({"a":[1,2})", false},
        {"", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(ObjectMembers(text).has_value(), valid) << text;
        EXPECT_EQ(nlohmann::json::accept(text) && text[std::string(text).find_first_not_of(" \n\t")] == '{',
                  valid)
            << "the reference disagrees on " << text;
    }
    EXPECT_FALSE(ObjectMembers(std::string(600, '[') + std::string(600, ']')));
    const auto members = ObjectMembers(R"({"n\u0061me" : "x", "data": {"k": [1, 2]}})");
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), 2u);
    EXPECT_EQ((*members)[0].Key, "name");
    EXPECT_EQ((*members)[0].Value, "\"x\"");
    EXPECT_EQ(FindMember(*members, "data")->Value, R"({"k": [1, 2]})");
}

TEST(ChildBase64, DecodesTheHostsLinesAndRefusesAnythingElse) {
    const std::pair<const char*, const char*> good[] = {
        {R"("")", ""},
        {R"("Zg==")", "f"},
        {R"("Zm8=")", "fo"},
        {R"("Zm9v")", "foo"},
        {R"("Zm9v\nYmFy")", "foobar"},
        {R"("Zm9v\r\nYg==")", "foob"},
        {R"("\/w==")", "\xff"},
    };
    for (const auto& [quoted, bytes] : good) {
        EXPECT_EQ(DecodeBase64JsonString(quoted), std::string(bytes)) << quoted;
    }
    for (const char* quoted : {R"("Zg=")", R"("Zg")", R"("Z")", R"("Zm9v!")", R"("Zg==Zg==")", R"("Zh==")",
                               R"("\u0041AAA")", "Zm9v"}) {
        EXPECT_FALSE(DecodeBase64JsonString(quoted)) << quoted;
    }
    std::string bytes;
    for (int i = 0; i < 1000; ++i) {
        bytes += static_cast<char>(i * 37);
    }
    const std::string lines = VelmoraBundle::Base64Encode(bytes, 76);
    EXPECT_EQ(DecodeBase64JsonString(nlohmann::json(lines).dump()), bytes);
}

TEST(ChildLargeReply, AFilesContentIsKeptAsBytesAndAnythingElseWhole) {
    std::string file =
        R"({"name":"internal_fileRead","data":{"result":true,"data":"Zm9v\nYmFy","path":"p"},"id":7})";
    const auto bytes = MakeLargeReply(file);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes->Body.Content, "foobar");
    EXPECT_EQ(bytes->Member, "data");
    EXPECT_EQ(nlohmann::json::parse(AnnouncementText(*bytes, "/u")),
              nlohmann::json::parse(R"({"name":"internal_fileRead","id":7,"data":{"result":true,"path":"p"},
                "parcel":{"url":"/u","length":6,"type":"application/octet-stream","member":"data"}})"));

    for (std::string other :
         {std::string(R"({"name":"x","data":{"data":"not base64!"}})"),
          std::string(R"({"name":"x","data":{"data":5}})"), std::string(R"({"name":"x"})")}) {
        const std::string kept = other;
        const auto whole = MakeLargeReply(other);
        ASSERT_TRUE(whole) << kept;
        EXPECT_EQ(*whole->Body.Content, kept);
        EXPECT_EQ(whole->Body.MediaType, "application/json");
        EXPECT_FALSE(nlohmann::json::parse(AnnouncementText(*whole, "/u")).contains("data"));
    }
    std::string broken = R"({"name":"x",)";
    EXPECT_FALSE(MakeLargeReply(broken));
}

} // namespace
