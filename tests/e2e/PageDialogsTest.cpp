// The page's dialogs and window commands in the real host window under the test's X server. The
// test plays the application: it serves the page, which sends the bridge messages the test hands
// it, and receives the host's replies as the application would; the dialogs are answered with
// xdotool as a person would.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>

#include "common/Base64.h"
#include "platform/Json.h"
#include "totp/AuthCode.h"
// Before the X11 headers, whose macros take some of its names.
#include "support/LoopbackServer.h"
#include "support/PrivateDisplay.h"

#include "support/DesktopSession.h"
#include "support/ScratchFolder.h"
#include "totp/TOTP.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
using test::Program;
namespace fs = std::filesystem;

namespace {

const fs::path binFolder = VELMORA_BIN_DIR;
const fs::path screens = binFolder.parent_path() / "tests" / "screens";
constexpr const char* bundleId = "com.velmorabundle.e2e.dialogs";
constexpr const char* pageTitle = "Dialog drive";

// Asks the test for the next bridge message every tenth of a second and hands it to the host
// without waiting: the host answers the request only once the dialog has ended.
constexpr const char* drivingPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Dialog drive</title></head>
<body style="background:#fff"><h1>Dialog drive</h1>
<script>
(async function () {
    await window.velmoraBundle.request('internal_sessionId', 'e2e');
    for (;;) {
        try {
            const answer = await fetch('/next', {cache: 'no-store'});
            if (answer.status === 200) {
                const command = await answer.json();
                window.velmoraBundle.request(command.code, JSON.stringify(command.envelope));
            }
        } catch (error) {
        }
        await new Promise(function (resolve) { setTimeout(resolve, 100); });
    }
})();
</script></body></html>)html";

// The application's side: the page, its queue of messages, and the host's replies.
class Application {
public:
    Application() {
        server.Server.Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(drivingPage, "text/html");
        });
        server.Server.Get("/next", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(mutex);
            if (queue.empty()) {
                response.status = 204;
                return;
            }
            response.set_content(queue.front().dump(), "application/json");
            queue.pop_front();
        });
        server.Server.Post(R"(/velmorabundle/.*)",
                           [this](const httplib::Request& request, httplib::Response&) {
                               if (request.has_header("Bundle-Data")) {
                                   return; // the system data of the announcement
                               }
                               std::lock_guard lock(mutex);
                               replies.push_back(Json::parse(request.body, nullptr, false));
                               arrived.notify_all();
                           });
        server.Start();
    }

    std::string URL() const { return server.URL(""); }

    // The page sends this message next, signed with the code of the moment.
    void Send(const std::string& name, const Json& payload) {
        const std::string code = AuthCodeEncode(page.Generate(std::chrono::system_clock::now()));
        std::lock_guard lock(mutex);
        queue.push_back(Json{{"code", code}, {"envelope", {{"method", name}, {"parameters", payload}}}});
    }

    // The next reply of the host, as {"name", "data"}; null when none comes in time.
    Json NextReply(std::chrono::milliseconds timeout = 30s) {
        std::unique_lock lock(mutex);
        if (!arrived.wait_for(lock, timeout, [this] { return !replies.empty(); })) {
            return nullptr;
        }
        Json reply = replies.front();
        replies.pop_front();
        return reply;
    }

    bool NoReplyWithin(std::chrono::milliseconds time) {
        std::unique_lock lock(mutex);
        return !arrived.wait_for(lock, time, [this] { return !replies.empty(); });
    }

private:
    test::LoopbackServer server;
    TOTP page{bundleId};
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Json> queue;
    std::deque<Json> replies;
};

// Keys, clicks and focus on a display of the test's own: the tests of the real backends that run
// beside it open windows on the shared one.
struct PageDialogs : ::testing::Test {
    std::optional<test::PrivateDisplay> display;
    test::ScratchFolder scratch;
    fs::path home = scratch.Path / "home";
    fs::path files = scratch.Path / "files";
    fs::path events = scratch.Path / "events.log";
    Application application;
    std::unique_ptr<Program> host;
    unsigned long hostWindow = 0;

    void SetUp() override {
        try {
            display.emplace();
        } catch (const std::exception& error) {
            GTEST_SKIP() << "no X server of its own: " << error.what();
        }
        fs::create_directories(files);
    }

    void startHost() {
        std::map<std::string, std::string> environment = test::PrivateHomeEnvironment(home);
        environment["GSETTINGS_BACKEND"] = "memory";
        host = std::make_unique<Program>(binFolder / "velmorabundle-run",
                                         std::vector<std::string>{"--bundle-id=" + std::string(bundleId),
                                                                  "--application-url=" + application.URL(),
                                                                  "--events"},
                                         environment, events);
        const auto windows = test::WaitForWindows(host->Pid, std::string("^") + pageTitle + "$", 40s);
        ASSERT_FALSE(windows.empty()) << log();
        hostWindow = windows.front();
    }

    std::string log() {
        std::ifstream stream(events);
        return std::string(std::istreambuf_iterator<char>(stream), {});
    }

    // The dialog of that title once it is on screen.
    std::optional<test::WindowGeometry> dialog(const std::string& title) {
        std::optional<test::WindowGeometry> found;
        test::WaitFor(
            [&] {
                const auto windows = test::VisibleWindows(host->Pid, "^" + title + "$");
                if (windows.empty()) {
                    return false;
                }
                found = test::GeometryOf(windows.front());
                return true;
            },
            20s);
        return found;
    }

    // A window of the host that was not on screen before, once it is.
    std::optional<test::WindowGeometry> newWindow(const std::vector<unsigned long>& before) {
        std::optional<test::WindowGeometry> found;
        test::WaitFor(
            [&] {
                for (unsigned long id : test::VisibleWindows(host->Pid)) {
                    if (std::find(before.begin(), before.end(), id) == before.end()) {
                        found = test::GeometryOf(id);
                        return true;
                    }
                }
                return false;
            },
            10s);
        return found;
    }

    // Focuses the dialog and runs xdotool steps on it, one after the other.
    void act(const test::WindowGeometry& on, const std::vector<std::string>& steps) {
        test::ShellOutput("timeout 10 xdotool windowfocus --sync " + std::to_string(on.Id));
        // The chooser sets up its fields a moment after it appears.
        std::this_thread::sleep_for(500ms);
        for (const auto& step : steps) {
            test::ShellOutput("timeout 20 xdotool " + step);
        }
    }

    // As act, for choosers whose fields follow the keys with some delay: while the dialog is
    // still there a while after the steps, the person tries the last steps again, as a person
    // whose keys went too early would.
    void actUntilAnswered(const std::string& title, const test::WindowGeometry& on,
                          const std::vector<std::string>& steps, const std::vector<std::string>& again) {
        act(on, steps);
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (test::WaitFor([&] { return test::VisibleWindows(host->Pid, "^" + title + "$").empty(); },
                              3s)) {
                return;
            }
            act(on, again);
        }
    }

    static Json threeButtons(const std::string& id, const std::string& title) {
        return {{"sessionId", "e2e"},
                {"id", id},
                {"title", title},
                {"message", "Save the changes to the document?"},
                {"explanation", "Your changes are lost if you don't save them."},
                {"icon", 1},
                {"actionButton", {{"caption", "Save"}}},
                {"cancelButton", {{"caption", "Cancel"}, {"default", false}, {"cancel", true}}},
                {"alternateButton", {{"caption", "Don't Save"}, {"default", false}}}};
    }
};

// The immutable mark on a folder, which stops even the superuser from creating files in it; taken
// off again when the test ends, also early, so that the folder can be removed.
struct ImmutableMark {
    void Set(const fs::path& folder) {
        Done = std::system(("chattr +i '" + folder.string() + "' 2>/dev/null").c_str()) == 0;
        marked = folder;
    }
    ~ImmutableMark() {
        if (Done) {
            std::system(("chattr -i '" + marked.string() + "'").c_str());
        }
    }
    bool Done = false;

private:
    fs::path marked;
};

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(PageDialogs, AThreeButtonDialogAnsweredWithEnterEscapeAndAClick) {
    startHost();

    application.Send("internal_messageDialog", threeButtons("enter", "Question one"));
    auto shown = dialog("Question one");
    ASSERT_TRUE(shown) << log();
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(test::Screenshot(screens / "page-message-dialog.png"));
    act(*shown, {"key Return"});
    EXPECT_EQ(application.NextReply(),
              (Json{{"name", "internal_messageDialog"}, {"data", {{"id", "enter"}, {"button", 0}}}}));

    application.Send("internal_messageDialog", threeButtons("escape", "Question two"));
    shown = dialog("Question two");
    ASSERT_TRUE(shown);
    act(*shown, {"key Escape"});
    EXPECT_EQ(application.NextReply(),
              (Json{{"name", "internal_messageDialog"}, {"data", {{"id", "escape"}, {"button", 1}}}}));

    // The buttons share the row at the dialog's foot in equal parts: the third button, the
    // alternate one, is the first from the left.
    application.Send("internal_messageDialog", threeButtons("click", "Question three"));
    shown = dialog("Question three");
    ASSERT_TRUE(shown);
    std::this_thread::sleep_for(300ms);
    const int x = shown->Left + shown->Width / 6;
    const int y = shown->Top + shown->Height - 22;
    test::ShellOutput("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    EXPECT_EQ(application.NextReply(),
              (Json{{"name", "internal_messageDialog"}, {"data", {{"id", "click"}, {"button", 2}}}}));
}

TEST_F(PageDialogs, FileDialogsChooseSaveAndCancel) {
    fs::create_directories(files / "pair");
    std::ofstream(files / "pair" / "one.txt") << "1";
    std::ofstream(files / "pair" / "two.txt") << "2";
    fs::create_directories(files / "album");
    std::ofstream(files / "existing.bin") << "an older and longer content";
    startHost();
    const auto type = [](const fs::path& path) { return "type --delay 15 '" + path.string() + "'"; };

    // Two files: into their folder by its path, then both.
    application.Send("internal_fileSelect",
                     {{"id", "open"}, {"title", "Open two"}, {"allowMultipleSelections", true}});
    auto shown = dialog("Open two");
    ASSERT_TRUE(shown) << log();
    actUntilAnswered("Open two", *shown,
                     {"key ctrl+l", "sleep 0.3", type((files / "pair").string() + "/"),
                      "sleep 0.5 key Return sleep 1 key ctrl+a", "sleep 0.3 key Return"},
                     {"key ctrl+a", "sleep 0.3 key Return"});
    Json reply = application.NextReply();
    ASSERT_EQ(reply["name"], "internal_fileSelect") << reply;
    EXPECT_EQ(reply["data"]["id"], "open");
    EXPECT_EQ(reply["data"]["result"], true);
    const std::set<std::string> paths(reply["data"]["paths"].begin(), reply["data"]["paths"].end());
    EXPECT_EQ(paths, (std::set<std::string>{(files / "pair" / "one.txt").string(),
                                            (files / "pair" / "two.txt").string()}));

    application.Send("internal_fileSelect", {{"id", "open-cancel"}, {"title", "Open none"}});
    shown = dialog("Open none");
    ASSERT_TRUE(shown);
    actUntilAnswered("Open none", *shown, {"key Escape"}, {"key Escape"});
    EXPECT_EQ(application.NextReply(),
              (Json{{"name", "internal_fileSelect"},
                    {"data", {{"id", "open-cancel"}, {"result", false}, {"paths", Json::array()}}}}));

    // Over an existing file: GTK asks first, and its default answer replaces the file.
    const std::string bytes("\x00\x01 new\r\n\xff", 9);
    application.Send("internal_fileSaveDialog", {{"id", "save"},
                                                 {"title", "Save over"},
                                                 {"suggestedFilename", "ignored.txt"},
                                                 {"data", Base64Encode(bytes)}});
    shown = dialog("Save over");
    ASSERT_TRUE(shown);
    const auto before = test::VisibleWindows(host->Pid);
    act(*shown, {"key ctrl+a", type(files / "existing.bin"), "sleep 0.5 key Return"});
    const auto question = newWindow(before);
    ASSERT_TRUE(question) << "no question before replacing";
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(test::Screenshot(screens / "page-save-replace.png"));
    act(*question, {"key Return"});
    EXPECT_EQ(
        application.NextReply(),
        (Json{{"name", "internal_fileSaveDialog"},
              {"data", {{"id", "save"}, {"path", (files / "existing.bin").string()}, {"result", true}}}}));
    EXPECT_EQ(readFile(files / "existing.bin"), bytes);

    // A folder the host may not write to: without write permission, or for the superuser, whom
    // permissions do not stop, one marked immutable (where the file system has the mark).
    const fs::path locked = files / "locked";
    fs::create_directories(locked);
    ImmutableMark mark;
    int lockedError = EACCES;
    if (::geteuid() == 0) {
        lockedError = EPERM;
        mark.Set(locked);
    } else {
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    }
    if (::geteuid() == 0 && !mark.Done) {
        std::cout << "[ NOTE     ] no folder can be made unwritable for the superuser here" << std::endl;
    } else {
        application.Send("internal_fileSaveDialog",
                         {{"id", "locked"}, {"title", "Save locked"}, {"data", "aGk="}});
        shown = dialog("Save locked");
        ASSERT_TRUE(shown);
        act(*shown, {"key ctrl+a", type(locked / "note.txt"), "sleep 0.5 key Return"});
        EXPECT_EQ(application.NextReply(), (Json{{"name", "internal_fileSaveDialog"},
                                                 {"data",
                                                  {{"id", "locked"},
                                                   {"path", (locked / "note.txt").string()},
                                                   {"result", false},
                                                   {"errorNumber", lockedError},
                                                   {"errorMessage", std::strerror(lockedError)}}}}));
        EXPECT_FALSE(fs::exists(locked / "note.txt"));
    }

    application.Send("internal_fileSaveDialog",
                     {{"id", "save-cancel"}, {"title", "Save none"}, {"data", "aGk="}});
    shown = dialog("Save none");
    ASSERT_TRUE(shown);
    actUntilAnswered("Save none", *shown, {"key Escape"}, {"key Escape"});
    EXPECT_EQ(application.NextReply(), (Json{{"name", "internal_fileSaveDialog"},
                                             {"data", {{"id", "save-cancel"}, {"result", false}}}}));

    // Out of the recent files, where GTK offers no folder to choose, then the folder by its path.
    application.Send("internal_folderSelect", {{"id", "folder"}, {"title", "Pick folder"}});
    shown = dialog("Pick folder");
    ASSERT_TRUE(shown);
    const std::vector<std::string> pickAlbum = {"key alt+Home", "sleep 0.5 key ctrl+l", "sleep 0.3",
                                                type(files / "album"), "sleep 0.5 key Return"};
    actUntilAnswered("Pick folder", *shown, pickAlbum, pickAlbum);
    EXPECT_EQ(application.NextReply(),
              (Json{{"name", "internal_folderSelect"},
                    {"data", {{"id", "folder"}, {"path", (files / "album").string()}}}}));

    application.Send("internal_folderSelect", {{"id", "folder-cancel"}, {"title", "Pick none"}});
    shown = dialog("Pick none");
    ASSERT_TRUE(shown);
    actUntilAnswered("Pick none", *shown, {"key Escape"}, {"key Escape"});
    EXPECT_EQ(application.NextReply(),
              (Json{{"name", "internal_folderSelect"}, {"data", {{"id", "folder-cancel"}}}}));
}

// The folder dialog opens where a typed path can be chosen: the home folder at first, then the
// folder chosen last.
TEST_F(PageDialogs, TheFolderDialogTakesATypedPathAndOpensInTheLastFolder) {
    fs::create_directories(files / "album");
    startHost();
    const auto pick = [&](const std::string& id, const std::vector<std::string>& steps,
                          const std::vector<std::string>& again) {
        application.Send("internal_folderSelect", {{"id", id}, {"title", "Pick " + id}});
        const auto shown = dialog("Pick " + id);
        EXPECT_TRUE(shown) << log();
        if (!shown) {
            return Json();
        }
        actUntilAnswered("Pick " + id, *shown, steps, again);
        return application.NextReply();
    };
    const auto chosen = [](const std::string& id, const fs::path& folder) {
        return Json{{"name", "internal_folderSelect"}, {"data", {{"id", id}, {"path", folder.string()}}}};
    };
    // Enter at once chooses the folder the dialog opened in.
    EXPECT_EQ(pick("first", {"key Return"}, {"key Return"}), chosen("first", home));
    // Typing a path opens the location field; Enter chooses the folder typed.
    const std::string typed = "type --delay 15 '" + (files / "album").string() + "'";
    EXPECT_EQ(pick("typed", {typed, "key Return"}, {"key ctrl+a", typed, "key Return"}),
              chosen("typed", files / "album"));
    EXPECT_EQ(pick("again", {"key Return"}, {"key Return"}), chosen("again", files / "album"));
}

TEST_F(PageDialogs, WindowCommandsUnderAWindowManager) {
    Program manager("/usr/bin/openbox", {"--sm-disable"}, {}, scratch.Path / "openbox.log");
    std::this_thread::sleep_for(500ms);
    startHost();
    const auto geometry = [this] { return test::GeometryOf(hostWindow); };
    const auto visible = [this] {
        const auto windows = test::VisibleWindows(host->Pid, std::string("^") + pageTitle + "$");
        return std::find(windows.begin(), windows.end(), hostWindow) != windows.end();
    };
    const auto normal = geometry();
    const auto [screenWidth, screenHeight] = test::DisplaySize();

    application.Send("internal_windowMessage", {{"value", "MAXIMIZE"}});
    EXPECT_TRUE(test::WaitFor([&] { return geometry().Width >= screenWidth - 20; }, 5s))
        << geometry().Width << " of " << screenWidth;
    // The page (white) fills the maximised window to its far corner once the viewer has drawn it
    // at its new size, which takes a moment longer on a slow machine.
    test::Rgb corner{};
    EXPECT_TRUE(test::WaitFor(
        [&] {
            if (!test::Screenshot(screens / "page-window-maximized.png")) {
                return false;
            }
            corner =
                test::PixelAt(screens / "page-window-maximized.png", screenWidth - 10, screenHeight - 10);
            return corner.Red > 245 && corner.Green > 245 && corner.Blue > 245;
        },
        10s))
        << corner.Red << "," << corner.Green << "," << corner.Blue;
    application.Send("internal_windowMessage", {{"value", "restore"}});
    EXPECT_TRUE(test::WaitFor(
        [&] {
            const auto now = geometry();
            return now.Width == normal.Width && now.Height == normal.Height;
        },
        5s))
        << geometry().Width << "x" << geometry().Height;

    application.Send("internal_windowMessage", {{"value", "hide"}});
    EXPECT_TRUE(test::WaitFor([&] { return !visible(); }, 5s));
    application.Send("internal_windowMessage", {{"value", "Show"}});
    EXPECT_TRUE(test::WaitFor(
        [&] {
            return visible() && test::ShellOutput("xdotool getactivewindow") == std::to_string(hostWindow);
        },
        5s))
        << test::ShellOutput("xdotool getactivewindow") << " is active, not " << hostWindow;

    application.Send("internal_windowMessage", {{"value", "minimize"}});
    EXPECT_TRUE(test::WaitFor([&] { return !visible(); }, 5s));
    application.Send("internal_windowMessage", {{"value", "restore"}});
    EXPECT_TRUE(test::WaitFor([&] { return visible(); }, 5s));

    // Unknown and empty commands change nothing, and no command has a reply.
    application.Send("internal_windowMessage", {{"value", "fullscreen"}});
    application.Send("internal_windowMessage", {{"value", ""}});
    EXPECT_TRUE(application.NoReplyWithin(1s));
    EXPECT_TRUE(visible());
    EXPECT_EQ(geometry().Width, normal.Width);

    application.Send("internal_windowMessage", {{"value", "close"}});
    EXPECT_EQ(host->WaitExit(15s), 0) << log();
    EXPECT_NE(log().find("\"Closing\""), std::string::npos) << log();
}

// Through the demo application and its child: the page library asks for the dialogs, the host
// posts the replies to the child, and the child's event stream hands each to the request with
// its "id".
constexpr const char* libraryPage = R"html(<!doctype html>
<meta charset="utf-8">
<title>Dialogs pending</title>
<script type="module">
import { connect } from '/velmorabundle.js';
try {
    const bundle = await connect();
    const three = {
        actionButton: { caption: 'Yes' },
        cancelButton: { caption: 'No', default: false, cancel: true },
        alternateButton: { caption: 'Later', default: false },
    };
    const first = bundle.messageDialog({ ...three, title: 'Library first', message: 'First?' });
    const second = bundle.messageDialog({ ...three, title: 'Library second', message: 'Second?' });
    const answers = await Promise.all([first, second]);
    document.title = `Dialogs answered ${answers[0].button} ${answers[1].button}`;
} catch (error) {
    document.title = `Dialogs failed ${error}`;
}
</script>
)html";

TEST_F(PageDialogs, ThePageLibraryPairsEachReplyWithItsDialog) {
    const auto application = home / ".local/share/com.velmorabundle.demo/application";
    fs::create_directories(application.parent_path());
    fs::copy(binFolder / "resources/compiled/linux", application, fs::copy_options::recursive);
    std::ofstream(application / "application.json", std::ios::trunc)
        << R"({"version": 999, "bundleId": "com.velmorabundle.demo"})";
    std::ofstream(application / "web/index.html", std::ios::trunc) << libraryPage;
    host = std::make_unique<Program>(binFolder / "velmorabundle-demo", std::vector<std::string>{},
                                     std::map<std::string, std::string>{
                                         {"HOME", home.string()},
                                         {"XDG_DATA_HOME", (home / ".local/share").string()},
                                         {"XDG_CONFIG_HOME", (home / ".config").string()},
                                         {"XDG_CACHE_HOME", (home / ".cache").string()},
                                         {"NO_AT_BRIDGE", "1"},
                                         {"GSETTINGS_BACKEND", "memory"},
                                     },
                                     events);

    // The library sends its requests one after the other: the second dialog comes once the first
    // is answered.
    const auto first = dialog("Library first");
    ASSERT_TRUE(first) << log();
    act(*first, {"key Escape"});
    const auto second = dialog("Library second");
    ASSERT_TRUE(second) << log();
    act(*second, {"key Return"});
    const auto windows = test::WaitForWindows(host->Pid, "^Dialogs answered 1 0$", 20s);
    EXPECT_FALSE(windows.empty()) << log();
    if (!windows.empty()) {
        test::RequestClose(windows.front());
        EXPECT_EQ(host->WaitExit(15s), 0) << log();
    }
}

} // namespace
