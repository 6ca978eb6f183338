// The page's file messages through the whole bridge on the fake platform: a signed request in,
// the reply's POST to the child out.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "storage/LocalFiles.h"
#include "support/BridgeRig.h"

using namespace VelmoraBundle;
using test::BridgeRig;
namespace fs = std::filesystem;

namespace {

// Runs file save, read and listing messages through the bridge against real files in the fake
// platform's desktop folder, then compares the recorded posts, the log and the disk. The fixture
// creates that folder before each test body, and tests put their own files there before sending.
// Replies are read from the recorded requests, in the order in which they were sent. The test of
// dropped messages uses a new rig for each case instead, so that its counts start at zero.
struct BridgeFiles : ::testing::Test {
    BridgeRig rig;
    // Declared after rig because its initializer reads from it. Members are initialized in the
    // order of declaration.
    fs::path desktop = rig.Platform.Folders().Desktop();

    BridgeFiles() { fs::create_directories(desktop); }

    std::vector<fake::FakeRequest> posts() { return rig.Platform.HttpClient.Requests(); }
    std::vector<std::string> log() { return rig.Platform.Log_.Lines(); }
    void send(const std::string& name, const Json& parameters) {
        EXPECT_EQ(rig.Message(name, parameters), "");
    }
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // not an error.
    static std::string readFile(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(BridgeFiles, SaveThenReadTravelAsTheirRepliesPosts) {
    send("internal_fileSave", {{"path", "{desktop}/note.txt"}, {"data", "aGVsbG8="}});
    // Both the message name and the {Desktop} placeholder differ in case from the first message,
    // yet must lead to the same file. The reply repeats the path as it was sent and puts the
    // resolved one in actualPath.
    send("INTERNAL_FILEREAD", {{"path", "{Desktop}/note.txt"}});

    EXPECT_EQ(readFile(desktop / "note.txt"), "hello");
    // Goes into the expected JSON as it stands, so the comparison needs a path without characters
    // that JSON escapes.
    const std::string actual = (desktop / "note.txt").string();
    const auto sent = posts();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Content,
              R"({"name":"internal_fileSave","data":{"path":"{desktop}/note.txt","actualPath":")" + actual +
                  R"(","result":true}})");
    EXPECT_EQ(sent[1].Content,
              R"({"name":"internal_fileRead","data":{"result":true,"path":"{Desktop}/note.txt",)"
              R"("actualPath":")" +
                  actual + R"(","data":"aGVsbG8="}})");
    for (const auto& post : sent) {
        EXPECT_EQ(post.URL, std::string(BridgeRig::ApplicationURL) + "/velmorabundle/");
        EXPECT_EQ(post.MimeType, "application/json");
    }
    EXPECT_TRUE(log().empty());
}

TEST_F(BridgeFiles, ReadOfALongFileKeepsItsLineBreaksEscapedInTheBody) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the bridge reads it.
    std::ofstream(desktop / "long.bin", std::ios::binary) << std::string(100, 'x');
    send("internal_fileRead", {{"path", "{desktop}/long.bin"}});
    ASSERT_EQ(posts().size(), 1u);
    const std::string body = posts()[0].Content;
    // In the raw body the line break is still a backslash followed by an n. Only parsing below
    // turns it into one character.
    EXPECT_NE(body.find(R"(eHh4\neHh4)"), std::string::npos) << body;
    const std::string data = Json::parse(body)["data"]["data"];
    // 100 bytes make 34 groups of 4 characters, which is 136, and one line break makes 137. The
    // break follows the first 76 characters, so it sits at index 76.
    EXPECT_EQ(data.size(), 137u);
    EXPECT_EQ(data[76], '\n');
}

TEST_F(BridgeFiles, ListingTravelsAsItsReplysPost) {
    fs::create_directories(desktop / "folder" / "sub");
    std::ofstream(desktop / "folder" / "a.txt") << "abc";
    send("internal_directoryListing", {{"path", "{desktop}/folder"}});

    ASSERT_EQ(posts().size(), 1u);
    const Json body = Json::parse(posts()[0].Content);
    EXPECT_EQ(body["name"], "internal_directoryListing");
    EXPECT_EQ(body["data"]["path"], "{desktop}/folder");
    // Keyed by name so that the test does not depend on the order in which the folder is listed.
    std::map<std::string, Json> children;
    for (const Json& child : body["data"]["children"]) {
        children[child["name"]] = child;
    }
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children["a.txt"]["length"], 3);
    EXPECT_EQ(children["sub"]["isFolder"], true);
}

// Which faults of a file message are logged, and which end it without a trace: those whose payload
// cannot be read. None is answered, and the next message is handled as usual.
TEST(BridgeFileFaults, AreDroppedWithoutReplyAndTheNextMessageWorks) {
    struct Case {
        std::string name;
        Json payload;
        bool logged;
    };
    for (const Case& c : {
             Case{"internal_fileRead", {{"name", "a.txt"}}, true},       // no "path"
             Case{"internal_fileRead", Json::array({"a"}), false},       // JSON error: guarded
             Case{"internal_fileSave", {{"path", "{desktop}/x"}}, true}, // no "data"
             Case{"internal_fileSave", Json::array({"a"}), true},        // not guarded
             Case{"internal_directoryListing", Json::object(), true},    // no "path"
         }) {
        BridgeRig rig;
        fs::create_directories(rig.Platform.Folders().Desktop());
        EXPECT_EQ(rig.Message(c.name, c.payload), "");
        // The payload is part of the trace because two pairs of cases share a message name.
        SCOPED_TRACE(c.name + " " + c.payload.dump());
        EXPECT_TRUE(rig.Platform.HttpClient.Requests().empty());
        const auto lines = rig.Platform.Log_.Lines();
        ASSERT_EQ(lines.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_NE(lines[0].find(c.name), std::string::npos) << lines[0];
        }
        // A save without data must fail before it creates the file, so not even an empty "x" may
        // be left.
        EXPECT_FALSE(fs::exists(rig.Platform.Folders().Desktop() / "x"));
        EXPECT_EQ(rig.Platform.Application.QuitCount, 0);

        EXPECT_EQ(rig.Message("internal_settingRead", {{"name", "n"}, {"value", "v"}}), "");
        // Nothing was posted before, so the single request is the answer to this setting message.
        EXPECT_EQ(rig.Platform.HttpClient.Requests().size(), 1u);
    }
}

// Requests a hostile page may send: each is answered, through the whole bridge, with "result" false.
TEST_F(BridgeFiles, HostileReadsAreEachAnsweredWithResultFalse) {
    const fs::path pipe = desktop / "pipe";
    // Opening a pipe for reading normally waits for a writer, and none comes here, so a read that
    // did not refuse it would hang the test. /dev/zero has no end in the same way.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path large = desktop / "large.bin";
    std::ofstream(large).close();
    // One byte over the limit, the smallest size that must be refused. The file is created first
    // because resize_file needs an existing one.
    fs::resize_file(large, LocalFiles::MaxReadSize + 1);
    fs::create_directories(desktop / "folder");
    // The length 13 is given because the text holds a zero byte: 9 characters for {desktop}, then
    // the slash, a, the zero byte and b. Without it the string would end after the a.
    const std::string paths[] = {pipe.string(),  "/dev/zero", "{desktop}/folder",
                                 large.string(), "",          std::string("{desktop}/a\0b", 13)};
    for (const std::string& path : paths) {
        const std::size_t before = posts().size();
        send("internal_fileRead", {{"path", path}});
        ASSERT_EQ(posts().size(), before + 1) << path;
        const Json reply = Json::parse(posts().back().Content)["data"];
        EXPECT_EQ(reply["result"], false) << path;
        // The path must come back exactly as sent, including the empty one and the one with the
        // zero byte.
        EXPECT_EQ(reply["path"], path);
        EXPECT_TRUE(reply["errorNumber"].is_number_integer()) << path;
    }
    EXPECT_TRUE(log().empty());
}

} // namespace
