// Installing the child application on the fake platform: updates from the manifest, checked
// before they are unpacked, and the copy shipped in the resources folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <limits>
#include <set>
#include <thread>

#include "child/ApplicationFolder.h"
#include "child/BuildTarget.h"
#include "child/Installer.h"
#include "child/Manifest.h"
#include "child/ResumableDownload.h"
#include "child/UpdateSignature.h"
#include "support/FileText.h"
#include "support/RecordingView.h"
#include "support/SigningKey.h"
#include "support/ZipBuilder.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string manifestURL = "https://updates.example/manifest.json";
const std::string payloadURL = "https://updates.example/child-3.zip";
const std::string platformKey(build::PlatformName);
const std::string architecture(build::ArchitectureName);
const std::string otherArchitecture = architecture == "arm" ? "x86" : "arm";

std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> found;
    for (const auto& item : fs::directory_iterator(folder)) {
        found.insert(item.path().filename().string());
    }
    return found;
}

// A child application release: its configuration, its executable and a marker file.
std::vector<test::ZipEntry> release(int version) {
    return {test::ZipFile("application.json", "{\"version\":" + std::to_string(version) + "}"),
            test::ZipFile("server", "#!/bin/sh\necho " + std::to_string(version) + "\n", 0755),
            test::ZipFile("release.txt", std::to_string(version))};
}

class InstallView : public test::RecordingView {
public:
    using RecordingView::RecordingView;
    using View::appConfig;
    using View::applicationCopyIfNeeded;
    using View::applicationLoadConfig;
    using View::applicationUpdateIfNeeded;
    using View::dataPath;

    // The release statement for a download URL; without it the view's own check runs.
    std::function<ReleaseStatement(const std::string&)> Verifier;
    std::vector<std::string> VerifiedURLs;

protected:
    ReleaseStatement applicationReleaseStatement(Installer& installer, const std::string& url) override {
        VerifiedURLs.push_back(url);
        return Verifier ? Verifier(url) : View::applicationReleaseStatement(installer, url);
    }
};

struct Install : ::testing::Test {
    test::ScratchFolder scratch;
    fake::FakePlatform platform{scratch.Path};
    InstallView view{platform};
    fs::path folder;
    std::map<std::string, fake::FakeResponse> answers;

    void SetUp() override {
        view.dataPath = scratch.Path / "data" / "com.example.app";
        folder = *view.dataPath / "application";
        view.Project().ExecutableName = "server";
        view.Project().UpdateURL = manifestURL;
        view.Project().UpdatePublicKey = "publisher-key";
        answers[payloadURL] = {200, test::ZipBytes(release(3))};
        platform.HttpClient.Responder = [this](const fake::FakeRequest& request) {
            const auto found = answers.find(request.URL);
            return found == answers.end() ? fake::FakeResponse{404, "Not Found"} : found->second;
        };
        // By default the publisher states that the download is what is served, as the manifest
        // announces it; the view's own check has tests of its own below.
        view.Verifier = [this](const std::string& url) {
            return test::SigningKey::Statement(answers[url].Body, "child", manifestVersion());
        };
    }

    std::int64_t manifestVersion() {
        try {
            return ReadManifestRelease(answers[manifestURL].Body, "child").Version;
        } catch (const std::exception&) {
            return 0;
        }
    }

    void installRelease(int version) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const auto& entry : release(version)) {
            std::ofstream(folder / entry.Name, std::ios::binary) << entry.Content;
        }
        fs::permissions(folder / "server", fs::perms(0755));
    }
    void serveManifest(const Json& manifest) { answers[manifestURL] = {200, manifest.dump()}; }

    std::int64_t configuredVersion() const {
        return view.appConfig && view.appConfig->is_object() ? view.appConfig->value("version", 0) : -1;
    }
    int downloads() const {
        int count = 0;
        for (const auto& request : platform.HttpClient.Requests()) {
            count += request.Destination.has_value();
        }
        return count;
    }
    std::string failureOf(void (InstallView::*step)()) {
        try {
            (view.*step)();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }
};

Json childSection(int version, Json download) {
    return {{"child", {{"version", version}, {platformKey, std::move(download)}}},
            {"parent", {{"version", 99}, {platformKey, "https://updates.example/host.bin"}}}};
}

TEST_F(Install, ManifestDecidesWhetherTheUpdateIsDownloadedAndUnpacked) {
    struct Case {
        std::string what;
        int installed; // 0: nothing installed
        std::optional<fake::FakeResponse> manifest;
        bool updated;
        // Downloaded and then turned down when it differs from updated.
        std::optional<bool> downloaded = std::nullopt;
    };
    const auto ok = [](const Json& manifest) { return fake::FakeResponse{200, manifest.dump()}; };
    const std::vector<Case> cases = {
        {"child section newer, architecture table", 2, ok(childSection(3, {{architecture, payloadURL}})),
         true},
        {"child section the same", 3, ok(childSection(3, {{architecture, payloadURL}})), false},
        {"child section older", 4, ok(childSection(3, {{architecture, payloadURL}})), false},
        {"no sections, download as text", 2, ok({{"version", 3}, {platformKey, payloadURL}}), true},
        {"other architecture only", 2, ok(childSection(3, {{otherArchitecture, payloadURL}})), false},
        {"nothing installed, version 3", 0, ok({{"version", 3}, {platformKey, payloadURL}}), true},
        {"manifest version 1, archive of version 3", 0, ok({{"version", 1}, {platformKey, payloadURL}}),
         false, true},
        {"nothing installed, version 0", 0, ok({{"version", 0}, {platformKey, payloadURL}}), false},
        {"nothing installed, negative version", 0, ok({{"version", -1}, {platformKey, payloadURL}}), false},
        {"empty body", 2, fake::FakeResponse{200, ""}, false},
        {"not JSON", 2, fake::FakeResponse{200, "<html>"}, false},
        {"child section not an object", 2, ok({{"child", "3"}, {"version", 3}, {platformKey, payloadURL}}),
         false},
        {"manifest unreachable", 2, fake::FakeResponse{0, "", true}, false},
        {"manifest missing", 2, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform.HttpClient.Clear();
        view.VerifiedURLs.clear();
        fs::remove_all(KeptFolder(folder));
        if (c.installed) {
            installRelease(c.installed);
        } else {
            fs::remove_all(folder);
        }
        answers.erase(manifestURL);
        if (c.manifest) {
            answers[manifestURL] = *c.manifest;
        }
        view.appConfig.reset();
        view.applicationLoadConfig();

        view.applicationUpdateIfNeeded();

        const auto requests = platform.HttpClient.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0].Method, "GET");
        EXPECT_EQ(requests[0].URL, manifestURL);
        EXPECT_EQ(requests[0].TimeoutSeconds, 1);
        EXPECT_EQ(downloads(), c.downloaded.value_or(c.updated) ? 1 : 0);
        EXPECT_EQ(test::ReadFile(folder / "release.txt"), c.updated     ? "3"
                                                          : c.installed ? std::to_string(c.installed)
                                                                        : "");
        EXPECT_EQ(configuredVersion(), c.updated ? 3 : c.installed);
        EXPECT_FALSE(fs::exists(folder / "payload.zip"));
        if (c.updated) {
            EXPECT_EQ(requests.back().URL, payloadURL);
            EXPECT_EQ(requests.back().TimeoutSeconds, 60);
            // Beside the application folder, which an install replaces, so that a cut can be continued.
            EXPECT_EQ(requests.back().Destination->parent_path(), *view.dataPath);
            EXPECT_EQ(requests.back().Destination->filename().string().rfind("download-child-", 0), 0u);
            EXPECT_FALSE(fs::exists(*requests.back().Destination));
            EXPECT_EQ(view.VerifiedURLs, std::vector<std::string>{payloadURL});
            EXPECT_NE(fs::status(folder / "server").permissions() & fs::perms::owner_exec, fs::perms::none);
        }
    }
}

TEST_F(Install, AVersionThatFailedToAnswerIsNotDownloadedAgainButANewerOneIs) {
    installRelease(2);
    RecordFailedVersion(folder, 3, "it exited before it answered");
    serveManifest(childSection(3, {{architecture, payloadURL}}));
    view.applicationLoadConfig();
    view.applicationUpdateIfNeeded();
    EXPECT_EQ(downloads(), 0);
    EXPECT_EQ(configuredVersion(), 2);

    answers[payloadURL] = {200, test::ZipBytes(release(4))};
    serveManifest(childSection(4, {{architecture, payloadURL}}));
    view.applicationUpdateIfNeeded();
    EXPECT_EQ(downloads(), 1);
    EXPECT_EQ(configuredVersion(), 4);
}

TEST_F(Install, APartialDownloadIsContinuedAndOneThatFailsItsCheckIsFetchedAgain) {
    const std::string archive = answers[payloadURL].Body;
    const std::size_t half = archive.size() / 2;
    struct Case {
        std::string what;
        std::string saved;  // what an earlier start left in the partial file
        bool serverResumes; // answers a Range request with the rest (206)
        // The Range header of each request for the archive ("": none).
        std::vector<std::string> ranges;
    };
    const std::string rest = "bytes=" + std::to_string(half) + "-";
    const std::vector<Case> cases = {
        {"cut at half, server with ranges", archive.substr(0, half), true, {rest}},
        {"cut at half, server without ranges", archive.substr(0, half), false, {rest}},
        {"all in, not checked yet", archive, true, {}},
        // Saved bytes that were damaged fail the check and are fetched again from the start.
        {"all in, but damaged", std::string(archive.size(), 'x'), true, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform.HttpClient.Clear();
        fs::remove_all(KeptFolder(folder));
        installRelease(2);
        serveManifest(childSection(3, {{architecture, payloadURL}}));
        const fs::path partial =
            PartialDownloadFile(*view.dataPath, test::SigningKey::Statement(archive, "child", 3));
        std::ofstream(partial, std::ios::binary) << c.saved;
        platform.HttpClient.Responder = [&](const fake::FakeRequest& request) {
            const auto range = request.Headers.find("Range");
            if (request.URL == payloadURL && range != request.Headers.end() && c.serverResumes) {
                return fake::FakeResponse{206, archive.substr(half)};
            }
            const auto found = answers.find(request.URL);
            return found == answers.end() ? fake::FakeResponse{404, "Not Found"} : found->second;
        };
        view.applicationLoadConfig();
        view.applicationUpdateIfNeeded();

        std::vector<std::string> ranges;
        for (const auto& request : platform.HttpClient.Requests()) {
            if (request.URL == payloadURL) {
                const auto range = request.Headers.find("Range");
                ranges.push_back(range == request.Headers.end() ? "" : range->second);
            }
        }
        EXPECT_EQ(ranges, c.ranges);
        EXPECT_EQ(configuredVersion(), 3);
        EXPECT_FALSE(fs::exists(partial));
    }
}

TEST_F(Install, InstalledVersionThatIsNoWholeNumberCountsAsTheShippedCopyDoes) {
    // The same reading as for the shipped copy: text or nothing counts as 0, a fraction is cut.
    const std::vector<std::pair<Json, bool>> cases = {
        {"9", true}, {nullptr, true}, {2.9, true}, {3.5, false}};
    for (const auto& [version, updated] : cases) {
        SCOPED_TRACE(version.dump());
        platform.HttpClient.Clear();
        installRelease(2);
        std::ofstream(folder / "application.json", std::ios::trunc) << Json{{"version", version}}.dump();
        view.appConfig.reset();
        view.applicationLoadConfig();
        serveManifest(childSection(3, {{architecture, payloadURL}}));

        view.applicationUpdateIfNeeded();

        EXPECT_EQ(downloads(), updated ? 1 : 0);
        EXPECT_EQ(test::ReadFile(folder / "release.txt"), updated ? "3" : "2");
    }
}

TEST_F(Install, ReleaseIsCheckedBeforeAnythingIsDownloaded) {
    installRelease(2);
    view.applicationLoadConfig();
    serveManifest(childSection(3, {{architecture, payloadURL}}));
    view.Verifier = [](const std::string&) -> ReleaseStatement {
        throw SignatureError("Signature made by another key.");
    };
    view.applicationUpdateIfNeeded();

    EXPECT_EQ(downloads(), 0);
    EXPECT_EQ(names(folder), (std::set<std::string>{"application.json", "server", "release.txt"}));
    EXPECT_EQ(test::ReadFile(folder / "release.txt"), "2");
    EXPECT_EQ(configuredVersion(), 2);
    const auto lines = platform.Log_.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Signature made by another key."), std::string::npos);
}

TEST_F(Install, TheViewsOwnCheckInstallsOnlyWhatThePublisherStated) {
    const test::SigningKey publisher;
    const test::SigningKey stranger;
    const std::string archive = answers[payloadURL].Body;
    struct Case {
        std::string what;
        std::optional<fake::FakeResponse> signature;
        bool installed;
        // Downloaded, and turned down only then: the statement itself was good.
        bool downloaded = installed;
    };
    for (const Case& c : {
             Case{"stated by the publisher", fake::FakeResponse{200, publisher.Release(archive, "child", 3)},
                  true},
             Case{"stated by another key", fake::FakeResponse{200, stranger.Release(archive, "child", 3)},
                  false},
             Case{"statement of other bytes",
                  fake::FakeResponse{200, publisher.Release(archive + "x", "child", 3)}, false, true},
             Case{"statement of an older release",
                  fake::FakeResponse{200, publisher.Release(archive, "child", 2)}, false},
             Case{"statement of a host release",
                  fake::FakeResponse{200, publisher.Release(archive, "host", 3)}, false},
             Case{"bare signature of the bytes", fake::FakeResponse{200, publisher.Sign(archive)}, false},
             Case{"statement larger than a statement can be",
                  fake::FakeResponse{200, publisher.Release(archive, "child", 3) + std::string(5000, ' ')},
                  false},
             Case{"no statement", std::nullopt, false},
         }) {
        SCOPED_TRACE(c.what);
        installRelease(2);
        view.applicationLoadConfig();
        platform.Log_.Clear();
        view.Project().UpdatePublicKey = publisher.PublicKey();
        serveManifest(childSection(3, {{architecture, payloadURL}}));
        answers.erase(payloadURL + ".release");
        if (c.signature) {
            answers[payloadURL + ".release"] = *c.signature;
        }
        view.Verifier = nullptr;
        view.applicationUpdateIfNeeded();

        EXPECT_EQ(names(folder), (std::set<std::string>{"application.json", "server", "release.txt"}));
        EXPECT_EQ(test::ReadFile(folder / "release.txt"), c.installed ? "3" : "2");
        EXPECT_EQ(configuredVersion(), c.installed ? 3 : 2);
        EXPECT_EQ(platform.Log_.Lines().size(), c.installed ? 0u : 1u);
        // The statement comes first: a release turned down by it is never downloaded.
        const auto requests = platform.HttpClient.Requests();
        ASSERT_GE(requests.size(), 2u);
        EXPECT_EQ(requests[1].URL, payloadURL + ".release");
        EXPECT_EQ(requests.back().URL, c.downloaded ? payloadURL : payloadURL + ".release");
        platform.HttpClient.Clear();
    }
}

TEST_F(Install, WithoutAPublicKeyNoUpdateIsLookedFor) {
    view.Project().UpdatePublicKey.clear();
    serveManifest(childSection(3, {{architecture, payloadURL}}));
    view.applicationUpdateIfNeeded();
    EXPECT_TRUE(platform.HttpClient.Requests().empty());
    EXPECT_EQ(platform.Log_.Lines().size(), 1u);
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(Install, WithoutAnUpdateURLOnlyTheFolderIsCreated) {
    view.Project().UpdateURL.clear();
    view.applicationUpdateIfNeeded();
    EXPECT_TRUE(platform.HttpClient.Requests().empty());
    EXPECT_TRUE(platform.Log_.Lines().empty());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(Install, DownloadsThatAreNoUpdateChangeNothingAndAreDeleted) {
    auto withConfig = [](const std::string& configuration, std::vector<test::ZipEntry> entries = release(3)) {
        entries[0].Content = configuration;
        return entries;
    };
    struct Case {
        std::string what;
        fake::FakeResponse download;
        std::int64_t statedSize = -1; // -1: the size of the download
    };
    for (const Case& c : {
             Case{"error status", {404, "Not Found"}},
             Case{"not an archive", {200, "MZ installer"}},
             Case{"unsafe archive", {200, test::ZipBytes({test::ZipFile("../escape", "x")})}},
             Case{"refused", {0, "", true}},
             Case{"larger than stated", {200, test::ZipBytes(release(3))}, 100},
             Case{"older release inside", {200, test::ZipBytes(release(1))}},
             Case{"no configuration", {200, test::ZipBytes({release(3)[1], release(3)[2]})}},
             Case{"another application",
                  {200, test::ZipBytes(withConfig(R"({"version":3,"bundleId":"com.example.other"})"))}},
             Case{"bundle identifier that is no text",
                  {200, test::ZipBytes(withConfig(R"({"version":3,"bundleId":["com.example.app"]})"))}},
             Case{"executable is a link",
                  {200,
                   test::ZipBytes({release(3)[0], release(3)[2], test::ZipLink("server", "release.txt")})}},
             Case{"executable is a folder",
                  {200, test::ZipBytes({release(3)[0], release(3)[2], test::ZipFolder("server")})}},
         }) {
        SCOPED_TRACE(c.what);
        installRelease(2);
        view.Project().BundleID = "com.example.app";
        view.applicationLoadConfig();
        view.VerifiedURLs.clear();
        platform.Log_.Clear();
        serveManifest(childSection(3, {{architecture, payloadURL}}));
        answers[payloadURL] = c.download;
        view.Verifier = [&](const std::string& url) {
            ReleaseStatement statement = test::SigningKey::Statement(answers[url].Body, "child", 3);
            if (c.statedSize >= 0) {
                statement.Size = c.statedSize;
            }
            return statement;
        };
        view.applicationUpdateIfNeeded();

        EXPECT_EQ(view.VerifiedURLs.size(), 1u);
        EXPECT_EQ(names(folder), (std::set<std::string>{"application.json", "server", "release.txt"}));
        EXPECT_EQ(names(folder.parent_path()), std::set<std::string>{"application"});
        EXPECT_EQ(test::ReadFile(folder / "release.txt"), "2");
        EXPECT_EQ(configuredVersion(), 2);
        EXPECT_EQ(platform.Log_.Lines().size(), 1u);
        EXPECT_FALSE(fs::exists(scratch.Path / "data" / "com.example.app" / "escape"));
    }
}

TEST_F(Install, ProgressGoesToTheLoaderUpdatesWhileTheDownloadRuns) {
    serveManifest(childSection(3, {{architecture, payloadURL}}));
    platform.HttpClient.Responder = [this](const fake::FakeRequest& request) {
        if (request.Destination) {
            std::this_thread::sleep_for(200ms);
        }
        return answers.count(request.URL) ? answers[request.URL] : fake::FakeResponse{404, ""};
    };
    view.applicationUpdateIfNeeded();
    platform.Application.RunPending();
    ASSERT_FALSE(view.States.empty());
    for (std::size_t i = 0; i < view.States.size(); ++i) {
        const auto& change = view.States[i];
        EXPECT_EQ(change.State, View::LoadStates::Updating);
        EXPECT_GE(change.Value, 0);
        EXPECT_LE(change.Value, 100);
        // A download that makes no progress posts nothing new.
        if (i > 0) {
            EXPECT_NE(change.Value, view.States[i - 1].Value) << i;
        }
    }
    EXPECT_EQ(test::ReadFile(folder / "release.txt"), "3");
}

TEST_F(Install, EveryFetchIsBoundedInTimeAsInSize) {
    const test::SigningKey publisher;
    const std::string archive = answers[payloadURL].Body;
    installRelease(2);
    view.applicationLoadConfig();
    view.Project().UpdatePublicKey = publisher.PublicKey();
    view.Project().UpdateTimeLimits = {3s, 7s, 1000};
    serveManifest(childSection(3, {{architecture, payloadURL}}));
    answers[payloadURL + ".release"] = {200, publisher.Release(archive, "child", 3)};
    view.Verifier = nullptr;
    view.applicationUpdateIfNeeded();
    ASSERT_EQ(test::ReadFile(folder / "release.txt"), "3");

    std::map<std::string, fake::FakeRequest> fetched;
    for (const auto& request : platform.HttpClient.Requests()) {
        fetched[request.URL] = request;
    }
    EXPECT_EQ(fetched[manifestURL].TimeoutSeconds, 1);
    EXPECT_EQ(fetched[payloadURL + ".release"].Deadline, 3s);
    EXPECT_EQ(fetched[payloadURL + ".release"].MaximumBytes, MaximumStatementBytes);
    // Its fixed allowance, and its stated size at the slowest rate.
    const auto size = static_cast<std::int64_t>(archive.size());
    EXPECT_EQ(fetched[payloadURL].Deadline, 7s + std::chrono::milliseconds(size * 1000 / 1000));
    EXPECT_EQ(fetched[payloadURL].MaximumBytes, size);
}

TEST(UpdateDeadlines, ADownloadsDeadlineGrowsWithItsSize) {
    const UpdateDeadlines deadlines{10s, 60s, 64 * 1024};
    for (const auto& [bytes, deadline] : std::vector<std::pair<std::int64_t, std::chrono::milliseconds>>{
             {0, 60s}, {32 * 1024, 60500ms}, {640 * 1024, 70s}, {std::int64_t{1} << 30, 60s + 16384s}}) {
        EXPECT_EQ(deadlines.ForDownload(bytes), deadline) << bytes;
    }
}

TEST_F(Install, MissingDataFolderCannotFormTheApplicationFolder) {
    view.dataPath.reset();
    EXPECT_EQ(failureOf(&InstallView::applicationUpdateIfNeeded), "Unable to locate user path.");
    EXPECT_EQ(failureOf(&InstallView::applicationCopyIfNeeded), "Unable to locate user path.");
}

struct ShippedCopy : Install {
    fs::path shipped;

    void SetUp() override {
        Install::SetUp();
        shipped = platform.Application.Resources / "compiled" / platformKey;
        fs::create_directories(shipped / "web");
        std::ofstream(shipped / "application.json") << "{\"version\":2}";
        std::ofstream(shipped / "server") << "#!/bin/sh\n";
        fs::permissions(shipped / "server", fs::perms(0755));
        std::ofstream(shipped / "release.txt") << "shipped";
        std::ofstream(shipped / "web" / "index.html") << "<p>demo</p>";
    }
    void installed(const std::string& marker, std::optional<int> version, bool executable = true) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder / "release.txt") << marker;
        if (version) {
            std::ofstream(folder / "application.json") << "{\"version\":" << *version << "}";
        }
        if (executable) {
            std::ofstream(folder / "server") << "#!/bin/sh\n";
        }
    }
    std::set<std::string> dataFolder() const { return names(*view.dataPath); }
};

TEST_F(ShippedCopy, IsInstalledWhenNothingRunsOrItIsNewer) {
    struct Case {
        std::string what;
        std::function<void()> arrange;
        bool copied;
        // The replaced folder ran, so it is kept until the copy has answered.
        bool kept = false;
    };
    const std::vector<Case> cases = {
        {"first start", [&] { fs::remove_all(folder); }, true},
        {"empty folder left by the update check",
         [&] { fs::remove_all(folder), fs::create_directories(folder); }, true},
        {"configuration but no executable", [&] { installed("installed", 5, false); }, true},
        {"older installed", [&] { installed("installed", 1); }, true, true},
        {"installed without version", [&] { installed("installed", std::nullopt); }, true, true},
        {"same version installed", [&] { installed("installed", 2); }, false},
        {"newer update installed", [&] { installed("installed", 3); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(KeptFolder(folder));
        c.arrange();
        view.applicationCopyIfNeeded();
        EXPECT_EQ(test::ReadFile(folder / "release.txt"), c.copied ? "shipped" : "installed");
        if (c.copied) {
            EXPECT_EQ(names(folder),
                      (std::set<std::string>{"application.json", "release.txt", "server", "web"}));
            EXPECT_EQ(test::ReadFile(folder / "web" / "index.html"), "<p>demo</p>");
            EXPECT_NE(fs::status(folder / "server").permissions() & fs::perms::owner_exec, fs::perms::none);
            EXPECT_EQ(configuredVersion(), 2);
        }
        const std::set<std::string> expected =
            c.kept ? std::set<std::string>{"application", ".application.outgoing"}
                   : std::set<std::string>{"application"};
        EXPECT_EQ(dataFolder(), expected);
        if (c.kept) {
            EXPECT_EQ(test::ReadFile(KeptFolder(folder) / "release.txt"), "installed");
        }
    }
}

TEST_F(ShippedCopy, AShippedVersionThatFailedToAnswerIsCopiedOnlyWhenNothingRuns) {
    installed("installed", 1);
    RecordFailedVersion(folder, 2, "it did not answer within 30 seconds");
    view.applicationCopyIfNeeded();
    EXPECT_EQ(test::ReadFile(folder / "release.txt"), "installed");
    fs::remove(folder / "server");
    view.applicationCopyIfNeeded();
    EXPECT_EQ(test::ReadFile(folder / "release.txt"), "shipped");
}

TEST_F(ShippedCopy, MissingResourceCopyInstallsNothing) {
    installed("installed", 1);
    view.appConfig = Json{{"version", 7}};
    fs::remove_all(shipped);
    view.applicationCopyIfNeeded();
    EXPECT_EQ(test::ReadFile(folder / "release.txt"), "installed");
    EXPECT_EQ(configuredVersion(), 1); // reloaded all the same

    fs::remove_all(shipped.parent_path());
    view.appConfig = Json{{"version", 7}};
    view.applicationCopyIfNeeded();
    EXPECT_EQ(configuredVersion(), 7); // without "compiled" not even that
}

TEST_F(ShippedCopy, CopyThatFailsLeavesTheInstalledFolderAsItWas) {
    installed("installed", 1);
    // A named pipe cannot be copied: the copy stops part way.
    ASSERT_EQ(mkfifo((shipped / "zz-pipe").c_str(), 0600), 0);
    EXPECT_THROW(view.applicationCopyIfNeeded(), fs::filesystem_error);
    EXPECT_EQ(test::ReadFile(folder / "release.txt"), "installed");
    EXPECT_EQ(names(folder), (std::set<std::string>{"application.json", "release.txt", "server"}));
    EXPECT_EQ(dataFolder(), std::set<std::string>{"application"});
}

TEST_F(ShippedCopy, InstallCutShortBetweenItsRenamesIsPutBack) {
    // The old folder was moved aside, and the update check then made an empty one in its place.
    installed("installed", 3);
    fs::rename(folder, *view.dataPath / ".application.outgoing");
    fs::create_directories(folder);
    fs::create_directories(*view.dataPath / ".application.incoming");
    view.applicationCopyIfNeeded();
    EXPECT_EQ(test::ReadFile(folder / "release.txt"), "installed");
    EXPECT_EQ(configuredVersion(), 3);
    EXPECT_EQ(dataFolder(), std::set<std::string>{"application"});
}

} // namespace

namespace {

// Versions as application.json may hold them: anything but a number is 0, fractions are cut, and
// numbers beyond the integer range are as far out as an integer goes.
TEST(ConfigurationVersion, ReadsEveryJsonValueSafely) {
    using VelmoraBundle::ConfigurationVersion;
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    const std::vector<std::pair<const char*, std::int64_t>> cases = {
        {R"({"version": 7})", 7},
        {R"({"version": 7.9})", 7},
        {R"({"version": "9"})", 0},
        {R"({"version": null})", 0},
        {R"({})", 0},
        {R"([1])", 0},
        {R"({"version": 1e300})", max},
        {R"({"version": -1e300})", min},
        {R"({"version": 18446744073709551615})", max}};
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ConfigurationVersion(VelmoraBundle::Json::parse(text)), expected) << text;
    }
}

} // namespace
