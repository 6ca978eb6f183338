// The WebKitGTK viewer in a real window: what it puts to the host, the page's request function,
// frames, new windows, certificates and its website data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/PublicKeyPin.h"
#include "platform/gtk/TopWindow.h"
#include "platform/gtk/WebKitViewer.h"
#include "support/FileText.h"
#include "support/GtkLoop.h"
#include "support/HostProcess.h"
#include "support/LoopbackSite.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
using test::LoopbackSite;
using test::RunGtkFor;
using test::RunGtkUntil;
using Pages = std::map<std::string, std::string>;

namespace {

struct RecordingEvents : platform::HtmlViewerEvents {
    // Cancels what this says to cancel; nothing by default.
    std::function<bool(const std::string&)> Cancel = [](const std::string&) { return false; };
    std::vector<std::string> Asked;
    std::vector<std::string> Completed;
    std::vector<std::string> Titles;
    std::vector<std::pair<std::string, std::vector<std::string>>> Requests;
    std::vector<platform::RequestSender> Senders;

    bool onViewerCancelLoad(platform::HtmlViewer&, const std::string& url) override {
        Asked.push_back(url);
        return Cancel(url);
    }
    void onViewerDocumentComplete(platform::HtmlViewer&, const std::string& url) override {
        Completed.push_back(url);
    }
    void onViewerTitleChanged(platform::HtmlViewer&, const std::string& title) override {
        Titles.push_back(title);
    }
    std::string onViewerJavaScriptRequest(platform::HtmlViewer&, const platform::RequestSender& sender,
                                          const std::string& method,
                                          const std::vector<std::string>& parameters) override {
        Requests.emplace_back(method, parameters);
        Senders.push_back(sender);
        std::string answer = "answer:" + method;
        for (const auto& parameter : parameters) {
            answer += "|" + parameter;
        }
        return answer;
    }
    bool WasAsked(const std::string& url) const {
        return std::find(Asked.begin(), Asked.end(), url) != Asked.end();
    }
    std::string Title() const { return Titles.empty() ? std::string() : Titles.back(); }
};

guint toplevelCount() {
    GList* toplevels = gtk_window_list_toplevels();
    const guint count = g_list_length(toplevels);
    g_list_free(toplevels);
    return count;
}

struct Viewer : ::testing::Test {
    test::ScratchFolder scratch;
    RecordingEvents events;
    std::unique_ptr<gtk::TopWindow> window;
    std::unique_ptr<gtk::WebKitViewer> viewer;

    void SetUp() override { VELMORA_REQUIRE_DISPLAY(); }
    void TearDown() override {
        viewer.reset();
        window.reset();
    }

    void open(const std::string& url, const std::string& localApplicationURL = {},
              const std::string& keyPin = {}) {
        window = std::make_unique<gtk::TopWindow>();
        platform::HtmlViewerOptions options;
        options.DataFolder = scratch.Path / "viewer";
        options.LocalApplicationURL = localApplicationURL;
        options.LocalApplicationKeyPin = keyPin;
        viewer = std::make_unique<gtk::WebKitViewer>(*window, options);
        viewer->SetEvents(&events);
        viewer->AddToWindow();
        viewer->SetBounds(0, 0, window->Width(), window->Height());
        viewer->SetLocks(true, true, true, true);
        window->Show();
        viewer->LoadURL(url);
    }
    bool titled(const std::string& title) {
        return RunGtkUntil([&] { return events.Title() == title; });
    }
    std::string xid() const {
        const std::string ids = test::CommandOutput("xdotool search --onlyvisible --pid " +
                                                    std::to_string(getpid()) + " 2>/dev/null");
        return ids.substr(0, ids.find('\n'));
    }
    void click(int x, int y) {
        test::CommandOutput("xdotool mousemove --window " + xid() + " " + std::to_string(x) + " " +
                            std::to_string(y) + " click 1");
    }
};

TEST_F(Viewer, ThePageGetsTheHostsAnswerAsTextAndNoOtherHandler) {
    LoopbackSite site(Pages{{"/", R"(<title>start</title><script>
        const hidden = typeof (window.webkit && window.webkit.messageHandlers &&
                               window.webkit.messageHandlers.velmoraBundle);
        window.velmoraBundle.request('ping', 1, 'two words', {a: 1}).then(function (answer) {
            document.title = answer + ' / ' + hidden;
        });
    </script>)"}});
    open(site.URL() + "/");
    ASSERT_TRUE(titled("answer:ping|1|two words|[object Object] / undefined")) << events.Title();
    ASSERT_EQ(events.Requests.size(), 1u);
    EXPECT_EQ(events.Requests[0].second, (std::vector<std::string>{"1", "two words", "[object Object]"}));
    // Sent by the top frame of the viewer's own view, on the page's address.
    EXPECT_TRUE(events.Senders[0].MainView);
    EXPECT_TRUE(events.Senders[0].MainFrame);
    EXPECT_EQ(events.Senders[0].URL, site.URL() + "/");
}

TEST_F(Viewer, AFrameOfAnotherOriginLoadsUnaskedAndCannotReachTheHost) {
    LoopbackSite other(Pages{{"/frame", R"(<script>
        let reached = typeof window.velmoraBundle;
        try { parent.document.dispatchEvent(new CustomEvent('velmorabundle-request',
              {detail: JSON.stringify({id: 1, method: 'sneak', parameters: []})})); reached += ' dispatched'; }
        catch (error) { reached += ' refused'; }
        parent.postMessage(reached, '*');
    </script>)"}});
    LoopbackSite site(Pages{{"/", R"(<title>start</title><script>
        window.addEventListener('message', function (event) { document.title = 'frame: ' + event.data; });
    </script><iframe src=")" + other.URL() +
                                      R"(/frame"></iframe>)"}});
    open(site.URL() + "/");
    ASSERT_TRUE(titled("frame: undefined refused")) << events.Title();
    EXPECT_TRUE(events.Requests.empty());
    EXPECT_FALSE(events.WasAsked(other.URL() + "/frame"));
    EXPECT_TRUE(other.SawPath("/frame"));
}

TEST_F(Viewer, APageLoadThatTheHostCancelsLeavesThePageInPlace) {
    LoopbackSite other(Pages{{"/away", "<title>away</title>"}});
    LoopbackSite site(Pages{{"/", R"(<title>home</title><script>
        setTimeout(function () { location.href = ')" +
                                      other.URL() + R"(/away'; }, 200);
        setTimeout(function () { document.title = 'still home'; }, 1500);
    </script>)"}});
    events.Cancel = [&](const std::string& url) { return url.rfind(other.URL(), 0) == 0; };
    open(site.URL() + "/");
    ASSERT_TRUE(titled("still home")) << events.Title();
    EXPECT_TRUE(events.WasAsked(other.URL() + "/away"));
    EXPECT_EQ(events.Completed, std::vector<std::string>{site.URL() + "/"});
    EXPECT_EQ(viewer->CurrentURL(), site.URL() + "/");
}

TEST_F(Viewer, MovesWithinTheDocumentAreReportedAfterTheFact) {
    LoopbackSite site(Pages{{"/", R"(<title>home</title><script>
        window.addEventListener('load', function () {
            setTimeout(function () { history.pushState({}, '', '/moved#one'); }, 100);
            setTimeout(function () { location.hash = 'two'; }, 300);
            setTimeout(function () { document.title = 'done'; }, 600);
        });
    </script>)"}});
    open(site.URL() + "/");
    ASSERT_TRUE(titled("done"));
    EXPECT_TRUE(events.WasAsked(site.URL() + "/moved#one"));
    EXPECT_TRUE(events.WasAsked(site.URL() + "/moved#two"));
    EXPECT_EQ(viewer->CurrentURL(), site.URL() + "/moved#two");
    // Same-document moves complete no document.
    EXPECT_EQ(events.Completed.size(), 1u);
}

TEST_F(Viewer, NewWindowsAreNeverOpened) {
    LoopbackSite other(Pages{{"/outside", "<title>outside</title>"}});
    LoopbackSite site(Pages{{"/", R"html(<title>home</title><style>body { margin: 0 }
        a, button { position: absolute; left: 0; width: 300px; height: 80px; display: block; }
        #blank { top: 0 } #open { top: 100px }</style>
        <a id="blank" target="_blank" href=")html" +
                                      other.URL() + R"html(/outside">blank</a>
        <button id="open" onclick="window.open('/second')">open</button>)html"},
                            {"/second", "<title>second</title>"}});
    events.Cancel = [&](const std::string& url) { return url.rfind(other.URL(), 0) == 0; };
    open(site.URL() + "/");
    ASSERT_TRUE(RunGtkUntil([&] { return events.Completed.size() == 1; }));
    RunGtkFor(300ms);
    const guint toplevels = toplevelCount();

    click(50, 40);
    ASSERT_TRUE(RunGtkUntil([&] { return events.WasAsked(other.URL() + "/outside"); }));
    RunGtkFor(500ms);
    EXPECT_EQ(events.Title(), "home");

    // Inside the application the new window's page comes into this one.
    click(50, 140);
    ASSERT_TRUE(titled("second"));
    EXPECT_EQ(toplevelCount(), toplevels);
}

TEST_F(Viewer, AFailedLoadCompletesOnceWithItsURL) {
    std::string refused;
    {
        LoopbackSite gone(Pages{});
        refused = gone.URL() + "/";
    } // nothing listens there any more
    open(refused);
    ASSERT_TRUE(RunGtkUntil([&] { return !events.Completed.empty(); }));
    RunGtkFor(1s);
    EXPECT_EQ(events.Completed, std::vector<std::string>{refused});
}

// An HTTPS site on the loopback address with a certificate made for this test.
struct SecureSite {
    explicit SecureSite(const std::filesystem::path& folder) {
        const auto certificate = folder / "certificate.pem";
        const auto key = folder / "key.pem";
        test::CommandOutput("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                            key.string() + " -out " + certificate.string() + " 2>/dev/null");
        Pin = platform::PublicKeyPinOfPem(test::ReadFile(certificate));
        server = std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str());
        server->set_keep_alive_max_count(1);
        server->set_keep_alive_timeout(1);
        server->Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<title>secure</title>", "text/html");
        });
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
        while (!server->is_running()) {
            std::this_thread::sleep_for(1ms);
        }
    }
    ~SecureSite() {
        server->stop();
        thread.join();
    }
    std::string URL() const { return "https://127.0.0.1:" + std::to_string(port); }

    std::unique_ptr<httplib::SSLServer> server;
    std::string Pin; // of the certificate's public key
    int port = 0;
    std::thread thread;
};

TEST_F(Viewer, ASelfSignedCertificateIsAcceptedOnlyForTheLocalApplication) {
    struct Case {
        const char* name;
        std::function<std::string(const SecureSite&)> localApplicationURL;
        bool accepted;
        // The key the host learned from the child's first answer; empty: none known.
        std::function<std::string(const SecureSite&)> keyPin = [](const SecureSite&) {
            return std::string();
        };
    };
    const Case cases[] = {
        {"the child's own address", [](const SecureSite& site) { return site.URL(); }, true},
        {"no local application", [](const SecureSite&) { return std::string(); }, false},
        {"another port",
         [](const SecureSite& site) { return "https://127.0.0.1:" + std::to_string(site.port + 1); }, false},
        {"plain HTTP on that port",
         [](const SecureSite& site) { return "http://127.0.0.1:" + std::to_string(site.port); }, false},
        {"a name for the address",
         [](const SecureSite& site) { return "https://localhost:" + std::to_string(site.port); }, false},
        {"the child's own address, with the key it showed", [](const SecureSite& site) { return site.URL(); },
         true, [](const SecureSite& site) { return site.Pin; }},
        {"the child's own address, with another key", [](const SecureSite& site) { return site.URL(); },
         false, [](const SecureSite&) { return "sha256//" + std::string(43, 'A') + "="; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchFolder folder;
        SecureSite site(folder.Path);
        events = RecordingEvents();
        open(site.URL() + "/", c.localApplicationURL(site), c.keyPin(site));
        if (c.accepted) {
            EXPECT_TRUE(titled("secure")) << events.Title();
        } else {
            // Refused: WebKit's error page completes the document, and the page never shows.
            ASSERT_TRUE(RunGtkUntil([&] { return !events.Completed.empty(); }));
            RunGtkFor(500ms);
            EXPECT_NE(events.Title(), "secure");
        }
        EXPECT_EQ(events.Completed.size(), 1u);
        viewer.reset();
        window.reset();
    }
}

TEST_F(Viewer, WebsiteDataStaysInTheViewersFolder) {
    LoopbackSite site(Pages{{"/", R"(<script>
        document.cookie = 'flavour=plain; max-age=3600';
        localStorage.setItem('k', 'v');
        document.title = 'stored';
    </script>)"}});
    open(site.URL() + "/");
    ASSERT_TRUE(titled("stored"));
    EXPECT_TRUE(
        RunGtkUntil([&] { return std::filesystem::exists(scratch.Path / "viewer" / "cookies.sqlite"); }));
    EXPECT_TRUE(std::filesystem::is_directory(scratch.Path / "viewer" / "data"));
}

} // namespace
