// Child updates that go wrong, through the real host (velmorabundle-run) with a release server on
// loopback: a full disk, a host killed while it downloads or unpacks, a swap cut short, a signed
// older release behind a newer manifest, endless and oversized downloads, a download swapped after
// its check, a bomb and another application's release. After each, and after the next start, the
// installed child is byte for byte the old or the new release, complete, and nothing of the
// update is left over.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

// Before the X11 headers, whose macros (Success) clash with its names.
#include "support/LoopbackServer.h"

#include "platform/Json.h"
#include "support/DesktopSession.h"
#include "support/ScratchFolder.h"
#include "support/SigningKey.h"
#include "support/ZipBomb.h"
#include "support/ZipBuilder.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const fs::path binFolder = VELMORA_BIN_DIR;
const fs::path testsFolder = binFolder.parent_path() / "tests";
const std::string bundle = "com.example.updatefaults";

std::string readFile(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

std::string randomBytes(std::size_t size) {
    std::mt19937_64 random(11);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// Every file of the folder by its relative path, with its bytes (a link: "-> target").
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const fs::path& folder, const std::set<std::string>& leaveOut = {}) {
    Snapshot files;
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return files;
    }
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(item.path(), folder).string();
        if (leaveOut.count(name)) {
            continue;
        }
        if (item.is_symlink()) {
            files[name] = "-> " + fs::read_symlink(item.path()).string();
        } else if (item.is_regular_file()) {
            files[name] = readFile(item.path());
        }
    }
    return files;
}

std::string describe(const Snapshot& files) {
    std::string text;
    for (const auto& [name, bytes] : files) {
        text += name + " (" + std::to_string(bytes.size()) + " bytes) ";
    }
    return text;
}

// What goes wrong in one case.
enum class Fault {
    Nothing,
    DiskFull,             // the data folder is a small file system that the unpacked release overfills
    NoRoomToDownload,     // the release itself is larger than the free space
    KilledDownloading,    // the host is killed with half of the download in
    KilledUnpacking,      // the host is killed once the unpacking has begun writing a large file
    KilledUnpackStart,    // the host is killed as the first file of the release is unpacked
    SwapCutBeforeNew,     // a swap stopped after the old folder went aside, before the new one went in
    SwapCutBeforeCleanup, // a swap stopped after the new folder went in, with the old one beside it
    OlderRelease,         // the manifest announces 3; the server has the signed release 1
    EndlessDownload,      // the server sends the release without end
    OverTheCeiling,       // the statement announces more than any update may be
    SwappedAfterCheck,    // another archive is renamed over the download once the host holds it
    Bomb,                 // a release that unpacks to 3 GiB
    ForeignBundle,        // the release names another application's bundle identifier
    StatedEmpty,          // the statement says size 0; the server sends the release without end
};

struct Case {
    std::string Name;
    Fault What;
    bool Installed; // the new release is in place after the next start
};

struct UpdateFaults : ::testing::Test {
    test::ScratchFolder scratch;
    fs::path home = scratch.Path / "home";
    fs::path dataFolder = home / ".local/share" / bundle;
    fs::path application = dataFolder / "application";
    fs::path release = scratch.Path / "release";
    test::SigningKey publisher;
    test::LoopbackServer server;
    bool mounted = false;

    std::mutex mutex;
    std::condition_variable released;
    bool holding = false; // the archive's second half waits until the test lets it go
    bool endless = false; // the archive never ends
    std::string trickled; // the file at this path arrives one byte every second and a half
    std::vector<std::string> requested;
    std::vector<std::string> ranges; // the Range headers asked with, in order

    Snapshot oldRelease, newRelease;

    void SetUp() override {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "no display: run under script/xvfb-run";
        }
        server.Server.Get(R"(/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(mutex);
                requested.push_back(request.path);
                if (request.has_header("Range")) {
                    ranges.push_back(request.get_header_value("Range"));
                }
            }
            const fs::path file = release / request.matches[1].str();
            if (!fs::is_regular_file(file)) {
                response.status = 404;
                return;
            }
            auto bytes = std::make_shared<std::string>(readFile(file));
            const bool archive = request.path == "/child.zip";
            std::unique_lock lock(mutex);
            if (request.path == trickled) {
                lock.unlock();
                response.set_content_provider(bytes->size(), "application/octet-stream",
                                              [bytes](size_t offset, size_t, httplib::DataSink& sink) {
                                                  std::this_thread::sleep_for(1500ms);
                                                  return sink.write(bytes->data() + offset, 1);
                                              });
                return;
            }
            if (archive && endless) {
                lock.unlock();
                response.set_chunked_content_provider("application/zip",
                                                      [bytes](size_t, httplib::DataSink& sink) {
                                                          // Returns false once the host has gone away.
                                                          return sink.write(bytes->data(), bytes->size());
                                                      });
                return;
            }
            if (archive && holding) {
                lock.unlock();
                response.set_content_provider(bytes->size(), "application/zip",
                                              [this, bytes](size_t offset, size_t, httplib::DataSink& sink) {
                                                  const std::size_t half = bytes->size() / 2;
                                                  if (offset >= half) {
                                                      std::unique_lock wait(mutex);
                                                      released.wait(wait, [this] { return !holding; });
                                                  }
                                                  const std::size_t end =
                                                      offset < half ? half : bytes->size();
                                                  return sink.write(bytes->data() + offset, end - offset);
                                              });
                return;
            }
            lock.unlock();
            response.set_content(*bytes, "application/octet-stream");
        });
        server.Start();
    }

    void TearDown() override {
        letGo();
        if (mounted) {
            ::umount2(dataFolder.c_str(), MNT_DETACH);
        }
    }

    void letGo() {
        {
            std::lock_guard lock(mutex);
            holding = false;
        }
        released.notify_all();
    }

    // The download in progress: a partial file of the data folder.
    std::optional<fs::path> partialDownload() {
        std::error_code error;
        for (const auto& item : fs::directory_iterator(dataFolder, error)) {
            const std::string name = item.path().filename().string();
            if (name.rfind("download-child-", 0) == 0 && item.path().extension() == ".partial") {
                return item.path();
            }
        }
        return std::nullopt;
    }

    std::vector<std::string> requests() {
        std::lock_guard lock(mutex);
        return requested;
    }

    // A release of the child: the stand-in child, its configuration and a file of its own.
    static std::vector<test::ZipEntry> releaseEntries(int version, const std::string& bundleId = bundle) {
        return {test::ZipFile("application.json", R"({"version": )" + std::to_string(version) +
                                                      R"(, "bundleId": ")" + bundleId + R"("})"),
                test::ZipFile("child", readFile(testsFolder / "velmora-e2e-child"), 0755),
                test::ZipFile("release-" + std::to_string(version) + ".txt",
                              "release " + std::to_string(version))};
    }

    // What another process puts in the download's place: a release that would not even start.
    static std::vector<test::ZipEntry> swappedEntries() {
        auto entries = releaseEntries(2);
        entries[1].Content = "#!/bin/sh\nexit 1\n";
        entries.push_back(test::ZipFile("swapped-in.txt", "not from the publisher"));
        return entries;
    }

    static Snapshot snapshotOf(const std::vector<test::ZipEntry>& entries) {
        Snapshot files;
        for (const auto& entry : entries) {
            files[entry.Name] = entry.Content;
        }
        return files;
    }

    // Puts the archive and its release statement on the server, and the manifest naming it.
    void publish(const std::string& archive, std::int64_t manifestVersion, std::int64_t statedVersion,
                 std::optional<std::int64_t> statedSize = std::nullopt) {
        fs::create_directories(release);
        std::ofstream(release / "child.zip", std::ios::binary | std::ios::trunc) << archive;
        ReleaseStatement statement = test::SigningKey::Statement(archive, "child", statedVersion);
        if (statedSize) {
            statement.Size = *statedSize;
        }
        std::ofstream(release / "child.zip.release", std::ios::trunc)
            << ReleaseStatementFile(statement, publisher.Sign(ReleaseStatementLines(statement)));
        std::ofstream(release / "manifest.json", std::ios::trunc)
            << R"({"child": {"version": )" << manifestVersion << R"(, "linux": ")" << server.URL("/child.zip")
            << R"("}, "parent": {"version": 0}})";
    }

    void install(const fs::path& folder, const std::vector<test::ZipEntry>& entries) {
        fs::create_directories(folder);
        for (const auto& entry : entries) {
            std::ofstream(folder / entry.Name, std::ios::binary) << entry.Content;
            fs::permissions(folder / entry.Name, fs::perms(entry.Mode));
        }
    }

    // A small file system as the data folder. False where mounting is not allowed.
    bool mountSmallDataFolder(const std::string& size) {
        fs::create_directories(dataFolder);
        mounted = ::mount("tmpfs", dataFolder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
        return mounted;
    }

    std::unique_ptr<test::Program> startHost(const fs::path& log,
                                             const std::vector<std::string>& options = {}) {
        std::vector<std::string> arguments{"--bundle-id=" + bundle, "--executable-name=child", "--events",
                                           "--update-url=" + server.URL("/manifest.json"),
                                           "--update-public-key=" + publisher.PublicKey()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return std::make_unique<test::Program>(binFolder / "velmorabundle-run", arguments,
                                               test::PrivateHomeEnvironment(home), log);
    }

    // Runs the host until the child's page shows, looks at it, and closes it as a person would.
    void runToThePage(const std::string& screenshotName) {
        const fs::path log = scratch.Path / "host.log";
        auto host = startHost(log);
        const auto windows = test::WaitForWindows(host->Pid, "^Demo Page$", 60s);
        ASSERT_FALSE(windows.empty()) << readFile(log);
        // The child's page (white, unlike the window's own backdrop) is drawn before it is looked at.
        const fs::path shot = testsFolder / "screens" / (screenshotName + ".png");
        const auto window = test::GeometryOf(windows.front());
        EXPECT_TRUE(test::WaitFor(
            [&] {
                test::Screenshot(shot);
                const auto pixel =
                    test::PixelAt(shot, window.Left + window.Width / 2, window.Top + window.Height / 2);
                return pixel.Red == 255 && pixel.Green == 255 && pixel.Blue == 255;
            },
            20s));
        test::RequestClose(windows.front());
        EXPECT_EQ(host->WaitExit(15s), 0) << readFile(log);
    }

    // Starts the host and kills it (with all it started) once the condition holds.
    void killWhen(const std::function<bool()>& condition) {
        auto host = startHost(scratch.Path / "host.log");
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!condition() && host->Running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        ASSERT_TRUE(condition()) << readFile(scratch.Path / "host.log");
        ::kill(-host->Pid, SIGKILL);
        EXPECT_EQ(host->WaitExit(10s), 128 + SIGKILL);
    }

    // Runs the host and, once it has opened the download and let go of its name, renames another
    // archive over that name.
    void swapAfterCheck(const std::string& otherArchive) {
        fs::create_directories(application);
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, dataFolder.c_str(), IN_DELETE), 0);
        std::ofstream(scratch.Path / "other.zip", std::ios::binary) << otherArchive;
        const fs::path log = scratch.Path / "host.log";
        auto host = startHost(log);
        bool swapped = false;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!swapped && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 1000) <= 0) {
                continue;
            }
            alignas(inotify_event) char buffer[4096];
            const ssize_t length = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = event->len ? event->name : "";
                if (name.rfind("download-child-", 0) == 0) {
                    fs::rename(scratch.Path / "other.zip", dataFolder / name);
                    swapped = true;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        ::close(watch);
        ASSERT_TRUE(swapped) << readFile(log);
        const auto windows = test::WaitForWindows(host->Pid, "^Demo Page$", 60s);
        ASSERT_FALSE(windows.empty()) << readFile(log);
        test::RequestClose(windows.front());
        EXPECT_EQ(host->WaitExit(15s), 0) << readFile(log);
    }

    // The installed child is all of the old release or all of the new one, nothing else; names
    // in leaveOut are not looked at (what a run cut short may leave for the next start).
    void expectOldOrNew(const std::set<std::string>& leaveOut = {}) {
        const Snapshot installed = snapshot(application, leaveOut);
        EXPECT_TRUE(installed == oldRelease || installed == newRelease) << describe(installed);
    }

    // After a normal start: exactly the expected release, and nothing of the update beside it but
    // the release it replaced, which the next start removes once the new one has answered.
    void expectClean(bool updated) {
        const Snapshot installed = snapshot(application);
        EXPECT_TRUE(installed == (updated ? newRelease : oldRelease)) << describe(installed);
        for (const auto& item : fs::directory_iterator(dataFolder)) {
            const std::string name = item.path().filename().string();
            if (name == ".application.retired") {
                EXPECT_EQ(snapshot(item.path()), oldRelease);
                continue;
            }
            EXPECT_TRUE(name == "application" || name == "viewer" || name.rfind("data.db", 0) == 0 ||
                        name == "host.lock" || name == "lost+found")
                << "left over: " << name;
        }
    }
};

TEST_F(UpdateFaults, InstalledChildIsTheOldOrTheNewReleaseWhateverGoesWrong) {
    const std::vector<Case> cases = {
        {"no fault", Fault::Nothing, true},
        {"disk full while unpacking", Fault::DiskFull, false},
        {"no room for the download", Fault::NoRoomToDownload, false},
        {"host killed while downloading", Fault::KilledDownloading, true},
        {"host killed as unpacking begins", Fault::KilledUnpackStart, true},
        {"host killed while unpacking", Fault::KilledUnpacking, true},
        {"swap cut short before the new folder went in", Fault::SwapCutBeforeNew, true},
        {"swap cut short before the old folder was removed", Fault::SwapCutBeforeCleanup, true},
        {"signed older release behind a newer manifest", Fault::OlderRelease, false},
        {"endless download", Fault::EndlessDownload, false},
        {"download over the ceiling", Fault::OverTheCeiling, false},
        {"download swapped after its check", Fault::SwappedAfterCheck, true},
        {"bomb", Fault::Bomb, false},
        {"another application's release", Fault::ForeignBundle, false},
        {"statement of an empty file, endless download", Fault::StatedEmpty, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh home for each case, with release 1 installed.
        TearDown();
        mounted = false;
        fs::remove_all(home);
        fs::remove_all(release);
        {
            std::lock_guard lock(mutex);
            requested.clear();
            ranges.clear();
            holding = c.What == Fault::KilledDownloading;
            endless = c.What == Fault::EndlessDownload || c.What == Fault::StatedEmpty;
        }
        if (c.What == Fault::DiskFull || c.What == Fault::NoRoomToDownload) {
            if (!mountSmallDataFolder(c.What == Fault::DiskFull ? "8m" : "16m")) {
                std::cout << "[ SKIPPED  ] " << c.Name
                          << ": mounting a small file system is not allowed here\n";
                continue;
            }
        }
        const auto oldEntries = releaseEntries(1);
        oldRelease = snapshotOf(oldEntries);
        std::vector<test::ZipEntry> newEntries = releaseEntries(2);
        if (c.What == Fault::DiskFull) {
            // 3 MB by their sizes, which the free space holds, but every file takes a page of
            // 4 KiB: the writes themselves run out of room.
            for (int i = 0; i < 3000; ++i) {
                newEntries.push_back(
                    test::ZipFile("pages/" + std::to_string(i) + ".txt", std::string(1000, 'p')));
            }
        }
        if (c.What == Fault::NoRoomToDownload || c.What == Fault::KilledUnpacking ||
            c.What == Fault::KilledUnpackStart || c.What == Fault::KilledDownloading) {
            newEntries.push_back(test::ZipFile("large.bin", randomBytes(24 << 20)));
        }
        newRelease = snapshotOf(newEntries);
        const std::string newArchive = test::ZipBytes(newEntries);
        const auto failedBefore = ::testing::Test::HasFailure();

        // The state the fault leaves, or the release it serves.
        if (c.What == Fault::SwapCutBeforeNew) {
            install(dataFolder / ".application.outgoing", oldEntries);
            install(dataFolder / ".application.incoming", newEntries);
        } else if (c.What == Fault::SwapCutBeforeCleanup) {
            install(application, newEntries);
            install(dataFolder / ".application.outgoing", oldEntries);
        } else {
            install(application, oldEntries);
        }
        switch (c.What) {
        case Fault::OlderRelease:
            publish(test::ZipBytes(oldEntries), 3, 1);
            break;
        case Fault::OverTheCeiling:
            publish(newArchive, 2, 2, std::int64_t{3} << 30);
            break;
        case Fault::Bomb: {
            std::vector<test::StoredEntry> stored;
            for (const auto& entry : newEntries) {
                stored.push_back({entry.Name, entry.Content, entry.Mode});
            }
            test::WriteZipBomb(scratch.Path / "bomb.zip", stored, "zeros.bin", 3u << 30);
            publish(readFile(scratch.Path / "bomb.zip"), 2, 2);
            break;
        }
        case Fault::ForeignBundle:
            publish(test::ZipBytes(releaseEntries(2, "com.example.other")), 2, 2);
            break;
        case Fault::StatedEmpty:
            publish(newArchive, 2, 2, 0);
            break;
        default:
            publish(newArchive, 2, 2);
        }

        // The start that meets the fault.
        std::string shot = "update-fault-" + c.Name;
        std::replace(shot.begin(), shot.end(), ' ', '-');
        shot.erase(std::remove(shot.begin(), shot.end(), '\''), shot.end());
        switch (c.What) {
        case Fault::KilledDownloading:
            killWhen([&] {
                std::error_code error;
                const auto partial = partialDownload();
                // What the client still buffers is not on disk yet.
                const auto size = partial ? fs::file_size(*partial, error) : 0;
                return partial && !error && size + (256 << 10) >= newArchive.size() / 2;
            });
            letGo();
            expectOldOrNew();
            break;
        case Fault::KilledUnpacking:
            killWhen([&] { return fs::exists(dataFolder / ".application.incoming" / "large.bin"); });
            expectOldOrNew();
            break;
        case Fault::KilledUnpackStart:
            killWhen([&] { return fs::exists(dataFolder / ".application.incoming" / "application.json"); });
            expectOldOrNew();
            break;
        case Fault::SwappedAfterCheck:
            swapAfterCheck(test::ZipBytes(swappedEntries()));
            expectOldOrNew();
            break;
        default:
            runToThePage(shot + "-first");
            expectOldOrNew();
        }
        // The next start completes what was cut short, or finds the fault again.
        {
            std::lock_guard lock(mutex);
            holding = false;
            endless = c.What == Fault::EndlessDownload || c.What == Fault::StatedEmpty;
        }
        std::uintmax_t saved = 0;
        if (const auto partial = partialDownload()) {
            saved = fs::file_size(*partial);
        }
        runToThePage(shot);
        expectClean(c.Installed);
        if (c.What == Fault::KilledDownloading) {
            // The next start asked only for what the killed one had not saved.
            std::lock_guard lock(mutex);
            EXPECT_EQ(ranges, std::vector<std::string>{"bytes=" + std::to_string(saved) + "-"});
            EXPECT_GT(saved, 0u);
        }
        if (c.What == Fault::OlderRelease || c.What == Fault::OverTheCeiling ||
            c.What == Fault::NoRoomToDownload) {
            // Turned down by its statement: not even downloaded.
            const auto asked = requests();
            EXPECT_EQ(std::count(asked.begin(), asked.end(), "/child.zip"), 0);
            EXPECT_EQ(std::count(asked.begin(), asked.end(), "/child.zip.release"), 2);
        }
        if (::testing::Test::HasFailure() && !failedBefore) {
            std::cout << "host log of " << c.Name << ":\n" << readFile(scratch.Path / "host.log") << "\n";
        }
    }
}

// A release server that sends a file one byte every second and a half is never idle long enough
// to time out, yet the start goes on without the update once the fetch's deadline has passed: the
// installed child runs, the log says why, and the splash window got no flood of progress.
TEST_F(UpdateFaults, ATricklingReleaseServerHoldsUpTheStartOnlyUntilItsDeadline) {
    struct Case {
        std::string Name;
        std::string Path;
        std::string Why; // in the log; a manifest that does not come is passed over silently
    };
    const std::vector<Case> cases = {
        {"manifest", "/manifest.json", ""},
        {"release statement", "/child.zip.release", "Unable to fetch the release statement"},
        {"archive", "/child.zip", "did not complete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(home);
        fs::remove_all(release);
        const auto oldEntries = releaseEntries(1);
        oldRelease = snapshotOf(oldEntries);
        install(application, oldEntries);
        // Small, so that the download's deadline is its allowance alone.
        publish(test::ZipBytes({test::ZipFile("application.json", R"({"version": 2})")}), 2, 2);
        {
            std::lock_guard lock(mutex);
            trickled = c.Path;
        }
        const fs::path log = scratch.Path / "host.log";
        const auto started = std::chrono::steady_clock::now();
        auto host = startHost(log, {"--statement-deadline=2", "--download-deadline=2"});
        const auto windows = test::WaitForWindows(host->Pid, "^Demo Page$", 60s);
        ASSERT_FALSE(windows.empty()) << readFile(log);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        test::RequestClose(windows.front());
        EXPECT_EQ(host->WaitExit(15s), 0) << readFile(log);

        EXPECT_EQ(snapshot(application), oldRelease);
        const std::string text = readFile(log);
        if (!c.Why.empty()) {
            EXPECT_NE(text.find(c.Why), std::string::npos) << text;
            EXPECT_NE(text.find("timed out"), std::string::npos) << text;
        }
        int progress = 0;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            const Json event = Json::parse(line, nullptr, false);
            progress += event.is_object() && event.value("event", "") == "LoadStatusChanged" &&
                        event.value("state", -1) == 1 && event.value("value", -1.0) >= 0;
        }
        EXPECT_LE(progress, 10 * seconds + 2) << "progress updates in " << seconds << " s";
    }
    std::lock_guard lock(mutex);
    trickled.clear();
}

// A second host of the bundle identifier that the session bus lets through (another session, no
// bus, an identifier that is no application id) finds the data folder locked by the first: it
// ends with status 0 and touches nothing, although a newer release waits on the server.
TEST_F(UpdateFaults, ASecondHostLeavesALockedDataFolderAlone) {
    install(application, releaseEntries(1));
    publish(test::ZipBytes(releaseEntries(2)), 2, 2);
    const int lock = ::open((dataFolder / "host.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const Snapshot before = snapshot(dataFolder);
    const fs::path log = scratch.Path / "host.log";
    auto host = startHost(log);
    EXPECT_EQ(host->WaitExit(30s), 0) << readFile(log);
    EXPECT_EQ(snapshot(dataFolder), before) << describe(snapshot(dataFolder));
    EXPECT_TRUE(requests().empty());
    ::close(lock);
}

} // namespace
