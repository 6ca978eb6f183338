// The dispatch component on its own: handlers that record, a sink that keeps the replies, and file
// work done at once on the fake platform's folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bridge/MessageDispatch.h"
#include "platform/fake/FakePlatform.h"
#include "storage/LocalFiles.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;

namespace {

class RecordingHandlers final : public MessageHandlers {
public:
    explicit RecordingHandlers(LocalFiles files) : files(std::move(files)) {}
    void WindowChanged(bool modified) override { calls.push_back("modified " + std::to_string(modified)); }
    SettingValue SettingRead(const std::string&, const SettingValue& defaultValue) override {
        return defaultValue;
    }
    void SettingWrite(const std::string& name, const SettingValue&) override {
        calls.push_back("write " + name);
    }
    void Quit(std::int64_t status) override { calls.push_back("quit " + std::to_string(status)); }
    void FileSelect(const Json&) override { calls.push_back("fileSelect"); }
    void FileSaveDialog(const Json&) override { calls.push_back("fileSaveDialog"); }
    void FolderSelect(const Json&) override { calls.push_back("folderSelect"); }
    void MessageDialog(const Json&) override { calls.push_back("messageDialog"); }
    void WindowMessage(const std::string& command) override { calls.push_back("window " + command); }
    void FileWork(const std::string& name, std::function<Json(const LocalFiles&)> work) override {
        Replies.emplace_back(name, work(files));
    }
    void Other(const std::string& name, const Json&) override { calls.push_back("other " + name); }

    std::vector<std::string> calls;
    std::vector<std::pair<std::string, Json>> Replies;
    LocalFiles files;
};

struct Dispatch : ::testing::Test {
    test::ScratchFolder scratch;
    fake::FakePlatform platform{scratch.Path};
    RecordingHandlers handlers{LocalFiles({{{"{desktop}", scratch.Path.string()}}}, platform.Shell())};
    ReplySink sink = [this](const std::string& name, const Json& data) {
        handlers.Replies.emplace_back(name, data);
    };
};

TEST_F(Dispatch, ASettingReadIsAnsweredThroughTheSink) {
    DispatchMessage(handlers, sink, "INTERNAL_settingRead", {{"name", "n"}, {"value", 5}});
    ASSERT_EQ(handlers.Replies.size(), 1u);
    EXPECT_EQ(handlers.Replies[0],
              (std::pair<std::string, Json>{"internal_settingRead", {{"name", "n"}, {"value", "5"}}}));
}

// The host keeps settings of its own (the zoom) beside the page's; the page can't reach them.
TEST_F(Dispatch, TheHostsOwnSettingsAreNotThePages) {
    struct Case {
        std::string name;
        bool reachesTheStore;
    };
    const Case cases[] = {{"velmorabundle.zoom", false},
                          {"velmorabundle.", false},
                          {"VelmoraBundle.zoom", true},
                          {"zoom", true},
                          {"my.velmorabundle.zoom", true}};
    for (const Case& entry : cases) {
        handlers.calls.clear();
        handlers.Replies.clear();
        DispatchMessage(handlers, sink, "internal_settingWrite", {{"name", entry.name}, {"value", "300"}});
        EXPECT_EQ(handlers.calls.size(), entry.reachesTheStore ? 1u : 0u) << entry.name;
        // Read as never written: the page's own default comes back.
        DispatchMessage(handlers, sink, "internal_settingRead", {{"name", entry.name}, {"value", "none"}});
        ASSERT_EQ(handlers.Replies.size(), 1u) << entry.name;
        EXPECT_EQ(handlers.Replies[0].second["value"], "none") << entry.name;
    }
}

TEST_F(Dispatch, AFileReadIsFileWorkWhoseResultIsTheReply) {
    std::ofstream(scratch.Path / "a.txt") << "hi";
    DispatchMessage(handlers, sink, "internal_fileRead", {{"path", "{desktop}/a.txt"}});
    ASSERT_EQ(handlers.Replies.size(), 1u);
    EXPECT_EQ(handlers.Replies[0].first, "internal_fileRead");
    EXPECT_EQ(handlers.Replies[0].second["data"], "aGk=");
}

TEST_F(Dispatch, EachNameReachesItsHandler) {
    for (const auto& [name, payload] : std::vector<std::pair<std::string, Json>>{
             {"internal_windowChanged", {{"value", true}}},
             {"internal_settingWrite", {{"name", "n"}, {"value", "v"}}},
             {"internal_quit", {{"value", 1e300}}},
             {"internal_fileSelect", Json::object()},
             {"internal_fileSaveDialog", Json::object()},
             {"internal_folderSelect", Json::object()},
             {"internal_messageDialog", Json::object()},
             {"internal_windowMessage", {{"value", "minimize"}}},
             {"barcode", Json::array()},
         }) {
        DispatchMessage(handlers, sink, name, payload);
    }
    EXPECT_EQ(handlers.calls,
              (std::vector<std::string>{"modified 1", "write n", "quit 9223372036854775807", "fileSelect",
                                        "fileSaveDialog", "folderSelect", "messageDialog", "window minimize",
                                        "other barcode"}));
    EXPECT_TRUE(handlers.Replies.empty());
}

} // namespace
