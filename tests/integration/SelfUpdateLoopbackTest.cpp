// The host's self-update over the real HTTP client, against an HTTPS release server on loopback
// whose certificate comes from a test authority that the client is told to trust.
#include <gtest/gtest.h>

#include <fstream>
#include <httplib.h>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "child/BuildTarget.h"
#include "platform/curl/CurlHttpClient.h"
#include "platform/fake/FakePlatform.h"
#include "support/ScratchFolder.h"
#include "support/SigningKey.h"
#include "support/TestCertificateAuthority.h"
#include "view/View.h"

using namespace VelmoraBundle;

namespace {

// The fakes of every platform service except the network, which is libcurl's.
class LoopbackPlatform final : public platform::Platform {
public:
    LoopbackPlatform(fake::FakePlatform& fakes, platform::HttpClient& http) : fakes(fakes), http(http) {}
    platform::Application& App() override { return fakes.App(); }
    std::unique_ptr<platform::Window> CreateWindow() override { return fakes.CreateWindow(); }
    std::unique_ptr<platform::HtmlViewer> CreateViewer(platform::Window& window,
                                                       const platform::HtmlViewerOptions& options) override {
        return fakes.CreateViewer(window, options);
    }
    platform::HttpClient& Http() override { return http; }
    platform::Processes& Process() override { return fakes.Process(); }
    platform::SpecialFolders& Folders() override { return fakes.Folders(); }
    platform::SystemLog& Log() override { return fakes.Log(); }
    platform::Clock& Time() override { return fakes.Time(); }
    platform::Desktop& Shell() override { return fakes.Shell(); }
    platform::Dialogs& Dialog() override { return fakes.Dialog(); }

private:
    fake::FakePlatform& fakes;
    platform::HttpClient& http;
};

class SelfUpdateView : public View {
public:
    using View::dataPath;
    using View::selfUpdateIfNeeded;
    using View::View;
};

// An HTTPS server on 127.0.0.1 that answers GETs from a table of paths; anything else is 404.
class ReleaseServer {
public:
    explicit ReleaseServer(const test::TestCertificateAuthority& authority)
        : server(authority.ServerCertificateFile.c_str(), authority.ServerKeyFile.c_str()) {
        server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            const auto found = files.find(request.path);
            if (found == files.end()) {
                response.status = 404;
                response.set_content("Not found", "text/plain");
                return;
            }
            response.status = found->second.first;
            response.set_content(found->second.second, "application/octet-stream");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // The socket listens from the bind on; connections made before the loop runs wait in its queue.
    }
    ~ReleaseServer() {
        server.stop();
        thread.join();
    }

    void Serve(const std::string& path, std::string body, int status = 200) {
        std::lock_guard lock(mutex);
        files[path] = {status, std::move(body)};
    }
    void Remove(const std::string& path) {
        std::lock_guard lock(mutex);
        files.erase(path);
    }
    std::string URL(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(port) + path;
    }

private:
    httplib::SSLServer server;
    std::thread thread;
    std::mutex mutex;
    std::map<std::string, std::pair<int, std::string>> files;
    int port = 0;
};

std::string readFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

const std::string installerBytes = std::string("\x7f"
                                               "ELF installer\0\x01\xfe",
                                               17);

struct SelfUpdateLoopback : ::testing::Test {
    test::ScratchFolder scratch;
    test::TestCertificateAuthority authority{scratch.Path};
    test::SigningKey publisher;
    ReleaseServer server{authority};
    fake::FakePlatform fakes{scratch.Path};
    curl::CurlHttpClient http;
    LoopbackPlatform platform{fakes, http};
    std::unique_ptr<SelfUpdateView> view;
    std::filesystem::path installer;

    void SetUp() override {
        http.TrustCertificateAuthorities(authority.AuthorityFile);
        view = std::make_unique<SelfUpdateView>(platform);
        view->dataPath = scratch.Path / "data" / "com.example.loopback";
        installer = *view->dataPath / "application" / "update.deb";
        view->Project().UpdateURL = server.URL("/manifest.json");
        view->Project().UpdatePublicKey = publisher.PublicKey();
        server.Serve("/manifest.json",
                     Json{{"child", {{"version", 9}}},
                          {"parent",
                           {{"version", 1}, {std::string(build::PlatformName), server.URL("/r/host-1.deb")}}}}
                         .dump());
        server.Serve("/r/host-1.deb", installerBytes);
        server.Serve("/r/host-1.deb.sig", publisher.Sign(installerBytes) + "\n");
    }

    void check() {
        view->selfUpdateIfNeeded();
        fakes.Application.RunPending();
    }
    bool windowClosed() const { return fakes.LastWindow->Closed; }
};

TEST_F(SelfUpdateLoopback, SignedInstallerIsDownloadedOpenedAndTheHostQuits) {
    check();
    EXPECT_EQ(readFile(installer), installerBytes);
    EXPECT_EQ(fakes.Desktop.OpenedFiles, std::vector<std::filesystem::path>{installer});
    EXPECT_TRUE(windowClosed());
    EXPECT_TRUE(fakes.Log_.Lines().empty());
}

TEST_F(SelfUpdateLoopback, BadOrMissingSignatureInstallsNothing) {
    const test::SigningKey stranger;
    struct Case {
        const char* name;
        std::optional<std::string> signature;
    };
    const Case cases[] = {
        {"tampered installer", publisher.Sign(installerBytes + "more")},
        {"signed by another key", stranger.Sign(installerBytes)},
        {"no signature", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes.Log_.Clear();
        if (c.signature) {
            server.Serve("/r/host-1.deb.sig", *c.signature);
        } else {
            server.Remove("/r/host-1.deb.sig");
        }
        check();
        EXPECT_FALSE(std::filesystem::exists(installer));
        EXPECT_TRUE(fakes.Desktop.OpenedFiles.empty());
        EXPECT_FALSE(windowClosed());
        EXPECT_EQ(fakes.Log_.Lines().size(), 1u);
    }
}

TEST_F(SelfUpdateLoopback, ErrorStatusKeepsTheBodyAndOpensNothing) {
    server.Remove("/r/host-1.deb");
    check();
    EXPECT_EQ(readFile(installer), "Not found");
    EXPECT_TRUE(fakes.Desktop.OpenedFiles.empty());
    EXPECT_FALSE(windowClosed());
}

TEST_F(SelfUpdateLoopback, ServerOutsideTheTrustedAuthoritiesIsNotAsked) {
    curl::CurlHttpClient untrusting;
    LoopbackPlatform plain{fakes, untrusting};
    SelfUpdateView other(plain);
    other.dataPath = view->dataPath;
    other.Project() = view->Project();
    other.selfUpdateIfNeeded();
    fakes.Application.RunPending();
    EXPECT_FALSE(std::filesystem::exists(installer));
    EXPECT_TRUE(fakes.Desktop.OpenedFiles.empty());
}

} // namespace
