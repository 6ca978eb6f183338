#pragma once
// The fake platform with the real libcurl client: the core's network steps against real servers,
// everything else scripted.
#include "platform/curl/CurlHttpClient.h"
#include "platform/fake/FakePlatform.h"

namespace VelmoraBundle::test {

class CurlFakePlatform final : public platform::Platform {
public:
    explicit CurlFakePlatform(const std::filesystem::path& root) : Fake(root) {}

    platform::Application& App() override { return Fake.App(); }
    std::unique_ptr<platform::Window> CreateWindow() override { return Fake.CreateWindow(); }
    std::unique_ptr<platform::HtmlViewer> CreateViewer(platform::Window& window,
                                                       const platform::HtmlViewerOptions& options) override {
        return Fake.CreateViewer(window, options);
    }
    platform::HttpClient& Http() override { return Curl; }
    platform::Processes& Process() override { return Fake.Process(); }
    platform::SpecialFolders& Folders() override { return Fake.Folders(); }
    platform::SystemLog& Log() override { return Fake.Log(); }
    platform::Clock& Time() override { return Fake.Time(); }
    platform::Desktop& Shell() override { return Fake.Shell(); }
    platform::Dialogs& Dialog() override { return Fake.Dialog(); }

    fake::FakePlatform Fake;
    curl::CurlHttpClient Curl;
};

} // namespace VelmoraBundle::test
