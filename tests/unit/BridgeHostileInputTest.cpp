// What a hostile page can send the bridge: values nested far deeper than any reply needs, huge
// envelopes of brackets, numbers outside every integer's range. Nothing ends the host, and what
// a refused message cost is given back.
#include <gtest/gtest.h>

#include <malloc.h>

#include <fstream>
#include <limits>

#include "common/JsonAccess.h"
#include "support/BridgeRig.h"
#include "support/FileText.h"

using namespace VelmoraBundle;
using test::BridgeRig;

namespace {

const char* const messageNames[] = {
    "internal_windowChanged",
    "internal_settingRead",
    "internal_settingWrite",
    "internal_quit",
    "internal_fileSelect",
    "internal_fileSaveDialog",
    "internal_fileSave",
    "internal_folderSelect",
    "internal_messageDialog",
    "internal_windowMessage",
    "internal_directoryListing",
    "internal_fileRead",
    "barcode",
};

std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// Every member a row reads holds the value.
std::string envelopeWith(const std::string& name, const std::string& value) {
    std::string members;
    for (const char* member : {"path", "name", "value", "data", "id", "message", "title"}) {
        members += std::string(members.empty() ? "" : ",") + "\"" + member + "\":" + value;
    }
    return R"({"method":")" + name + R"(","parameters":{)" + members + "}}";
}

// Far too deep: refused before it is built, the message dropped. At the limit: handled as any
// other value of the wrong kind (answered, logged or ignored as its row does). Either way the
// host goes on and answers the next message.
TEST(BridgeHostileInput, DeepValuesInEveryMessageKindEndNothing) {
    for (const std::size_t depth : {std::size_t{100'000}, json::MaxDepth - 3}) {
        for (const char* name : messageNames) {
            BridgeRig rig;
            std::filesystem::create_directories(rig.Platform.Folders().Desktop());
            SCOPED_TRACE(std::string(name) + " at depth " + std::to_string(depth));
            EXPECT_EQ(rig.Message(envelopeWith(name, nested(depth))), "");
            EXPECT_EQ(rig.Message(std::string(depth, '[') + std::string(depth, ']')), "");
            const std::size_t before = rig.Platform.HttpClient.Requests().size();
            EXPECT_EQ(rig.Message("internal_settingRead", {{"name", "n"}, {"value", "v"}}), "");
            EXPECT_EQ(rig.Platform.HttpClient.Requests().size(), before + 1);
            if (depth > json::MaxDepth) {
                EXPECT_TRUE(rig.View.Received.empty());
                EXPECT_TRUE(rig.View.Settings.empty());
            }
        }
    }
}

TEST(BridgeHostileInput, ARefusedTenMegabyteMessageCostsLittleAndGivesItBack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer holds freed memory back on purpose";
#endif
    BridgeRig rig;
    const std::string brackets(10'000'000, '[');
    const std::string code = rig.Code();
    ::malloc_trim(0);
    const long before = test::ProcessStatusKilobytes("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5"; // the high-water mark starts anew
    EXPECT_EQ(rig.Viewer.Request(code, {brackets}), "");
    const long peak = test::ProcessStatusKilobytes("VmHWM:");
    ::malloc_trim(0);
    const long after = test::ProcessStatusKilobytes("VmRSS:");
    // The viewer's copy of the text is the only large thing the message makes.
    EXPECT_LT(peak - before, 3 * 10'000) << "KiB at the peak above the start";
    EXPECT_LT(after - before, 2'000) << "KiB kept";
    EXPECT_TRUE(rig.Platform.HttpClient.Requests().empty());
}

TEST(JsonAccessIntegers, NumbersOutsideTheRangeGiveItsNearestEnd) {
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    constexpr auto smallest = std::numeric_limits<std::int64_t>::min();
    const struct {
        std::string text;
        std::int64_t expected;
    } cases[] = {
        {"18446744073709551615", largest},
        {"9223372036854775808", largest},
        {"9223372036854775807", largest},
        {"-9223372036854775808", smallest},
        {"1e300", largest},
        {"-1e300", smallest},
        {"9.3e18", largest},
        {"-9.3e18", smallest},
        {"1.9", 1},
        {"-1.9", -1},
        {"4", 4},
        {"-0.0", 0},
    };
    for (const auto& c : cases) {
        const Json object = json::Parse(R"({"v":)" + c.text + "}");
        EXPECT_EQ(json::MemberInteger(object, "v"), c.expected) << c.text;
        EXPECT_EQ(json::MemberInteger(object, "v", 7), c.expected) << c.text;
    }
    EXPECT_THROW(json::MemberInteger(Json{{"v", "12"}}, "v"), JsonError);
}

} // namespace
