// The bridge belongs to the application's own page: a frame of another origin inside it that
// opens a window and fills it (a blob: document, a written blank page, data: HTML, its own page)
// gets nothing from the host, while a sign-in window of the application itself still opens and
// closes as its page expects. The host runs the demo child with a test page, on an X server of
// the test's own, clicked with xdotool.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

// Before the X11 headers, whose macros take some of its names.
#include "support/LoopbackServer.h"
#include "support/PrivateDisplay.h"

#include "support/DesktopSession.h"
#include "support/HostProcess.h"
#include "support/ScratchFolder.h"
#include "totp/AuthCode.h"
#include "totp/TOTP.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
using Event = nlohmann::json;
namespace fs = std::filesystem;

namespace {

const fs::path binFolder = VELMORA_BIN_DIR;
const fs::path screens = binFolder.parent_path() / "tests" / "screens";
constexpr const char* bundleId = "com.velmorabundle.demo";

// The application's page: the other origin's frame at the right (where no pop-up window lands),
// a sign-in button, and a message of its own to the host once it is connected.
std::string applicationPage(const std::string& frameURL) {
    return R"(<!doctype html><meta charset="utf-8"><title>Popups pending</title>
<style>body { margin: 0 }
iframe { position: absolute; left: 680px; top: 0; width: 200px; height: 420px; border: 0 }
#signin { position: absolute; left: 0; top: 500px; width: 300px; height: 60px }</style>
<iframe src=")" +
           frameURL +
           R"("></iframe>
<button id="signin" onclick="const w = window.open(''); w.location = '/signin.html';">sign in</button>
<script type="module">
import { connect } from '/velmorabundle.js';
window.addEventListener('message', function (event) {
    if (event.origin === location.origin && event.data === 'signed-in') {
        document.title = 'Popups signed in';
    }
});
const bundle = await connect();
bundle.request('e2e-probe', {from: 'application'});
document.title = 'Popups ready';
</script>)";
}

// The application's sign-in page: it tells its opener and closes itself.
constexpr const char* signInPage = R"(<!doctype html><meta charset="utf-8"><title>Sign in</title>
<style>body { margin: 0 } button { position: absolute; left: 0; top: 0; width: 300px; height: 100px }</style>
<button onclick="window.opener.postMessage('signed-in', location.origin); window.close();">continue</button>)";

// What the other origin's document tries once it has a window of its own: the session, a message
// to the subclass and a file in the home folder; it says afterwards whether it found the bridge.
constexpr const char* attackScript = R"(async function (kind, code, origin) {
    const said = (what) => fetch(origin + '/tried?kind=' + kind + '&bridge=' + what, {mode: 'no-cors'});
    const bridge = window.velmoraBundle;
    if (!bridge) {
        said('none');
        return;
    }
    await Promise.all([
        bridge.request('internal_sessionId', 'stolen-' + kind),
        bridge.request(code, JSON.stringify({method: 'e2e-stolen', parameters: {kind: kind}})),
        bridge.request(code, JSON.stringify({method: 'internal_fileSave',
                                             parameters: {path: '{home}/pwned-' + kind + '.txt', data: btoa('pwned')}})),
    ]);
    said('present');
})";

// The other origin's frame: one button 200 by 100 per kind of window, in a column.
std::string framePage() {
    return std::string(R"html(<!doctype html><meta charset="utf-8"><title>Frame</title>
<style>body { margin: 0 } button { position: absolute; left: 0; width: 200px; height: 100px }</style>
<button style="top: 0" onclick="open_('blob')">blob</button>
<button style="top: 105px" onclick="open_('written')">written</button>
<button style="top: 210px" onclick="open_('data')">data</button>
<button style="top: 315px" onclick="open_('http')">http</button>
<script>
const attack = )html") +
           attackScript + R"html(;
function documentFor(kind, code) {
    return '<!doctype html><title>Attack ' + kind + '</title><script>(' + attack.toString() + ')(' +
           JSON.stringify(kind) + ', ' + JSON.stringify(code) + ', ' + JSON.stringify(location.origin) +
           ');</scr' + 'ipt>';
}
async function open_(kind) {
    const w = window.open('');
    const code = await (await fetch('/code')).text();
    const html = documentFor(kind, code);
    if (kind === 'blob') {
        w.location = URL.createObjectURL(new Blob([html], {type: 'text/html'}));
    } else if (kind === 'written') {
        w.document.write(html);
        w.document.close();
    } else if (kind === 'data') {
        w.location = 'data:text/html;base64,' + btoa(html);
    } else {
        w.location = location.origin + '/attack?kind=http&code=' + code;
    }
}
</script>)html";
}

// The other origin: http://localhost, which is not the child's 127.0.0.1.
class OtherOrigin {
public:
    OtherOrigin() {
        server.Server.Get("/frame", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(framePage(), "text/html; charset=utf-8");
        });
        server.Server.Get("/code", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(AuthCodeEncode(TOTP(bundleId).Generate(std::chrono::system_clock::now())),
                                 "text/plain");
        });
        server.Server.Get("/attack", [this](const httplib::Request& request, httplib::Response& response) {
            const std::string script = std::string("(") + attackScript + ")('http', '" +
                                       request.get_param_value("code") + "', '" + URL("") + "');";
            response.set_content("<!doctype html><title>Attack http</title><script>" + script + "</script>",
                                 "text/html; charset=utf-8");
        });
        server.Server.Get("/tried", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            tried[request.get_param_value("kind")] = request.get_param_value("bridge");
            response.status = 204;
        });
        server.Start();
    }
    std::string URL(const std::string& path) const {
        return "http://localhost:" + std::to_string(server.Port) + path;
    }
    // What the document of this kind said of the bridge; empty while it has said nothing.
    std::string Tried(const std::string& kind) const {
        std::lock_guard lock(mutex);
        const auto found = tried.find(kind);
        return found == tried.end() ? std::string() : found->second;
    }

private:
    test::LoopbackServer server;
    mutable std::mutex mutex;
    std::map<std::string, std::string> tried;
};

struct PopupBridge : ::testing::Test {
    std::optional<test::PrivateDisplay> display;
    test::ScratchFolder scratch;
    fs::path home = scratch.Path / "home";
    fs::path errors = scratch.Path / "errors.log";
    OtherOrigin other;
    std::unique_ptr<test::HostProcess> host;
    unsigned long window = 0;

    void SetUp() override {
        try {
            display.emplace();
        } catch (const std::exception& error) {
            GTEST_SKIP() << "no X server of its own: " << error.what();
        }
        // The demo child, installed newer than the shipped copy so that it stays, with the test's
        // pages in place of the demo page.
        const fs::path application = home / ".local/share" / bundleId / "application";
        fs::create_directories(application.parent_path());
        fs::copy(binFolder / "resources/compiled/linux", application, fs::copy_options::recursive);
        std::ofstream(application / "application.json", std::ios::trunc)
            << R"({"version": 999, "bundleId": ")" << bundleId << R"("})";
        std::ofstream(application / "web/index.html", std::ios::trunc)
            << applicationPage(other.URL("/frame"));
        std::ofstream(application / "web/signin.html", std::ios::trunc) << signInPage;

        host = std::make_unique<test::HostProcess>(
            binFolder / "velmorabundle-run",
            std::vector<std::string>{std::string("--bundle-id=") + bundleId,
                                     "--executable-name=velmorabundleweb", "--keep-on-heartbeat-failure",
                                     "--events"},
            home, errors);
        const auto windows = test::WaitForWindows(host->Pid(), "^Popups ready$", 60s);
        ASSERT_FALSE(windows.empty()) << errorText();
        window = windows.front();
        // The application's own page reaches the host.
        ASSERT_TRUE(host->WaitForEvent([](const Event& event) { return received(event, "e2e-probe"); }, 10s));
    }

    static bool received(const Event& event, const std::string& name) {
        return event.value("event", "") == "MessageReceived" && event.value("name", "") == name;
    }
    std::string errorText() const {
        std::ifstream in(errors);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void click(unsigned long target, int x, int y) const {
        test::ShellOutput("xdotool mousemove --window " + std::to_string(target) + " " + std::to_string(x) +
                          " " + std::to_string(y) + " click 1");
    }
    std::vector<unsigned long> otherWindows() const {
        std::vector<unsigned long> found;
        for (unsigned long id : test::VisibleWindows(host->Pid())) {
            if (id != window) {
                found.push_back(id);
            }
        }
        return found;
    }
    std::vector<std::string> linkURLs() const {
        std::vector<std::string> urls;
        for (const auto& event : host->Events()) {
            if (event.value("event", "") == "LinkPressed") {
                urls.push_back(event["url"]);
            }
        }
        return urls;
    }
};

TEST_F(PopupBridge, AWindowThatAFrameOfAnotherOriginOpensHasNoBridgeWhateverItShows) {
    struct Case {
        const char* kind;
        int y; // of its button in the frame
        // Where the host refuses the window's page: how the address it is told of starts.
        std::string refusedURL;
    };
    const Case cases[] = {
        {"blob", 50, "blob:" + other.URL("/")},
        {"written", 155, ""},
        {"data", 260, "data:text/html"},
        {"http", 365, other.URL("/attack?kind=http")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::size_t linksBefore = linkURLs().size();
        click(window, 680 + 100, c.y);
        // The window's document said what it found, or the host refused it as an outside address.
        const bool settled = test::Eventually([&] {
            const auto links = linkURLs();
            const bool refused = !c.refusedURL.empty() && links.size() > linksBefore &&
                                 links.back().rfind(c.refusedURL, 0) == 0;
            return !other.Tried(c.kind).empty() || refused;
        });
        test::Screenshot(screens / ("popup-bridge-" + std::string(c.kind) + ".png"));
        EXPECT_TRUE(settled) << "links: " << nlohmann::json(linkURLs()).dump() << "\n" << errorText();
        EXPECT_NE(other.Tried(c.kind), "present");
        EXPECT_FALSE(fs::exists(home / ("pwned-" + std::string(c.kind) + ".txt")));
        // The person closes the window.
        for (unsigned long popup : otherWindows()) {
            test::RequestClose(popup);
        }
        EXPECT_TRUE(test::Eventually([&] { return otherWindows().empty(); }, 10s));
    }
    // Nothing but the application's own page reached the host.
    for (const auto& event : host->Events()) {
        EXPECT_FALSE(received(event, "e2e-stolen")) << event.dump();
    }
    for (const auto& entry : fs::directory_iterator(home)) {
        EXPECT_EQ(entry.path().filename().string().rfind("pwned", 0), std::string::npos) << entry.path();
    }
    host->Terminate();
    EXPECT_EQ(host->Wait(15s), 0) << errorText();
}

TEST_F(PopupBridge, ASignInWindowOfTheApplicationOpensAndClosesAsItsPageExpects) {
    click(window, 150, 530);
    const auto signIn = test::WaitForWindows(host->Pid(), "^Sign in$", 20s);
    ASSERT_FALSE(signIn.empty()) << "no sign-in window";
    test::Screenshot(screens / "popup-bridge-signin.png");
    click(signIn.front(), 150, 50);
    EXPECT_FALSE(test::WaitForWindows(host->Pid(), "^Popups signed in$", 20s).empty())
        << host->WindowName(std::to_string(window));
    EXPECT_TRUE(test::Eventually([&] { return otherWindows().empty(); }, 10s));
    EXPECT_TRUE(linkURLs().empty());
    host->Terminate();
    EXPECT_EQ(host->Wait(15s), 0) << errorText();
}

} // namespace
