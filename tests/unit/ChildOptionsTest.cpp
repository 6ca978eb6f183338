// The demo child's command line and the checks it makes of every request's headers.
#include <gtest/gtest.h>

#include "childapp/AuthCheck.h"
#include "childapp/HostCheck.h"
#include "childapp/Options.h"
#include "totp/AuthCode.h"
#include "totp/TOTP.h"

using namespace VelmoraBundle;
using namespace VelmoraBundle::childapp;

namespace {

TEST(ChildOptions, TakesThePortsTheHostPasses) {
    const auto plain = ParseOptions({"--port=48213"});
    EXPECT_EQ(plain.Port, 48213);
    EXPECT_FALSE(plain.SecurePort);
    const auto both = ParseOptions({"--port=48213", "--secureport=5120"});
    EXPECT_EQ(both.Port, 48213);
    EXPECT_EQ(both.SecurePort, 5120);
    EXPECT_EQ(ParseOptions({"--secureport=65535"}).SecurePort, 65535);
    EXPECT_EQ(plain.HeadTimeout, std::chrono::seconds(5));
    EXPECT_EQ(ParseOptions({"--headtimeout=250", "--port=1"}).HeadTimeout, std::chrono::milliseconds(250));
}

TEST(ChildOptions, RefusesWhatItCannotFollow) {
    const std::vector<std::vector<std::string>> cases = {
        {},          // no port at all
        {"--port"},  // no value
        {"--port="}, // empty value
        {"--port=0"},
        {"--port=65536"},
        {"--port=-5"},
        {"--port=+5"},
        {"--port=12ab"},
        {"--port=1", "--port=2"},  // twice
        {"--port=1", "--verbose"}, // unknown option
        {"--PORT=1"},              // options are written in small letters
        {"port=1"},
        {"--port=1", "--headtimeout=0"},
        {"--port=1", "--headtimeout=600001"},
        {"--port=1", "--headtimeout=1s"},
        {"--port=1", "--headtimeout=1", "--headtimeout=2"},
        {"--headtimeout=500"}, // a time-out is no port
    };
    for (const auto& arguments : cases) {
        std::string shown;
        for (const auto& argument : arguments) {
            shown += argument + " ";
        }
        EXPECT_THROW(ParseOptions(arguments), UsageError) << shown;
    }
}

TEST(ChildHostCheck, PassesOnlyTheListenersOwnNames) {
    const struct {
        const char* host;
        int port;
        int defaultPort;
        bool own;
    } cases[] = {
        {"127.0.0.1:5000", 5000, 80, true},
        {"localhost:5000", 5000, 80, true},
        {"LocalHost:5000", 5000, 80, true},
        {"127.0.0.1:5001", 5000, 80, false}, // another port
        {"127.0.0.1", 5000, 80, false},      // the bare name means port 80
        {"127.0.0.1", 80, 80, true},
        {"localhost", 443, 443, true},
        {"attacker.example:5000", 5000, 80, false}, // a rebound name
        {"127.0.0.1.attacker.example:5000", 5000, 80, false},
        {"127.0.0.1:5000.evil", 5000, 80, false},
        {"[::1]:5000", 5000, 80, false}, // the child listens on IPv4 only
        {"", 5000, 80, false},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(IsOwnHost(item.host, item.port, item.defaultPort), item.own)
            << item.host << " on " << item.port;
    }
}

struct ChildAuth : ::testing::Test {
    // A moment in the middle of a 30-second step.
    const std::chrono::system_clock::time_point now =
        std::chrono::system_clock::time_point(std::chrono::seconds(1767155415));
    TOTP host{"com.velmorabundle.demo"};
    AuthCheck check{"com.velmorabundle.demo"};

    void SetUp() override {
        check.SetClock([this] { return now; });
    }
    std::string codeAt(std::chrono::seconds offset) { return AuthCodeEncode(host.Generate(now + offset)); }
};

TEST_F(ChildAuth, AcceptsTheHostsCodeWithinOneStep) {
    using namespace std::chrono_literals;
    EXPECT_TRUE(check.Accepts(codeAt(0s)));
    EXPECT_TRUE(check.Accepts(codeAt(-30s)));
    EXPECT_TRUE(check.Accepts(codeAt(30s)));
    // Two steps away only passes by chance of an equal code; these moments have none.
    ASSERT_NE(codeAt(-60s), codeAt(0s));
    EXPECT_FALSE(check.Accepts(codeAt(-60s)));
    EXPECT_FALSE(check.Accepts(codeAt(60s)));
}

TEST_F(ChildAuth, RefusesTextThatIsNotACode) {
    const std::string right = codeAt(std::chrono::seconds(0));
    for (const std::string& text :
         {std::string(), std::string("123456"), right.substr(1), right + "3",
          std::string("zz") + right.substr(2), std::string("41") + right.substr(2)}) {
        EXPECT_FALSE(check.Accepts(text)) << text;
    }
    // Leading zeros written by a page do no harm.
    EXPECT_TRUE(check.Accepts("3030" + right));
}

TEST_F(ChildAuth, AnotherSecretGivesNoPass) {
    AuthCheck other("com.example.other");
    other.SetClock([this] { return now; });
    EXPECT_FALSE(other.Accepts(codeAt(std::chrono::seconds(0))));
    EXPECT_THROW(AuthCheck(""), std::invalid_argument);
}

} // namespace
