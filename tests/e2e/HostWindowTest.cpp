// The real host window under Xvfb: velmorabundle-run showing pages of a loopback site.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/ChildParents.h"
#include "support/HostProcess.h"
#include "support/LoopbackSite.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
using test::Eventually;
using test::HostProcess;
using test::LoopbackSite;
using Event = nlohmann::json;

namespace {

// Starts the real runner as a separate process against loopback pages and checks it from three
// sides: the events it reports, the X window as outside tools see it, and the requests the sites
// record. The HostWindow tests share one path: start() launches the runner on the home page,
// startShown() waits until that page holds the host's answer, and only then does a test click,
// move or close the window. The command line tests look at exit statuses alone, and the last test
// runs a local child application instead of a remote page.
const std::filesystem::path runner = std::filesystem::path(VELMORA_BIN_DIR) / "velmorabundle-run";
const std::filesystem::path screenshots =
    std::filesystem::path(VELMORA_BIN_DIR).parent_path() / "tests" / "screenshots";

// The home page: an outside link and a fragment link at fixed places, a cross-origin frame, and
// a request to the host whose answer goes into the title.
std::string homePage(const std::string& otherSite) {
    // The fixed boxes are what the tests aim at: the outside link covers x 0 to 320 and y 0 to 80,
    // the fragment link y 100 to 180. The script changes the title only once the host has
    // answered, so "E2E Home" means still waiting and "E2E Home []" means answered with empty
    // text.
    return R"(<!doctype html><html><head><title>E2E Home</title><style>
body { margin: 0; font: 28px sans-serif; }
a { position: absolute; left: 0; width: 320px; height: 80px; display: block; background: #dde; }
#out { top: 0; } #frag { top: 100px; }
iframe { position: absolute; left: 400px; top: 0; width: 320px; height: 180px; }
#section-two { position: absolute; top: 1600px; }
</style></head><body>
<a id="out" href=")" +
           otherSite + R"(/outside">outside link</a>
<a id="frag" href="#section-two">fragment link</a>
<iframe src=")" +
           otherSite + R"(/frame"></iframe>
<div id="section-two">section two</div>
<script>
window.velmoraBundle.request('e2e-probe', 'one', 2).then(function (answer) {
    document.title = 'E2E Home [' + answer + ']';
});
</script></body></html>)";
}

// Each test gets its own scratch folder and sites. The home page embeds the address of `other`, so
// `site` can only be built once `other` exists, which is why SetUp makes it. A skip in SetUp also
// keeps the test body from running.
struct HostWindow : ::testing::Test {
    test::ScratchFolder scratch;
    LoopbackSite other{
        {{"/outside", "<title>Outside</title>outside"}, {"/frame", "<title>Frame</title>frame"}}};
    std::unique_ptr<LoopbackSite> site;

    void SetUp() override {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs an X display (script/xvfb-run)";
        }
        site =
            std::make_unique<LoopbackSite>(std::map<std::string, std::string>{{"/", homePage(other.URL())}});
    }

    // Every start within one test uses the same home folder, so a second host finds what the first
    // one saved there. The site's address is read here, so a test that replaces `site` must do so
    // before calling this.
    std::unique_ptr<HostProcess> start(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = {"--bundle-id=com.velmorabundle.e2e", "--events",
                                              "--application-url=" + site->URL()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return std::make_unique<HostProcess>(runner, arguments, scratch.Path / "home");
    }

    // Starts the host and waits until its window shows the home page with the host's answer.
    std::string startShown(HostProcess& host) {
        // These are EXPECT checks because ASSERT needs a function returning void. A failure
        // therefore doesn't stop the caller, which has to check for an empty window before passing
        // it to other tools.
        EXPECT_TRUE(host.WaitForEvent("Ready")) << "no document completed";
        std::string window;
        EXPECT_TRUE(Eventually([&] {
            window = host.VisibleWindow();
            return !window.empty() && host.WindowName(window) == "E2E Home []";
        })) << "title: "
            << host.WindowName(window);
        return window;
    }
};

TEST_F(HostWindow, StaysHiddenUntilTheFirstDocumentThenShowsThePageAndItsTitle) {
    site = std::make_unique<LoopbackSite>(std::map<std::string, std::string>{{"/", homePage(other.URL())}},
                                          1500ms, std::vector<std::string>{"/"});
    auto host = start();
    ASSERT_TRUE(host->WaitForEvent([](const Event& event) {
        return event.value("event", "") == "LoadStatusChanged" && event["state"] == 5;
    }));
    // Checked once and not polled: the window is due to appear soon after, so the check only means
    // something right after state 5.
    EXPECT_EQ(host->VisibleWindow(), "") << "shown before its page";
    const std::string window = startShown(*host);
    ASSERT_FALSE(window.empty());

    // The page is painted: the outside link's box has its colour in the screenshot.
    std::filesystem::create_directories(screenshots);
    const auto picture = screenshots / "host-window.png";
    std::string linkPixel;
    // The point (60,40) lies inside the outside link's box, whose colour #dde is short for
    // #ddddee, or 221,221,238. Each try takes a new picture, since painting may finish after the
    // title is set.
    EXPECT_TRUE(Eventually([&] {
        test::CommandOutput("import -window " + window + " " + picture.string());
        linkPixel = test::CommandOutput("convert " + picture.string() + " -format '%[pixel:p{60,40}]' info:");
        return linkPixel == "srgb(221,221,238)";
    })) << linkPixel;
    test::CommandOutput("import -window root " + (screenshots / "host-screen.png").string());

    // The loading states of a remote application, each with no progress value.
    std::vector<int> states;
    for (const auto& event : host->Events()) {
        if (event.value("event", "") == "LoadStatusChanged") {
            states.push_back(event["state"]);
            EXPECT_EQ(event["value"], -1);
        }
    }
    EXPECT_EQ(states, (std::vector<int>{0, 4, 5}));
}

TEST_F(HostWindow, TheSiteSeesTheHostsUserAgent) {
    auto host = start();
    startShown(*host);
    const auto requests = site->Requests();
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests) {
        // Only page loads are judged, as the site can record other requests too, such as the POST
        // to /velmorabundle/ that the closing test counts.
        if (request.Path == "/") {
            EXPECT_EQ(request.UserAgent.rfind("Mozilla/5.0 (", 0), 0u) << request.UserAgent;
            EXPECT_NE(request.UserAgent.find(") VelmoraBundle/"), std::string::npos) << request.UserAgent;
            EXPECT_EQ(request.UserAgent.find("AppleWebKit"), std::string::npos) << request.UserAgent;
        }
    }
}

TEST_F(HostWindow, AFrameFromAnotherOriginLoadsUnaskedAndUnreported) {
    auto host = start();
    startShown(*host);
    // Waiting for the frame's request comes first; without it, a count of zero links could just
    // mean the frame had not been tried yet.
    EXPECT_TRUE(Eventually([&] { return other.SawPath("/frame"); }));
    EXPECT_EQ(host->Count("LinkPressed"), 0);
}

TEST_F(HostWindow, ALinkToAnotherHostIsCancelledAndReported) {
    auto host = start();
    const std::string window = startShown(*host);
    ASSERT_FALSE(window.empty());
    // The point (60,40) falls in the outside link's box.
    host->Click(window, 60, 40);
    const auto link = host->WaitForEvent("LinkPressed", 10s);
    ASSERT_TRUE(link);
    EXPECT_EQ((*link)["url"], other.URL() + "/outside");
    // The page stays: no other document completes and the title is the home page's.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(host->Count("Ready"), 1);
    EXPECT_EQ(host->WindowName(window), "E2E Home []");
}

TEST_F(HostWindow, AFragmentLinkReportsTheNewHashtag) {
    auto host = start();
    const std::string window = startShown(*host);
    ASSERT_FALSE(window.empty());
    // At y 140 the click lands in the fragment link, which spans 100 to 180. The fragment is
    // reported without its "#".
    host->Click(window, 60, 140);
    const auto hashtag = host->WaitForEvent("HashtagChanged", 10s);
    ASSERT_TRUE(hashtag);
    EXPECT_EQ((*hashtag)["fragment"], "section-two");
    EXPECT_EQ(host->Count("LinkPressed"), 0);
}

TEST_F(HostWindow, PositionAndSizeComeBackOnTheNextStart) {
    {
        auto host = start({"--remember-size"});
        const std::string window = startShown(*host);
        ASSERT_FALSE(window.empty());
        test::CommandOutput("xdotool windowmove " + window + " 123 77");
        test::CommandOutput("xdotool windowsize " + window + " 700 500");
        // The host must have noticed the new size and the window must have reached its new place
        // before the close, or older values could be saved.
        ASSERT_TRUE(host->WaitForEvent([](const Event& event) {
            return event.value("event", "") == "Resized" && event["width"] == 700 && event["height"] == 500;
        }));
        ASSERT_TRUE(Eventually([&] {
            const auto geometry = host->Geometry(window);
            return geometry.Left == 123 && geometry.Top == 77;
        }));
        // A termination request closes through the closing protocol: a remote application
        // hears "internal_quit", and the quit status is 0.
        host->Terminate();
        EXPECT_EQ(host->Wait(10s), 0);
        EXPECT_EQ(host->Count("Closing"), 1);
        int quitMessages = 0;
        // Counted after the host has exited, so a second quit message would be seen as well.
        for (const auto& request : site->Requests()) {
            quitMessages += request.Method == "POST" && request.Path == "/velmorabundle/" ? 1 : 0;
        }
        EXPECT_EQ(quitMessages, 1);
    }
    // This start leaves out --remember-size, yet the saved size of 700 by 500 is still expected
    // back.
    auto host = start();
    const std::string window = startShown(*host);
    ASSERT_FALSE(window.empty());
    const auto geometry = host->Geometry(window);
    EXPECT_EQ(geometry.Left, 123);
    EXPECT_EQ(geometry.Top, 77);
    EXPECT_EQ(geometry.Width, 700);
    EXPECT_EQ(geometry.Height, 500);
}

struct RunnerCommandLine : ::testing::Test {
    test::ScratchFolder scratch;
};

// Status 0 is for help and 2 for each refused command line: an unknown option, a missing bundle
// identifier, and an identifier containing a path. No display check is needed, because each run is
// expected to end by itself.
TEST_F(RunnerCommandLine, HelpAndBadOptions) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    for (const Case& c :
         {Case{{"--help"}, 0}, Case{{"--bundle-id=com.example.app", "--frobnicate"}, 2},
          Case{{"--application-url=http://127.0.0.1:1/"}, 2}, Case{{"--bundle-id=../escape"}, 2}}) {
        SCOPED_TRACE(c.arguments.front());
        HostProcess host(runner, c.arguments, scratch.Path / "home");
        EXPECT_EQ(host.Wait(10s), c.status);
    }
}

} // namespace

namespace {

// The demo child application, installed by the host from its resources, over its own HTTPS.
TEST(HostWindowWithChild, TheShippedChildRunsOverHttpsAndStopsWithTheHost) {
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "needs an X display (script/xvfb-run)";
    }
    test::ScratchFolder scratch;
    HostProcess host(
        runner,
        {"--bundle-id=com.velmorabundle.demo", "--executable-name=velmorabundleweb", "--secure", "--events"},
        scratch.Path / "home");
    ASSERT_TRUE(host.WaitForEvent("Ready", 60s)) << "no document completed";
    std::vector<int> states;
    for (const auto& event : host.Events()) {
        if (event.value("event", "") == "LoadStatusChanged") {
            states.push_back(event["state"]);
        }
    }
    // Unlike the remote page, which goes from 0 straight to 4, a child application also passes
    // through 1, 2 and 3.
    EXPECT_EQ(states, (std::vector<int>{0, 0, 1, 2, 3, 4, 5}));
    // The page reached the host over the child's HTTPS with its certificate made at start: it
    // announced its session and shows itself connected.
    std::string window;
    EXPECT_TRUE(Eventually(
        [&] {
            window = host.VisibleWindow();
            return !window.empty() && host.WindowName(window) == "VelmoraBundle Demo";
        },
        40s))
        << host.WindowName(window);
    EXPECT_EQ(host.Count("LinkPressed"), 0);
    // The load refused for its certificate and made again completes one document, not two.
    EXPECT_EQ(host.Count("Ready"), 1);

    // Looked up while the host still runs, because the search goes through the child's parent
    // processes.
    const std::string child =
        test::CommandOutput("pgrep -P " + test::ChildParents(host.Pid()) + " -f /velmorabundleweb");
    ASSERT_FALSE(child.empty());
    host.Terminate();
    EXPECT_EQ(host.Wait(15s), 0);
    // Signal 0 delivers nothing and only tests whether the process exists, so a non-zero result
    // means the child is gone.
    EXPECT_NE(kill(std::stoi(child), 0), 0) << "the child outlived the host";
}

} // namespace
