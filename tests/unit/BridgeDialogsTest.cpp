// The page's dialogs through the whole bridge on the fake platform: a signed request in, the
// dialog the fake was asked to show, and the reply's POST to the child out.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

#include <unistd.h>

#include "common/Base64.h"
#include "support/BridgeRig.h"

using namespace VelmoraBundle;
using platform::DialogResult;
using test::BridgeRig;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct BridgeDialogs : ::testing::Test {
    BridgeRig rig;
    fake::FakeDialogs& dialogs = rig.Platform.Dialogs;

    void send(const std::string& name, const Json& parameters) {
        EXPECT_EQ(rig.Message(name, parameters), "");
    }
    std::vector<Json> replies() {
        std::vector<Json> bodies;
        for (const auto& post : rig.Platform.HttpClient.Requests()) {
            bodies.push_back(Json::parse(post.Content));
        }
        return bodies;
    }
    // The one message the request sent, as {"name", "data"}.
    Json onlyReply() {
        const auto bodies = replies();
        EXPECT_EQ(bodies.size(), 1u);
        return bodies.empty() ? Json() : bodies[0];
    }
};

bool sameButton(const std::optional<platform::DialogButton>& a,
                const std::optional<platform::DialogButton>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return a->Caption == b->Caption && a->Default == b->Default && a->Cancel == b->Cancel &&
           a->Visible == b->Visible;
}

// --- message dialogs ---

TEST(BridgeMessageDialog, RequestsShowTheDialogTheyDescribeAndReplyWithThePressedButton) {
    using Button = std::optional<platform::DialogButton>;
    const Button none;
    const Button okDefault = platform::DialogButton{"OK", true, false, true};
    struct Case {
        const char* what;
        Json payload;
        std::optional<DialogResult> answer; // none: the dialog is closed without a button
        std::string title, message, explanation;
        int icon;
        Button action, cancel, alternate;
        Json reply;
    };
    const Case cases[] = {
        {"only the identifier: empty texts, note icon, the dialog's own buttons",
         {{"sessionId", "s"}, {"id", "a1"}},
         DialogResult::Action,
         "",
         "",
         "",
         0,
         none,
         none,
         none,
         {{"id", "a1"}, {"button", 0}}},
        {"an empty cancel button object is a visible default OK button",
         {{"id", "a2"}, {"cancelButton", Json::object()}},
         DialogResult::Cancel,
         "",
         "",
         "",
         0,
         none,
         okDefault,
         none,
         {{"id", "a2"}, {"button", 1}}},
        {"every button described, the alternate pressed",
         {{"id", "a3"},
          {"title", "Save changes?"},
          {"message", "The document has changed."},
          {"explanation", "Unsaved changes are lost."},
          {"icon", 1},
          {"actionButton", {{"caption", "Save"}}},
          {"cancelButton", {{"caption", "Cancel"}, {"default", false}, {"cancel", true}}},
          {"alternateButton", {{"caption", "Don't Save"}, {"default", false}, {"visible", true}}}},
         DialogResult::Alternate,
         "Save changes?",
         "The document has changed.",
         "Unsaved changes are lost.",
         1,
         platform::DialogButton{"Save", true, false, true},
         platform::DialogButton{"Cancel", false, true, true},
         platform::DialogButton{"Don't Save", false, false, true},
         {{"id", "a3"}, {"button", 2}}},
        {"a hidden button keeps its other flags",
         {{"id", "a4"}, {"alternateButton", {{"visible", false}, {"cancel", true}}}},
         DialogResult::Action,
         "",
         "",
         "",
         0,
         none,
         none,
         platform::DialogButton{"OK", true, true, false},
         {{"id", "a4"}, {"button", 0}}},
        {"closed without a button counts as the action button",
         {{"id", "a5"}, {"cancelButton", {{"caption", "No"}}}},
         std::nullopt,
         "",
         "",
         "",
         0,
         none,
         platform::DialogButton{"No", true, false, true},
         none,
         {{"id", "a5"}, {"button", 0}}},
        {"a numeric identifier comes back as its text",
         {{"id", 42}},
         DialogResult::Action,
         "",
         "",
         "",
         0,
         none,
         none,
         none,
         {{"id", "42"}, {"button", 0}}},
        {"stop icon",
         {{"id", "i2"}, {"icon", 2}},
         DialogResult::Action,
         "",
         "",
         "",
         2,
         none,
         none,
         none,
         {{"id", "i2"}, {"button", 0}}},
        {"no icon",
         {{"id", "i-1"}, {"icon", -1}},
         DialogResult::Action,
         "",
         "",
         "",
         -1,
         none,
         none,
         none,
         {{"id", "i-1"}, {"button", 0}}},
        {"question icon",
         {{"id", "i3"}, {"icon", 3}},
         DialogResult::Cancel,
         "",
         "",
         "",
         3,
         none,
         none,
         none,
         {{"id", "i3"}, {"button", 1}}},
        {"unknown icon codes show the note",
         {{"id", "i9"}, {"icon", 9}},
         DialogResult::Action,
         "",
         "",
         "",
         0,
         none,
         none,
         none,
         {{"id", "i9"}, {"button", 0}}},
        {"below the known codes too",
         {{"id", "i-2"}, {"icon", -2}},
         DialogResult::Action,
         "",
         "",
         "",
         0,
         none,
         none,
         none,
         {{"id", "i-2"}, {"button", 0}}},
        {"texts are taken in their text form",
         {{"id", "t"}, {"title", 7}, {"message", true}},
         DialogResult::Action,
         "7",
         "true",
         "",
         0,
         none,
         none,
         none,
         {{"id", "t"}, {"button", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BridgeRig rig;
        if (c.answer) {
            rig.Platform.Dialogs.MessageAnswers = {*c.answer};
        }
        EXPECT_EQ(rig.Message("internal_messageDialog", c.payload), "");

        ASSERT_EQ(rig.Platform.Dialogs.MessageRequests.size(), 1u);
        const auto& shown = rig.Platform.Dialogs.MessageRequests[0];
        EXPECT_EQ(shown.Title, c.title);
        EXPECT_EQ(shown.Message, c.message);
        EXPECT_EQ(shown.Explanation, c.explanation);
        EXPECT_EQ(shown.Icon, c.icon);
        EXPECT_TRUE(sameButton(shown.ActionButton, c.action));
        EXPECT_TRUE(sameButton(shown.CancelButton, c.cancel));
        EXPECT_TRUE(sameButton(shown.AlternateButton, c.alternate));
        EXPECT_EQ(rig.Platform.Dialogs.MessageParents[0], nullptr) << "the dialog stands on its own";

        const auto posts = rig.Platform.HttpClient.Requests();
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(Json::parse(posts[0].Content),
                  (Json{{"name", "internal_messageDialog"}, {"data", c.reply}}));
        EXPECT_TRUE(rig.Platform.Log_.Lines().empty());
    }
}

TEST_F(BridgeDialogs, TwoMessageDialogsReplyInTheOrderTheyWereAnswered) {
    dialogs.MessageAnswers = {DialogResult::Alternate, DialogResult::Cancel};
    send("internal_messageDialog", {{"id", "first"}});
    send("INTERNAL_MESSAGEDIALOG", {{"id", "second"}});
    const auto bodies = replies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0]["data"], (Json{{"id", "first"}, {"button", 2}}));
    EXPECT_EQ(bodies[1]["data"], (Json{{"id", "second"}, {"button", 1}}));
    // The reply keeps its members in the documented order.
    EXPECT_EQ(rig.Platform.HttpClient.Requests()[0].Content,
              R"({"name":"internal_messageDialog","data":{"id":"first","button":2}})");
}

TEST(BridgeMessageDialogFaults, AFaultyRequestShowsNothingAndIsDroppedWithALogLine) {
    const Json faulty[] = {
        Json{{"title", "no identifier"}},
        Json{{"id", "b"}, {"cancelButton", nullptr}},
        Json{{"id", "b"}, {"actionButton", "Yes"}},
        Json{{"id", "b"}, {"alternateButton", 1}},
        Json{{"id", "b"}, {"actionButton", Json::array({1})}},
        Json{{"id", "b"}, {"actionButton", {{"default", "yes"}}}},
        Json::array({Json{{"id", "b"}}}),
    };
    for (const Json& payload : faulty) {
        SCOPED_TRACE(payload.dump());
        BridgeRig rig;
        EXPECT_EQ(rig.Message("internal_messageDialog", payload), "");
        EXPECT_TRUE(rig.Platform.Dialogs.MessageRequests.empty());
        EXPECT_TRUE(rig.Platform.HttpClient.Requests().empty());
        ASSERT_EQ(rig.Platform.Log_.Lines().size(), 1u);
        EXPECT_NE(rig.Platform.Log_.Lines()[0].find("internal_messageDialog"), std::string::npos);
        EXPECT_FALSE(rig.Platform.Application.QuitStatus) << "the program goes on";
    }
}

TEST_F(BridgeDialogs, AMissingIdentifierIsAKeyNotFoundFaultOfThatMessageOnly) {
    send("internal_messageDialog", {{"message", "lost"}});
    ASSERT_EQ(rig.Platform.Log_.Lines().size(), 1u);
    EXPECT_NE(rig.Platform.Log_.Lines()[0].find("Key not found: id"), std::string::npos)
        << rig.Platform.Log_.Lines()[0];

    dialogs.MessageAnswers = {DialogResult::Action};
    send("internal_messageDialog", {{"id", "next"}});
    EXPECT_EQ(onlyReply()["data"], (Json{{"id", "next"}, {"button", 0}}));
}

// --- file, save and folder dialogs ---

TEST_F(BridgeDialogs, TheDialogTextsArePassedUnchangedAndAbsentOnesAreEmpty) {
    const Json texts = {{"actionButtonCaption", "Pick"},    {"cancelButtonCaption", "Never mind"},
                        {"filter", "Images|*.png;*.jpg"},   {"promptText", "Choose a picture"},
                        {"suggestedFilename", "photo.png"}, {"title", "Pictures"}};
    for (const char* name : {"internal_fileSelect", "internal_fileSaveDialog", "internal_folderSelect"}) {
        Json full = texts;
        full["id"] = name;
        send(name, full);
        send(name, {{"id", "bare"}});
    }
    ASSERT_EQ(dialogs.FileRequests.size(), 6u);
    for (std::size_t i = 0; i < 6; i += 2) {
        SCOPED_TRACE(i);
        const auto& full = dialogs.FileRequests[i];
        EXPECT_EQ(full.ActionButtonCaption, "Pick");
        EXPECT_EQ(full.CancelButtonCaption, "Never mind");
        EXPECT_EQ(full.Filter, "Images|*.png;*.jpg");
        EXPECT_EQ(full.PromptText, "Choose a picture");
        EXPECT_EQ(full.SuggestedFilename, "photo.png");
        EXPECT_EQ(full.Title, "Pictures");
        const auto& bare = dialogs.FileRequests[i + 1];
        EXPECT_EQ(bare.ActionButtonCaption, "");
        EXPECT_EQ(bare.CancelButtonCaption, "");
        EXPECT_EQ(bare.Filter, "");
        EXPECT_EQ(bare.PromptText, "");
        EXPECT_EQ(bare.SuggestedFilename, "");
        EXPECT_EQ(bare.Title, "");
        EXPECT_FALSE(bare.AllowMultipleSelections);
    }
}

TEST_F(BridgeDialogs, OnlyTheOpenFileDialogTakesMultipleSelection) {
    send("internal_fileSelect", {{"id", "o"}, {"allowMultipleSelections", true}});
    send("internal_fileSaveDialog", {{"id", "s"}, {"allowMultipleSelections", true}});
    send("internal_folderSelect", {{"id", "f"}, {"allowMultipleSelections", true}});
    ASSERT_EQ(dialogs.FileRequests.size(), 3u);
    EXPECT_TRUE(dialogs.FileRequests[0].AllowMultipleSelections);
    EXPECT_FALSE(dialogs.FileRequests[1].AllowMultipleSelections);
    EXPECT_FALSE(dialogs.FileRequests[2].AllowMultipleSelections);
}

TEST(BridgeFileDialogReplies, EveryOutcomeRepliesWithItsShape) {
    BridgeRig scratchRig; // only for a folder to put files in
    const fs::path folder = scratchRig.Scratch.Path / "files";
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "a.txt") << "a";
    std::ofstream(folder / "b.txt") << "b";
    std::ofstream(folder / "c.txt") << "c";
    fs::create_symlink(folder / "a.txt", folder / "link-to-a");
    fs::create_symlink(folder / "gone.txt", folder / "dangling");
    const auto p = [&](const char* name) { return (folder / name).string(); };

    struct Case {
        const char* what;
        std::string name;
        Json payload;
        std::function<void(fake::FakeDialogs&)> answer;
        Json reply;
    };
    const Case cases[] = {
        {"open cancelled",
         "internal_fileSelect",
         {{"id", "o1"}},
         [](fake::FakeDialogs&) {},
         {{"id", "o1"}, {"result", false}, {"paths", Json::array()}}},
        {"three files chosen",
         "internal_fileSelect",
         {{"id", "o2"}, {"allowMultipleSelections", true}},
         [&](fake::FakeDialogs& d) {
             d.OpenAnswers.push_back({folder / "c.txt", folder / "a.txt", folder / "b.txt"});
         },
         {{"id", "o2"}, {"result", true}, {"paths", {p("c.txt"), p("a.txt"), p("b.txt")}}}},
        {"one file chosen",
         "internal_fileSelect",
         {{"id", "o3"}},
         [&](fake::FakeDialogs& d) { d.OpenAnswers.push_back({folder / "b.txt"}); },
         {{"id", "o3"}, {"result", true}, {"paths", {p("b.txt")}}}},
        {"links are followed by default",
         "internal_fileSelect",
         {{"id", "o4"}},
         [&](fake::FakeDialogs& d) {
             d.OpenAnswers.push_back({folder / "link-to-a", folder / "dangling"});
         },
         {{"id", "o4"}, {"result", true}, {"paths", {p("a.txt"), p("dangling")}}}},
        {"links are kept when asked",
         "internal_fileSelect",
         {{"id", "o5"}, {"followAlias", false}},
         [&](fake::FakeDialogs& d) { d.OpenAnswers.push_back({folder / "link-to-a"}); },
         {{"id", "o5"}, {"result", true}, {"paths", {p("link-to-a")}}}},
        {"save cancelled",
         "internal_fileSaveDialog",
         {{"id", "s1"}, {"data", "aGk="}},
         [](fake::FakeDialogs&) {},
         {{"id", "s1"}, {"result", false}}},
        {"save chosen without data",
         "internal_fileSaveDialog",
         {{"id", "s2"}},
         [&](fake::FakeDialogs& d) { d.SaveAnswers.push_back(folder / "new.txt"); },
         {{"id", "s2"}, {"path", p("new.txt")}}},
        {"save chosen with data",
         "internal_fileSaveDialog",
         {{"id", "s3"}, {"data", "aGk="}},
         [&](fake::FakeDialogs& d) { d.SaveAnswers.push_back(folder / "written.txt"); },
         {{"id", "s3"}, {"path", p("written.txt")}, {"result", true}}},
        {"save into a missing folder",
         "internal_fileSaveDialog",
         {{"id", "s4"}, {"data", "aGk="}},
         [&](fake::FakeDialogs& d) { d.SaveAnswers.push_back(folder / "missing" / "x.txt"); },
         {{"id", "s4"},
          {"path", (folder / "missing" / "x.txt").string()},
          {"result", false},
          {"errorNumber", ENOENT},
          {"errorMessage", std::strerror(ENOENT)}}},
        {"save over a folder",
         "internal_fileSaveDialog",
         {{"id", "s5"}, {"data", ""}},
         [&](fake::FakeDialogs& d) { d.SaveAnswers.push_back(folder / "sub"); },
         {{"id", "s5"},
          {"path", p("sub")},
          {"result", false},
          {"errorNumber", EISDIR},
          {"errorMessage", std::strerror(EISDIR)}}},
        {"folder cancelled",
         "internal_folderSelect",
         {{"id", "f1"}},
         [](fake::FakeDialogs&) {},
         {{"id", "f1"}}},
        {"folder chosen",
         "internal_folderSelect",
         {{"id", "f2"}},
         [&](fake::FakeDialogs& d) { d.FolderAnswers.push_back(folder / "sub"); },
         {{"id", "f2"}, {"path", p("sub")}}},
        {"numeric identifier",
         "internal_folderSelect",
         {{"id", 17}},
         [](fake::FakeDialogs&) {},
         {{"id", "17"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BridgeRig rig;
        c.answer(rig.Platform.Dialogs);
        EXPECT_EQ(rig.Message(c.name, c.payload), "");
        const auto posts = rig.Platform.HttpClient.Requests();
        ASSERT_EQ(posts.size(), 1u);
        // Compared as text, so the members' order counts too.
        EXPECT_EQ(posts[0].Content, (Json{{"name", c.name}, {"data", c.reply}}).dump());
        EXPECT_TRUE(rig.Platform.Log_.Lines().empty());
    }
    EXPECT_FALSE(fs::exists(folder / "new.txt")) << "a save without data creates no file";
    EXPECT_EQ(readFile(folder / "written.txt"), "hi");
}

TEST_F(BridgeDialogs, SaveReplacesAnExistingFileWithExactlyTheDecodedBytes) {
    const fs::path file = rig.Scratch.Path / "existing.bin";
    std::ofstream(file, std::ios::binary) << std::string(1000, 'x');
    const std::string bytes("\x00\xff\x10line\r\n", 9);
    dialogs.SaveAnswers.push_back(file);
    // Line breaks inside the Base64 text are allowed.
    std::string encoded = Base64Encode(bytes);
    encoded.insert(4, "\n");
    send("internal_fileSaveDialog", {{"id", "s"}, {"data", encoded}});

    EXPECT_EQ(readFile(file), bytes);
    EXPECT_EQ(onlyReply()["data"], (Json{{"id", "s"}, {"path", file.string()}, {"result", true}}));
}

TEST_F(BridgeDialogs, SaveWithInvalidBase64LeavesTheFileUntouchedAndSaysWhy) {
    const fs::path file = rig.Scratch.Path / "keep.txt";
    std::ofstream(file) << "keep me";
    for (const char* data : {"not base64!", "aGk", "a===", "aGk=aGk="}) {
        SCOPED_TRACE(data);
        rig.Platform.HttpClient.Clear();
        dialogs.SaveAnswers.push_back(file);
        send("internal_fileSaveDialog", {{"id", "bad"}, {"data", data}});
        const Json reply = onlyReply()["data"];
        EXPECT_EQ(reply["path"], file.string());
        EXPECT_EQ(reply["result"], false);
        EXPECT_EQ(reply["errorNumber"], EINVAL);
        EXPECT_NE(reply["errorMessage"].get<std::string>().find("not valid Base64"), std::string::npos);
        EXPECT_EQ(readFile(file), "keep me");
    }
}

TEST_F(BridgeDialogs, SaveIntoAFolderWithoutWritePermissionReportsTheError) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not hold back the superuser";
    }
    const fs::path locked = rig.Scratch.Path / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    dialogs.SaveAnswers.push_back(locked / "x.txt");
    send("internal_fileSaveDialog", {{"id", "ro"}, {"data", "aGk="}});
    EXPECT_EQ(onlyReply()["data"], (Json{{"id", "ro"},
                                         {"path", (locked / "x.txt").string()},
                                         {"result", false},
                                         {"errorNumber", EACCES},
                                         {"errorMessage", std::strerror(EACCES)}}));
}

TEST(BridgeFileDialogFaults, AFaultyRequestShowsNothingAndIsDroppedWithALogLine) {
    struct Case {
        const char* name;
        Json payload;
    };
    const Case cases[] = {
        {"internal_fileSelect", {{"title", "no identifier"}}},
        {"internal_fileSaveDialog", {{"data", "aGk="}}},
        {"internal_folderSelect", Json::object()},
        {"internal_fileSelect", {{"id", "x"}, {"allowMultipleSelections", "yes"}}},
        {"internal_folderSelect", Json::array({1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.dump());
        BridgeRig rig;
        EXPECT_EQ(rig.Message(c.name, c.payload), "");
        EXPECT_TRUE(rig.Platform.Dialogs.FileRequests.empty());
        EXPECT_TRUE(rig.Platform.HttpClient.Requests().empty());
        EXPECT_EQ(rig.Platform.Log_.Lines().size(), 1u);
    }
}

TEST_F(BridgeDialogs, ALostReplyLeavesTheSavedFileWritten) {
    rig.Platform.HttpClient.Responder = [](const fake::FakeRequest&) {
        return fake::FakeResponse{0, "", true};
    };
    const fs::path file = rig.Scratch.Path / "saved.txt";
    dialogs.SaveAnswers.push_back(file);
    send("internal_fileSaveDialog", {{"id", "lost"}, {"data", "aGk="}});
    EXPECT_EQ(readFile(file), "hi");
    EXPECT_TRUE(rig.Platform.Log_.Lines().empty());
}

} // namespace
