// The page's request text as the viewer's relay reads it, without a JSON tree.
#include <gtest/gtest.h>

#include "common/PageRequest.h"

using namespace VelmoraBundle;

namespace {

TEST(PageRequest, KeepsTheMethodAndTheParametersAsText) {
    const struct {
        std::string text;
        bool read;
        std::string method;
        std::vector<std::string> parameters;
    } cases[] = {
        {R"({"id":1,"method":"3132","parameters":["{\"method\":\"x\"}","b"]})",
         true,
         "3132",
         {"{\"method\":\"x\"}", "b"}},
        {R"({"method":"m"})", true, "m", {}},
        {R"({"method":"m","parameters":[]})", true, "m", {}},
        {R"({"method":"m","parameters":[1,true,null,2.5]})", true, "m", {"1", "true", "null", "2.5"}},
        {R"({"parameters":["a"],"method":"m","other":{"x":1}})", true, "m", {"a"}},
        {R"({"method":"m","other":{"x":[]}})", false, "", {}},
        {R"({"method":"m","parameters":"not a list"})", true, "m", {}},
        {R"({"method":"m","parameters":[["nested"]]})", false, "", {}},
        {R"({"method":"m","parameters":[{"a":1}]})", false, "", {}},
        {R"({"method":1,"parameters":["a"]})", false, "", {}},
        {R"({"parameters":["a"]})", false, "", {}},
        {R"(["method","m"])", false, "", {}},
        {R"("text")", false, "", {}},
        {R"({"method":"m",)", false, "", {}},
        {"", false, "", {}},
        {std::string(100'000, '['), false, "", {}},
        {R"({"x":)" + std::string(100'000, '[') + std::string(100'000, ']') + R"(,"method":"m"})",
         false,
         "",
         {}},
    };
    for (const auto& c : cases) {
        const auto request = ReadPageRequest(c.text);
        ASSERT_EQ(request.has_value(), c.read) << c.text.substr(0, 80);
        if (request) {
            EXPECT_EQ(request->Method, c.method);
            EXPECT_EQ(request->Parameters, c.parameters);
        }
    }
}

TEST(PageRequest, ALongParameterComesOutWhole) {
    const std::string data(20'000'000, 'A');
    const auto request = ReadPageRequest(R"({"id":7,"method":"m","parameters":[")" + data + R"(\n"]})");
    ASSERT_TRUE(request);
    ASSERT_EQ(request->Parameters.size(), 1u);
    EXPECT_TRUE(request->Parameters[0] == data + "\n");
}

} // namespace

namespace {

// The answer goes back under the page's own number; anything else leaves the answer unnumbered.
TEST(PageRequest, KeepsTheIdOnlyWhenItIsAWholeNumberOfTheOuterObject) {
    const struct {
        std::string text;
        long long id;
    } cases[] = {
        {R"({"id":7,"method":"m"})", 7},
        {R"({"method":"m","id":9007199254740993})", 9007199254740993},
        {R"({"id":-3,"method":"m"})", -3},
        {R"({"id":"7","method":"m"})", 0},
        {R"({"id":7.5,"method":"m"})", 0},
        {R"({"id":18446744073709551615,"method":"m"})", 0},
        {R"({"method":"m","parameters":[5],"other":{"id":4}})", 0},
        {R"({"method":"m"})", 0},
    };
    for (const auto& c : cases) {
        const auto request = ReadPageRequest(c.text);
        ASSERT_TRUE(request) << c.text;
        EXPECT_EQ(request->Id, c.id) << c.text;
    }
}

} // namespace
