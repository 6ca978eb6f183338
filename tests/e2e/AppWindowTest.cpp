// The application's window as a person uses it: links of every kind, back and forward, pop-ups,
// the error page and its retry, downloads, and closing a page that holds unsaved work. Real
// pages on loopback servers, velmorabundle-run on an X server of the test's own, driven with
// xdotool; the screenshots land in build/tests/screens.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

// Before the X11 headers, whose macros take some of its names.
#include "support/LoopbackServer.h"
#include "support/PrivateDisplay.h"

#include "support/DesktopSession.h"
#include "support/HostProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
using Event = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The test binary starts the built program itself, so both paths hang off VELMORA_BIN_DIR. With a
// value of build/bin the runner is build/bin/velmorabundle-run and the pictures go to
// build/tests/screens. A trailing slash would shift the second path, since parent_path() would
// then drop only the slash.
const fs::path runner = fs::path(VELMORA_BIN_DIR) / "velmorabundle-run";
const fs::path screens = fs::path(VELMORA_BIN_DIR).parent_path() / "tests" / "screens";
// Must equal the title element in homePage() to the letter: shown() compares whole titles, not
// prefixes.
constexpr const char* homeTitle = "Window home";

// A loopback server that answers from a table of pages and remembers every request's path.
class Site {
public:
    // With port 0 the LoopbackServer starts itself and settles its own port; with a given port the
    // constructor runs listen() on a thread of its own. The handler is built once and serves GET
    // and POST alike. Inside it this->pages is the member, because the parameter of the same name
    // has been moved from.
    explicit Site(std::map<std::string, std::string> pages = {}, int port = 0) : pages(std::move(pages)) {
        const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            // Recorded before the lookup, so a path that ends in a 404 counts as seen too. Saw()
            // therefore answers whether a request arrived, not whether it was served.
            remember(request);
            // Routes win over the page table, and a path in neither gets a 404, which the
            // heartbeat test depends on.
            if (const auto route = routes.find(request.path); route != routes.end()) {
                route->second(response);
                return;
            }
            const auto found = this->pages.find(request.path);
            if (found == this->pages.end()) {
                response.status = 404;
                return;
            }
            response.set_content(found->second, "text/html; charset=utf-8");
        };
        // One request per connection: an idle connection kept open by the host would otherwise
        // hold one of the server's worker threads.
        server.Server.set_keep_alive_max_count(1);
        // The pattern matches every path, so the choice is left to the handler. httplib also sends
        // HEAD requests to the Get handlers, so a HEAD for an unknown path is answered with 404 as
        // well.
        server.Server.Get(".*", handler);
        server.Server.Post(".*", handler);
        if (port == 0) {
            server.Start();
        } else {
            // On a given port: a server that comes up where the application was expected.
            thread = std::thread([this, port] { server.Server.listen("127.0.0.1", port); });
            // listen() blocks its own thread, so the constructor waits here until the server
            // reports that it runs. A test may then send requests as soon as the Site exists.
            while (!server.Server.is_running()) {
                std::this_thread::sleep_for(1ms);
            }
            // Start() was not called on this branch, so the port is filled in by hand for Port()
            // to report.
            server.Port = port;
        }
    }
    // The thread is joinable only when a port was given. stop() makes listen() return, and the
    // join has to come before the std::thread member is destroyed, or the program would terminate.
    ~Site() {
        if (thread.joinable()) {
            server.Server.stop();
            thread.join();
        }
    }
    // The handler holds this, so a copy would leave the server answering from the tables of the
    // first object.
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    // A path answered by a handler of its own; set before the host asks for it.
    void Route(const std::string& path, std::function<void(httplib::Response&)> answer) {
        // The handler reads routes without taking the mutex, so an entry has to be in place before
        // requests for it can arrive. A second call for the same path replaces the first answer.
        routes[path] = std::move(answer);
    }

    std::string URL(const std::string& path = "") const { return server.URL(path); }
    int Port() const { return server.Port; }
    // Compares the whole path, without any query string. The lock is needed because the test's
    // thread reads while the server's threads append.
    bool Saw(const std::string& path) const {
        std::lock_guard lock(mutex);
        return std::find(seen.begin(), seen.end(), path) != seen.end();
    }
    void remember(const httplib::Request& request) {
        std::lock_guard lock(mutex);
        seen.push_back(request.path);
    }

private:
    std::map<std::string, std::string> pages;
    std::map<std::string, std::function<void(httplib::Response&)>> routes;
    test::LoopbackServer server;
    std::thread thread;
    // Guards seen and nothing else; mutable so that the const Saw() can lock it.
    mutable std::mutex mutex;
    std::vector<std::string> seen;
};

// Boxes 300 by 50 in a column, one per kind of link, and an outside frame beside them.
std::string homePage(const std::string& outside) {
    // The boxes start every 60 pixels and are 50 high, so a click at x 150 and y top + 25 hits the
    // middle: the box at 180 is clicked at 205. Moving a box means changing the y values in the
    // tests. The raw string is interrupted wherever the outside server's address goes in, because
    // its port is known only at run time.
    return R"(<!doctype html><html><head><meta charset="utf-8"><title>Window home</title><style>
body { margin: 0; font: 20px sans-serif; }
.box { position: absolute; left: 0; width: 300px; height: 50px; display: block; background: #dde;
       border: 0; padding: 0; font: inherit; text-align: left; }
iframe { position: absolute; left: 400px; top: 0; width: 300px; height: 150px; }
#mark { position: absolute; top: 2000px; }
</style></head><body>
<a class="box" style="top:0" href=")" +
           outside + R"(/outside">outside link</a>
<a class="box" style="top:60px" href=")" +
           outside + R"(/blank" target="_blank" rel="noopener noreferrer">outside blank</a>
<form action=")" +
           outside + R"(/form" method="post"><input type="hidden" name="q" value="1">
<button class="box" style="top:120px">outside form</button></form>
<a class="box" style="top:180px" href="/second" target="_blank">same-app blank</a>
<a class="box" style="top:240px" href="#mark">fragment</a>
<button class="box" style="top:300px" onclick="
  const w = window.open();
  w.document.write('<title>Written pop-up</title><body style=\'background:#c33\'>written</body>');
  w.document.close();">pop-up</button>
<a class="box" style="top:360px" href="/report" download="report.txt">download</a>
<a class="box" style="top:420px" href="/big.bin">long download</a>
<iframe src=")" +
           outside + R"(/frame"></iframe>
<div id="mark">mark</div>
</body></html>)";
}

// Serves two purposes: the target of the home page's same-app link, and the application that
// appears late in the Try Again test. Both recognise it by its title.
constexpr const char* secondPage =
    "<!doctype html><html><head><title>Window second</title></head><body>second page</body></html>";

// Holds unsaved work once the person has typed into it.
constexpr const char* guardedPage = R"(<!doctype html><html><head><title>Guarded</title></head>
<body><input id="field" style="position:absolute;left:0;top:0;width:300px;height:50px"
  oninput="document.title = 'Guarded: ' + this.value">
<script>
window.addEventListener('beforeunload', function (event) {
    if (document.getElementById('field').value !== '') {
        event.preventDefault();
        event.returnValue = 'unsaved';
        return 'unsaved';
    }
});
</script></body></html>)";

// The title is the page's way of reporting to the test: first the permission's answer, then the
// click. The close handler appends to the title, so "Notify clicked and closed" appears only when
// the click came before the closing.
constexpr const char* notifyingPage = R"(<!doctype html><html><head><title>Notify</title></head><body>
<button style="position:absolute;left:0;top:0;width:300px;height:50px" onclick="
  Notification.requestPermission().then(function (answer) {
      document.title = 'Notify ' + answer;
      if (answer === 'granted') {
          const shown = new Notification('Build finished', {body: 'All 12 steps passed.'});
          shown.onclick = function () { document.title = 'Notify clicked'; };
          shown.onclose = function () { document.title += ' and closed'; };
      }
  });">notify me</button></body></html>)";

// Writes and reads the clipboard, each on a click.
constexpr const char* clipboardPage = R"(<!doctype html><html><head><title>Clipboard</title></head><body>
<button style="position:absolute;left:0;top:0;width:300px;height:50px" onclick="
  navigator.clipboard.writeText('from the page').then(function () { document.title = 'Clipboard written'; },
      function (error) { document.title = 'Clipboard not written: ' + error.name; });">write</button>
<button style="position:absolute;left:0;top:60px;width:300px;height:50px" onclick="
  navigator.clipboard.readText().then(function (text) { document.title = 'Clipboard read: ' + text; },
      function (error) { document.title = 'Clipboard not read: ' + error.name; });">read</button>
</body></html>)";

// Prints itself on a click.
constexpr const char* printPage = R"(<!doctype html><html><head><title>Quarterly figures</title></head><body>
<p>Seventeen apples</p>
<button style="position:absolute;left:0;top:100px;width:300px;height:50px"
  onclick="window.print(); document.title = 'Printed';">print</button></body></html>)";

// Shows its width in CSS pixels, which the zoom divides.
constexpr const char* zoomPage = R"(<!doctype html><html><head><title>Zoom</title></head><body><script>
let shown = 0;
(function show() {
    if (innerWidth !== shown) { shown = innerWidth; document.title = 'Zoom ' + shown; }
    requestAnimationFrame(show);
})();
</script></body></html>)";

// Tells which keys reach the page; its colour fills the window.
constexpr const char* keysPage = R"(<!doctype html><html><head><title>Keys</title></head>
<body style="margin:0;height:100vh;background:#3366aa">
<script>addEventListener('keydown', function (event) { document.title = 'Key ' + event.key; });</script>
</body></html>)";

// Each test gets its own home folder, two servers and, once start() has run, one host. The two
// servers differ in port, which makes them different origins to the page. Members are destroyed in
// reverse order, so the host goes before the servers it talks to and before the display it draws
// on; keep that order when adding members.
struct AppWindow : ::testing::Test {
    // Optional because it is built in SetUp(), where a failure can still turn into a skipped test.
    std::optional<test::PrivateDisplay> display;
    test::ScratchFolder scratch;
    fs::path home = scratch.Path / "home";
    fs::path errors = scratch.Path / "errors.log";
    // None of these titles equals the home page's, so a link wrongly followed in the main window
    // would show up in the title check.
    Site outside{{{"/outside", "<title>Outside</title>"},
                  {"/blank", "<title>Outside</title>"},
                  {"/form", "<title>Outside</title>"},
                  {"/frame", "<title>Frame</title><body style='background:#cec'>frame</body>"}}};
    // Created in SetUp(), since the home page's text contains the outside server's address.
    std::unique_ptr<Site> site;
    std::unique_ptr<test::HostProcess> host;
    // Id of the host's main window as decimal text. It is refreshed by shown(), and click(),
    // keys(), title() and otherWindow() all work with the last value found.
    std::string window;

    void SetUp() override {
        try {
            display.emplace();
        } catch (const std::exception& error) {
            // Skipping returns from SetUp() and the test body does not run, but TearDown() still
            // does, with site and host unset.
            GTEST_SKIP() << "no X server of its own: " << error.what();
        }
        site = std::make_unique<Site>(std::map<std::string, std::string>{{"/", homePage(outside.URL())},
                                                                         {"/second", secondPage},
                                                                         {"/guarded", guardedPage},
                                                                         {"/notify", notifyingPage},
                                                                         {"/keys", keysPage},
                                                                         {"/clipboard", clipboardPage},
                                                                         {"/print", printPage},
                                                                         {"/zoom", zoomPage}});
        site->Route("/report", [](httplib::Response& response) {
            response.set_content("the report's text\n", "text/plain");
        });
        // A download that stays half done until the test has seen its progress.
        site->Route("/big.bin", [this](httplib::Response& response) {
            // The body is 16 pieces of 65536 bytes, 1048576 in all. The provider sends exactly one
            // piece per call, so the offsets are multiples of 65536 and one of them is 524288, the
            // halfway mark tested below. A piece size that does not divide the half would let the
            // download run through without stopping.
            constexpr size_t piece = 64 * 1024, pieces = 16;
            response.set_header("Content-Disposition", "attachment; filename=\"big.bin\"");
            response.set_content_provider(piece * pieces, "application/octet-stream",
                                          [this](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset == piece * pieces / 2) {
                                                  std::unique_lock lock(releaseMutex);
                                                  // The predicate covers a release that came before
                                                  // the wait. After 60 seconds the download goes on
                                                  // regardless, so a test that fails early cannot hold
                                                  // the server's thread for good.
                                                  released.wait_for(lock, 60s,
                                                                    [this] { return downloadReleased; });
                                              }
                                              const std::string bytes(piece, 'b');
                                              // A failed write, as when the host has dropped the
                                              // connection, returns false and ends the transfer.
                                              return sink.write(bytes.data(), bytes.size());
                                          });
        });
    }

    void releaseDownload() {
        // The flag changes under the mutex so that the waiting handler cannot miss it between its
        // check and its sleep. It stays true, so calling this twice does no harm and later
        // downloads in the same test are not held.
        std::lock_guard lock(releaseMutex);
        downloadReleased = true;
        released.notify_all();
    }
    // A test that stops at an ASSERT before its own release would otherwise leave the handler
    // waiting out its 60 seconds.
    void TearDown() override { releaseDownload(); }

    std::mutex releaseMutex;
    std::condition_variable released;
    bool downloadReleased = false;

    // Each start in a test uses the same bundle identifier and home folder, so what one run stores
    // is there for the next. The assignment builds the new HostProcess before it lets go of the
    // old one, which is why tests that start twice reset host first.
    void start(const std::string& url, std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = {"--bundle-id=com.velmorabundle.e2e.window", "--events",
                                              "--application-url=" + url};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        host = std::make_unique<test::HostProcess>(runner, arguments, home, errors);
    }

    // The host's window once it shows this title.
    bool shown(const std::string& title, std::chrono::milliseconds timeout = 30s) {
        // Looks the window up afresh on each try, because it may not exist yet. The last id found
        // stays in window even when the title never matches, so a failure message can still print
        // title().
        return test::Eventually(
            [&] {
                window = host->VisibleWindow();
                return !window.empty() && host->WindowName(window) == title;
            },
            timeout);
    }

    // Reads the name of the window found last, without a new lookup, so shown() has to run first.
    std::string title() const { return host->WindowName(window); }

    // Going on only after the frame's request has arrived also proves that the outside server is
    // reachable and recording. A later check that it saw nothing of a link then means something.
    void startHome() {
        start(site->URL("/"));
        ASSERT_TRUE(shown(homeTitle)) << "title \"" << title() << "\"; the host said:\n" << errorText();
        // The outside frame loads: frames inside the page are the page's business.
        ASSERT_TRUE(test::Eventually([&] { return outside.Saw("/frame"); }));
    }

    void click(int x, int y, int button = 1) const {
        // The coordinates count from the window's top left corner. The click itself goes to
        // whatever lies under the pointer, so a dialog covering that point would receive it.
        test::ShellOutput("xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
                          std::to_string(y) + " click " + std::to_string(button));
    }
    void keys(const std::string& keys) const {
        // xdotool key sends to the focused window, hence the focus first. --sync waits until the
        // focus has arrived, and timeout ends that wait after 10 seconds should it never do so.
        test::ShellOutput("timeout 10 xdotool windowfocus --sync " + window);
        test::ShellOutput("xdotool key " + keys);
    }

    // A window of the host other than the main one, with this title.
    std::optional<test::WindowGeometry> otherWindow(const std::string& title,
                                                    std::chrono::milliseconds timeout = 20s) {
        std::optional<test::WindowGeometry> found;
        test::Eventually(
            [&] {
                // The title is used as a regular expression between ^ and $, so callers escape
                // special characters, as in "Leave Page\\?". The main window is left out by its
                // id, which must already be in window. On a timeout the result stays empty.
                for (unsigned long id : test::VisibleWindows(host->Pid(), "^" + title + "$")) {
                    if (std::to_string(id) != window) {
                        found = test::GeometryOf(id);
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return found;
    }

    // Runs the keys on a dialog until it has gone, as a person whose keys went too early would
    // press them again.
    bool answer(const test::WindowGeometry& dialog, const std::string& title,
                const std::vector<std::string>& steps) {
        // Each of the five rounds focuses the dialog, sends every step and allows 3 seconds for it
        // to go. A step is the rest of an xdotool command line, such as "key Return". Since all
        // steps are sent again, they must bear repeating: ctrl+a before typing makes the second
        // text replace the first.
        for (int attempt = 0; attempt < 5; ++attempt) {
            test::ShellOutput("timeout 10 xdotool windowfocus --sync " + std::to_string(dialog.Id));
            for (const auto& step : steps) {
                test::ShellOutput("timeout 20 xdotool " + step);
            }
            if (test::Eventually([&] { return test::VisibleWindows(host->Pid(), "^" + title + "$").empty(); },
                                 3s)) {
                return true;
            }
        }
        return false;
    }

    std::string errorText() const {
        // A log that does not exist yet gives an empty string, so this can be used in any failure
        // message.
        std::ifstream in(errors);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Events up to and including the fragment link's HashtagChanged: the host has handled all
    // that the clicks before it gave.
    void fragmentBarrier() {
        // The fragment box starts at 240, so 265 is its middle. The link also scrolls the page
        // towards the mark at 2000 pixels, after which the boxes are no longer where the tests
        // click; make this the last click on the page.
        click(150, 265);
        ASSERT_TRUE(host->WaitForEvent("HashtagChanged", 10s)) << "the fragment link did nothing";
    }
};

// Whether a picture has any pixel of this colour ("#rrggbb").
bool hasColour(const fs::path& picture, const std::string& colour) {
    // ImageMagick first paints everything but the colour black, then the colour white, and prints
    // the mean brightness. In a picture of 100 by 100 with 25 matching pixels that is 0.0025;
    // without a match it is 0. No output means the command failed and counts as not found. The
    // quotes matter, as some picture names contain spaces.
    const std::string share =
        test::ShellOutput("convert '" + picture.string() + "' -fill black +opaque '" + colour +
                          "' -fill white -opaque '" + colour + "' -format '%[fx:mean]' info:");
    return !share.empty() && std::stod(share) > 0;
}

// Keeps the order in which the events came and any repeats, so comparing with a one-element list
// also catches a link reported twice.
std::vector<std::string> linkURLs(const test::HostProcess& host) {
    std::vector<std::string> urls;
    for (const auto& event : host.Events()) {
        if (event.value("event", "") == "LinkPressed") {
            urls.push_back(event["url"]);
        }
    }
    return urls;
}

// Every case runs a host of its own, so the event counts begin at zero. The outside server lives
// through all the cases and keeps its list, which works because each case uses a different path.
TEST_F(AppWindow, EachKindOfLinkGivesItsEventsAndOnlyTheRequestsItShould) {
    struct Case {
        const char* kind;
        int y;
        const char* outsidePath; // the link's target on the outside server; never requested
        const char* titleAfter;
    };
    // Each y is the box's top plus 25. A null outsidePath marks the link that stays in the
    // application, and picks the other branch below.
    const Case cases[] = {
        {"outside link", 25, "/outside", homeTitle},
        {"outside _blank, noopener", 85, "/blank", homeTitle},
        {"outside form", 145, "/form", homeTitle},
        {"same-app _blank", 205, nullptr, "Window second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        startHome();
        click(150, c.y);
        if (c.outsidePath) {
            ASSERT_TRUE(host->WaitForEvent("LinkPressed", 10s));
            fragmentBarrier();
            // Exactly one event with exactly this address: both a missing and a doubled
            // LinkPressed fail.
            EXPECT_EQ(linkURLs(*host), std::vector<std::string>{outside.URL(c.outsidePath)});
            // Proves something only after the barrier; checked straight after the click, a request
            // still on its way would go unnoticed.
            EXPECT_FALSE(outside.Saw(c.outsidePath)) << "the outside server heard of the visit";
            EXPECT_EQ(title(), c.titleAfter);
            // A second Ready would mean that a page was loaded again, even with the same title.
            EXPECT_EQ(host->Count("Ready"), 1);
        } else {
            EXPECT_TRUE(shown(c.titleAfter)) << title();
            EXPECT_EQ(host->Count("LinkPressed"), 0);
        }
        // The exit code is checked before the reset, while the HostProcess still exists to be
        // asked.
        host->Terminate();
        EXPECT_EQ(host->Wait(15s), 0) << errorText();
        host.reset();
    }
}

TEST_F(AppWindow, BackAndForwardAfterASameAppBlankLink) {
    startHome();
    click(150, 205);
    ASSERT_TRUE(shown("Window second")) << title();
    // The history now holds home and then second, so each step below has exactly one place to go,
    // and the title tells which page is showing.
    keys("alt+Left");
    EXPECT_TRUE(shown(homeTitle, 10s)) << "Alt+Left: " << title();
    // At 600, 400 the home page is empty: the boxes end at x 300 and the frame at y 150. The click
    // can act only through its button.
    click(600, 400, 9); // the mouse's forward button
    EXPECT_TRUE(shown("Window second", 10s)) << "forward button: " << title();
    click(300, 300, 8); // its back button
    EXPECT_TRUE(shown(homeTitle, 10s)) << "back button: " << title();
    keys("alt+Right");
    EXPECT_TRUE(shown("Window second", 10s)) << "Alt+Right: " << title();
    EXPECT_EQ(host->Count("LinkPressed"), 0);
}

TEST_F(AppWindow, AScriptWrittenPopUpOpensInAWindowOfItsOwn) {
    startHome();
    click(150, 325);
    // A new window rather than a changed title in the main one; otherWindow() skips the main
    // window by its id.
    const auto popup = otherWindow("Written pop-up");
    ASSERT_TRUE(popup) << "no pop-up window";
    EXPECT_EQ(title(), homeTitle) << "the pop-up replaced the page";
    EXPECT_EQ(host->Count("LinkPressed"), 0);
    const fs::path picture = screens / "window-popup.png";
    test::Rgb pixel;
    // The window can be visible before its content is painted, so the picture is taken again until
    // the colour fits. #c33 is short for #cc3333, and the middle of the window lies away from the
    // text at the top.
    EXPECT_TRUE(test::Eventually([&] {
        test::Screenshot(picture);
        pixel = test::PixelAt(picture, popup->Left + popup->Width / 2, popup->Top + popup->Height / 2);
        return pixel.Red == 0xcc && pixel.Green == 0x33 && pixel.Blue == 0x33;
    })) << pixel.Red
        << "," << pixel.Green << "," << pixel.Blue;
    // The pop-up goes with the main window.
    host->Terminate();
    EXPECT_EQ(host->Wait(15s), 0);
}

// A socket that takes connections and never answers them.
struct SilentPort {
    // The address is zeroed, so bind() gets port 0 and the system picks a free one, which
    // getsockname() then reads back. Nothing calls accept(): the system completes connections up
    // to the backlog by itself, so the host connects and then waits for an answer that never
    // comes.
    SilentPort() {
        socketHandle = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(socketHandle, 16);
        socklen_t length = sizeof address;
        ::getsockname(socketHandle, reinterpret_cast<sockaddr*>(&address), &length);
        // The socket address holds the port in network byte order.
        Port = ntohs(address.sin_port);
    }
    ~SilentPort() { ::close(socketHandle); }
    int socketHandle = -1;
    int Port = 0;
};

// Four ways to fail: nobody listens, the connection stays silent, the name does not resolve
// (.invalid is reserved for that), and port 9, which web engines block without connecting. silent
// and refused are declared before the loop so that they outlast every host.
TEST_F(AppWindow, AFailedLoadShowsTheErrorPageWithTheWindow) {
    SilentPort silent;
    test::RefusedPort refused;
    struct Case {
        const char* kind;
        std::string url;
    };
    const Case cases[] = {
        {"refused", refused.URL("/")},
        {"never answers", "http://127.0.0.1:" + std::to_string(silent.Port) + "/"},
        {"unknown host", "http://no-such-host.invalid/"},
        {"restricted port", "http://127.0.0.1:9/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Without this switch a failed heartbeat makes the runner quit, and there would be no
        // window left to look at.
        start(c.url, {"--keep-on-heartbeat-failure"});
        ASSERT_TRUE(shown("This page could not be loaded", 30s))
            << "title \"" << title() << "\"; the host said:\n"
            << errorText();
        EXPECT_TRUE(host->WaitForEvent("Ready", 5s));
        EXPECT_EQ(host->Count("LinkPressed"), 0);
        // Painted, with its button in the page's blue.
        const fs::path picture = screens / ("window-error-" + std::string(c.kind) + ".png");
        // The title can change before the page is drawn, so both the screenshot and the search are
        // repeated.
        EXPECT_TRUE(
            test::Eventually([&] { return test::Screenshot(picture) && hasColour(picture, "#007cfb"); }));
        host.reset();
    }
}

TEST_F(AppWindow, TryAgainLoadsTheApplicationOnceItIsUp) {
    // Nothing listens on this port yet, so the first load is certain to be refused. The second
    // server is started only after the error page has been seen.
    const int port = test::LoopbackServer::UnusedPort();
    start("http://127.0.0.1:" + std::to_string(port) + "/", {"--keep-on-heartbeat-failure"});
    ASSERT_TRUE(shown("This page could not be loaded")) << title();
    Site late({{"/", secondPage}}, port);
    // The button has the focus: Enter presses it.
    for (int attempt = 0; attempt < 5 && !shown("Window second", 3s); ++attempt) {
        // Each press comes only after 3 seconds without the new page, so a press that came too
        // early is repeated and a load under way gets time to finish.
        keys("Return");
    }
    EXPECT_EQ(title(), "Window second");
    EXPECT_EQ(host->Count("LinkPressed"), 0);
}

TEST_F(AppWindow, TheRunnerSaysWhyItQuitsWhenTheHeartbeatFails) {
    // A server that answers HEAD with 404 on the application's folder: the heartbeat's rule.
    start(site->URL("/missing/"));
    // Nothing terminates the host here; it has to leave by itself, and with code 0. The log is
    // read only afterwards, when it is complete.
    EXPECT_EQ(host->Wait(40s), 0);
    const std::string text = errorText();
    EXPECT_NE(text.find("404"), std::string::npos) << text;
    EXPECT_NE(text.find("--keep-on-heartbeat-failure"), std::string::npos) << text;
}

TEST_F(AppWindow, ADownloadIsSavedWhereTheDialogWasPointed) {
    const fs::path chosen = scratch.Path / "chosen";
    fs::create_directories(chosen);
    startHome();

    // Cancelled: nothing is written anywhere.
    click(150, 385);
    auto dialog = otherWindow("Save Download");
    ASSERT_TRUE(dialog) << "no save dialog";
    // The dialog has to be gone before the next click, or otherWindow() could find the cancelled
    // one again.
    ASSERT_TRUE(answer(*dialog, "Save Download", {"key Escape"}));

    click(150, 385);
    dialog = otherWindow("Save Download");
    ASSERT_TRUE(dialog) << "no save dialog";
    ASSERT_TRUE(test::Screenshot(screens / "window-download-dialog.png"));
    // The suggested name is in the name field; the person types a full path over it.
    ASSERT_TRUE(
        answer(*dialog, "Save Download",
               {"key ctrl+a", "type --delay 15 '" + (chosen / "saved.txt").string() + "'", "key Return"}));
    // The file may exist before its text is in it, so the content is polled separately below.
    ASSERT_TRUE(test::Eventually([&] { return fs::exists(chosen / "saved.txt"); }));
    std::ifstream saved(chosen / "saved.txt");
    EXPECT_TRUE(test::Eventually([&] {
        std::ifstream in(chosen / "saved.txt");
        return std::string(std::istreambuf_iterator<char>(in), {}) == "the report's text\n";
    }));
    // Nothing landed in the home folder or its downloads.
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        EXPECT_NE(entry.path().filename(), "report.txt") << entry.path();
    }

    // A long download shows its progress until it is done.
    click(150, 445);
    dialog = otherWindow("Save Download");
    ASSERT_TRUE(dialog) << "no save dialog for the long download";
    ASSERT_TRUE(
        answer(*dialog, "Save Download",
               {"key ctrl+a", "type --delay 15 '" + (chosen / "big.bin").string() + "'", "key Return"}));
    // The progress window can be waited for without a race, as the server stops at half of the
    // file until releaseDownload().
    ASSERT_TRUE(otherWindow("Downloading big.bin", 10s)) << "no progress shown";
    ASSERT_TRUE(test::Screenshot(screens / "window-download-progress.png"));
    releaseDownload();
    EXPECT_TRUE(test::Eventually(
        [&] { return test::VisibleWindows(host->Pid(), "^Downloading big.bin$").empty(); }, 30s));
    // Read after the progress window has gone: 16 pieces of 65536 bytes make 1048576. A size of
    // 524288 would be a file cut off at the pause.
    EXPECT_EQ(fs::file_size(chosen / "big.bin"), 16u * 64 * 1024);
    EXPECT_EQ(host->Count("LinkPressed"), 0);
}

TEST_F(AppWindow, ClosingAsksThePageWithUnsavedWorkFirst) {
    start(site->URL("/guarded"));
    ASSERT_TRUE(shown("Guarded")) << title();
    // Typing into the page is the work that would be lost.
    for (int attempt = 0; attempt < 5 && !shown("Guarded: draft", 2s); ++attempt) {
        // The click puts the focus in the field and also counts as the interaction that browsers
        // want before they let a page object to being left.
        click(150, 25);
        test::ShellOutput("timeout 10 xdotool windowfocus --sync " + window);
        // Both commands go in one call: ctrl+a selects what an earlier attempt left behind, so a
        // retry gives "draft" and not "draftdraft".
        test::ShellOutput("xdotool key ctrl+a type --delay 20 draft");
    }
    ASSERT_EQ(title(), "Guarded: draft") << "the typing did not reach the page";

    // Asks the window to close as a window manager would, then answers the question. The result is
    // false both when no question appears and when the dialog does not go away, and a picture is
    // kept in either case.
    const auto closeAndAnswer = [&](const std::vector<std::string>& steps) {
        test::RequestClose(std::stoul(window));
        const auto question = otherWindow("Leave Page\\?");
        if (!question) {
            test::Screenshot(screens / "window-leave-missing.png");
            return false;
        }
        test::Screenshot(screens / "window-leave-question.png");
        return answer(*question, "Leave Page\\?", steps);
    };
    // Staying keeps the window, and the closing protocol never started.
    ASSERT_TRUE(closeAndAnswer({"key Escape"})) << "no question asked";
    EXPECT_EQ(host->Count("CancelClosing"), 0);
    // A wait of zero only looks: no value means that the process is still running.
    EXPECT_EQ(host->Wait(0ms), std::nullopt);
    EXPECT_EQ(title(), "Guarded: draft");

    ASSERT_TRUE(closeAndAnswer({"key alt+l"})) << "no question asked the second time";
    EXPECT_EQ(host->Wait(15s), 0);
    // Counted over both attempts, so one event shows that it came from the second close alone.
    EXPECT_EQ(host->Count("CancelClosing"), 1);
    EXPECT_EQ(host->Count("Closing"), 1);
}

TEST_F(AppWindow, NotificationsOfTheApplicationBecomeDesktopNotificationsThatAnswerClicks) {
    // A session bus of the test's own, with a notification server that writes down what it shows.
    const fs::path busLog = scratch.Path / "bus.log", record = scratch.Path / "notifications.txt";
    // The daemon prints its address to standard output, which lands in busLog. The loop below
    // reads the first line until it begins with "unix:", since the file is empty or missing at
    // first.
    test::Program bus("/usr/bin/dbus-daemon", {"--session", "--nofork", "--print-address=1"}, {}, busLog);
    std::string address;
    ASSERT_TRUE(test::Eventually([&] {
        std::ifstream in(busLog);
        std::getline(in, address);
        return address.rfind("unix:", 0) == 0;
    })) << "no session bus";
    test::ScopedEnvironment environment;
    // Set before start(), because a child process takes its environment at launch. The scope puts
    // the old value back when the test ends.
    environment.Set("DBUS_SESSION_BUS_ADDRESS", address);
    test::Program server(fs::path(VELMORA_SOURCE_DIR) / "tests/e2e/tools/notification-server.py",
                         {record.string()}, {{"DBUS_SESSION_BUS_ADDRESS", address}},
                         scratch.Path / "server.log");
    // The record file appearing is the sign that the script is up; only then may the host send to
    // it.
    ASSERT_TRUE(test::Eventually([&] { return fs::exists(record); }))
        << "the notification server did not start";

    start(site->URL("/notify"));
    ASSERT_TRUE(shown("Notify")) << title();
    for (int attempt = 0; attempt < 5 && !shown("Notify granted", 3s); ++attempt) {
        click(150, 25);
    }
    ASSERT_EQ(title(), "Notify granted");
    std::string line;
    EXPECT_TRUE(test::Eventually([&] {
        std::ifstream in(record);
        std::getline(in, line);
        return !line.empty();
    })) << "nothing shown";
    // Sent under the window's title, with the page's title and body, and clickable.
    ASSERT_EQ(line.substr(0, 2), "1|") << line;
    // The search starts at index 2, past the "1|" checked above, and so finds the bar that ends
    // the second field. For "1|abc|Build finished" that is index 5, and the comparison covers the
    // rest of the line from there, whatever the second field says.
    EXPECT_EQ(line.substr(line.find('|', 2)), "|Build finished|All 12 steps passed.|default") << line;

    // The person clicks it, then the server takes it away: the page hears of both.
    const auto serverSignal = [&](const std::string& signal, const std::string& arguments) {
        // The echo runs only if gdbus succeeded, so its word is the proof that the signal went
        // out.
        return test::ShellOutput("DBUS_SESSION_BUS_ADDRESS='" + address +
                                 "' gdbus emit --session --object-path /org/freedesktop/Notifications"
                                 " --signal org.freedesktop.Notifications." +
                                 signal + " " + arguments + " && echo sent") == "sent";
    };
    // The id is the 1 that the record line began with. The inner quotes keep "uint32 1" together
    // as one argument for gdbus.
    ASSERT_TRUE(serverSignal("ActionInvoked", "\"uint32 1\" default"));
    EXPECT_TRUE(shown("Notify clicked")) << title();
    ASSERT_TRUE(serverSignal("NotificationClosed", "\"uint32 1\" \"uint32 2\""));
    EXPECT_TRUE(shown("Notify clicked and closed")) << title();
}

TEST_F(AppWindow, TheInspectorOpensOnlyWhereItIsSwitchedOn) {
    // The inspector docks at the bottom of the window, over the page's colour.
    const auto pageAtTheBottom = [&] {
        // The screenshot covers the whole screen, so the window's position is added. The point
        // lies 5 pixels in from the bottom left corner, and its colour is the page's #3366aa in
        // parts. A failed screenshot counts as the page not being there.
        const fs::path picture = scratch.Path / "inspector.png";
        const auto geometry = test::GeometryOf(std::stoul(window));
        if (!test::Screenshot(picture)) {
            return false;
        }
        const auto pixel = test::PixelAt(picture, geometry.Left + 5, geometry.Top + geometry.Height - 5);
        return pixel.Red == 0x33 && pixel.Green == 0x66 && pixel.Blue == 0xaa;
    };
    for (const bool switchedOn : {false, true}) {
        SCOPED_TRACE(switchedOn ? "with --inspector" : "without");
        start(site->URL("/keys"),
              switchedOn ? std::vector<std::string>{"--inspector"} : std::vector<std::string>{});
        ASSERT_TRUE(shown("Keys")) << title();
        // The colour has to be seen first: otherwise a window not yet painted would pass for an
        // open inspector in the check after F12.
        ASSERT_TRUE(test::Eventually(pageAtTheBottom)) << "the page was not drawn";
        if (switchedOn) {
            keys("F12");
            EXPECT_TRUE(test::Eventually([&] { return !pageAtTheBottom(); })) << "no inspector";
            // The key opened the inspector; the page never saw it.
            EXPECT_EQ(title(), "Keys");
        } else {
            // The keys go to the page, and no inspector opens.
            keys("F12");
            EXPECT_TRUE(shown("Key F12")) << title();
            // The page gets a keydown for Control and Shift as well, and the title passes through
            // those. With Shift held the last key arrives as a capital I.
            keys("ctrl+shift+i");
            EXPECT_TRUE(shown("Key I")) << title();
            EXPECT_TRUE(pageAtTheBottom());
        }
        host.reset();
    }
}

TEST_F(AppWindow, TheApplicationsPageWritesAndReadsTheClipboard) {
    const fs::path typed = scratch.Path / "typed.txt";
    start(site->URL("/clipboard"));
    ASSERT_TRUE(shown("Clipboard")) << title();
    click(150, 25);
    ASSERT_TRUE(shown("Clipboard written")) << title();
    // Read by a separate program, which shows that the text reached the system's clipboard and not
    // just the page's own state.
    EXPECT_EQ(test::ShellOutput("timeout 10 xclip -o -selection clipboard"), "from the page");

    // The unnamed stream closes at the end of this statement, so the text is in the file before
    // xclip reads it.
    std::ofstream(typed) << "from another program";
    // Offered as the type the engine asks for (UTF8_STRING alone, as xterm offers, it does not read).
    test::ShellOutput("xclip -i -selection clipboard -t 'text/plain;charset=utf-8' '" + typed.string() +
                      "' >/dev/null 2>&1");

    // The read button starts at 60, so its middle is at 85.
    click(150, 85);
    EXPECT_TRUE(shown("Clipboard read: from another program")) << title();
}

TEST_F(AppWindow, ThePagePrintsThroughTheSystemsDialogToAFile) {
    start(site->URL("/print"));
    ASSERT_TRUE(shown("Quarterly figures")) << title();
    click(150, 125);
    // The dialog is found by its title among the host's windows, and the keys below go to the
    // first match.
    const auto dialogs = test::WaitForWindows(host->Pid(), "^Print$", 20s);
    ASSERT_FALSE(dialogs.empty()) << "no print dialog";
    // The only printer here is "Print to File": chosen, then printed with the dialog's default.
    test::ShellOutput("timeout 10 xdotool windowfocus --sync " + std::to_string(dialogs.front()));
    test::ShellOutput("xdotool key Down");
    test::ShellOutput("xdotool key Return");
    // The page sets this title after its call to window.print(), while the file is named after the
    // title it had when printing began.
    ASSERT_TRUE(shown("Printed")) << title();
    // Into the documents folder (here the home folder, which has none), under the page's title.
    const fs::path pdf = home / "Quarterly figures.pdf";
    // The file can appear after the title and be incomplete for a while. pdftotext gives no
    // matching text until then, so the whole command is repeated.
    EXPECT_TRUE(test::Eventually([&] {
        return test::ShellOutput("pdftotext '" + pdf.string() + "' -").find("Seventeen apples") !=
               std::string::npos;
    })) << "no PDF with the page's text";
}

// Stores the page's reported width as the measure of zoom: a larger zoom leaves fewer CSS pixels
// in the same window.
TEST_F(AppWindow, TheZoomStepsWithTheKeysAndStaysForTheNextStart) {
    // Takes the number from the title: "Zoom 1000" gives 1000. The space in the prefix passes over
    // the page's first title, which has no number yet. A result of 0 means that no width was
    // reported in time.
    const auto width = [&] {
        std::optional<int> found;
        test::Eventually([&] {
            window = host->VisibleWindow();
            const std::string name = window.empty() ? "" : host->WindowName(window);
            if (name.rfind("Zoom ", 0) == 0) {
                found = std::stoi(name.substr(5));
            }
            return found.has_value();
        });
        return found.value_or(0);
    };
    start(site->URL("/zoom"));
    const int plain = width();
    ASSERT_GT(plain, 0) << title();
    keys("ctrl+plus");
    ASSERT_TRUE(test::Eventually([&] { return width() < plain; })) << title();
    const int zoomed = width();
    // One step enlarges by a factor of 1.1, so a width of 1100 becomes about 1000. The margin of 2
    // allows for rounding to whole pixels.
    EXPECT_NEAR(zoomed, plain / 1.1, 2);
    // The first host is gone before the second starts, so the width seen next comes from what was
    // stored in the shared home folder and not from a process still running.
    host.reset();

    start(site->URL("/zoom"));
    EXPECT_EQ(width(), zoomed) << "the zoom was not kept";
    keys("ctrl+0");
    // Polled, as the page reports its new width only with a later frame.
    EXPECT_TRUE(test::Eventually([&] { return width() == plain; })) << title();
}

} // namespace
