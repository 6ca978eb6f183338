#pragma once
// A platform whose parts are all the fake platform's, for tests and benchmarks that put a real
// or special part in the place of one or two: they override those parts alone.
#include <filesystem>
#include <memory>

#include "platform/fake/FakePlatform.h"

namespace VelmoraBundle::test {

class FakeBackedPlatform : public platform::Platform {
public:
    explicit FakeBackedPlatform(const std::filesystem::path& root) : Fake(root) {}

    platform::Application& App() override { return Fake.App(); }
    std::unique_ptr<platform::Window> CreateWindow() override { return Fake.CreateWindow(); }
    std::unique_ptr<platform::HtmlViewer> CreateViewer(platform::Window& window,
                                                       const platform::HtmlViewerOptions& options) override {
        return Fake.CreateViewer(window, options);
    }
    platform::HttpClient& Http() override { return Fake.Http(); }
    platform::Processes& Process() override { return Fake.Process(); }
    platform::SpecialFolders& Folders() override { return Fake.Folders(); }
    platform::SystemLog& Log() override { return Fake.Log(); }
    platform::Clock& Time() override { return Fake.Time(); }
    platform::Desktop& Shell() override { return Fake.Shell(); }
    platform::Dialogs& Dialog() override { return Fake.Dialog(); }
    platform::FileLocks& Locks() override { return Fake.Locks(); }

    fake::FakePlatform Fake;
};

} // namespace VelmoraBundle::test
