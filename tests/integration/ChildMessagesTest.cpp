// The host's posts to the real demo child and the child's event stream to the page: codes are
// checked, messages reach the page of their session in order, and a reconnecting page loses none.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/DemoChild.h"
#include "support/ScratchFolder.h"
#include "totp/AuthCode.h"
#include "totp/TOTP.h"
#include "view/View.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;

namespace {

// Plays the host's side without a window of its own: the inherited constructor and URL become
// public, so a test can point the view at a child that the fixture started.
class HostView : public View {
public:
    using View::URL;
    using View::View;
    // Has to run before the host posts anything: the URL says where posts go, and the secret must
    // be the one the child checks codes against, the same the fixture's codes are made from.
    void Prepare(const std::string& url) {
        URL = url;
        totpInstance.Secret = test::DemoBundleId;
    }
    // From here the viewer's navigation and page requests end up in this host, until Detach sets
    // the receiver back to null.
    void Attach(platform::HtmlViewer& viewer) { viewer.SetEvents(this); }
    void Detach(platform::HtmlViewer& viewer) { viewer.SetEvents(nullptr); }
};

struct ChildMessages : ::testing::Test {
    test::ScratchFolder scratch;
    // The order of these members matters: the platform is built from the scratch folder's path and
    // the host from the platform, and members are initialised as declared.
    test::ProcessPlatform platform{scratch.Path / "platform"};
    HostView host{platform};
    int port = 0;
    std::int64_t child = 0;
    TOTP codes{test::DemoBundleId};

    // A started process is not yet a listening one, so the test body waits up to five seconds for
    // a first answered HEAD. The host is prepared last because its URL needs the port chosen here.
    void SetUp() override {
        port = test::FreePort(platform.processes);
        child = platform.processes.Start(test::DemoChildFolder() / "velmorabundleweb",
                                         {"--port=" + std::to_string(port)});
        ASSERT_GT(child, 0);
        ASSERT_TRUE(test::WaitUntil([&] { return test::AnswersHead(port); }, 5s));
        host.Prepare("http://127.0.0.1:" + std::to_string(port));
    }
    void TearDown() override { platform.processes.Stop(child); }

    // The offset moves the clock the code is made for: -30s gives the code of the step before the
    // current one, -60s that of two steps back.
    std::string code(std::chrono::seconds offset = 0s) {
        return AuthCodeEncode(codes.Generate(std::chrono::system_clock::now() + offset));
    }
    // The code travels in the query here, not in the Bundle-Auth header that posts use. Further
    // parameters are appended as they are, so they must start with "&".
    std::string events(const std::string& session, const std::string& query = "") {
        return "/velmorabundle/events/" + session + "?auth=" + code() + query;
    }
    // Gives -1 when no answer came at all, so a broken connection can't pass for an expected
    // status. The caller supplies all authentication headers, which lets a test leave them out or
    // spoil them.
    int post(const httplib::Headers& headers, const std::string& body, const std::string& session = "s") {
        httplib::Client client("127.0.0.1", port);
        const auto result =
            client.Post(("/velmorabundle/" + session).c_str(), headers, body, "application/json");
        return result ? result->status : -1;
    }
};

TEST_F(ChildMessages, RefusesRequestsWithoutTheRightCodeOrHost) {
    // One valid envelope serves every case, so only the headers can make the statuses differ.
    const std::string envelope = R"({"name":"internal_fileRead","data":{}})";
    TOTP other("com.example.other");
    const struct {
        const char* what;
        httplib::Headers headers;
        int status;
    } cases[] = {
        {"no code", {}, 401},
        {"empty code", {{"Bundle-Auth", ""}}, 401},
        {"plain digits", {{"Bundle-Auth", "123456"}}, 401},
        {"code two steps late", {{"Bundle-Auth", code(-60s)}}, 401},
        {"another secret",
         {{"Bundle-Auth", AuthCodeEncode(other.Generate(std::chrono::system_clock::now()))}},
         401},
        {"foreign host",
         {{"Bundle-Auth", code()}, {"Host", "attacker.example:" + std::to_string(port)}},
         403},
        {"right code", {{"Bundle-Auth", code()}}, 200},
        {"code of the last step", {{"Bundle-Auth", code(-30s)}}, 200},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(post(item.headers, envelope), item.status) << item.what;
    }
    // The code is right this time, so the 400 is about the body and not about the sender.
    EXPECT_EQ(post({{"Bundle-Auth", code()}}, "not json"), 400);

    test::EventStream noCode(port, "/velmorabundle/events/s");
    EXPECT_EQ(noCode.Status(), 401);
    test::EventStream staleCode(port, "/velmorabundle/events/s?auth=" + code(-90s));
    EXPECT_EQ(staleCode.Status(), 401);
    // The page's own files need no code, but the right host.
    httplib::Client client("127.0.0.1", port);
    EXPECT_EQ(client.Get("/")->status, 200);
    EXPECT_EQ(client.Get("/velmorabundle.js")->get_header_value("Content-Type"),
              "text/javascript; charset=utf-8");
    EXPECT_EQ(client.Get("/", {{"Host", "attacker.example"}})->status, 403);
    EXPECT_EQ(client.Get("/../application.json")->status, 404);
}

TEST_F(ChildMessages, TheHostsAnnouncementAndRepliesReachThePageInOrder) {
    test::EventStream page(port, events("s1"));
    ASSERT_EQ(page.Status(), 200);
    // Opened before anything is sent, so a message that strayed to the wrong session would show up
    // here.
    test::EventStream otherPage(port, events("s2"));

    // The announcement, as the viewer delivers it; its system data is posted asynchronously.
    fake::FakeHtmlViewer viewer{{}};
    host.Attach(viewer);
    viewer.Navigate("http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_EQ(viewer.Request("internal_sessionId", {"s1"}), "");
    // Waiting for the asynchronous system data before sending more fixes it at index 0; the five
    // messages then take indexes 1 to 5.
    auto received = page.Events(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].Kind, "systemdata");
    const auto systemData = nlohmann::json::parse(received[0].Data);
    EXPECT_EQ(systemData["name"], "VelmoraBundle");
    EXPECT_TRUE(systemData["system"]["versionBuild"].is_string());

    for (int i = 1; i <= 5; ++i) {
        host.SendMessage("internal_fileRead", Json{{"path", "file" + std::to_string(i)}});
    }
    // Events counts from the start of the stream: six are the system data and the five messages.
    received = page.Events(6);
    ASSERT_EQ(received.size(), 6u);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(received[i].Kind, "message");
        const auto envelope = nlohmann::json::parse(received[i].Data);
        EXPECT_EQ(envelope["name"], "internal_fileRead");
        EXPECT_EQ(envelope["data"]["path"], "file" + std::to_string(i));
    }
    host.Detach(viewer);
    // Another session's page sees none of it.
    EXPECT_TRUE(otherPage.Events(1, 300ms).empty());
}

TEST_F(ChildMessages, APageThatReconnectsMissesNothing) {
    auto send = [&](int i) {
        // Each post has its answer before the next one is sent, so the numbers give the order in
        // which the child accepted them.
        EXPECT_EQ(post({{"Bundle-Auth", code()}}, R"({"name":"n","data":{"i":)" + std::to_string(i) + "}}"),
                  200);
    };
    // Messages that arrive before the page first connects wait for it.
    send(1);
    send(2);
    std::string lastId;
    {
        // The inner scope ends this stream, which is how the page goes away; only the id of
        // message 2 outlives it.
        test::EventStream page(port, events("s"));
        const auto received = page.Events(2);
        ASSERT_EQ(received.size(), 2u);
        lastId = received.back().Id;
    }
    // While the page is away.
    send(3);
    send(4);
    // Resuming after message 2 must bring 3 and 4, which waited, and then 5, posted once the new
    // stream exists. Index 0 therefore holds 3, hence i + 3 below.
    test::EventStream page(port, events("s", "&after=" + lastId));
    send(5);
    const auto received = page.Events(3);
    ASSERT_EQ(received.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(nlohmann::json::parse(received[i].Data)["data"]["i"], i + 3);
    }
    // A body with line breaks still makes one event of one data line.
    EXPECT_EQ(post({{"Bundle-Auth", code()}}, "{\"name\": \"n\",\n \"data\": {\"i\": 6}}"), 200);
    // Three events are already there, so the new one is the fourth. Its text comes out compact,
    // without the line break and spaces that were posted.
    const auto more = page.Events(4);
    ASSERT_EQ(more.size(), 4u);
    EXPECT_EQ(more[3].Data, R"({"name":"n","data":{"i":6}})");
}

TEST(ChildServe, HttpsAnswersWithItsOwnCertificateAndAWrongCommandLineIsRefused) {
    posix::PosixProcesses processes;
    const int plain = test::FreePort(processes);
    const int secure = test::FreePort(processes);
    const auto child =
        processes.Start(test::DemoChildFolder() / "velmorabundleweb",
                        {"--port=" + std::to_string(plain), "--secureport=" + std::to_string(secure)});
    ASSERT_GT(child, 0);
    httplib::SSLClient client("127.0.0.1", secure);
    // The child's certificate is its own, so a client that verified it would never get an answer
    // to wait for.
    client.enable_server_certificate_verification(false);
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            const auto result = client.Head("/");
            return result && result->status == 200;
        },
        5s));
    // The certificate names the loopback address and is not trusted by anyone.
    httplib::SSLClient checking("127.0.0.1", secure);
    checking.enable_server_certificate_verification(true);
    EXPECT_FALSE(checking.Head("/"));
    // The Host header names the plain listener's port on the secure one: the right address with
    // the wrong port is refused too.
    EXPECT_EQ(client.Get("/", {{"Host", "127.0.0.1:" + std::to_string(plain)}})->status, 403);
    // A taken port is not shared: a second child on it ends at once with its reason.
    const std::string second = "timeout 10 " + (test::DemoChildFolder() / "velmorabundleweb").string() +
                               " --port=" + std::to_string(plain) + " 2>/dev/null";
    // Exit code 1 must be the child's own: had it kept running, timeout would have ended it and
    // returned 124.
    const int taken = std::system(second.c_str());
    EXPECT_TRUE(WIFEXITED(taken) && WEXITSTATUS(taken) == 1) << taken;
    processes.Stop(child);

    // The last entry reaches the child as two arguments, since the shell splits it at the space:
    // an option given twice is refused as well.
    for (const char* argument : {"--port=0", "--bogus", "--port=1 --port=2"}) {
        const std::string command =
            (test::DemoChildFolder() / "velmorabundleweb").string() + " " + argument + " 2>/dev/null";
        // A bad command line exits with 2, which keeps it apart from the 1 of a taken port.
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << argument;
    }
}

} // namespace
