// A page's settings and files through the whole real path under the test's X server: the page
// library in WebKit asks the host, the host answers by posting to the demo child, and the child's
// event stream hands the reply back to the page, which writes what it got into its title.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "support/DesktopSession.h"
#include "support/ScratchFolder.h"
#include "support/SessionBus.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
using test::Program;

namespace {

const std::filesystem::path binFolder = VELMORA_BIN_DIR;

// Reads a setting, writes it, reads it again, and shows the three answers as the title.
constexpr const char* settingsPage = R"html(<!doctype html>
<meta charset="utf-8">
<title>Settings pending</title>
<script type="module">
import { connect } from '/velmorabundle.js';
try {
    const bundle = await connect();
    const before = await bundle.settingRead('e2e.colour', 'unset');
    await bundle.settingWrite('e2e.colour', 'teal');
    const after = await bundle.settingRead('e2e.colour', 'unset');
    document.title = `Settings ${before} ${after}`;
} catch (error) {
    document.title = `Settings failed ${error}`;
}
</script>
)html";

// Saves a file of some kilobytes into the data folder, reads it back, lists the folder, and shows
// whether the bytes came back whole and the file was listed with its size.
constexpr const char* filesPage = R"html(<!doctype html>
<meta charset="utf-8">
<title>Files pending</title>
<script type="module">
import { connect, base64ToText, textToBase64 } from '/velmorabundle.js';
try {
    const bundle = await connect();
    let content = '';
    for (let i = 0; i < 400; ++i) {
        content += `line ${i}: caf\u00e9 \u20ac\n`;
    }
    const saved = await bundle.fileSave('{appuser}/e2e note.txt', textToBase64(content));
    const read = await bundle.fileRead('{appuser}/e2e note.txt');
    const listing = await bundle.directoryListing('{appuser}');
    const entry = listing.children.find((child) => child.name === 'e2e note.txt');
    const same = read.result && base64ToText(read.data) === content;
    const size = entry ? entry.length : -1;
    document.title = `Files saved ${saved.result} same ${same} listed ${size === new TextEncoder().encode(content).length}`;
} catch (error) {
    document.title = `Files failed ${error}`;
}
</script>
)html";

// Reads what no page should be able to read whole, one after another, while the page keeps asking
// for animation frames; shows each reply's "result" and whether frames came while it waited.
constexpr const char* hostilePage = R"html(<!doctype html>
<meta charset="utf-8">
<title>Hostile pending</title>
<script type="module">
import { connect } from '/velmorabundle.js';
try {
    const bundle = await connect();
    const results = [];
    let framesWhileWaiting = true;
    for (const path of ['{home}/pipe', '/dev/zero', '{home}', '{home}/large.bin', '', '{home}/a\u0000b']) {
        let frames = 0;
        let counting = true;
        const count = () => { if (counting) { ++frames; requestAnimationFrame(count); } };
        requestAnimationFrame(count);
        const reply = await bundle.fileRead(path);
        await new Promise((resolve) => requestAnimationFrame(resolve));
        counting = false;
        framesWhileWaiting = framesWhileWaiting && frames > 0;
        results.push(reply.result === false && Number.isInteger(reply.errorNumber));
    }
    document.title = `Hostile ${results.join(' ')} frames ${framesWhileWaiting}`;
} catch (error) {
    document.title = `Hostile failed ${error}`;
}
</script>
)html";

// Counts its loads in the session's storage and makes a round trip through the bridge on each.
constexpr const char* alivePage = R"html(<!doctype html>
<meta charset="utf-8">
<title>Alive pending</title>
<script type="module">
import { connect } from '/velmorabundle.js';
const loads = Number(sessionStorage.getItem('loads') || 0) + 1;
sessionStorage.setItem('loads', String(loads));
try {
    const bundle = await connect();
    await bundle.settingWrite('e2e.loads', String(loads));
    document.title = `Alive ${loads} ${await bundle.settingRead('e2e.loads', 'unset')}`;
} catch (error) {
    document.title = `Alive failed ${error}`;
}
</script>
)html";

// Shows, in order, every link and file name the application is opened with.
constexpr const char* openedPage = R"html(<!doctype html>
<meta charset="utf-8">
<title>Opened none</title>
<script type="module">
import { connect } from '/velmorabundle.js';
const bundle = await connect();
const seen = [];
bundle.on('internal_opened', (data) => {
    seen.push(...data.urls, ...data.paths.map((path) => 'file:' + path.split('/').pop()));
    document.title = `Opened ${seen.join(' ')}`;
});
</script>
)html";

// Takes dropped files as pages do (its own drop event), and shows the paths the host tells it.
constexpr const char* dropPage = R"html(<!doctype html>
<meta charset="utf-8">
<title>Drop pending</title>
<body style="margin:0;height:100vh">
<script type="module">
import { connect } from '/velmorabundle.js';
const bundle = await connect();
let dropped = 0;
let paths = [];
const show = () => { document.title = `Dropped page ${dropped} host ${paths.join(' ')}`; };
document.addEventListener('dragover', (event) => {
    event.preventDefault();
    if (!document.title.startsWith('Dropped')) document.title = 'Drop over';
});
document.addEventListener('drop', (event) => {
    event.preventDefault();
    dropped += 1;
    show();
});
bundle.on('internal_filesDropped', (data) => { paths = data.paths; show(); });
document.title = 'Drop ready';
</script>
)html";

struct DemoBridge : ::testing::Test {
    test::ScratchFolder scratch;
    std::filesystem::path home = scratch.Path / "home";
    std::map<std::string, std::string> environment = test::PrivateHomeEnvironment(home);

    void SetUp() override {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "no display: run under script/xvfb-run";
        }
        // The real demo child, installed newer than the shipped copy so that it stays, with the
        // test's page in place of the demo page.
        const auto application = home / ".local/share/com.velmorabundle.demo/application";
        std::filesystem::create_directories(application.parent_path());
        std::filesystem::copy(binFolder / "resources/compiled/linux", application,
                              std::filesystem::copy_options::recursive);
        std::ofstream(application / "application.json", std::ios::trunc)
            << R"({"version": 999, "bundleId": "com.velmorabundle.demo"})";
        usePage(settingsPage);
    }

    void usePage(const char* page) {
        const auto application = home / ".local/share/com.velmorabundle.demo/application";
        std::ofstream(application / "web/index.html", std::ios::trunc) << page;
    }

    std::string log() {
        std::ifstream stream(scratch.Path / "demo.log");
        return std::string(std::istreambuf_iterator<char>(stream), {});
    }

    // Waits until the demo's page shows exactly this title; returns its window, or nothing.
    std::optional<unsigned long> runUntil(Program& demo, const std::string& title) {
        std::optional<unsigned long> found;
        test::WaitFor(
            [&] {
                const auto windows = test::VisibleWindows(demo.Pid, "^" + title + "$");
                if (!windows.empty()) {
                    found = windows.front();
                }
                return found.has_value();
            },
            40s);
        return found;
    }
};

TEST_F(DemoBridge, APageWritesASettingAndReadsItBackAcrossTwoRuns) {
    for (const std::string expected : {"Settings unset teal", "Settings teal teal"}) {
        Program demo(binFolder / "velmorabundle-demo", {}, environment, scratch.Path / "demo.log");
        const auto window = runUntil(demo, expected);
        ASSERT_TRUE(window) << expected << "\n" << log();
        test::RequestClose(*window);
        EXPECT_EQ(demo.WaitExit(15s), 0) << log();
    }
}

// Over HTTPS the child shows a certificate it made at its start; the host's replies must still
// reach the page, sent to the server whose key answered the host's first poll.
TEST_F(DemoBridge, RepliesReachThePageOfASecureChild) {
    Program runner(binFolder / "velmorabundle-run",
                   {"--bundle-id=com.velmorabundle.demo", "--executable-name=velmorabundleweb", "--secure"},
                   environment, scratch.Path / "demo.log");
    const auto window = runUntil(runner, "Settings unset teal");
    ASSERT_TRUE(window) << log();
    test::RequestClose(*window);
    EXPECT_EQ(runner.WaitExit(15s), 0) << log();
}

TEST_F(DemoBridge, APageSavesReadsAndListsAFileInTheDataFolder) {
    usePage(filesPage);
    Program demo(binFolder / "velmorabundle-demo", {}, environment, scratch.Path / "demo.log");
    const auto window = runUntil(demo, "Files saved true same true listed true");
    ASSERT_TRUE(window) << log();
    EXPECT_TRUE(std::filesystem::exists(home / ".local/share/com.velmorabundle.demo/e2e note.txt"));
    test::RequestClose(*window);
    EXPECT_EQ(demo.WaitExit(15s), 0) << log();
}

// A pipe, a device, a folder, a file over the limit, an empty path and a path with a NUL: each is
// answered with "result" false, and the host goes on answering (nothing blocks on the pipe or
// reads the device without end).
TEST_F(DemoBridge, HostileReadsAreEachAnsweredWithResultFalse) {
    usePage(hostilePage);
    ASSERT_EQ(::mkfifo((home / "pipe").c_str(), 0600), 0);
    std::ofstream(home / "large.bin").close();
    std::filesystem::resize_file(home / "large.bin", (std::size_t{256} << 20) + 1);
    Program demo(binFolder / "velmorabundle-demo", {}, environment, scratch.Path / "demo.log");
    const auto window = runUntil(demo, "Hostile true true true true true true frames true");
    ASSERT_TRUE(window) << log();
    test::RequestClose(*window);
    EXPECT_EQ(demo.WaitExit(15s), 0) << log();
}

// The page's web process dies (a crash, an out-of-memory kill): the page comes back by itself with
// a working bridge; a second death within a minute leaves the host's page, whose "Reload" brings
// it back.
TEST_F(DemoBridge, APageWhoseProcessDiesComesBackWithItsBridge) {
    usePage(alivePage);
    Program runner(binFolder / "velmorabundle-run",
                   {"--bundle-id=com.velmorabundle.demo", "--executable-name=velmorabundleweb", "--events"},
                   environment, scratch.Path / "demo.log");
    const auto killWebProcess = [&] {
        const std::string pid =
            test::ShellOutput("pgrep -P " + std::to_string(runner.Pid) + " WebKitWebProces");
        return !pid.empty() && std::system(("kill -KILL " + pid).c_str()) == 0;
    };
    ASSERT_TRUE(runUntil(runner, "Alive 1 1")) << log();
    ASSERT_TRUE(killWebProcess());
    ASSERT_TRUE(runUntil(runner, "Alive 2 2")) << log();
    ASSERT_TRUE(killWebProcess());
    const auto stopped = runUntil(runner, "This page stopped");
    ASSERT_TRUE(stopped) << log();
    EXPECT_NE(log().find(R"("event":"PageProcessEnded","reason":"crashed","reloading":true)"),
              std::string::npos)
        << log();
    EXPECT_NE(log().find(R"("event":"PageProcessEnded","reason":"crashed","reloading":false)"),
              std::string::npos)
        << log();
    // Its one button has the focus.
    test::ShellOutput("timeout 10 xdotool windowfocus --sync " + std::to_string(*stopped));
    test::ShellOutput("xdotool key Return");
    const auto window = runUntil(runner, "Alive 3 3");
    ASSERT_TRUE(window) << log();
    test::RequestClose(*window);
    EXPECT_EQ(runner.WaitExit(15s), 0) << log();
}

// A link of the demo's scheme and a file reach the page: given to the first start, handed over by
// a second start, and opened from the desktop (gio open, through the packaged desktop entry).
TEST_F(DemoBridge, LinksAndFilesOpenedWithTheApplicationReachItsPage) {
    usePage(openedPage);
    test::PrivateSessionBus bus(scratch.Path);
    environment["DBUS_SESSION_BUS_ADDRESS"] = bus.Address;
    const auto notes = scratch.Path / "notes.txt";
    std::ofstream(notes) << "notes";

    Program first(binFolder / "velmorabundle-demo", {"velmorademo://invite/1"}, environment,
                  scratch.Path / "demo.log");
    ASSERT_TRUE(runUntil(first, "Opened velmorademo://invite/1")) << log();
    {
        Program second(binFolder / "velmorabundle-demo",
                       {"velmorademo://invite/2", notes.string(), "other://invite/2", "--verbose"},
                       environment, scratch.Path / "second.log");
        EXPECT_EQ(second.WaitExit(20s), 0);
    }
    // The other scheme and the option are refused: the title holds exactly what was taken.
    ASSERT_TRUE(runUntil(first, "Opened velmorademo://invite/1 velmorademo://invite/2 file:notes.txt"))
        << log();

    // The desktop entry as the package installs it, its program the one built here.
    const auto applications = home / ".local/share/applications";
    std::filesystem::create_directories(applications);
    {
        std::ifstream packaged(binFolder.parent_path() / "packaging/com.velmorabundle.demo.desktop");
        std::ofstream installed(applications / "com.velmorabundle.demo.desktop");
        for (std::string line; std::getline(packaged, line);) {
            installed << (line.rfind("Exec=", 0) == 0
                              ? "Exec=" + (binFolder / "velmorabundle-demo").string() + " %U"
                              : line)
                      << "\n";
        }
    }
    std::string environmentText;
    for (const auto& [name, value] : environment) {
        environmentText += name + "='" + value + "' ";
    }
    ASSERT_EQ(test::ShellOutput("update-desktop-database '" + applications.string() + "' && echo done"),
              "done");
    test::ShellOutput("env " + environmentText + "timeout 20 gio open velmorademo://invite/3");
    const auto window = runUntil(
        first, "Opened velmorademo://invite/1 velmorademo://invite/2 file:notes.txt velmorademo://invite/3");
    ASSERT_TRUE(window) << log();
    test::RequestClose(*window);
    EXPECT_EQ(first.WaitExit(15s), 0) << log();
}

// A file dragged from another program onto the page: the page has its drop event, and the host
// tells it the file's path, which its file calls take.
TEST_F(DemoBridge, AFileDroppedOntoThePageComesWithItsPath) {
    usePage(dropPage);
    const auto notes = scratch.Path / "dropped notes.txt";
    std::ofstream(notes) << "notes";
    Program demo(binFolder / "velmorabundle-demo", {}, environment, scratch.Path / "demo.log");
    const auto window = runUntil(demo, "Drop ready");
    ASSERT_TRUE(window) << log();
    Program source("/usr/bin/python3", {VELMORA_SOURCE_DIR "/tests/e2e/tools/drag-source.py", notes.string()},
                   {}, scratch.Path / "source.log");
    ASSERT_FALSE(test::WaitForWindows(source.Pid, "^Drag source$", 20s).empty());
    const auto target = test::GeometryOf(*window);

    // Pressed on the source's button, then moved over the page until the page feels the drag.
    test::ShellOutput("xdotool mousemove 80 40 mousedown 1");
    const int x = target.Left + target.Width / 2, y = target.Top + target.Height / 2;
    int step = 0;
    const bool over = test::WaitFor(
        [&] {
            ++step;
            test::ShellOutput("xdotool mousemove " + std::to_string(80 + (x - 80) * std::min(step, 10) / 10) +
                              " " + std::to_string(40 + (y - 40) * std::min(step, 10) / 10));
            return !test::VisibleWindows(demo.Pid, "^Drop over$").empty();
        },
        20s);
    test::ShellOutput("xdotool mouseup 1");
    ASSERT_TRUE(over) << "the page felt no drag";
    // The page's own drop event came, and the host told it the file's path.
    EXPECT_TRUE(runUntil(demo, "Dropped page 1 host " + notes.string()))
        << log() << test::ShellOutput("xdotool search --onlyvisible --name . getwindowname %@");
}

} // namespace
