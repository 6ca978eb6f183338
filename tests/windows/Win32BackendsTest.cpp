// The Win32 backends on a real (or Wine's) Windows: the child's process tree in its job, files,
// listings and the settings database under names beyond ASCII and with a drive letter, the
// Known Folders, the log file and the single instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/Directory.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/ShellPath.h"
#include "platform/fake/FakePlatform.h"
#include "storage/LocalFiles.h"
#include "storage/SettingsDatabase.h"
#include "support/ScratchFolder.h"

// After the interfaces: <windows.h> defines CreateWindow and MessageBox as macros.
#include "platform/win32/Win32Desktop.h"
#include "platform/win32/Win32Folders.h"
#include "platform/win32/Win32Log.h"
#include "platform/win32/Win32Processes.h"
#include "platform/win32/Win32SingleInstance.h"

using namespace VelmoraBundle;
namespace fs = std::filesystem;

namespace {

// The tests run the Win32 backends against real processes, files, ports and instance claims, and
// check the outcome through Win32 calls, std::filesystem or the backend's own answers. For the
// process trees a helper program writes the ids of what it started into files; idFrom waits for
// such an id, and running and ends then ask Windows about it. Names beyond ASCII are held as UTF-8
// and turned into paths at the point of use. Results that arrive later are awaited through
// waitFor, so a missing one fails the test after 20 seconds instead of blocking it.
const std::string unicodeName = "Ünïcødé 日本.txt";

// parent_path() drops the last part, so a binary folder build/bin gives build/tests. It has to be
// set without a trailing separator, since the parent of build/bin/ is build/bin.
fs::path helper() {
    return fs::path(VELMORA_BIN_DIR).parent_path() / "tests" / "velmora-windows-helper.exe";
}

// Waits until the condition holds, for at most 20 seconds.
template <class Condition> bool waitFor(Condition condition) {
    // The steady clock is not moved by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the deadline, so one that becomes true during the last sleep
    // still counts.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The process id written into the file, once it is there.
std::optional<DWORD> idFrom(const fs::path& file) {
    std::optional<DWORD> id;
    // The file is opened anew at each try. While it is missing or empty the read fails, and a zero
    // is not taken as an id, so the wait goes on; when time runs out the result is empty.
    waitFor([&] {
        std::ifstream in(file);
        DWORD read = 0;
        if (in >> read && read) {
            id = read;
        }
        return id.has_value();
    });
    return id;
}

bool ends(DWORD id) {
    // The right to synchronise is enough to wait for a process, whose handle is signalled once it
    // has ended.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process) {
        return true; // gone already
    }
    const bool ended = WaitForSingleObject(process, 20000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

bool running(DWORD id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process) {
        return false;
    }
    // An ended process can still be opened while someone holds a handle to it, so opening it
    // proves nothing. A wait of zero milliseconds that times out means that it has not ended.
    const bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return alive;
}

TEST(Win32Processes, AStoppedChildLeavesNothingThatItStartedBehind) {
    test::ScratchFolder scratch;
    const fs::path file = scratch.Path / "grandchild.id";
    win32::Win32Processes processes;
    // Start returns the process id, which is why it can be passed to ends() below; 0 means that
    // nothing was started.
    const std::int64_t child = processes.Start(helper(), {"spawn", platform::Utf8FromPath(file)});
    ASSERT_NE(child, 0);
    const auto grandchild = idFrom(file);
    ASSERT_TRUE(grandchild);
    // Checked before the stop, as ends() also holds for a process that had been gone all along.
    EXPECT_TRUE(running(*grandchild));
    EXPECT_TRUE(processes.Stop(child));
    EXPECT_TRUE(ends(static_cast<DWORD>(child)));
    EXPECT_TRUE(ends(*grandchild));
    // Once stopped, the child is no longer known, and a second stop reports that there was nothing
    // to do.
    EXPECT_FALSE(processes.Stop(child));
}

TEST(Win32Processes, AKilledHostTakesItsChildAndGrandchildAlong) {
    test::ScratchFolder scratch;
    const fs::path file = scratch.Path / "child.id";
    // The paths are quoted because they may hold spaces. The string is not const, since
    // CreateProcessW takes a command line that it may write to.
    std::wstring command = L"\"" + helper().native() + L"\" host \"" + file.native() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION host{};
    ASSERT_TRUE(CreateProcessW(helper().c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &startup, &host));
    const auto child = idFrom(file);
    fs::path grandchildFile = file;
    // += adds to the file name without a separator, giving child.id.grandchild beside child.id.
    grandchildFile += ".grandchild";
    const auto grandchild = idFrom(grandchildFile);
    ASSERT_TRUE(child && grandchild);
    // Terminated this way the host runs no code on its way out, so the end of its child and
    // grandchild cannot depend on its own clean-up.
    TerminateProcess(host.hProcess, 9);
    // TerminateProcess may return before the process has ended, so the wait comes before looking
    // at the others.
    WaitForSingleObject(host.hProcess, INFINITE);
    CloseHandle(host.hProcess);
    CloseHandle(host.hThread);
    EXPECT_TRUE(ends(*child));
    EXPECT_TRUE(ends(*grandchild));
}

TEST(Win32Processes, AProgramThatCannotStartGivesNoProcess) {
    win32::Win32Processes processes;
    EXPECT_EQ(processes.Start("C:\\no\\such\\program.exe", {}), 0);
}

TEST(Win32Processes, AListeningPortIsNotFree) {
    win32::Win32Processes processes;
    int port = 0;
    for (int tries = 0; tries < 100 && !port; ++tries) {
        const int drawn = static_cast<int>(processes.RandomInteger(20000, 60000));
        if (processes.CanListen(drawn) && !processes.Accepts(drawn)) {
            port = drawn;
        }
    }
    ASSERT_NE(port, 0);
}

TEST(Win32Files, NamesBeyondAsciiSurviveWriteReadAndListing) {
    test::ScratchFolder scratch;
    const fs::path folder = scratch.Path / platform::PathFromUtf8("Ünïcødé 日本");
    fs::create_directories(folder);
    const fs::path file = folder / platform::PathFromUtf8(unicodeName);
    {
        platform::File written = platform::File::OpenForWriting(file);
        // The length is given because the text holds a zero byte, where a plain C string would
        // end: five letters, the zero and \xff make 7.
        written.WriteAll(std::string("bytes\0\xff", 7));
        written.Close();
    }
    const platform::File read = platform::File::OpenForReading(file);
    EXPECT_EQ(read.Size(), 7u);
    char buffer[16];
    EXPECT_EQ(read.ReadSome(buffer, sizeof buffer), 7u);
    EXPECT_EQ(std::string(buffer, 7), std::string("bytes\0\xff", 7));
    EXPECT_EQ(read.Seek(2, platform::File::Origin::Begin), 2);

    platform::DirectoryReader listing(folder);
    platform::DirectoryItem item;
    ASSERT_TRUE(listing.Next(item));
    EXPECT_EQ(item.Name, unicodeName);
    EXPECT_EQ(item.Kind, platform::FileKind::RegularFile);
    EXPECT_EQ(item.Length, 7u);
    // The one file is the whole listing: the folder's own "." and ".." entries are not handed out.
    EXPECT_FALSE(listing.Next(item));

    const struct {
        fs::path path;
        int error;
    } refused[] = {{folder, EISDIR}, {folder / "missing.txt", ENOENT}};
    // On Windows, too, failures carry errno numbers, and a folder is told apart from a missing
    // file.
    for (const auto& c : refused) {
        try {
            platform::File::OpenForReading(c.path);
            ADD_FAILURE() << c.path;
        } catch (const IOError& error) {
            EXPECT_EQ(error.Number, c.error) << c.path;
        }
    }
}

TEST(Win32Files, PagePathsWithADriveLetterReachTheFile) {
    test::ScratchFolder scratch;
    const fs::path folder = fs::absolute(scratch.Path) / "files";
    fs::create_directories(folder);
    const fs::path file = folder / platform::PathFromUtf8(unicodeName);
    std::ofstream(file, std::ios::binary) << "drive";
    fake::FakePlatform platform{scratch.Path};
    LocalPathDefinitions definitions;
    // The placeholder stands for the folder, so the third path in the loop below names the same
    // file as the two full ones.
    definitions.Entries = {{"{appuser}", platform::Utf8FromPath(folder)}};
    const LocalFiles files(definitions, platform.Shell());
    const std::string whole = platform::Utf8FromPath(file); // C:\...\Ünïcødé 日本.txt
    std::string slashes = whole;                            // C:/.../Ünïcødé 日本.txt
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    for (const std::string& path : {whole, slashes, std::string("{appuser}/") + unicodeName}) {
        const Json reply = files.Read(path);
        // A reply without "result" counts as false here and fails with its text shown.
        EXPECT_EQ(reply.value("result", false), true) << path << " " << reply.dump();
        // The contents come back as Base64. Five bytes make two groups of four characters, the
        // second filled up with one =.
        EXPECT_EQ(reply.value("data", std::string()), "ZHJpdmU=") << path;
    }
    const Json listing = files.Listing("{appuser}");
    ASSERT_EQ(listing["children"].size(), 1u) << listing.dump();
    EXPECT_EQ(listing["children"][0]["name"], unicodeName);
}

// A listing's "path" is what a command line takes whole: the short form, which holds no space.
TEST(Win32Files, AListedChildsPathIsItsShortFormNamingTheSameFile) {
    test::ScratchFolder scratch;
    const fs::path folder = fs::absolute(scratch.Path) / platform::PathFromUtf8("two words");
    fs::create_directories(folder);
    const fs::path file = folder / platform::PathFromUtf8(unicodeName);
    std::ofstream(file, std::ios::binary) << "short";
    fake::FakePlatform platform{scratch.Path};
    const LocalFiles files(LocalPathDefinitions{}, platform.Shell());
    const Json listing = files.Listing(platform::Utf8FromPath(folder));
    ASSERT_EQ(listing["children"].size(), 1u) << listing.dump();
    const std::string shellPath = listing["children"][0]["path"];
    EXPECT_EQ(shellPath.find_first_of(" \"\t"), std::string::npos) << shellPath;
    // The short and the long form differ as text, so the comparison is by the file they lead to.
    EXPECT_TRUE(fs::equivalent(platform::PathFromUtf8(shellPath), file)) << shellPath;
    // The long name is still there, in a field of its own.
    EXPECT_EQ(listing["children"][0]["nativePath"], platform::Utf8FromPath(file));
    // What has no short form, being gone, is quoted whole.
    const std::string missing = platform::Utf8FromPath(folder / "gone away.txt");
    EXPECT_EQ(platform::ShellPath(missing), '"' + missing + '"');
}

TEST(Win32Files, TheSettingsDatabaseOpensInAFolderNamedBeyondAscii) {
    test::ScratchFolder scratch;
    const fs::path folder = scratch.Path / platform::PathFromUtf8("Ünïcødé 日本");
    fs::create_directories(folder);
    fake::FakePlatform platform{scratch.Path};
    SettingsDatabase database(folder, platform.Log(), 1, "[]");
    database.Connect();
    ASSERT_TRUE(database.IsOpen());
    database.Write("greeting", SettingValue(std::string("grüß dich")));
    EXPECT_TRUE(fs::exists(folder / "data.db"));
    // The value passed along is an empty string, so the stored text cannot be mistaken for it.
    EXPECT_EQ(database.Read("greeting", SettingValue(std::string())), SettingValue(std::string("grüß dich")));
}

TEST(Win32Folders, KnownFoldersAreAbsolute) {
    win32::Win32Folders folders;
    for (const fs::path& folder : {folders.UserData(), folders.Desktop(), folders.Documents(), folders.Home(),
                                   folders.Temporary(), folders.SharedData()}) {
        EXPECT_TRUE(folder.is_absolute()) << folder;
    }
}

TEST(Win32Log, LinesGoToTheDataFolderAndMoveAsideWhenLarge) {
    test::ScratchFolder scratch;
    win32::Win32Log log(scratch.Path, 64);
    log.Critical("before the identifier: the debugger only");
    // Without an identifier there is no folder to log to yet, hence no file.
    EXPECT_TRUE(log.File().empty());
    log.Identify("com.example.log");
    log.Error("first line, long enough to pass the bound of sixty-four bytes");
    log.Warning("second");
    const fs::path folder = scratch.Path / "com.example.log";
    // The identifier names the folder below the data folder. The second file exists only because
    // the log moved the earlier one aside at its bound of 64 bytes.
    EXPECT_TRUE(fs::exists(folder / "host.log"));
    EXPECT_TRUE(fs::exists(folder / "host.1.log"));
}

TEST(Win32SingleInstance, ASecondClaimOfTheSameIdentifierWakesTheFirst) {
    // The process id keeps test runs that overlap on one machine from claiming each other's
    // identifier.
    const std::string identifier = "com.example.single." + std::to_string(GetCurrentProcessId());
    // Atomic because the call may come from another thread, and declared before the instance so
    // that it outlives it.
    std::atomic<int> woken = 0;
    win32::SingleInstance first;
    ASSERT_TRUE(first.Claim(identifier, [&woken] { ++woken; }));
    {
        win32::SingleInstance second;
        // The refused claim is itself what wakes the holder; there is no further call to make.
        EXPECT_FALSE(second.Claim(identifier, {}));
    }
    EXPECT_TRUE(waitFor([&woken] { return woken == 1; }));
    win32::SingleInstance other;
    EXPECT_TRUE(other.Claim(identifier + ".other", {}));
}

TEST(Win32SingleInstance, ALaterStartHandsItsArgumentsToTheFirst) {
    const std::string identifier = "com.example.handover." + std::to_string(GetCurrentProcessId());
    std::mutex mutex;
    std::vector<std::vector<std::string>> received;
    win32::SingleInstance first;
    ASSERT_TRUE(first.Claim(identifier, {}, [&](const std::vector<std::string>& arguments) {
        std::lock_guard lock(mutex);
        received.push_back(arguments);
    }));
    // A link as it is, a file that exists made absolute, an empty argument and one beyond ASCII.
    const fs::path folder = fs::temp_directory_path() / ("handover-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder);
    std::ofstream(folder / "notes.txt") << "x";
    const fs::path before = fs::current_path();
    // The working folder makes the bare "notes.txt" name a file that exists, the condition for it
    // to be made absolute.
    fs::current_path(folder);
    {
        win32::SingleInstance second;
        EXPECT_FALSE(
            second.Claim(identifier, {"velmorademo://open?id=7", "notes.txt", "", "caf\xc3\xa9"}, {}));
    }
    // The working folder belongs to the whole process. It is put back here for the other tests,
    // and because Windows does not remove a folder in use as one, which remove_all below has to
    // do.
    fs::current_path(before);
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return received.size() == 1;
    }));
    // u8string() gives char8_t characters, which are copied one by one into a std::string for the
    // comparison.
    const std::u8string absolute = (folder / "notes.txt").u8string();
    // at() throws if nothing arrived, as the failed wait above does not end the test.
    EXPECT_EQ(received.at(0),
              (std::vector<std::string>{"velmorademo://open?id=7",
                                        std::string(absolute.begin(), absolute.end()), "", "caf\xc3\xa9"}));
    fs::remove_all(folder);
}

TEST(Win32SingleInstance, ArgumentsSurviveTheirMessageAndAnOversizedOneIsRefused) {
    // No arguments and one empty argument have to stay different, and an empty one between others
    // must keep its place.
    const std::vector<std::vector<std::string>> cases = {
        {}, {""}, {"a", "", "b"}, {"velmorademo://x y", "C:\\Users\\Ünïcødé 日本.txt"}};
    for (const auto& arguments : cases) {
        const std::string message = win32::SingleInstance::EncodeArguments(arguments);
        EXPECT_EQ(win32::SingleInstance::DecodeArguments(message.data(), message.size()), arguments);
    }
    const std::string huge(win32::SingleInstance::MaximumMessageBytes + 1, 'x');
    // One byte over the limit gives an empty result, not a shortened list.
    EXPECT_FALSE(win32::SingleInstance::DecodeArguments(huge.data(), huge.size()));
}

TEST(Win32Desktop, TheVersionIsNumbersJoinedByPoints) {
    EXPECT_EQ(win32::WindowsVersion(10, 0, 19045, "").Text, "10.0.19045");
    // The service pack is added in brackets when there is one; the empty text above leaves no
    // brackets behind.
    EXPECT_EQ(win32::WindowsVersion(6, 1, 7601, "Service Pack 1").Text, "6.1.7601 (Service Pack 1)");
    const auto version = win32::Win32Desktop().SystemVersion();
    // The real version depends on the machine, so no more than a sensible major number is asked
    // for.
    EXPECT_GT(version.Major, 0);
}

} // namespace
