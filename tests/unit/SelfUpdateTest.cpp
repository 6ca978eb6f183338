/*
 * Runs a view's check for a newer host release against the fake platform: a map from URL to canned
 * answer plays the update server, and the fake desktop, window and log record what came of it. The
 * fixture prepares the path that succeeds, in which the manifest, the signed statement about the
 * installer and then the installer are fetched, so a test changes just what it is about. The order
 * matters: first the map, the project or the platform is changed, then the check runs, then the
 * work it posted, and only then are the records read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "child/BuildTarget.h"
#include "support/FileText.h"
#include "support/RecordingView.h"
#include "support/SigningKey.h"
#include "support/ZipBuilder.h"

using namespace VelmoraBundle;

namespace {

// The using-declarations let the tests set the data folder and call the two update steps directly,
// so a single step can run on the test's own thread without Open() and the rest of the loading.
class SelfUpdateView : public test::RecordingView {
public:
    using RecordingView::RecordingView;
    using View::applicationUpdateIfNeeded;
    using View::dataPath;
    using View::selfUpdateIfNeeded;
};

const std::string manifestURL = "https://updates.example.com/manifest.json";
const std::string installerURL = "https://updates.example.com/r/VelmoraSetup.run";
const std::string installerBytes = "#!/bin/sh\necho installing\n";

// A manifest that announces a host release of this version for this build.
std::string parentManifest(std::int64_t version, const std::string& url = installerURL) {
    // The download is keyed by the platform name of the build under test, so the same manifest
    // suits whichever system the tests run on.
    return Json{{"parent", {{"version", version}, {std::string(build::PlatformName), url}}}}.dump();
}

struct SelfUpdate : test::ViewFixture {
    // Signs what the served map offers. The view is given the public key alone, so a release
    // passes only if this key signed it.
    test::SigningKey publisher;
    SelfUpdateView view{platform};
    std::filesystem::path applicationFolder;
    // What the update server answers, by URL; anything else is 404.
    std::map<std::string, fake::FakeResponse> served;

    // Leaves everything ready for a successful update: version 1 counts as newer than the build
    // number the fake platform starts with.
    void SetUp() override {
        view.dataPath = scratch.Path / "data" / "com.example.app";
        // The application folder lies inside the data folder, while the installer is stored beside
        // it, directly in the data folder.
        applicationFolder = *view.dataPath / "application";
        view.Project().UpdateURL = manifestURL;
        view.Project().UpdatePublicKey = publisher.PublicKey();
        served[manifestURL] = {200, parentManifest(1), false};
        served[installerURL] = {200, installerBytes, false};
        // The statement is served at the installer's URL plus ".release" and covers the bytes, the
        // kind "host" and the version. A test that changes the bytes, the URL or the version and
        // still expects an installation must serve a matching statement too.
        served[installerURL + ".release"] = {200, publisher.Release(installerBytes, "host", 1), false};
        // The map is searched at each request, so a test may change its entries after SetUp and
        // even between two checks.
        platform.HttpClient.Responder = [this](const fake::FakeRequest& request) {
            const auto found = served.find(request.URL);
            return found == served.end() ? fake::FakeResponse{404, "Not found", false} : found->second;
        };
    }

    // Keeps the order of the requests, so comparing the whole list proves both their sequence and
    // that no further request was sent.
    std::vector<std::string> requestedURLs() const {
        std::vector<std::string> urls;
        for (const auto& request : platform.HttpClient.Requests()) {
            urls.push_back(request.URL);
        }
        return urls;
    }

    // Runs the check, then what it posted to the user-interface thread.
    void check() {
        view.selfUpdateIfNeeded();
        platform.Application.RunPending();
    }

    bool windowClosed() const { return platform.LastWindow->Closed; }
};

// The whole successful path. The installer is stored as "update" plus the extension found in its
// URL, here ".run".
TEST_F(SelfUpdate, NewerSignedHostIsDownloadedOpenedAndTheWindowCloses) {
    check();
    const auto installer = *view.dataPath / "update.run";
    // The release statement first: nothing is downloaded that it does not describe.
    EXPECT_EQ(requestedURLs(),
              (std::vector<std::string>{manifestURL, installerURL + ".release", installerURL}));
    const auto requests = platform.HttpClient.Requests();
    EXPECT_EQ(requests[0].Method, "GET");
    EXPECT_EQ(requests[0].TimeoutSeconds, 1);
    // Downloaded into a partial file of the data folder, and named once it has passed its check.
    EXPECT_EQ(requests[2].Destination->parent_path(), applicationFolder.parent_path());
    // With a start position of 0, rfind can match only at the beginning, so the result 0 means
    // that the name starts with this prefix; the rest of the name is left open.
    EXPECT_EQ(requests[2].Destination->filename().string().rfind("download-host-", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(*requests[2].Destination));
    EXPECT_EQ(test::ReadFile(installer), installerBytes);
    EXPECT_EQ(platform.Desktop.OpenedFiles, std::vector<std::filesystem::path>{installer});
    EXPECT_TRUE(windowClosed());
    EXPECT_TRUE(platform.Log_.Lines().empty());
}

// The loader goes on while the installer is being opened (and the host keeps running when its
// window only hides): a child release swapped in during the same start must not take the
// installer with the old application folder while the system's installer may still read it.
TEST_F(SelfUpdate, AChildSwappedInDuringTheSameStartLeavesTheInstallerInPlace) {
    const std::string childURL = "https://updates.example.com/r/child-3.zip";
    const std::string archive = test::ZipBytes({test::ZipFile("application.json", R"({"version": 3})")});
    served[manifestURL].Body =
        Json{{"parent", {{"version", 1}, {std::string(build::PlatformName), installerURL}}},
             {"child", {{"version", 3}, {std::string(build::PlatformName), childURL}}}}
            .dump();
    served[childURL] = {200, archive, false};
    served[childURL + ".release"] = {200, publisher.Release(archive, "child", 3), false};
    // check() is not used here, because the child's update has to run between the host's check and
    // the work it posted. The old application folder is thus replaced while the installer still
    // waits to be opened.
    view.selfUpdateIfNeeded();
    view.applicationUpdateIfNeeded();
    // Proves that the swap did take place; without it the last expectation would say nothing about
    // the installer surviving one.
    ASSERT_EQ(test::ReadFile(applicationFolder / "application.json"), R"({"version": 3})");
    platform.Application.RunPending();
    ASSERT_EQ(platform.Desktop.OpenedFiles.size(), 1u);
    // Reads through the path that was handed to the desktop, so the file must still be there with
    // its full content.
    EXPECT_EQ(test::ReadFile(platform.Desktop.OpenedFiles.front()), installerBytes);
}

TEST_F(SelfUpdate, ProgressIsPostedWhileTheInstallerDownloads) {
    // The capture copies the fixture's responder before the assignment replaces it, so inner goes
    // on answering from the map.
    platform.HttpClient.Responder =
        [this, inner = platform.HttpClient.Responder](const fake::FakeRequest& request) {
            // Only a request that writes to a file is slowed down; the 100 milliseconds leave time
            // for progress to be reported before the download ends.
            if (request.Destination) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return inner(request);
        };
    check();
    // An empty list would let the loop below pass without checking a single value.
    ASSERT_FALSE(view.States.empty());
    for (const auto& change : view.States) {
        EXPECT_EQ(change.State, View::LoadStates::Updating);
        EXPECT_GE(change.Value, 0);
        EXPECT_LE(change.Value, 100);
    }
    EXPECT_TRUE(windowClosed());
}

TEST_F(SelfUpdate, HostNotOlderThanTheReleaseDownloadsNothing) {
    struct Case {
        std::int64_t build;
        std::int64_t version;
    };
    // An update needs a version greater than the build number. Equal numbers (0 and 0, 1 and 1), a
    // newer host (2 against 1) and a negative version (-3 against 0) all stop after the manifest.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{0, -3}}) {
        SCOPED_TRACE(std::to_string(c.build) + " against " + std::to_string(c.version));
        // Drops the requests of the round before, so that the list compared below holds this
        // round's alone.
        platform.HttpClient.Clear();
        platform.Application.BuildNumber = c.build;
        served[manifestURL].Body = parentManifest(c.version);
        check();
        EXPECT_EQ(requestedURLs(), std::vector<std::string>{manifestURL});
    }
    EXPECT_TRUE(platform.Desktop.OpenedFiles.empty());
    EXPECT_FALSE(windowClosed());
    EXPECT_FALSE(std::filesystem::exists(*view.dataPath / "update.run"));
}

// An answer with an error status is handled differently from a bad signature: the saved body stays
// under the installer's name and no line is logged, but it is not opened and the window stays.
TEST_F(SelfUpdate, ErrorStatusKeepsTheBodyAndOpensNothing) {
    served[installerURL] = {404, "<h1>Not here</h1>", false};
    check();
    EXPECT_EQ(test::ReadFile(*view.dataPath / "update.run"), "<h1>Not here</h1>");
    EXPECT_EQ(requestedURLs(),
              (std::vector<std::string>{manifestURL, installerURL + ".release", installerURL}));
    EXPECT_TRUE(platform.Desktop.OpenedFiles.empty());
    EXPECT_FALSE(windowClosed());
    EXPECT_TRUE(platform.Log_.Lines().empty());
}

TEST_F(SelfUpdate, InstallerWithoutItsPublishersSignatureIsDeletedUnopened) {
    const test::SigningKey stranger;
    struct Case {
        const char* name;
        fake::FakeResponse signature;
    };
    // The installer and the manifest stay the same in each round; only the answer for the
    // statement varies. A genuine signature is not enough: the statement for version 0 is signed
    // by the right key, yet the manifest announces version 1.
    const Case cases[] = {
        {"tampered installer", {200, publisher.Release(installerBytes + "rm -rf ~\n", "host", 1), false}},
        {"signed by another key", {200, stranger.Release(installerBytes, "host", 1), false}},
        {"statement of a child release", {200, publisher.Release(installerBytes, "child", 1), false}},
        {"statement of another host version", {200, publisher.Release(installerBytes, "host", 0), false}},
        {"bare signature of the bytes", {200, publisher.Sign(installerBytes), false}},
        {"no signature", {404, "Not found", false}},
        {"signature unreachable", {0, "", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is emptied for each round, so the count of 1 below means one line per refusal.
        platform.Log_.Clear();
        served[installerURL + ".release"] = c.signature;
        check();
        EXPECT_FALSE(std::filesystem::exists(*view.dataPath / "update.run"));
        EXPECT_TRUE(platform.Desktop.OpenedFiles.empty());
        EXPECT_FALSE(windowClosed());
        EXPECT_EQ(platform.Log_.Lines().size(), 1u);
    }
}

// An update URL without a key stops the check before the manifest is requested. The application
// folder is created all the same.
TEST_F(SelfUpdate, WithoutAPublicKeyNothingIsFetchedAndOneLineIsLogged) {
    view.Project().UpdatePublicKey.clear();
    check();
    EXPECT_TRUE(platform.HttpClient.Requests().empty());
    EXPECT_EQ(platform.Log_.Lines().size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(applicationFolder));
}

// With no URL there is nothing to check, so the missing key is not worth a log line, unlike in the
// test above.
TEST_F(SelfUpdate, WithoutAnUpdateURLNothingHappensSilently) {
    view.Project().UpdateURL.clear();
    view.Project().UpdatePublicKey.clear();
    check();
    EXPECT_TRUE(platform.HttpClient.Requests().empty());
    EXPECT_TRUE(platform.Log_.Lines().empty());
    EXPECT_TRUE(std::filesystem::is_directory(applicationFolder));
}

TEST_F(SelfUpdate, WithoutADataFolderTheCheckFails) {
    view.dataPath.reset();
    try {
        view.selfUpdateIfNeeded();
        FAIL() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to locate user path.");
    }
}

TEST_F(SelfUpdate, AnEmptyDataFolderFailsAsAMissingOneDoes) {
    // An empty path would put the application folder, and the installer, in the working folder.
    view.dataPath = std::filesystem::path();
    // Version 99 would be newer than the host, so a check that went on would show up as a request.
    served[manifestURL] = {200, parentManifest(99), false};
    try {
        view.selfUpdateIfNeeded();
        FAIL() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to locate user path.");
    }
    EXPECT_TRUE(platform.HttpClient.Requests().empty());
    // The relative path is resolved against the working folder, which is where an empty data path
    // would have led.
    EXPECT_FALSE(std::filesystem::exists("application"));
}

TEST_F(SelfUpdate, UnusableManifestsAreSkippedSilently) {
    struct Case {
        const char* name;
        fake::FakeResponse manifest;
    };
    const std::string platformKey(build::PlatformName);
    // Each answer lacks something the check needs, and none is repaired: the text "9" is not read
    // as the number 9, although that would be a newer version. The platform's entry may be an
    // object keyed by architecture, and one without this build's key offers no download.
    const Case cases[] = {
        {"unreachable", {0, "", true}},
        {"empty", {200, "", false}},
        {"not JSON", {200, "<html>", false}},
        {"parent not an object", {200, R"({"parent": 7, "version": 5})", false}},
        {"version not a number",
         {200, Json{{"parent", {{"version", "9"}, {platformKey, installerURL}}}}.dump(), false}},
        {"no download for this build", {200, R"({"parent": {"version": 5, "other": "x"}})", false}},
        {"architecture missing",
         {200, Json{{"parent", {{"version", 5}, {platformKey, {{"mips", installerURL}}}}}}.dump(), false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform.HttpClient.Clear();
        served[manifestURL] = c.manifest;
        check();
        // The manifest alone was requested, so the check gave up before asking for a statement.
        EXPECT_EQ(requestedURLs(), std::vector<std::string>{manifestURL});
    }
    EXPECT_TRUE(platform.Log_.Lines().empty());
    EXPECT_FALSE(windowClosed());
}

// Without a "parent" section the version and download are taken from the top level. The URL has a
// query: ".release" is appended after it, giving "setup.bin?channel=beta.release", while the
// stored name takes its extension from the path alone and becomes "update.bin".
TEST_F(SelfUpdate, ManifestWithoutSectionsServesTheHostToo) {
    const std::string url = "https://updates.example.com/r/setup.bin?channel=beta";
    served[manifestURL].Body = Json{{"version", 2}, {std::string(build::PlatformName), url}}.dump();
    served[url] = {200, installerBytes, false};
    served[url + ".release"] = {200, publisher.Release(installerBytes, "host", 2), false};
    check();
    EXPECT_EQ(platform.Desktop.OpenedFiles,
              std::vector<std::filesystem::path>{*view.dataPath / "update.bin"});
    EXPECT_TRUE(windowClosed());
}

// The archive holds a valid application.json, so unpacking it would leave that file in the
// application folder. The kind of release decides what happens to it, not the file's format.
TEST_F(SelfUpdate, HostReleaseIsOpenedNeverUnpackedEvenAsAnArchive) {
    const std::string url = "https://updates.example.com/r/host.zip";
    const std::string archive = test::ZipBytes({test::ZipFile("application.json", R"({"version": 4})")});
    served[manifestURL].Body = parentManifest(1, url);
    served[url] = {200, archive, false};
    served[url + ".release"] = {200, publisher.Release(archive, "host", 1), false};
    check();
    EXPECT_FALSE(std::filesystem::exists(applicationFolder / "application.json"));
    EXPECT_EQ(test::ReadFile(*view.dataPath / "update.zip"), archive);
    EXPECT_EQ(platform.Desktop.OpenedFiles,
              std::vector<std::filesystem::path>{*view.dataPath / "update.zip"});
    EXPECT_TRUE(windowClosed());
}

TEST_F(SelfUpdate, InstallerThatCannotBeOpenedLeavesTheWindowOpen) {
    platform.Desktop.OpenSucceeds = false;
    check();
    // The fake desktop records the attempt even though it reports failure; the window closes only
    // after a successful opening.
    EXPECT_EQ(platform.Desktop.OpenedFiles.size(), 1u);
    EXPECT_FALSE(windowClosed());
}

TEST_F(SelfUpdate, LoadingGoesOnAfterAFailedDownload) {
    served[installerURL] = {404, "Not found", false};
    test::RecordingView loading{platform};
    loading.Project().UpdateURL = manifestURL;
    loading.Project().UpdatePublicKey = publisher.PublicKey();
    loading.Open();
    // Open() starts the whole loading, so the posted work is run until the view reports Launching,
    // a state that comes after the update steps.
    ASSERT_TRUE(platform.Application.RunUntil([&] {
        return std::any_of(loading.States.begin(), loading.States.end(),
                           [](const auto& change) { return change.State == View::LoadStates::Launching; });
    }));
    EXPECT_TRUE(platform.Desktop.OpenedFiles.empty());
    // The loader has to finish before the local view it works on goes out of scope.
    loading.JoinLoader();
}

} // namespace
