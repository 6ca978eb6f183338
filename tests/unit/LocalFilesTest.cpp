/*
 * Drives a view's handlers for reading, saving and listing local files directly, and checks the
 * JSON replies they send back. The fixture puts a fake platform and the view over a scratch
 * folder, so placeholders such as {desktop} resolve to real files that the tests create and
 * inspect. Replies collect in one list in the order they are sent. Tests that make several
 * requests either clear that list before each or count its entries, because the helper that
 * fetches a reply expects exactly one. The last test checks shell quoting alone and needs no view.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "common/Base64.h"
#include "platform/ShellPath.h"
#include "platform/fake/FakePlatform.h"
#include "storage/LocalFiles.h"
#include "support/FileText.h"
#include "support/ScratchFolder.h"
#include "view/View.h"

using namespace VelmoraBundle;
namespace fs = std::filesystem;

namespace {

// A view whose outbound messages are recorded instead of posted.
class FilesView : public View {
public:
    using View::parseLocalPath;
    using View::receivedDirectoryListing;
    using View::receivedFileRead;
    using View::receivedFileSave;
    using View::View;
    // Sets the folder that {appuser} stands for.
    void SetDataPath(const fs::path& path) { dataPath = path; }
    // Sets the child program's file. {appchild} resolves to the folder that holds this file, so it
    // has no meaning until this is called.
    void SetBinaryFile(const fs::path& path) { binaryFile = path; }
    void SendMessage(const std::string& name, const Json& data) override { Sent.push_back({name, data}); }
    std::vector<std::pair<std::string, Json>> Sent;
};

// Replaces the whole file with exactly these bytes; binary mode keeps line ends untouched. The
// stream is a temporary that closes at the end of the statement, so the content is in the file
// before the caller goes on. The parent folder must exist, as a stream creates none.
void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Members are built in the order declared and destroyed in reverse: the platform needs the scratch
// path, the view needs the platform, and the desktop path is asked of the platform. Reordering
// them would use an object before it is built.
struct LocalFiles : ::testing::Test {
    test::ScratchFolder scratch;
    fake::FakePlatform platform{scratch.Path};
    FilesView view{platform};
    fs::path desktop = platform.Folders().Desktop();

    // The desktop path is only a name until this creates the folder; the tests write their files
    // straight into it.
    void SetUp() override { fs::create_directories(desktop); }

    // Returns the data of the one reply sent so far. The result refers into Sent, so it must not
    // be used after Sent is cleared or another message arrives. With no reply at all, at(0) throws
    // and the test fails there instead of reading past the end.
    const Json& onlyReply(const std::string& name) {
        EXPECT_EQ(view.Sent.size(), 1u);
        EXPECT_EQ(view.Sent.at(0).first, name);
        return view.Sent.at(0).second;
    }
};

// Below a placeholder, "." and ".." steps are dropped rather than applied:
// "{Documents}/./a/../b.txt" keeps "a" and gives documents/a/b.txt, and "{appuser}/../x" stays
// inside the data folder. A path that starts at the root is passed through with its ".." intact. A
// path with nothing left after dropping has no result.
TEST_F(LocalFiles, PathPlaceholdersResolveAsTheTableSays) {
    view.SetDataPath(scratch.Path / "data" / "com.example.app");
    const fs::path documents = platform.Folders().Documents();
    const fs::path data = scratch.Path / "data" / "com.example.app";
    const struct {
        std::string path;
        std::optional<fs::path> expected;
    } cases[] = {
        {"{desktop}/file.txt", desktop / "file.txt"},
        {"{DESKTOP}/file.txt", desktop / "file.txt"},
        {"{Documents}/./a/../b.txt", documents / "a" / "b.txt"},
        {"/var/tmp/../x.txt", fs::path("/var/tmp/../x.txt")},
        {".", std::nullopt},
        {"./..", std::nullopt},
        {"{appuser}", data},
        {"{appuser}/../x", data / "x"},
        {"notes.txt", fs::path("notes.txt")},
        {"a/{desktop}", fs::path("a") / desktop.relative_path()},
        {"{appchild}/x", std::nullopt}, // no child located yet: no folder to anchor the path
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(view.parseLocalPath(path), expected) << path;
    }
    // Set only after the loop, whose last case relies on no child being known. The file name
    // "child" is dropped, so the path is anchored at "application".
    view.SetBinaryFile(scratch.Path / "application" / "child");
    EXPECT_EQ(view.parseLocalPath("{appchild}/x"), scratch.Path / "application" / "x");
}

// Base64 turns 3 bytes into 4 characters, so 100 bytes make 34 groups, the last one padded: 136
// characters.
TEST_F(LocalFiles, ReadEncodesEveryByteInLinesOf76) {
    std::string bytes(100, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        // As 37 is odd, the 100 values are all different, and they include zero and bytes above
        // 127 (i = 4 gives 148), which a text conversion could damage.
        bytes[i] = static_cast<char>(i * 37 % 256);
    }
    writeFile(desktop / "hundred.bin", bytes);
    view.receivedFileRead("{desktop}/hundred.bin");
    const Json& reply = onlyReply("internal_fileRead");
    EXPECT_EQ(reply["result"], true);
    // "path" repeats the request as the page wrote it, while "actualPath" is the resolved file.
    EXPECT_EQ(reply["path"], "{desktop}/hundred.bin");
    EXPECT_EQ(reply["actualPath"], (desktop / "hundred.bin").string());
    const std::string data = reply["data"];
    EXPECT_EQ(data.size(), 137u); // 136 characters and one line break
    // The first line fills 76 characters and the second holds the other 60. No break follows the
    // last line, or the size would be 138.
    EXPECT_EQ(data.find('\n'), 76u);
}

// A line of 76 characters encodes 57 bytes. The three sizes therefore end on a full line, on a
// line of one byte ("==" padding), and on a line of 56 bytes, which is again 76 characters wide
// but ends in one "=". Padding or a break placed at the edge of a piece would differ from encoding
// everything in one go.
TEST_F(LocalFiles, ReadOfLargeFilesGivesTheSameLinesAsSmallOnes) {
    // Around a whole number of lines, and around the pieces the file is read in.
    for (const std::size_t size : {57 * 150'000, 57 * 150'000 + 1, 57 * 150'000 + 56}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            // Takes bits 13 to 20 of the product, a pattern that repeats only every 2,097,152
            // bytes, so a line lost, doubled or swapped with its neighbour changes the result.
            bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
        }
        writeFile(desktop / "large.bin", bytes);
        view.Sent.clear();
        view.receivedFileRead("{desktop}/large.bin");
        const Json& reply = onlyReply("internal_fileRead");
        EXPECT_EQ(reply["result"], true) << size;
        // Compared inside EXPECT_TRUE so that a failure does not print two texts of more than
        // eleven million characters each.
        EXPECT_TRUE(reply["data"] == Base64Encode(bytes, 76)) << size;
    }
}

TEST_F(LocalFiles, ReadOfAnEmptyFileAndOfAMissingFile) {
    writeFile(desktop / "empty", "");
    view.receivedFileRead("{desktop}/empty");
    view.receivedFileRead("{desktop}/missing");
    ASSERT_EQ(view.Sent.size(), 2u);
    // An empty file is a success with "data" present and empty, which tells it from a failure,
    // where "data" is absent. The path is pasted into the JSON text unescaped, so the scratch path
    // must hold no quote or backslash.
    EXPECT_EQ(view.Sent[0].second, Json::parse(R"({"result":true,"path":"{desktop}/empty","actualPath":")" +
                                               (desktop / "empty").string() + R"(","data":""})"));
    const Json& missing = view.Sent[1].second;
    EXPECT_EQ(missing["result"], false);
    EXPECT_EQ(missing["path"], "{desktop}/missing");
    EXPECT_FALSE(missing.contains("actualPath"));
    EXPECT_FALSE(missing.contains("data"));
    EXPECT_EQ(missing["errorNumber"], ENOENT);
    EXPECT_EQ(missing["errorMessage"], std::strerror(ENOENT));
}

// What a page may ask for that is no file to read: each is answered with "result" false and the
// reason, at once (nothing blocks on a pipe or reads a device without end).
TEST_F(LocalFiles, HostileReadsAreAnsweredWithTheirReason) {
    const fs::path pipe = desktop / "pipe";
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a read
    // that did so would hang the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directories(desktop / "folder");
    const fs::path large = desktop / "large.bin";
    // Sparse: one byte over the limit costs no disk.
    writeFile(large, "");
    // Qualified because plain LocalFiles names the fixture inside its own tests.
    fs::resize_file(large, VelmoraBundle::LocalFiles::MaxReadSize + 1);
    // The path with a zero byte is built with its length, 13, since the literal would otherwise
    // end at "a". An empty path is EINVAL, but "." is ENOENT: it is a valid text that resolves to
    // nothing.
    const struct {
        std::string path;
        int errorNumber;
        bool opened; // "actualPath" is set once the file is open
    } cases[] = {
        {"", EINVAL, false},
        {".", ENOENT, false},
        {std::string("{desktop}/a\0b", 13), EINVAL, false},
        {pipe.string(), EINVAL, false},
        {"/dev/zero", EINVAL, false},
        {"{desktop}/folder", EISDIR, false},
        {large.string(), EFBIG, true},
    };
    for (const auto& c : cases) {
        view.Sent.clear();
        view.receivedFileRead(c.path);
        const Json& reply = onlyReply("internal_fileRead");
        // Dumped as JSON so that the zero byte in one of the paths shows as an escape in the
        // failure text.
        SCOPED_TRACE(Json(c.path).dump());
        EXPECT_EQ(reply["result"], false);
        EXPECT_EQ(reply["path"], c.path);
        EXPECT_EQ(reply["errorNumber"], c.errorNumber);
        EXPECT_FALSE(reply["errorMessage"].get<std::string>().empty());
        // The limit is checked on the open file, so the file that is too large still reports where
        // it was found; the other cases are turned down before that.
        EXPECT_EQ(reply.contains("actualPath"), c.opened);
        EXPECT_FALSE(reply.contains("data"));
    }
}

// A file that says it is empty and is not (as those of /proc do) is read to its end all the same.
TEST_F(LocalFiles, ReadGoesOnToTheEndWhateverTheSizeSaid) {
    view.receivedFileRead("/proc/self/status");
    const Json& reply = onlyReply("internal_fileRead");
    EXPECT_EQ(reply["result"], true);
    // The status text is longer than 57 bytes, so its Base64 contains line breaks, which the
    // decoder has to skip.
    EXPECT_NE(Base64Decode(reply["data"].get<std::string>()).find("VmRSS"), std::string::npos);
}

TEST_F(LocalFiles, SaveThenReadKeepsBytesThatAreNotText) {
    // The length is given because the first byte is zero: without it the string would be empty.
    // The 11 bytes are three, then " text " with its two spaces, then two more.
    const std::string bytes("\0\xff\x01 text \xfe\x80", 11);
    // "AP8BIHRleHQg/oA=" is the Base64 of those bytes.
    view.receivedFileSave(Json{{"path", "{desktop}/raw.bin"}, {"data", "AP8BIHRleHQg/oA="}});
    EXPECT_EQ(test::ReadFile(desktop / "raw.bin"), bytes);
    view.receivedFileRead("{desktop}/raw.bin");
    ASSERT_EQ(view.Sent.size(), 2u);
    // The whole reply is compared, so a successful save must carry no error members.
    EXPECT_EQ(view.Sent[0].second, Json::parse(R"({"path":"{desktop}/raw.bin","actualPath":")" +
                                               (desktop / "raw.bin").string() + R"(","result":true})"));
    // 11 bytes encode to 16 characters, short of a full line, so the text comes back exactly as it
    // was sent, without a break.
    EXPECT_EQ(view.Sent[1].second["data"], "AP8BIHRleHQg/oA=");
}

// The cases run in order on the same folder. The second replaces old.txt with "new", and the later
// one with bad Base64 expects "new" to be still there: the data must be decoded before the file is
// opened and emptied.
TEST_F(LocalFiles, SaveCases) {
    // Longer than the "new" that replaces it, so a save that did not truncate would leave a
    // visible tail.
    writeFile(desktop / "old.txt", "a much longer old content");
    fs::create_directories(desktop / "folder");
    const struct {
        Json payload;
        bool result;
        int errorNumber; // 0: no error members
        // The file to read back afterwards; empty when there is none to look at.
        std::optional<fs::path> file;
        std::string content;
    } cases[] = {
        {Json{{"data", "aGk="}}, true, 0, desktop / "file.txt", "hi"},
        {Json{{"path", "{desktop}/old.txt"}, {"data", "bmV3"}}, true, 0, desktop / "old.txt", "new"},
        {Json{{"path", "{desktop}/empty.txt"}, {"data", ""}}, true, 0, desktop / "empty.txt", ""},
        {Json{{"path", "{desktop}/no/such/folder.txt"}, {"data", "aGk="}}, false, ENOENT, std::nullopt, ""},
        {Json{{"path", "{desktop}/folder"}, {"data", "aGk="}}, false, EISDIR, std::nullopt, ""},
        {Json{{"path", "{desktop}/old.txt"}, {"data", "not*base64"}}, false, EINVAL, desktop / "old.txt",
         "new"},
        {Json{{"path", "."}, {"data", "aGk="}}, false, 0, std::nullopt, ""},
    };
    for (const auto& item : cases) {
        view.Sent.clear();
        view.receivedFileSave(item.payload);
        const Json& reply = onlyReply("internal_fileSave");
        SCOPED_TRACE(item.payload.dump());
        // A payload without "path" is saved as {desktop}/file.txt, and the reply names that
        // default.
        EXPECT_EQ(reply["path"], item.payload.value("path", "{desktop}/file.txt"));
        EXPECT_EQ(reply["result"], item.result);
        // A save to "." fails without a reason, unlike a read or a listing of ".", which answer
        // ENOENT.
        EXPECT_EQ(reply.contains("errorNumber"), item.errorNumber != 0);
        if (item.errorNumber) {
            EXPECT_EQ(reply["errorNumber"], item.errorNumber);
            EXPECT_FALSE(reply["errorMessage"].get<std::string>().empty());
        }
        if (item.file) {
            EXPECT_EQ(test::ReadFile(*item.file), item.content);
        }
    }
    // The save into "no/such" failed and must not have created the missing folders on its way.
    EXPECT_FALSE(fs::exists(desktop / "no"));
}

// A malformed request is reported to the caller by an exception, not to the page by a reply, and
// it must be thrown before the file is created.
TEST_F(LocalFiles, SaveWithoutDataWritesNothingAndSendsNothing) {
    EXPECT_THROW(view.receivedFileSave(Json{{"path", "{desktop}/x.txt"}}), KeyNotFoundError);
    EXPECT_THROW(view.receivedFileSave(Json::array()), JsonError);
    EXPECT_TRUE(view.Sent.empty());
    EXPECT_FALSE(fs::exists(desktop / "x.txt"));
}

TEST_F(LocalFiles, ListingDescribesEachChildOnce) {
    const fs::path folder = desktop / "mixed";
    fs::create_directories(folder / "sub");
    writeFile(folder / "kilo.bin", std::string(1024, 'k'));
    writeFile(folder / "a b.txt", "spaced");
    view.receivedDirectoryListing("{desktop}/mixed");
    const Json& reply = onlyReply("internal_directoryListing");
    EXPECT_EQ(reply["path"], "{desktop}/mixed");
    ASSERT_EQ(reply["children"].size(), 3u);
    // A folder gives its entries in no fixed order, so the children are looked up by name.
    std::map<std::string, Json> byName;
    for (const Json& child : reply["children"]) {
        std::vector<std::string> members;
        for (const auto& member : child.items()) {
            members.push_back(member.key());
        }
        // Compared as a list, so the order of the members counts as well as their names.
        EXPECT_EQ(members, (std::vector<std::string>{"path", "name", "isFolder", "length", "creationDateTime",
                                                     "modificationDateTime", "isReadable", "isWriteable",
                                                     "nativePath", "owner", "permissions", "type"}));
        byName[child["name"]] = child;
    }
    EXPECT_EQ(byName["sub"]["isFolder"], true);
    // A folder reports 0, not the size the file system gives for the folder itself.
    EXPECT_EQ(byName["sub"]["length"], 0);
    EXPECT_EQ(byName["kilo.bin"]["isFolder"], false);
    EXPECT_EQ(byName["kilo.bin"]["length"], 1024);
    EXPECT_EQ(byName["a b.txt"]["nativePath"], (folder / "a b.txt").string());
    // "path" is quoted for a shell because of the space; "nativePath" is the plain path.
    EXPECT_EQ(byName["a b.txt"]["path"], "'" + (folder / "a b.txt").string() + "'");
    EXPECT_EQ(byName["a b.txt"]["type"], "text/plain");
    EXPECT_EQ(byName["a b.txt"]["isReadable"], true);
    const std::string modified = byName["kilo.bin"]["modificationDateTime"];
    // 19 characters of date and time plus 6 of offset; the colon at index 22 is the one inside the
    // offset.
    EXPECT_EQ(modified.size(), 25u) << modified; // 2026-12-31T04:05:06+01:00
    EXPECT_EQ(modified[10], 'T');
    EXPECT_EQ(modified[22], ':');
}

// The reply is written as text: names that JSON or a shell must escape come back as they are, and
// the rights are what access(2) says for each (also as root, who may read and write anything).
TEST_F(LocalFiles, ListingEscapesNamesAndReportsTheRightsThatAccessGives) {
    const fs::path folder = desktop / "rights";
    fs::create_directories(folder);
    const struct {
        std::string name;
        fs::perms mode;
    } cases[] = {
        {"both", fs::perms(0640)},
        {"read only", fs::perms(0444)},
        {"write only", fs::perms(0200)},
        {"none", fs::perms(0)},
        {"quote \" back\\slash\nline", fs::perms(0600)},
        {"it's", fs::perms(0600)},
    };
    for (const auto& c : cases) {
        writeFile(folder / c.name, "x");
        // The mode is set after writing, as a file that is already read-only would refuse the
        // content.
        fs::permissions(folder / c.name, c.mode);
    }
    view.receivedDirectoryListing("{desktop}/rights");
    const Json& reply = onlyReply("internal_directoryListing");
    ASSERT_EQ(reply["children"].size(), std::size(cases));
    for (const auto& c : cases) {
        const fs::path file = folder / c.name;
        const auto found = std::find_if(reply["children"].begin(), reply["children"].end(),
                                        [&](const Json& child) { return child["name"] == c.name; });
        // Must stop the test here: the checks below dereference the iterator.
        ASSERT_NE(found, reply["children"].end()) << c.name;
        EXPECT_EQ((*found)["nativePath"], file.string());
        EXPECT_EQ((*found)["path"], platform::ShellPath(file.string()));
        // The mode is sent as a plain number without file type bits: 0640 arrives as 416.
        EXPECT_EQ((*found)["permissions"], static_cast<int>(c.mode));
        EXPECT_EQ((*found)["isReadable"], ::access(file.c_str(), R_OK) == 0) << c.name;
        EXPECT_EQ((*found)["isWriteable"], ::access(file.c_str(), W_OK) == 0) << c.name;
    }
}

// A folder of thousands: the children come in the order the folder gives them, each once, and a
// child that cannot be described anywhere in it spoils the whole reply.
TEST_F(LocalFiles, ListingOfALargeFolderKeepsTheFoldersOrder) {
    const fs::path folder = desktop / "large";
    fs::create_directories(folder);
    for (int i = 0; i < 2500; ++i) {
        writeFile(folder / ("child " + std::to_string(i)), "");
    }
    // Recorded after the last file is written and before the listing, so both walks see the same
    // unchanged folder.
    std::vector<std::string> order;
    for (const auto& entry : fs::directory_iterator(folder)) {
        order.push_back(entry.path().filename().string());
    }
    view.receivedDirectoryListing("{desktop}/large");
    const Json& reply = onlyReply("internal_directoryListing");
    std::vector<std::string> listed;
    for (const Json& child : reply["children"]) {
        listed.push_back(child["name"]);
    }
    EXPECT_EQ(listed, order);

    // The link itself can be created, but describing it follows it to a target that does not
    // exist, hence ENOENT.
    fs::create_symlink(folder / "nowhere", folder / "zz dangling");
    view.Sent.clear();
    view.receivedDirectoryListing("{desktop}/large");
    // Comparing the whole reply shows that no "children" member, not even a partial one, is sent
    // with the error.
    EXPECT_EQ(onlyReply("internal_directoryListing"), (Json{{"path", "{desktop}/large"},
                                                            {"result", false},
                                                            {"errorNumber", ENOENT},
                                                            {"errorMessage", std::strerror(ENOENT)}}));
}

TEST_F(LocalFiles, ListingOfAnEmptyFolderAFileAMissingFolderAndABrokenChild) {
    fs::create_directories(desktop / "empty");
    writeFile(desktop / "file.txt", "x");
    fs::create_directories(desktop / "broken");
    fs::create_symlink(desktop / "nowhere", desktop / "broken" / "dangling");

    view.receivedDirectoryListing("{desktop}/empty");
    ASSERT_EQ(view.Sent.size(), 1u);
    // A successful listing has no "result" member; only failures carry one.
    EXPECT_EQ(view.Sent[0].second, Json::parse(R"({"path":"{desktop}/empty","children":[]})"));
    // Every failure is answered with its reason; nothing described before it is sent.
    const struct {
        std::string path;
        int errorNumber;
    } failures[] = {
        {"{desktop}/file.txt", ENOTDIR},
        {"{desktop}/missing", ENOENT},
        {"{desktop}/broken", ENOENT},
        {"", EINVAL},
        {".", ENOENT},
        {"/dev/null", ENOTDIR},
    };
    for (const auto& failure : failures) {
        view.Sent.clear();
        view.receivedDirectoryListing(failure.path);
        const Json& reply = onlyReply("internal_directoryListing");
        SCOPED_TRACE(failure.path);
        EXPECT_EQ(reply["path"], failure.path);
        EXPECT_EQ(reply["result"], false);
        EXPECT_EQ(reply["errorNumber"], failure.errorNumber);
        EXPECT_FALSE(reply["errorMessage"].get<std::string>().empty());
        EXPECT_FALSE(reply.contains("children"));
    }
}

// Text that needs quoting is wrapped in single quotes, where "$HOME" stays literal. A single quote
// inside closes the quoting, is written as \' and opens it again. Empty text becomes '' so that
// the shell still sees an argument.
TEST(ShellPath, QuotesWhatAShellWouldReadDifferently) {
    EXPECT_EQ(platform::ShellPath("/home/user/file.txt"), "/home/user/file.txt");
    EXPECT_EQ(platform::ShellPath("/home/user/a b"), "'/home/user/a b'");
    EXPECT_EQ(platform::ShellPath("it's$HOME"), "'it'\\''s$HOME'");
    EXPECT_EQ(platform::ShellPath(""), "''");
}

} // namespace
