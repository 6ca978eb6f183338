// The real demo child under load: many open streams, large replies that wait as parcels, and
// the bound on what it holds however much is posted to however many sessions.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>

#include "common/Base64.h"
#include "common/BytesReplies.h"
#include "platform/posix/UniqueFd.h"
#include "support/DemoChild.h"
#include "support/ScratchFolder.h"
#include "totp/AuthCode.h"
#include "totp/TOTP.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t MiB = 1024 * 1024;
// What the child may hold over all sessions (docs/page-bridge.md), and its own size beside it.
constexpr std::size_t heldBound = 256 * MiB;
constexpr std::size_t programAllowance = 48 * MiB;
// Under AddressSanitizer the child is built with it too: its allocator keeps freed memory in
// quarantine, so the process's size says nothing about what the child holds.
#ifdef __SANITIZE_ADDRESS__
constexpr bool realAllocator = false;
#else
constexpr bool realAllocator = true;
#endif

struct ChildStreams : ::testing::Test {
    test::ScratchFolder scratch;
    posix::PosixProcesses processes;
    int port = 0;
    std::int64_t child = 0;
    TOTP codes{test::DemoBundleId};

    void SetUp() override {
        port = test::FreePort(processes);
        child =
            processes.Start(test::DemoChildFolder() / "velmorabundleweb", {"--port=" + std::to_string(port)});
        ASSERT_GT(child, 0);
        ASSERT_TRUE(test::WaitUntil([&] { return test::AnswersHead(port); }, 5s));
    }
    void TearDown() override { processes.Stop(child); }

    std::string code() { return AuthCodeEncode(codes.Generate(std::chrono::system_clock::now())); }
    std::string events(const std::string& session, const std::string& query = "") {
        return "/velmorabundle/events/" + session + "?auth=" + code() + query;
    }
    int post(const std::string& session, const std::string& body) {
        httplib::Client client("127.0.0.1", port);
        const auto result = client.Post(("/velmorabundle/" + session).c_str(), {{"Bundle-Auth", code()}},
                                        body, "application/json");
        return result ? result->status : -1;
    }
    httplib::Result get(const std::string& path) {
        httplib::Client client("127.0.0.1", port);
        return client.Get(path.c_str());
    }
    // A HEAD / that must answer within the host's one second.
    bool headWithinASecond() {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(1s);
        client.set_read_timeout(1s);
        const auto result = client.Head("/");
        return result && result->status == 200;
    }
    // Kibibytes of the child's memory: "VmRSS" now, "VmHWM" its peak.
    std::size_t memory(const std::string& field) {
        std::ifstream status("/proc/" + std::to_string(child) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind(field + ":", 0) == 0) {
                return std::stoull(line.substr(field.size() + 1)) * 1024;
            }
        }
        return 0;
    }
};

std::string randomBytes(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

TEST_F(ChildStreams, AHundredOpenStreamsLeaveItAnsweringAndGoneOnesAreNoticed) {
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<test::EventStream>> pages;
        for (int i = 0; i < 100; ++i) {
            pages.push_back(std::make_unique<test::EventStream>(
                port, events("r" + std::to_string(round) + "-" + std::to_string(i))));
        }
        // The second round finds the workers of the first one free again: their pages have gone.
        for (auto& page : pages) {
            ASSERT_EQ(page->Status(), 200) << "round " << round;
        }
        EXPECT_TRUE(headWithinASecond()) << "round " << round;
        EXPECT_EQ(post("r" + std::to_string(round) + "-50", R"({"name":"n","data":{}})"), 200);
        EXPECT_EQ(pages[50]->Events(1).size(), 1u) << "round " << round;
        EXPECT_TRUE(pages[49]->Events(1, 100ms).empty());
    }
}

// The kernel completes connections for the child while it is busy, as many as its backlog
// holds; one that does not fit is dropped and retried only after a second or more.
TEST_F(ChildStreams, ABurstOfConnectionsIsTakenInWhileTheChildIsBusy) {
    ASSERT_EQ(::kill(static_cast<pid_t>(child), SIGSTOP), 0);
    std::vector<posix::UniqueFd> sockets;
    std::vector<pollfd> pending;
    for (int i = 0; i < 64; ++i) {
        sockets.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int result =
            ::connect(sockets.back().get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ASSERT_TRUE(result == 0 || errno == EINPROGRESS);
        pending.push_back({sockets.back().get(), POLLOUT, 0});
    }
    const bool allConnected = test::WaitUntil(
        [&] {
            ::poll(pending.data(), pending.size(), 0);
            return std::all_of(pending.begin(), pending.end(),
                               [](const pollfd& p) { return p.revents & POLLOUT; });
        },
        3s);
    ASSERT_EQ(::kill(static_cast<pid_t>(child), SIGCONT), 0);
    EXPECT_TRUE(allConnected);
    sockets.clear();
    EXPECT_TRUE(headWithinASecond());
}

TEST_F(ChildStreams, ANewStreamOfASessionEndsTheOldOneAndGetsWhatTheOldOneMissed) {
    test::EventStream first(port, events("s"));
    ASSERT_EQ(first.Status(), 200);
    EXPECT_EQ(post("s", R"({"name":"n","data":{"i":1}})"), 200);
    const auto seen = first.Events(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(post("s", R"({"name":"n","data":{"i":2}})"), 200);
    ASSERT_EQ(first.Events(2).size(), 2u);

    // The page reconnects with the first event only (the second was on its way when it left).
    test::EventStream second(port, events("s", "&after=" + seen[0].Id));
    ASSERT_EQ(second.Status(), 200);
    EXPECT_TRUE(first.Ended());
    EXPECT_EQ(post("s", R"({"name":"n","data":{"i":3}})"), 200);
    const auto resumed = second.Events(2);
    ASSERT_EQ(resumed.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(resumed[0].Data)["data"]["i"], 2);
    EXPECT_EQ(nlohmann::json::parse(resumed[1].Data)["data"]["i"], 3);
    EXPECT_EQ(first.Events(3, 100ms).size(), 2u);
}

TEST_F(ChildStreams, ALargeReplyIsAnnouncedAndItsBodyFetchedOnceByteForByte) {
    const std::string content = randomBytes(3 * MiB + 2);
    const std::string base64 = Base64Encode(content, 76);
    const std::string fileReply =
        nlohmann::json{{"name", "internal_fileRead"},
                       {"id", "p-1"},
                       {"data", {{"result", true}, {"path", "{home}/a"}, {"data", base64}}}}
            .dump();
    nlohmann::json children = nlohmann::json::array();
    for (int i = 0; i < 2000; ++i) {
        children.push_back({{"name", "file-" + std::to_string(i)}, {"length", i}});
    }
    const std::string listing = nlohmann::json{{"name", "internal_directoryListing"},
                                               {"data", {{"path", "{home}"}, {"children", children}}}}
                                    .dump(2); // line breaks in the body, as any host may write them

    test::EventStream page(port, events("s"));
    ASSERT_EQ(page.Status(), 200);
    for (const std::string* body : {&fileReply, &fileReply, &listing}) {
        ASSERT_EQ(post("s", *body), 200);
    }
    const auto received = page.Events(3);
    ASSERT_EQ(received.size(), 3u);
    std::vector<nlohmann::json> announced;
    for (const auto& event : received) {
        EXPECT_EQ(event.Kind, "parcel");
        EXPECT_LT(event.Data.size(), 1024u);
        announced.push_back(nlohmann::json::parse(event.Data));
    }
    EXPECT_EQ(announced[0]["name"], "internal_fileRead");
    EXPECT_EQ(announced[0]["id"], "p-1");
    EXPECT_EQ(announced[0]["data"], (nlohmann::json{{"result", true}, {"path", "{home}/a"}}));
    EXPECT_EQ(announced[0]["parcel"]["member"], "data");
    EXPECT_EQ(announced[0]["parcel"]["length"], content.size());
    EXPECT_FALSE(announced[2].contains("data"));
    EXPECT_EQ(announced[2]["parcel"]["type"], "application/json");

    const auto url = [&](int i) { return announced[i]["parcel"]["url"].get<std::string>(); };
    const auto withoutCode = get(url(0));
    ASSERT_TRUE(withoutCode);
    EXPECT_EQ(withoutCode->status, 401);

    const auto bytes = get(url(0) + "?auth=" + code());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->status, 200);
    EXPECT_TRUE(bytes->body == content);
    const auto text = get(url(1) + "?auth=" + code() + "&encoding=base64");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->body == base64);
    const auto whole = get(url(2) + "?auth=" + code());
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->body == listing);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "application/json");
    // Fetched once, kept no more.
    const auto again = get(url(0) + "?auth=" + code());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 404);
    // A large body that is not JSON is refused as a small one is.
    EXPECT_EQ(post("s", "{" + std::string(100000, ' ')), 400);
}

// A child that says so takes a file's content as the raw body of the reply; the page must get
// from it what the JSON form of the same reply gives.
TEST_F(ChildStreams, AReplyPostedAsBytesReachesThePageAsItsJsonFormDoes) {
    httplib::Client client("127.0.0.1", port);
    const auto head = client.Head("/");
    ASSERT_TRUE(head);
    EXPECT_TRUE(RepliesTakeBytes(head->get_header_value(RepliesHeader)));

    std::string everyByte;
    for (int i = 0; i < 256; ++i) {
        everyByte += static_cast<char>(i);
    }
    std::string lines;
    for (int i = 0; i < 40; ++i) {
        lines += "one\r\ntwo\nthree\r";
    }
    const struct {
        const char* name;
        std::string content;
    } cases[] = {{"empty", ""},
                 {"every byte value", everyByte},
                 {"text with line breaks", lines},
                 {"3 MiB of random bytes", randomBytes(3 * MiB + 1)},
                 {"64 MiB of random bytes", randomBytes(64 * MiB)}};
    const nlohmann::json data = {{"result", true}, {"path", "{home}/a"}, {"actualPath", "/home/a"}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A session of its own for each: a new stream of a session gets its earlier messages too.
        const std::string session = std::string("b-") + std::to_string(&entry - cases);
        test::EventStream page(port, events(session));
        ASSERT_EQ(page.Status(), 200);
        nlohmann::json withContent = data;
        withContent["data"] = Base64Encode(entry.content, 76);
        ASSERT_EQ(
            post(session,
                 nlohmann::json{{"name", "internal_fileRead"}, {"id", 4}, {"data", withContent}}.dump()),
            200);
        const std::string envelope =
            nlohmann::json{{"name", "internal_fileRead"}, {"id", 4}, {"data", data}}.dump();
        const auto raw =
            client.Post("/velmorabundle/" + session, {{"Bundle-Auth", code()}, {BytesReplyHeader, envelope}},
                        entry.content, BytesReplyType);
        ASSERT_TRUE(raw);
        ASSERT_EQ(raw->status, 200);
        const auto received = page.Events(2, 30s);
        ASSERT_EQ(received.size(), 2u);
        EXPECT_EQ(received[0].Kind, received[1].Kind);
        auto json = nlohmann::json::parse(received[0].Data);
        auto bytes = nlohmann::json::parse(received[1].Data);
        if (received[0].Kind == "message") {
            EXPECT_EQ(bytes, json);
            continue;
        }
        const std::string urls[] = {json["parcel"]["url"], bytes["parcel"]["url"]};
        json["parcel"].erase("url");
        bytes["parcel"].erase("url");
        EXPECT_EQ(bytes, json);
        for (const std::string& url : urls) {
            const auto fetched = get(url + "?auth=" + code());
            ASSERT_TRUE(fetched);
            EXPECT_TRUE(fetched->body == entry.content);
        }
    }
    // The same content once more, fetched as the host's Base64 text.
    test::EventStream page(port, events("t"));
    ASSERT_EQ(page.Status(), 200);
    const std::string content = randomBytes(MiB + 7);
    const auto raw = client.Post(
        "/velmorabundle/t", {{"Bundle-Auth", code()}, {BytesReplyHeader, R"({"name":"internal_fileRead"})"}},
        content, BytesReplyType);
    ASSERT_TRUE(raw);
    const auto announced = page.Events(1);
    ASSERT_EQ(announced.size(), 1u);
    const auto text = get(nlohmann::json::parse(announced[0].Data)["parcel"]["url"].get<std::string>() +
                          "?auth=" + code() + "&encoding=base64");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->body == Base64Encode(content, 76));
    // An envelope that is no JSON object is refused.
    for (const char* bad : {"[1]", "{\"name\":{}}", "{\"data\":[]}", "nothing"}) {
        const auto refused = client.Post(
            "/velmorabundle/t", {{"Bundle-Auth", code()}, {BytesReplyHeader, bad}}, "x", BytesReplyType);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400) << bad;
    }
}

TEST_F(ChildStreams, ManyLargePostsToManySessionsStayUnderTheBoundAndGoBackWhenFetched) {
    const std::string body = R"({"name":"big","data":{"text":")" + std::string(40 * MiB, 'x') + R"("}})";
    std::vector<std::string> urls;
    for (int i = 0; i < 12; ++i) {
        const std::string session = "m" + std::to_string(i);
        test::EventStream page(port, events(session));
        ASSERT_EQ(page.Status(), 200);
        ASSERT_EQ(post(session, body), 200);
        const auto received = page.Events(1);
        ASSERT_EQ(received.size(), 1u);
        urls.push_back(nlohmann::json::parse(received[0].Data)["parcel"]["url"]);
    }
    if (realAllocator) {
        EXPECT_LT(memory("VmRSS"), heldBound + programAllowance);
        EXPECT_LT(memory("VmHWM"), heldBound + 2 * body.size() + programAllowance);
    }
    // The oldest went to make room; the newest are all there, and fetching them lets them go.
    const auto oldest = get(urls.front() + "?auth=" + code());
    ASSERT_TRUE(oldest);
    EXPECT_EQ(oldest->status, 404);
    for (std::size_t i = urls.size() - 5; i < urls.size(); ++i) {
        const auto fetched = get(urls[i] + "?auth=" + code());
        ASSERT_TRUE(fetched);
        EXPECT_TRUE(fetched->body == body);
    }
    if (realAllocator) {
        EXPECT_TRUE(test::WaitUntil([&] { return memory("VmRSS") < 64 * MiB; }, 5s)) << memory("VmRSS");
    }
}

} // namespace
