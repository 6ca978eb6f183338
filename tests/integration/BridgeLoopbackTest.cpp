// The bridge's posts through the libcurl client to a loopback server standing in for the child.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "childapp/SelfSignedCertificate.h"
#include "common/Base64.h"
#include "common/BytesReplies.h"
#include "support/BridgeRig.h"
#include "support/CurlFakePlatform.h"
#include "support/LoopbackServer.h"
#include "totp/AuthCode.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;

namespace {

constexpr const char* bundleId = "com.example.loopback";

// Holds copies, since the request exists only while its handler runs. Headers has an entry only
// for those of the four recorded names that the post carried, so at() throws for an absent one and
// count() gives 0.
struct ReceivedPost {
    std::string Path;
    std::map<std::string, std::string> Headers;
    std::string ContentType;
    std::string Body;
};

// Records every post to /velmorabundle/… and answers with the status it is given.
class StandInChild {
public:
    // Registers the handler on the server, so a test builds this object before it calls Start().
    // The handler keeps this pointer and fills posts from the server's worker threads, while the
    // test reads them through WaitFor.
    explicit StandInChild(test::LoopbackServer& server) {
        server.Server.Post(
            R"(/velmorabundle/.*)", [this](const httplib::Request& request, httplib::Response& response) {
                ReceivedPost post{request.path, {}, request.get_header_value("Content-Type"), request.body};
                // get_header_value gives an empty string for a missing header too; has_header
                // keeps absent and empty apart, which the checks for a header that must not be
                // sent rely on.
                for (const char* name : {"User-Agent", "Bundle-Auth", "Bundle-Data", BytesReplyHeader}) {
                    if (request.has_header(name)) {
                        post.Headers[name] = request.get_header_value(name);
                    }
                }
                std::lock_guard lock(mutex);
                posts.push_back(std::move(post));
                response.status = Status;
                response.set_content("answer", "text/plain");
                arrived.notify_all();
            });
    }

    // The posts once `count` have arrived, or what came within the time.
    std::vector<ReceivedPost> WaitFor(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        // A timeout is no error here: the result may hold fewer posts than asked for, or more, so
        // callers check its size before they index it. The copy is made under the lock, and later
        // posts don't change it.
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, timeout, [&] { return posts.size() >= count; });
        return posts;
    }

    // The answer to each post. A test that wants another status sets it before Start(), because
    // the handler reads it on a server thread.
    int Status = 200;

private:
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<ReceivedPost> posts;
};

// The order of the members matters: platform is built on the scratch folder's path and view on
// platform, and they are destroyed in reverse. The destructor's body runs before that, so Detach
// still finds both view and viewer alive.
struct Host {
    explicit Host(const std::string& url) {
        view.Prepare(bundleId, url, platform.Fake.Clock);
        view.Attach(viewer);
        viewer.Navigate(url + "/index.html");
    }
    ~Host() { view.Detach(viewer); }

    // Whether the code is the one the bundle identifier gives for the platform's moment.
    bool Verifies(const std::string& code) {
        // A fresh TOTP on the platform's fake clock, so the result depends on where the test has
        // moved that clock and not on the time of day. A code that can't be decoded counts as not
        // verified.
        TOTP check{bundleId};
        check.SetClock([this] { return platform.Fake.Clock.Now(); });
        const auto number = AuthCodeDecode(code);
        return number && check.Verify(*number);
    }

    test::ScratchFolder scratch;
    test::CurlFakePlatform platform{scratch.Path};
    test::BridgeView view{platform};
    fake::FakeHtmlViewer viewer{{}};
    TOTP page{bundleId};
};

// The page's side of the exchange: a code from the same bundle identifier and the same fake clock,
// passed as the name of the request that carries an envelope.
std::string pageCode(Host& host) {
    return AuthCodeEncode(host.page.Generate(host.platform.Fake.Clock.Now()));
}

TEST(BridgeLoopback, AnnouncementAndReplyArriveAsTheChildExpectsThem) {
    test::LoopbackServer server;
    StandInChild child(server);
    server.Start();
    Host host(server.URL(""));

    EXPECT_EQ(host.viewer.Request("internal_sessionId", {"s-1"}), "");
    // Waiting here fixes the order: the announcement is posts[0] and the reply below can only be
    // posts[1].
    ASSERT_EQ(child.WaitFor(1).size(), 1u);
    const Json envelope = {{"method", "internal_settingRead"},
                           {"parameters", {{"name", "theme"}, {"value", "dark"}}}};
    EXPECT_EQ(host.viewer.Request(pageCode(host), {envelope.dump()}), "");

    const auto posts = child.WaitFor(2);
    ASSERT_EQ(posts.size(), 2u);
    const ReceivedPost& announcement = posts[0];
    EXPECT_EQ(announcement.Path, "/velmorabundle/s-1");
    EXPECT_EQ(announcement.Headers.at("Bundle-Data"), "True");
    EXPECT_EQ(announcement.Body, host.view.SystemData());
    EXPECT_TRUE(host.Verifies(announcement.Headers.at("Bundle-Auth")));

    const ReceivedPost& reply = posts[1];
    EXPECT_EQ(reply.Path, "/velmorabundle/s-1");
    EXPECT_EQ(reply.Headers.at("User-Agent"), host.view.Agent());
    EXPECT_TRUE(host.Verifies(reply.Headers.at("Bundle-Auth"))) << reply.Headers.at("Bundle-Auth");
    EXPECT_EQ(reply.Headers.count("Bundle-Data"), 0u);
    EXPECT_EQ(reply.ContentType, "application/json");
    EXPECT_EQ(reply.Body, R"({"name":"internal_settingRead","data":{"name":"theme","value":"dark"}})");
}

TEST(BridgeLoopback, SendsWithinOneStepCarryOneCodeAndTheNextStepTheNext) {
    test::LoopbackServer server;
    StandInChild child(server);
    server.Start();
    Host host(server.URL(""));

    host.view.SendMessage("first", Json::object());
    // The first two sends are 1 s apart and must share a step, so the fake clock may not start
    // within a step's last second. The third comes 31 s after the first, past the end of a 30 s
    // step.
    host.platform.Fake.Clock.Advance(1s);
    host.view.SendMessage("second", Json::object());
    host.platform.Fake.Clock.Advance(30s);
    host.view.SendMessage("third", Json::object());

    const auto posts = child.WaitFor(3);
    ASSERT_EQ(posts.size(), 3u);
    // No session was announced in this test, so nothing follows the last slash of the path.
    EXPECT_EQ(posts[0].Path, "/velmorabundle/");
    EXPECT_EQ(posts[0].Headers.at("Bundle-Auth"), posts[1].Headers.at("Bundle-Auth"));
    EXPECT_NE(posts[1].Headers.at("Bundle-Auth"), posts[2].Headers.at("Bundle-Auth"));
    // Only the third code is checked, as the clock now stands at the moment it was sent; the
    // second is already 30 s old.
    EXPECT_TRUE(host.Verifies(posts[2].Headers.at("Bundle-Auth")));
}

TEST(BridgeLoopback, AChildThatIsDownOrFailingRaisesNothing) {
    {
        test::RefusedPort refused;
        Host host(refused.URL());
        EXPECT_NO_THROW(host.view.SendMessage("internal_fileRead", {{"result", true}}));
        EXPECT_EQ(host.viewer.Request("internal_sessionId", {"s"}), "");
        // The session is kept even though its announcement reached nobody.
        EXPECT_EQ(host.view.SessionId(), "s");
    }
    test::LoopbackServer server;
    StandInChild child(server);
    child.Status = 500;
    server.Start();
    Host host(server.URL(""));
    EXPECT_NO_THROW(host.view.SendMessage("internal_fileRead", {{"result", true}}));
    // The handler records a post whatever status it answers with, so the failed send still counts
    // as one arrival.
    EXPECT_EQ(child.WaitFor(1).size(), 1u);
}

// A child that takes a file's content as bytes gets it as the raw body, the rest of the reply in
// the header; the same read as JSON is what a child gets otherwise, and what a reply too long
// for the header falls back to.
TEST(BridgeLoopback, AFileReadGoesAsBytesToAChildThatTakesThem) {
    test::LoopbackServer server;
    StandInChild child(server);
    server.Start();
    Host host(server.URL(""));
    host.viewer.Request("internal_sessionId", {"s"});
    ASSERT_EQ(child.WaitFor(1).size(), 1u);
    const std::filesystem::path desktop = host.platform.Folders().Desktop();
    std::filesystem::create_directories(desktop);
    // All 256 byte values, among them NUL, CR and LF, so a reply cut at a terminator or with
    // converted line ends would not match.
    std::string everyByte;
    for (int i = 0; i < 256; ++i) {
        everyByte += static_cast<char>(i);
    }
    // A path whose reply is longer than a header may be: names of two-byte characters, each
    // written as a six-character escape there.
    std::filesystem::path deep = desktop;
    std::string deepPath = "{desktop}";
    // Eighteen names of 100 characters come to 18 * 100 * 6 = 10,800 characters once escaped. On
    // disk each name is 200 bytes, below the usual limit of 255 for one name, and all of them with
    // their slashes take 3,618 bytes, which leaves room under Linux's path limit of 4,096.
    for (int level = 0; level < 18; ++level) {
        std::string name;
        for (int i = 0; i < 100; ++i) {
            name += "\xc3\xa9";
        }
        deep /= name;
        deepPath += "/" + name;
    }
    std::filesystem::create_directories(deep);
    const struct {
        std::string path;
        std::string content;
        bool asBytes;
    } cases[] = {{"{desktop}/binary", everyByte + everyByte, true},
                 {"{desktop}/empty", "", true},
                 {"{desktop}/lines", "one\r\ntwo\nthree\n", true},
                 {deepPath + "/file", everyByte, false}};
    for (const auto& entry : cases) {
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before any read. Binary mode keeps "\r\n" as written.
        std::ofstream(host.view.ResolveForTest(entry.path), std::ios::binary) << entry.content;
    }
    // Counts all posts so far, beginning with the announcement. Each pass adds exactly one, so
    // four entries read in two ways end at 1 + 8 = 9, and posts.back() is the reply to the current
    // pass.
    std::size_t expected = 1;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.path);
        for (const bool takesBytes : {false, true}) {
            host.view.TakeBytes(takesBytes);
            const Json envelope = {
                {"method", "internal_fileRead"}, {"parameters", {{"path", entry.path}}}, {"id", 9}};
            host.viewer.Request(pageCode(host), {envelope.dump()});
            host.view.WaitForFiles();
            const auto posts = child.WaitFor(++expected);
            ASSERT_EQ(posts.size(), expected);
            const ReceivedPost& post = posts.back();
            Json data;
            // Three of the eight passes come here. The other five expect JSON: four where the
            // child doesn't take bytes, and the deep path where it does.
            if (takesBytes && entry.asBytes) {
                EXPECT_EQ(post.ContentType, BytesReplyType);
                EXPECT_TRUE(post.Body == entry.content);
                const Json head = Json::parse(post.Headers.at(BytesReplyHeader));
                EXPECT_EQ(head["name"], "internal_fileRead");
                EXPECT_EQ(head["id"], 9);
                data = head["data"];
                EXPECT_FALSE(data.contains("data"));
                // Puts the raw body back in as Base64, so that both forms of the reply are
                // compared with the same ReadForTest result below.
                data["data"] = Base64Encode(post.Body, 76);
            } else {
                EXPECT_EQ(post.ContentType, "application/json");
                EXPECT_EQ(post.Headers.count(BytesReplyHeader), 0u);
                const Json body = Json::parse(post.Body);
                EXPECT_EQ(body["id"], 9);
                data = body["data"];
            }
            EXPECT_EQ(data, host.view.ReadForTest(entry.path));
        }
    }
}

TEST(BridgeLoopback, OverHttpsOnlyTheAnnouncementSkipsTheCertificateCheck) {
    const auto certificate = childapp::MakeSelfSignedCertificate();
    test::LoopbackServer server(certificate.Certificate.get(), certificate.PrivateKey.get());
    StandInChild child(server);
    server.Start();
    Host host(server.URL("", "https"));

    host.viewer.Request("internal_sessionId", {"s-2"});
    ASSERT_EQ(child.WaitFor(1).size(), 1u);
    // The self-signed certificate fails the check the messages keep: the reply is lost, quietly.
    EXPECT_NO_THROW(host.view.SendMessage("internal_settingRead", {{"name", "n"}, {"value", "v"}}));
    // Asks for a second post that must not come, so a passing run waits out the whole 500 ms and
    // gets the announcement alone.
    const auto posts = child.WaitFor(2, 500ms);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Headers.at("Bundle-Data"), "True");
}

} // namespace
