// A first start through the whole loading sequence on the fake platform: the child application
// that gets launched is the shipped copy, or a newer update that the manifest announces.
#include <gtest/gtest.h>

#include <fstream>

#include "child/BuildTarget.h"
#include "child/Installer.h"
#include "support/FileText.h"
#include "support/RecordingView.h"
#include "support/SigningKey.h"
#include "support/ZipBuilder.h"

using namespace VelmoraBundle;
namespace fs = std::filesystem;

namespace {

// The child's file as this system names executables.
const std::string childFile = std::string("demo-child") + platform::ExecutableExtension;

// Replaces only the step that obtains the release statement, so the rest of the update runs
// through the view's own code.
class FirstStartView : public test::RecordingView {
public:
    using RecordingView::RecordingView;

    // What the downloads are; the release statement has tests of its own.
    std::map<std::string, std::string> Served;

protected:
    // Signs whatever `Served` holds for this address, so those bytes must equal the ones the fake
    // client delivers. The version is fixed at 2 and has to agree with the manifest and the
    // archive of the update test.
    ReleaseStatement applicationReleaseStatement(Installer&, const std::string& url) override {
        return test::SigningKey::Statement(Served[url], "child", 2);
    }
};

struct FirstStart : test::ViewFixture {
    FirstStartView view{platform};
    // Follows from the bundle id set in SetUp: the application is installed in a folder of that
    // name below the data folder. Changing one means changing the other.
    fs::path installed = scratch.Path / "data" / "com.example.demo" / "application";
    std::map<std::string, fake::FakeResponse> answers;

    void SetUp() override {
        // The shipped copy lies in a folder named after the platform, below "compiled" in the
        // resources. It has version 1, so an update needs a higher number to replace it.
        const fs::path shipped =
            platform.Application.Resources / "compiled" / std::string(build::PlatformName);
        fs::create_directories(shipped);
        std::ofstream(shipped / "application.json") << "{\"version\":1}";
        std::ofstream(shipped / childFile) << "shipped";
        view.Project().BundleID = "com.example.demo";
        view.Project().ExecutableName = "demo-child";
        // The answers are looked up when a request arrives, so a test can add them after SetUp. A
        // HEAD request gets 200 whatever its address, which ends the wait for the child at the
        // first poll, and an unlisted address gets 404.
        platform.HttpClient.Responder = [this](const fake::FakeRequest& request) {
            if (request.Method == "HEAD") {
                return fake::FakeResponse{200, ""}; // the child answers at once
            }
            const auto found = answers.find(request.URL);
            return found == answers.end() ? fake::FakeResponse{404, ""} : found->second;
        };
    }

    // Opens the view and runs the fake's event loop until loading is complete. Exactly one process
    // may have been started, and from the installed folder, not from the shipped one. A failed
    // ASSERT leaves only this helper, so the checks of the calling test still run.
    void load() {
        view.Open();
        ASSERT_TRUE(
            platform.Application.RunUntil([&] { return view.LoadingState() == View::LoadStates::Complete; }));
        ASSERT_TRUE(failures.empty()) << failures.front();
        ASSERT_EQ(platform.Processes.StartedProcesses.size(), 1u);
        EXPECT_EQ(platform.Processes.StartedProcesses[0].Executable, installed / childFile);
    }
};

TEST_F(FirstStart, InstallsAndLaunchesTheShippedCopy) {
    // No update address is set, so nothing competes with the shipped version 1.
    load();
    EXPECT_EQ(test::ReadFile(installed / childFile), "shipped");
    EXPECT_EQ(test::ReadFile(installed / "application.json"), "{\"version\":1}");
}

TEST_F(FirstStart, NewerUpdateFromTheManifestIsLaunchedInsteadOfTheShippedCopy) {
    view.Project().UpdateURL = "https://updates.example/manifest.json";
    view.Project().UpdatePublicKey = "publisher-key";
    // The manifest announces child version 2, above the shipped 1, and gives the archive's address
    // under the name of this platform.
    answers[view.Project().UpdateURL] = {
        200,
        Json{{"child", {{"version", 2}, {std::string(build::PlatformName), "https://updates.example/c.zip"}}},
             {"parent", {{"version", 0}}}}
            .dump()};
    // The archive carries its own "application.json" with version 2 beside the executable, whose
    // mode 0755 lets it be run.
    answers["https://updates.example/c.zip"] = {
        200, test::ZipBytes({test::ZipFile("application.json", "{\"version\":2}"),
                             test::ZipFile(childFile, "update", 0755)})};
    // Must come after the answer is stored and before load, as the statement is made from this
    // copy of the archive.
    view.Served["https://updates.example/c.zip"] = answers["https://updates.example/c.zip"].Body;
    load();
    EXPECT_EQ(test::ReadFile(installed / childFile), "update");
    EXPECT_EQ(test::ReadFile(installed / "application.json"), "{\"version\":2}");
    // The splash window heard of the update before the copy step.
    const auto updating = std::find_if(view.States.begin(), view.States.end(), [](const auto& change) {
        return change.State == View::LoadStates::Updating;
    });
    const auto copying = std::find_if(view.States.begin(), view.States.end(), [](const auto& change) {
        return change.State == View::LoadStates::Copying;
    });
    // The iterators compare by position in the recorded states. Had Updating never been reported,
    // its iterator would be the end, which is before nothing, and the check would fail.
    EXPECT_LT(updating, copying);
}

} // namespace
