// The update check while the window is open, on the fake platform: a newer child is downloaded
// and checked beside the application folder, the page and the subclass hear of its progress and
// of its readiness, and the loading state stays where it was.
#include <gtest/gtest.h>

#include <fstream>

#include "child/ApplicationFolder.h"
#include "child/BuildTarget.h"
#include "child/Installer.h"
#include "support/RecordingView.h"
#include "support/SigningKey.h"
#include "support/ZipBuilder.h"

using namespace VelmoraBundle;
namespace fs = std::filesystem;

namespace {

const std::string manifestURL = "https://updates.example.com/manifest.json";
const std::string archiveURL = "https://updates.example.com/r/child-4.zip";

class UpdateCheckView : public test::RecordingView {
public:
    using RecordingView::RecordingView;
    using View::dataPath;
    using View::updateCheckRun;

    std::vector<double> Progress;
    std::vector<std::int64_t> Ready;

protected:
    void UpdateProgress(double percent) override { Progress.push_back(percent); }
    void UpdateReady(std::int64_t version) override { Ready.push_back(version); }
};

struct UpdateCheck : test::ViewFixture {
    test::SigningKey publisher;
    UpdateCheckView view{platform};
    fs::path folder;
    const std::string archive = test::ZipBytes({test::ZipFile("application.json", R"({"version":4})"),
                                                test::ZipFile("server", "#!/bin/sh\n", 0755)});

    void SetUp() override {
        view.dataPath = scratch.Path / "data" / "com.example.app";
        folder = *view.dataPath / "application";
        fs::create_directories(folder);
        std::ofstream(folder / "application.json") << R"({"version":3})";
        std::ofstream(folder / "server") << "#!/bin/sh\n";
        view.Project().ExecutableName = "server";
        view.Project().UpdateURL = manifestURL;
        view.Project().UpdatePublicKey = publisher.PublicKey();
        const std::string manifest =
            Json{{"child", {{"version", 4}, {std::string(build::PlatformName), archiveURL}}}}.dump();
        const std::string statement = publisher.Release(archive, "child", 4);
        platform.HttpClient.Responder = [this, manifest, statement](const fake::FakeRequest& request) {
            if (request.URL == manifestURL) {
                return fake::FakeResponse{200, manifest};
            }
            if (request.URL == archiveURL + ".release") {
                return fake::FakeResponse{200, statement};
            }
            return request.URL == archiveURL ? fake::FakeResponse{200, archive} : fake::FakeResponse{404, ""};
        };
    }
};

TEST_F(UpdateCheck, ANewerChildIsDownloadedAndTheNextStartInstallsItWithoutADownload) {
    const auto statesBefore = view.States.size();
    view.updateCheckRun();
    platform.Application.RunPending();

    EXPECT_FALSE(view.Progress.empty());
    EXPECT_EQ(view.Ready, std::vector<std::int64_t>{4});
    ASSERT_FALSE(view.Sent.empty());
    EXPECT_EQ(view.Sent.front().first, "internal_updateProgress");
    EXPECT_EQ(view.Sent.back(), (std::pair<std::string, Json>{"internal_updateReady", {{"version", 4}}}));
    EXPECT_EQ(view.States.size(), statesBefore) << "the loading state stays where it was";
    // Nothing installed yet; a second check tells the page nothing new.
    EXPECT_EQ(ApplicationVersion(folder), 3);
    view.updateCheckRun();
    platform.Application.RunPending();
    EXPECT_EQ(view.Ready.size(), 1u);

    // The next start: the statement is read again, the archive is not.
    platform.HttpClient.Clear();
    Installer installer(platform.Http(), platform.Log(),
                        {folder, "server", view.Project().BundleID, manifestURL, publisher.PublicKey(), {}});
    EXPECT_TRUE(installer.UpdateIfNeeded(3));
    EXPECT_EQ(ApplicationVersion(folder), 4);
    for (const auto& request : platform.HttpClient.Requests()) {
        EXPECT_NE(request.URL, archiveURL);
    }
}

} // namespace
