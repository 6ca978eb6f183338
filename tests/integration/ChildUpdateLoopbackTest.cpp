// The child application update with the libcurl client: manifests and archives served on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "child/BuildTarget.h"
#include "child/Installer.h"
#include "support/CurlFakePlatform.h"
#include "support/FileText.h"
#include "support/LoopbackServer.h"
#include "support/ScratchFolder.h"
#include "support/SigningKey.h"
#include "support/ZipBuilder.h"
#include "view/View.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string platformKey(build::PlatformName);
const std::string architecture(build::ArchitectureName);
const std::string otherArchitecture = architecture == "arm" ? "x86" : "arm";

class UpdateView : public View {
public:
    using View::appConfig;
    using View::applicationCopyIfNeeded;
    using View::applicationLoadConfig;
    using View::applicationUpdateIfNeeded;
    using View::dataPath;
    using View::View;

    // The release statement has tests of its own; here every download is stated to be what is
    // served (Served) unless the view's own check is asked for.
    std::vector<std::string> Checked;
    bool OwnCheck = false;
    std::string Served;

protected:
    ReleaseStatement applicationReleaseStatement(Installer& installer, const std::string& url) override {
        Checked.push_back(url);
        if (OwnCheck) {
            return View::applicationReleaseStatement(installer, url);
        }
        return test::SigningKey::Statement(Served, "child", 3);
    }
};

struct ChildUpdate : ::testing::Test {
    test::ScratchFolder scratch;
    // Before the client, so that the client's idle connections are closed before the server stops.
    test::LoopbackServer server;
    test::CurlFakePlatform platform{scratch.Path};
    UpdateView view{platform};
    fs::path folder;
    std::string manifest;
    std::atomic<std::chrono::milliseconds> manifestDelay{std::chrono::milliseconds(0)};
    std::atomic<int> downloads{0};
    const test::SigningKey publisher;
    const std::string archive = test::ZipBytes(
        {test::ZipFile("application.json", "{\"version\":3}"), test::ZipFile("server", "#!/bin/sh\n", 0755)});

    void SetUp() override {
        server.Server.Get("/manifest.json", [this](const httplib::Request&, httplib::Response& response) {
            // Read while the test still runs: a slow answer may outlast the test that gave up on it.
            const std::string body = manifest;
            std::this_thread::sleep_for(manifestDelay.load());
            response.set_content(body, "application/json");
        });
        server.Server.Get("/child-3.zip", [this](const httplib::Request&, httplib::Response& response) {
            ++downloads;
            response.set_content(archive, "application/zip");
        });
        server.Server.Get("/child-3.zip.release",
                          [this](const httplib::Request&, httplib::Response& response) {
                              response.set_content(publisher.Release(archive, "child", 3), "text/plain");
                          });
        server.Start();
        view.dataPath = scratch.Path / "data" / "com.example.app";
        folder = *view.dataPath / "application";
        fs::create_directories(folder);
        std::ofstream(folder / "application.json") << "{\"version\":2}";
        view.Project().ExecutableName = "server";
        view.Project().UpdateURL = server.URL("/manifest.json");
        view.Project().UpdatePublicKey = "publisher-key";
        view.Served = archive;
        view.applicationLoadConfig();
    }
};

TEST_F(ChildUpdate, ManifestCases) {
    const std::string url = server.URL("/child-3.zip");
    struct Case {
        std::string what;
        std::string manifest;
        bool updated;
        std::chrono::milliseconds delay{0};
    };
    const std::vector<Case> cases = {
        {"child section, architecture table",
         Json{{"child", {{"version", 3}, {platformKey, {{architecture, url}}}}}, {"parent", {{"version", 1}}}}
             .dump(),
         true},
        {"no sections, download as text", Json{{"version", 3}, {platformKey, url}}.dump(), true},
        {"missing architecture", Json{{"version", 3}, {platformKey, {{otherArchitecture, url}}}}.dump(),
         false},
        {"version not newer", Json{{"child", {{"version", 2}, {platformKey, url}}}}.dump(), false},
        {"empty body", "", false},
        {"not JSON", "<html>moved</html>", false},
        {"slower than a second", Json{{"version", 3}, {platformKey, url}}.dump(), false, 1500ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(folder / "application.json", std::ios::trunc) << "{\"version\":2}";
        view.applicationLoadConfig();
        downloads = 0;
        view.Checked.clear();
        manifest = c.manifest;
        manifestDelay = c.delay;

        const auto start = std::chrono::steady_clock::now();
        view.applicationUpdateIfNeeded();
        const auto took = std::chrono::steady_clock::now() - start;

        EXPECT_EQ(downloads, c.updated ? 1 : 0);
        EXPECT_EQ(view.Checked.size(), c.updated ? 1u : 0u);
        EXPECT_EQ(view.appConfig->value("version", 0), c.updated ? 3 : 2);
        EXPECT_FALSE(fs::exists(folder / "payload.zip"));
        if (c.delay > 0ms) {
            EXPECT_LT(took, 1400ms);
        }
    }
}

TEST_F(ChildUpdate, UnreachableUpdateServerDelaysTheStartBarely) {
    test::RefusedPort refused;
    view.Project().UpdateURL = refused.URL("/manifest.json");
    const auto start = std::chrono::steady_clock::now();
    view.applicationUpdateIfNeeded();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1100ms);
    EXPECT_EQ(view.appConfig->value("version", 0), 2);
}

TEST_F(ChildUpdate, FirstStartInstallsTheNewerSignedUpdateOverTheShippedCopy) {
    fs::remove_all(folder);
    view.appConfig.reset();
    view.applicationLoadConfig();
    const fs::path shipped = platform.Fake.Application.Resources / "compiled" / platformKey;
    fs::create_directories(shipped);
    std::ofstream(shipped / "application.json") << "{\"version\":1}";
    std::ofstream(shipped / "server") << "#!/bin/sh\n";
    manifest = Json{{"version", 3}, {platformKey, server.URL("/child-3.zip")}}.dump();
    view.Project().UpdatePublicKey = publisher.PublicKey();
    view.OwnCheck = true;

    view.applicationUpdateIfNeeded();
    view.applicationCopyIfNeeded();

    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(test::ReadFile(folder / "application.json"), "{\"version\":3}");
    EXPECT_EQ(view.appConfig->value("version", 0), 3);
}

} // namespace
