// From nothing to an installed package: the host is installed into a prefix, velmorabundle-new
// makes an application with a Node child and one with a C++ child, and each builds against the
// installed host, passes its own tests (its window shows its page, a setting survives a restart),
// shows its page here too, and packages into a .deb that dpkg installs into a root of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "support/DesktopSession.h"
#include "support/FileText.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const fs::path binFolder = VELMORA_BIN_DIR;
const fs::path buildFolder = binFolder.parent_path();
const fs::path screens = buildFolder / "tests" / "screens";

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

struct NewApplication : ::testing::Test {
    static inline std::unique_ptr<test::ScratchFolder> scratch;
    static inline fs::path prefix;

    // One installed host for both kinds of application.
    static void SetUpTestSuite() {
        scratch = std::make_unique<test::ScratchFolder>();
        prefix = scratch->Path / "prefix";
        const int status =
            std::system(("cmake --install " + quoted(buildFolder) + " --prefix " + quoted(prefix) + " > " +
                         quoted(scratch->Path / "install.log") + " 2>&1")
                            .c_str());
        ASSERT_EQ(status, 0) << test::ReadFile(scratch->Path / "install.log");
    }
    static void TearDownTestSuite() { scratch.reset(); }

    void SetUp() override {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "no display: run under script/xvfb-run";
        }
    }

    // Runs a command with the developer's environment: the installed host on CMake's search path
    // and a configuration folder of the test's own (where the signing key goes).
    int run(const std::string& command, const fs::path& log) {
        const std::string environment = "CMAKE_PREFIX_PATH=" + quoted(prefix) +
                                        " XDG_CONFIG_HOME=" + quoted(scratch->Path / "config") +
                                        " BUILD_JOBS=2 ";
        return std::system((environment + command + " > " + quoted(log) + " 2>&1").c_str());
    }

    // The application's window with its page painted: the starter page's backdrop (#f3f6fb) at
    // the window's lower left corner.
    void expectPageShown(const fs::path& program, const std::string& kind, const std::string& where) {
        const fs::path home = scratch->Path / ("home-" + kind + "-" + where);
        const fs::path log = scratch->Path / ("run-" + kind + "-" + where + ".log");
        test::Program app(program, {}, test::PrivateHomeEnvironment(home), log);
        std::vector<unsigned long> windows;
        ASSERT_TRUE(test::WaitFor(
            [&] {
                return test::ReadFile(log).find("message from the page: started") != std::string::npos &&
                       !(windows = test::VisibleWindows(app.Pid)).empty();
            },
            60s))
            << test::ReadFile(log);
        const auto window = test::GeometryOf(windows.front());
        const fs::path shot = screens / ("new-" + kind + "-" + where + ".png");
        test::Rgb corner{};
        EXPECT_TRUE(test::WaitFor(
            [&] {
                if (!test::Screenshot(shot)) {
                    return false;
                }
                corner = test::PixelAt(shot, window.Left + 4, window.Top + window.Height - 4);
                return corner.Red == 0xf3 && corner.Green == 0xf6 && corner.Blue == 0xfb;
            },
            15s))
            << corner.Red << "," << corner.Green << "," << corner.Blue;
    }

    void makeBuildTestAndPackage(const std::string& kind) {
        const std::string name = kind + "app";
        const std::string bundle = "com.example." + name;
        const fs::path apps = scratch->Path / "apps";
        fs::create_directories(apps);
        const fs::path folder = apps / name;
        const fs::path made = scratch->Path / ("new-" + kind + ".log");
        ASSERT_EQ(run(quoted(prefix / "bin" / "velmorabundle-new") + " " + name + " --bundle-id=" + bundle +
                          " --child=" + kind + " --directory=" + quoted(apps),
                      made),
                  0)
            << test::ReadFile(made);

        // The private key is the owner's alone and outside the folder; its public half is the
        // application's update key.
        const fs::path key = scratch->Path / "config" / "velmorabundle" / "keys" / (bundle + ".pem");
        struct stat info {};
        ASSERT_EQ(::stat(key.c_str(), &info), 0) << test::ReadFile(made);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        const std::string publicKey = test::ShellOutput(quoted(prefix / "bin" / "velmorabundle-sign") +
                                                        " public-key --key " + quoted(key));
        ASSERT_FALSE(publicKey.empty());
        EXPECT_NE(test::ReadFile(folder / "CMakeLists.txt")
                      .find("set(APP_UPDATE_PUBLIC_KEY \"" + publicKey + "\")"),
                  std::string::npos);

        // One of the two declares a URL scheme of its own where its identity is.
        const bool declaresScheme = kind == "cpp";
        if (declaresScheme) {
            std::string cmake = test::ReadFile(folder / "CMakeLists.txt");
            const std::string none = "set(APP_URL_SCHEMES \"\")";
            ASSERT_NE(cmake.find(none), std::string::npos);
            cmake.replace(cmake.find(none), none.size(), "set(APP_URL_SCHEMES " + name + ")");
            std::ofstream(folder / "CMakeLists.txt", std::ios::trunc) << cmake;
        }

        // Its own two commands' test half: the child on its own, the window twice.
        const fs::path tested = scratch->Path / ("test-" + kind + ".log");
        ASSERT_EQ(run(quoted(folder / "script" / "test"), tested), 0) << test::ReadFile(tested);
        EXPECT_NE(test::ReadFile(tested).find("100% tests passed, 0 tests failed out of 2"),
                  std::string::npos)
            << test::ReadFile(tested);
        expectPageShown(folder / "build" / "app" / name, kind, "build");

        // The package: made, installed by dpkg into a root of its own (the dependencies checked
        // against this machine's packages), and run from there.
        const fs::path packaged = scratch->Path / ("package-" + kind + ".log");
        ASSERT_EQ(run(quoted(folder / "script" / "package"), packaged), 0) << test::ReadFile(packaged);
        const fs::path deb = folder / "build-package" /
                             (name + "_1.0.0_" + test::ShellOutput("dpkg --print-architecture") + ".deb");
        ASSERT_TRUE(fs::exists(deb)) << test::ReadFile(packaged);
        const fs::path root = scratch->Path / ("root-" + kind);
        const fs::path admin = scratch->Path / ("dpkg-" + kind);
        fs::create_directories(admin / "info");
        fs::create_directories(admin / "updates");
        fs::create_directories(root);
        fs::copy_file("/var/lib/dpkg/status", admin / "status");
        const fs::path installed = scratch->Path / ("dpkg-" + kind + ".log");
        ASSERT_EQ(run("dpkg --admindir=" + quoted(admin) + " --instdir=" + quoted(root) +
                          " --force-not-root --force-script-chrootless -i " + quoted(deb),
                      installed),
                  0)
            << test::ReadFile(installed);
        for (const std::string& file :
             {"usr/share/applications/" + bundle + ".desktop",
              "usr/share/metainfo/" + bundle + ".metainfo.xml",
              "usr/share/icons/hicolor/scalable/apps/" + bundle + ".svg",
              "usr/share/icons/hicolor/16x16/apps/" + bundle + ".png",
              "usr/share/icons/hicolor/512x512/apps/" + bundle + ".png",
              "usr/lib/" + name + "/resources/compiled/linux/" + name + "-child",
              "usr/lib/" + name + "/resources/error-page.html",
              "usr/lib/" + name + "/resources/web-extension/velmorabundle-webprocess.so"}) {
            EXPECT_TRUE(fs::exists(root / file)) << file;
        }
        EXPECT_EQ(fs::read_symlink(root / "usr" / "bin" / name), fs::path("../lib/" + name + "/" + name));
        const std::string entry = test::ReadFile(root / "usr/share/applications" / (bundle + ".desktop"));
        EXPECT_NE(entry.find("Icon=" + bundle), std::string::npos);
        // Started with the links and files it is opened with, and declaring its scheme.
        EXPECT_NE(entry.find("Exec=" + name + " %U\n"), std::string::npos) << entry;
        EXPECT_EQ(entry.find("MimeType=x-scheme-handler/" + name + ";\n") != std::string::npos,
                  declaresScheme)
            << entry;
        // The desktop entry and the metainfo are what desktops and software centres accept.
        const fs::path validated = scratch->Path / ("validate-" + kind + ".log");
        EXPECT_EQ(run("desktop-file-validate " +
                          quoted(root / "usr/share/applications" / (bundle + ".desktop")) +
                          " && appstreamcli validate --no-net " +
                          quoted(root / "usr/share/metainfo" / (bundle + ".metainfo.xml")),
                      validated),
                  0)
            << test::ReadFile(validated);
        expectPageShown(root / "usr" / "lib" / name / name, kind, "installed");
    }
};

TEST_F(NewApplication, NodeChildFromTemplateToInstalledPackage) {
    makeBuildTestAndPackage("node");
}

TEST_F(NewApplication, CppChildFromTemplateToInstalledPackage) {
    makeBuildTestAndPackage("cpp");
}

} // namespace

namespace {

// The pkg-config module alone builds a program on the installed host.
TEST_F(NewApplication, PkgConfigBuildsAProgramOnTheInstalledHost) {
    const fs::path source = scratch->Path / "plain.cpp";
    std::ofstream(source)
        << "#include <VelmoraBundle/App.h>\n"
           "#include <VelmoraBundle/GtkPlatform.h>\n"
           "#include <VelmoraBundle/View.h>\n"
           "int main(int argc, char**) {\n"
           "    if (argc > 1) {\n"
           "        VelmoraBundle::gtk::GtkPlatform platform;\n"
           "        VelmoraBundle::App app(platform, [](VelmoraBundle::platform::Platform& on) {\n"
           "            return std::make_unique<VelmoraBundle::View>(on);\n"
           "        });\n"
           "        return app.Run();\n"
           "    }\n"
           "    return 0;\n"
           "}\n";
    const fs::path program = scratch->Path / "plain";
    const fs::path log = scratch->Path / "pkg-config.log";
    const std::string pkgConfig = "PKG_CONFIG_PATH=" + quoted(prefix / "lib" / "pkgconfig") + " pkg-config";
    ASSERT_EQ(run("g++ -std=c++20 -o " + quoted(program) + " " + quoted(source) + " $(" + pkgConfig +
                      " --cflags --libs velmorabundle)",
                  log),
              0)
        << test::ReadFile(log);
    EXPECT_EQ(std::system(quoted(program).c_str()), 0);
}

} // namespace
