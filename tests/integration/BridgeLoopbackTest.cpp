// The bridge's posts through the libcurl client to a loopback server standing in for the child.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "childapp/SelfSignedCertificate.h"
#include "support/BridgeRig.h"
#include "support/CurlFakePlatform.h"
#include "support/LoopbackServer.h"
#include "totp/AuthCode.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;

namespace {

constexpr const char* bundleId = "com.example.loopback";

struct ReceivedPost {
    std::string Path;
    std::map<std::string, std::string> Headers;
    std::string ContentType;
    std::string Body;
};

// Records every post to /velmorabundle/… and answers with the status it is given.
class StandInChild {
public:
    explicit StandInChild(test::LoopbackServer& server) {
        server.Server.Post(
            R"(/velmorabundle/.*)", [this](const httplib::Request& request, httplib::Response& response) {
                ReceivedPost post{request.path, {}, request.get_header_value("Content-Type"), request.body};
                for (const char* name : {"User-Agent", "Bundle-Auth", "Bundle-Data"}) {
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
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, timeout, [&] { return posts.size() >= count; });
        return posts;
    }

    int Status = 200;

private:
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<ReceivedPost> posts;
};

struct Host {
    explicit Host(const std::string& url) {
        view.Prepare(bundleId, url, platform.Fake.Clock);
        view.Attach(viewer);
        viewer.Navigate(url + "/index.html");
    }
    ~Host() { view.Detach(viewer); }

    // Whether the code is the one the bundle identifier gives for the platform's moment.
    bool Verifies(const std::string& code) {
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

std::string pageCode(Host& host) {
    return AuthCodeEncode(host.page.Generate(host.platform.Fake.Clock.Now()));
}

TEST(BridgeLoopback, AnnouncementAndReplyArriveAsTheChildExpectsThem) {
    test::LoopbackServer server;
    StandInChild child(server);
    server.Start();
    Host host(server.URL(""));

    EXPECT_EQ(host.viewer.Request("internal_sessionId", {"s-1"}), "");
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
    host.platform.Fake.Clock.Advance(1s);
    host.view.SendMessage("second", Json::object());
    host.platform.Fake.Clock.Advance(30s);
    host.view.SendMessage("third", Json::object());

    const auto posts = child.WaitFor(3);
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].Path, "/velmorabundle/");
    EXPECT_EQ(posts[0].Headers.at("Bundle-Auth"), posts[1].Headers.at("Bundle-Auth"));
    EXPECT_NE(posts[1].Headers.at("Bundle-Auth"), posts[2].Headers.at("Bundle-Auth"));
    EXPECT_TRUE(host.Verifies(posts[2].Headers.at("Bundle-Auth")));
}

TEST(BridgeLoopback, AChildThatIsDownOrFailingRaisesNothing) {
    {
        test::RefusedPort refused;
        Host host(refused.URL());
        EXPECT_NO_THROW(host.view.SendMessage("internal_fileRead", {{"result", true}}));
        EXPECT_EQ(host.viewer.Request("internal_sessionId", {"s"}), "");
        EXPECT_EQ(host.view.SessionId(), "s");
    }
    test::LoopbackServer server;
    StandInChild child(server);
    child.Status = 500;
    server.Start();
    Host host(server.URL(""));
    EXPECT_NO_THROW(host.view.SendMessage("internal_fileRead", {{"result", true}}));
    EXPECT_EQ(child.WaitFor(1).size(), 1u);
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
    const auto posts = child.WaitFor(2, 500ms);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Headers.at("Bundle-Data"), "True");
}

} // namespace
