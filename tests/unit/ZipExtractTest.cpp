// Unpacking real ZIP archives: what lands in the folder, and archives that must land nowhere.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>

#include "child/ZipExtract.h"
#include "platform/Errors.h"
#include "support/FileText.h"
#include "support/ScratchFolder.h"
#include "support/ZipBomb.h"
#include "support/ZipBuilder.h"

using namespace VelmoraBundle;
namespace fs = std::filesystem;

namespace {

// The tests write an archive, or bytes that are none, hand it to ExtractZip or CheckZip, and
// compare what is on the disk afterwards with what is expected. The fixture gives a test its own
// scratch folder holding the target, the archive inside that target, and a sibling folder that has
// to stay empty when an entry tries to escape. Because the archive lies in the target, a refused
// archive leaves a listing of exactly payload.zip, so even entries ahead of the bad one show up if
// they are left behind. Tests that unpack into a separate target check that it is empty instead.
std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> names;
    // The iterator does not follow links to folders by default, so such a link is listed by its
    // own name and what lies behind it is not.
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        names.insert(fs::relative(item.path(), folder).string());
    }
    return names;
}

struct ZipExtract : ::testing::Test {
    // Declared first because the paths below are built from it, and members are initialised in the
    // order of their declaration.
    test::ScratchFolder scratch;
    fs::path folder = scratch.Path / "application";
    fs::path archive = folder / "payload.zip";
    // Seen from the target this is ../outside, the place the escaping entries aim at.
    fs::path outside = scratch.Path / "outside";

    ZipExtract() {
        fs::create_directories(folder);
        fs::create_directories(outside);
    }
};

TEST_F(ZipExtract, UnpacksEntriesOverExistingFilesAndKeepsExecutableBits) {
    // One existing file that the archive replaces and, next, one that it does not name and must
    // leave alone.
    std::ofstream(folder / "application.json") << "{\"version\":1}";
    std::ofstream(folder / "keep.txt") << "mine";
    test::WriteZip(archive,
                   {test::ZipFile("application.json", "{\"version\":2}"), test::ZipFolder("web/"),
                    test::ZipFile("web/index.html", "<p>hi</p>"),
                    test::ZipFile("bin/server", "#!/bin/sh\n", 0755), test::ZipLink("server", "bin/server")});
    ExtractZip(archive, folder);

    EXPECT_EQ(test::ReadFile(folder / "application.json"), "{\"version\":2}");
    EXPECT_EQ(test::ReadFile(folder / "web" / "index.html"), "<p>hi</p>");
    EXPECT_EQ(test::ReadFile(folder / "keep.txt"), "mine");
    const fs::perms server = fs::status(folder / "bin" / "server").permissions();
    EXPECT_NE(server & fs::perms::owner_exec, fs::perms::none);
    EXPECT_NE(server & fs::perms::others_exec, fs::perms::none);
    // An entry written without a mode of its own must not become executable.
    EXPECT_EQ(fs::status(folder / "web" / "index.html").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    // Both link checks look at the link itself, so a plain copy of bin/server in its place would
    // fail here.
    ASSERT_TRUE(fs::is_symlink(folder / "server"));
    EXPECT_EQ(fs::read_symlink(folder / "server"), "bin/server");
    EXPECT_TRUE(fs::exists(archive)); // deleting it is the caller's part
}

TEST_F(ZipExtract, DropsSetIdBitsAndWriteAccessForOthers) {
    // 06777 is set-uid (04000) and set-gid (02000) on top of 0777. Writing for group and others
    // has to go as well, while the owner's execute bit stays.
    test::WriteZip(archive, {test::ZipFile("tool", "x", 06777)});
    ExtractZip(archive, folder);
    const fs::perms mode = fs::status(folder / "tool").permissions();
    EXPECT_EQ(
        mode & (fs::perms::set_uid | fs::perms::set_gid | fs::perms::others_write | fs::perms::group_write),
        fs::perms::none);
    EXPECT_NE(mode & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(ZipExtract, ArchivesWithAnEntryLeadingOutExtractNothing) {
    struct Case {
        std::string what;
        test::ZipEntry bad;
    };
    // Paths are resolved from the entry's own place: web/../../outside/x goes back to the target
    // with its first parent step and leaves it with the second. The link at a/b/out needs three
    // steps, two to reach the target and one more to leave it.
    const std::vector<Case> cases = {
        {"parent step", test::ZipFile("../outside/x", "escaped")},
        {"parent step inside", test::ZipFile("web/../../outside/x", "escaped")},
        {"absolute path", test::ZipFile((scratch.Path / "outside" / "x").string(), "escaped")},
        {"link with parent steps", test::ZipLink("out", "../outside")},
        {"absolute link", test::ZipLink("out", outside.string())},
        {"link deep inside climbing out", test::ZipLink("a/b/out", "../../../outside")},
        {"entry below a link of the archive", test::ZipLink("web", ".")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The target is made anew for each case, but the outside folder is not, so a file that
        // escaped in one case also fails the cases after it.
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::vector<test::ZipEntry> entries = {test::ZipFile("first.txt", "before the bad entry"), c.bad,
                                               test::ZipFile("out/x", "through the link"),
                                               test::ZipFile("web/y", "below the link")};
        // The last case alone keeps web/y, because there web is a link. Its target "." stays
        // inside the folder, so what is refused is an entry written through a link, not the link
        // itself.
        if (c.what != "entry below a link of the archive") {
            entries.pop_back();
        }
        // A bad entry that is a plain file makes no link for out/x to pass through, so that entry
        // is dropped and two remain. It sits at index 2 whether or not web/y was removed above.
        if (c.bad.Type != AE_IFLNK) {
            entries.erase(entries.begin() + 2);
        }
        test::WriteZip(archive, entries);
        EXPECT_THROW(ExtractZip(archive, folder), IOError);
        EXPECT_EQ(listing(folder), std::set<std::string>{"payload.zip"});
        EXPECT_TRUE(fs::is_empty(outside));
    }
}

// Read as text, a/up/a/up/.. is a/up/a and stays inside. On the disk a/up is the target itself, so
// a/up/a/up is the target again and the last step is its parent. Comparing the text of each link
// is therefore not enough.
TEST_F(ZipExtract, LinksChainingOutOfTheFolderAreRefused) {
    // Each link alone stays inside; followed one after the other they climb out.
    test::WriteZip(archive,
                   {test::ZipFolder("a/"), test::ZipLink("a/up", ".."), test::ZipLink("b", "a/up/a/up/..")});
    EXPECT_THROW(ExtractZip(archive, folder), IOError);
    EXPECT_EQ(listing(folder), std::set<std::string>{"payload.zip"});
}

// A parent step is no reason to refuse a link by itself: lib/../lib/core.so comes back inside.
// Reading through the links shows that they also resolve.
TEST_F(ZipExtract, LinksThatStayInsideAreKept) {
    test::WriteZip(archive,
                   {test::ZipFolder("lib/"), test::ZipFile("lib/core.so", "elf"),
                    test::ZipLink("lib/current", "./core.so"), test::ZipLink("top", "lib/../lib/core.so")});
    ExtractZip(archive, folder);
    EXPECT_EQ(test::ReadFile(folder / "top"), "elf");
    EXPECT_EQ(test::ReadFile(folder / "lib" / "current"), "elf");
}

TEST_F(ZipExtract, ExistingLinkOnDiskIsNotFollowedOut) {
    // The archive holds a plain file and no link; what leads out is already on the disk, so the
    // state of the target folder counts too.
    fs::create_directory_symlink(outside, folder / "data");
    test::WriteZip(archive, {test::ZipFile("data/x", "escaped")});
    EXPECT_THROW(ExtractZip(archive, folder), IOError);
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(ZipExtract, FilesThatAreNoArchiveFailWithIOErrorAndWriteNothing) {
    // Cut in half below, these bytes lose their end, which is where a ZIP keeps its directory of
    // entries.
    const std::string whole = test::ZipBytes(
        {test::ZipFile("a.txt", std::string(5000, 'a')), test::ZipFile("b.txt", std::string(5000, 'b'))});
    struct Case {
        std::string what;
        std::string bytes;
    };
    for (const Case& c :
         {Case{"installer", "MZ\x90\x00 not an archive"}, Case{"error page", "<h1>Not Found</h1>"},
          Case{"empty", ""}, Case{"cut short", whole.substr(0, whole.size() / 2)}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(archive, std::ios::binary) << c.bytes;
        EXPECT_THROW(ExtractZip(archive, folder), IOError);
        EXPECT_EQ(listing(folder), std::set<std::string>{"payload.zip"});
    }
}

TEST_F(ZipExtract, UnpackedTotalIsBoundedByWhatIsReallyWritten) {
    // Two entries of 600 KiB each, compressible: the archive is small, the total is 1200 KiB.
    test::WriteZip(archive, {test::ZipFile("a.bin", std::string(600 * 1024, 'a')),
                             test::ZipFile("b.bin", std::string(600 * 1024, 'b'))});
    // The bound is inclusive: 1200 * 1024 passes and one byte less does not. At 700 * 1024 either
    // entry would fit alone, so the sizes have to be added up over the archive.
    for (const auto& [bound, fits] : std::vector<std::pair<std::int64_t, bool>>{
             {1200 * 1024, true}, {1200 * 1024 - 1, false}, {700 * 1024, false}, {1, false}}) {
        SCOPED_TRACE(bound);
        const fs::path target = scratch.Path / "target";
        fs::remove_all(target);
        fs::create_directories(target);
        if (fits) {
            EXPECT_NO_THROW(ExtractZip(archive, target, bound));
            EXPECT_EQ(fs::file_size(target / "b.bin"), 600u * 1024);
        } else {
            try {
                ExtractZip(archive, target, bound);
                ADD_FAILURE() << "unpacked beyond the bound";
            } catch (const IOError& error) {
                // The number tells a refusal for size apart from a damaged archive, which is
                // reported as an IOError too.
                EXPECT_EQ(error.Number, EFBIG);
            }
            // Refused by the check, before anything is written.
            EXPECT_TRUE(fs::is_empty(target));
        }
    }
}

TEST_F(ZipExtract, BombOfGigabytesIsRefusedWithoutUnpackingIt) {
    test::WriteZipBomb(archive, {{"application.json", R"({"version":2})"}}, "zeros.bin", 3u << 30);
    EXPECT_LT(fs::file_size(archive), 8u << 20);
    const fs::path target = scratch.Path / "target";
    fs::create_directories(target);
    // No bound is passed, so the default one has to refuse these 3 GiB and still let the 4 MiB
    // archive below through.
    EXPECT_THROW(ExtractZip(archive, target), IOError);
    EXPECT_TRUE(fs::is_empty(target));
    // The same archive within a bound that holds it is a sound archive: the refusal is its size.
    const fs::path small = scratch.Path / "small.zip";
    test::WriteZipBomb(small, {{"application.json", R"({"version":2})"}}, "zeros.bin", 4u << 20);
    ExtractZip(small, target);
    EXPECT_EQ(fs::file_size(target / "zeros.bin"), 4u << 20);
    EXPECT_EQ(test::ReadFile(target / "application.json"), R"({"version":2})");
}

TEST_F(ZipExtract, CheckGivesTheSameVerdictFromBytesAndFromAnOpenFile) {
    struct Case {
        std::string what;
        std::string bytes;
        bool sound;
    };
    const std::string whole = test::ZipBytes({test::ZipFile("a.txt", std::string(5000, 'a'))});
    for (const Case& c :
         {Case{"sound", whole, true}, Case{"cut short", whole.substr(0, whole.size() / 2), false},
          Case{"climbs out", test::ZipBytes({test::ZipFile("../x", "x")}), false},
          Case{"not an archive", "MZ", false}}) {
        SCOPED_TRACE(c.what);
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before it is opened below.
        std::ofstream(archive, std::ios::binary | std::ios::trunc) << c.bytes;
        const platform::File opened = platform::File::OpenForReading(archive);
        // The position is anywhere: the check reads from the start.
        opened.Seek(0, platform::File::Origin::End);
        if (c.sound) {
            EXPECT_NO_THROW(CheckZip(c.bytes));
            EXPECT_NO_THROW(CheckZip(opened));
        } else {
            EXPECT_THROW(CheckZip(c.bytes), IOError);
            EXPECT_THROW(CheckZip(opened), IOError);
        }
    }
}

TEST_F(ZipExtract, OpenFileIsUnpackedWhateverItsNameNowHolds) {
    test::WriteZip(archive, {test::ZipFile("release.txt", "checked")});
    const platform::File opened = platform::File::OpenForReading(archive);
    const fs::path other = scratch.Path / "other.zip";
    test::WriteZip(other, {test::ZipFile("release.txt", "swapped in")});
    // The rename gives the name to another file, while the open one still refers to the first.
    // Opening the path again while unpacking would yield "swapped in".
    fs::rename(other, archive);
    const fs::path target = scratch.Path / "target";
    fs::create_directories(target);
    ExtractZip(opened, target);
    EXPECT_EQ(test::ReadFile(target / "release.txt"), "checked");
}

TEST_F(ZipExtract, AWriteThatFailsFailsTheUnpacking) {
    // A file-size limit makes every write past 1 MiB fail, in a process of its own. (A full disk
    // is the end-to-end tests' to show: there a failed write() is only a warning.)
    test::WriteZip(archive,
                   {test::ZipFile("small.txt", "fits"), test::ZipFile("large.bin", std::string(4 << 20, 'x')),
                    test::ZipFile("after.txt", "never written")});
    const fs::path target = scratch.Path / "target";
    fs::create_directories(target);
    const auto unpackWithinALimit = [&] {
        // By default this signal ends the process. Ignored, it lets the write past the limit
        // return an error, which is what the test is about.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            ExtractZip(archive, target);
        } catch (const IOError&) {
            // The exit status carries the verdict to the parent: 0 for an error with nothing
            // written after the failing entry, 2 for an error after which unpacking went on, and 1
            // for no error at all.
            std::_Exit(fs::exists(target / "after.txt") ? 2 : 0);
        }
        std::_Exit(1);
    };
    EXPECT_EXIT(unpackWithinALimit(), ::testing::ExitedWithCode(0), "");
}

} // namespace
