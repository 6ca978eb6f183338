// A publisher's release made with velmorabundle-sign and served on loopback, installed by the
// real host (velmorabundle-run) before it shows the child's page; the same release without a
// valid signature leaves the installed child as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

// Before the X11 headers, whose macros (Success) clash with its names.
#include "support/LoopbackServer.h"

#include "support/DesktopSession.h"
#include "support/FolderServer.h"
#include "support/ScratchFolder.h"
#include "support/ZipBuilder.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Builds a small world in a scratch folder: a home with version 1 installed, a release folder with
// version 2 and its signed statement, and a server handing out that folder. The host runs as a
// separate process that learns of this world through its environment and arguments, so the tests
// judge it from outside, by its window, log, exit status, files left behind and paths requested.
// SetUp has to finish before startHost, which passes on the public key made there. The self-update
// fixture reuses this setup and swaps the manifest for one that offers a host release.
const fs::path binFolder = VELMORA_BIN_DIR;
const fs::path testsFolder = binFolder.parent_path() / "tests";
const std::string bundle = "com.example.signedupdate";
const std::string installedConfig = R"({"version": 1, "bundleId": "com.example.signedupdate"})";
const std::string releasedConfig = R"({"version": 2, "bundleId": "com.example.signedupdate"})";

// A file that cannot be opened gives an empty string, so failure messages can print a log that
// does not exist yet.
std::string readFile(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// Members initialise in declaration order: the paths are derived from scratch and the server takes
// release, so scratch stays first. It is also destroyed last, after the server.
struct SignedUpdate : ::testing::Test {
    test::ScratchFolder scratch;
    fs::path home = scratch.Path / "home";
    fs::path application = home / ".local/share" / bundle / "application";
    fs::path release = scratch.Path / "release";
    fs::path key = scratch.Path / "publisher.pem";
    std::string publicKey;
    test::FolderServer server{release};

    void SetUp() override {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "no display: run under script/xvfb-run";
        }
        fs::create_directories(application);
        fs::copy_file(testsFolder / "velmora-e2e-child", application / "child");
        std::ofstream(application / "application.json") << installedConfig;

        // The publisher's side: a key pair, the release archive and its signature.
        fs::create_directories(release);
        publicKey = test::ShellOutput(tool() + " keygen --key " + key.string());
        ASSERT_FALSE(publicKey.empty());
        // The temporary stream closes at the end of the statement, so the archive is completely on
        // disk before the signing tool reads it.
        std::ofstream(release / "child-2.zip", std::ios::binary)
            << test::ZipBytes({test::ZipFile("application.json", releasedConfig),
                               test::ZipFile("child", readFile(testsFolder / "velmora-e2e-child"), 0755)});
        ASSERT_EQ(std::system((tool() + " sign " + (release / "child-2.zip").string() + " --key " +
                               key.string() + " --role child --version 2 >/dev/null")
                                  .c_str()),
                  0);

        // The version matches the one signed above. The parent entry has version 0 and no address,
        // so this manifest offers a child release alone.
        std::ofstream(release / "manifest.json")
            << R"({"child": {"version": 2, "linux": ")" << server.URL("/child-2.zip")
            << R"("}, "parent": {"version": 0}})";
    }

    static std::string tool() { return (binFolder / "velmorabundle-sign").string(); }

    // HOME and the XDG folders all point into the scratch home; XDG_DATA_HOME plus the bundle name
    // leads to the application folder that SetUp filled.
    std::unique_ptr<test::Program> startHost(const fs::path& log) {
        return std::make_unique<test::Program>(
            binFolder / "velmorabundle-run",
            std::vector<std::string>{"--bundle-id=" + bundle, "--executable-name=child", "--events",
                                     "--update-url=" + server.URL("/manifest.json"),
                                     "--update-public-key=" + publicKey},
            std::map<std::string, std::string>{{"HOME", home.string()},
                                               {"XDG_DATA_HOME", (home / ".local/share").string()},
                                               {"XDG_CONFIG_HOME", (home / ".config").string()},
                                               {"XDG_CACHE_HOME", (home / ".cache").string()},
                                               {"NO_AT_BRIDGE", "1"}},
            log);
    }

    // Runs the host until the child's page is up, then closes it; the log holds its events.
    void runHost(const std::string& screenshotName) {
        const fs::path log = scratch.Path / "host.log";
        auto host = startHost(log);
        // The 40 seconds also have to cover fetching, checking and unpacking the release, which
        // come before the page. A failed assertion below leaves this method but not the calling
        // test.
        const auto windows = test::WaitForWindows(host->Pid, "^Demo Page$", 40s);
        ASSERT_FALSE(windows.empty()) << readFile(log);
        EXPECT_NE(readFile(log).find(R"("event":"Ready")"), std::string::npos);
        std::this_thread::sleep_for(300ms);
        fs::create_directories(testsFolder / "screens");
        test::Screenshot(testsFolder / "screens" / (screenshotName + ".png"));
        test::RequestClose(windows.front());
        // Callers compare files after this wait, when the host can no longer change them.
        EXPECT_EQ(host->WaitExit(15s), 0) << readFile(log);
    }

    std::vector<std::string> requests() { return server.Requested(); }
};

TEST_F(SignedUpdate, SignedReleaseIsInstalledBeforeThePageShows) {
    runHost("signed-update");
    EXPECT_EQ(readFile(application / "application.json"), releasedConfig);
    EXPECT_FALSE(fs::exists(application / "payload.zip"));
    const auto asked = requests();
    EXPECT_NE(std::find(asked.begin(), asked.end(), "/child-2.zip.release"), asked.end());
}

TEST_F(SignedUpdate, ReleaseWithoutAValidSignatureLeavesTheChildAsItWas) {
    const std::string child = readFile(application / "child");
    // The order matters: the first pass sets the statement aside as kept.release, and the second
    // puts it back before altering the archive.
    for (const std::string fault : {"missing", "tampered"}) {
        SCOPED_TRACE(fault);
        if (fault == "missing") {
            fs::rename(release / "child-2.zip.release", release / "kept.release");
        } else {
            fs::rename(release / "kept.release", release / "child-2.zip.release");
            // Eight more bytes leave the statement intact but no longer true of the archive.
            std::ofstream(release / "child-2.zip", std::ios::binary | std::ios::app) << "appended";
        }
        // Otherwise the first pass's request for the statement would satisfy the check in the
        // second.
        server.Forget();
        runHost("unsigned-update-" + fault);
        // The release was looked at and turned down, not missed: without its statement it is
        // not even downloaded.
        const auto asked = requests();
        EXPECT_NE(std::find(asked.begin(), asked.end(), "/child-2.zip.release"), asked.end());
        // A tampered archive must be requested, because the mismatch lies in its bytes and shows
        // up after the download.
        EXPECT_EQ(std::find(asked.begin(), asked.end(), "/child-2.zip") != asked.end(), fault == "tampered");
        EXPECT_EQ(readFile(application / "application.json"), installedConfig);
        EXPECT_EQ(readFile(application / "child"), child);
        EXPECT_FALSE(fs::exists(application / "payload.zip"));
    }
}

// The host's own release: a shell-script installer that the desktop opens with a recording
// opener of the test's, which the host starts before it closes.
struct SignedSelfUpdate : SignedUpdate {
    fs::path opened = scratch.Path / "opened";

    void SetUp() override {
        SignedUpdate::SetUp();
        // A skip in the base SetUp returns from that method alone; without this check the signing
        // below would run with no key or release folder.
        if (IsSkipped()) {
            return;
        }
        const fs::path opener = scratch.Path / "opener.sh";
        // The path goes to a .part file that is then renamed, so a test polling for the final name
        // never reads it half written.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << ".part' && mv '"
                              << opened.string() << ".part' '" << opened.string() << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        fs::create_directories(home / ".local/share/applications");
        std::ofstream(home / ".local/share/applications/velmora-test-opener.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test opener\nExec=" << opener.string()
            << " %f\nMimeType=application/x-shellscript;\n";
        fs::create_directories(home / ".config");
        // The default is named by the desktop file's name, which must match the file written
        // above.
        std::ofstream(home / ".config/mimeapps.list")
            << "[Default Applications]\napplication/x-shellscript=velmora-test-opener.desktop\n";

        std::ofstream(release / "host-1.sh") << "#!/bin/sh\necho installing the host\n";
        ASSERT_EQ(std::system((tool() + " sign " + (release / "host-1.sh").string() + " --key " +
                               key.string() + " --role host --version 1 >/dev/null")
                                  .c_str()),
                  0);
        // Child version 1 equals the installed one, so the host's release is the one newer item.
        std::ofstream(release / "manifest.json", std::ios::trunc)
            << R"({"child": {"version": 1}, "parent": {"version": 1, "linux": ")" << server.URL("/host-1.sh")
            << R"("}})";
    }
};

TEST_F(SignedSelfUpdate, SignedHostReleaseIsOpenedAndTheHostQuits) {
    const fs::path log = scratch.Path / "host.log";
    auto host = startHost(log);
    // No close request is sent in this test: the host has to exit by itself after the opener has
    // recorded its argument.
    ASSERT_TRUE(test::WaitFor([&] { return fs::exists(opened); }, 30s)) << readFile(log);
    EXPECT_EQ(readFile(opened), (application.parent_path() / "update.sh").string());
    EXPECT_EQ(host->WaitExit(15s), 0) << readFile(log);
}

TEST_F(SignedSelfUpdate, UnsignedHostReleaseIsNotOpened) {
    fs::remove(release / "host-1.sh.release");
    // The page must still appear, so a refused host release does not keep the installed child from
    // starting.
    runHost("unsigned-self-update");
    EXPECT_FALSE(fs::exists(opened));
    EXPECT_FALSE(fs::exists(application.parent_path() / "update.sh"));
}

} // namespace
