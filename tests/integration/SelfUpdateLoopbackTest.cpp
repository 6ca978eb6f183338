// The host's self-update over the real HTTP client, against an HTTPS release server on loopback
// whose certificate comes from a test authority that the client is told to trust.
#include <gtest/gtest.h>

#include <fstream>

#include "child/BuildTarget.h"
#include "support/CurlFakePlatform.h"
#include "support/FileText.h"
#include "support/ReleaseServer.h"
#include "support/ScratchFolder.h"
#include "support/SigningKey.h"
#include "view/View.h"

using namespace VelmoraBundle;

namespace {

class SelfUpdateView : public View {
public:
    using View::dataPath;
    using View::selfUpdateIfNeeded;
    using View::View;
};

const std::string installerBytes = std::string("\x7f"
                                               "ELF installer\0\x01\xfe",
                                               17);

struct SelfUpdateLoopback : ::testing::Test {
    test::ScratchFolder scratch;
    test::SigningKey publisher;
    // Before the client, so that the client's idle connections are closed before the server stops.
    test::ReleaseServer server{scratch.Path};
    test::CurlFakePlatform platform{scratch.Path};
    fake::FakePlatform& fakes = platform.Fake;
    std::unique_ptr<SelfUpdateView> view;
    std::filesystem::path installer;

    void SetUp() override {
        platform.Curl.TrustCertificateAuthorities(server.Authority.AuthorityFile);
        view = std::make_unique<SelfUpdateView>(platform);
        view->dataPath = scratch.Path / "data" / "com.example.loopback";
        installer = *view->dataPath / "update.deb";
        view->Project().UpdateURL = server.URL("/manifest.json");
        view->Project().UpdatePublicKey = publisher.PublicKey();
        server.Serve("/manifest.json",
                     Json{{"child", {{"version", 9}}},
                          {"parent",
                           {{"version", 1}, {std::string(build::PlatformName), server.URL("/r/host-1.deb")}}}}
                         .dump());
        server.Serve("/r/host-1.deb", installerBytes);
        server.Serve("/r/host-1.deb.release", publisher.Release(installerBytes, "host", 1));
    }

    void check() {
        view->selfUpdateIfNeeded();
        fakes.Application.RunPending();
    }
    bool windowClosed() const { return fakes.LastWindow->Closed; }
};

TEST_F(SelfUpdateLoopback, SignedInstallerIsDownloadedOpenedAndTheHostQuits) {
    check();
    EXPECT_EQ(test::ReadFile(installer), installerBytes);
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
        {"tampered installer", publisher.Release(installerBytes + "more", "host", 1)},
        {"signed by another key", stranger.Release(installerBytes, "host", 1)},
        {"a child release", publisher.Release(installerBytes, "child", 1)},
        {"no signature", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes.Log_.Clear();
        if (c.signature) {
            server.Serve("/r/host-1.deb.release", *c.signature);
        } else {
            server.Remove("/r/host-1.deb.release");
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
    EXPECT_EQ(test::ReadFile(installer), "Not found");
    EXPECT_TRUE(fakes.Desktop.OpenedFiles.empty());
    EXPECT_FALSE(windowClosed());
}

TEST_F(SelfUpdateLoopback, ServerOutsideTheTrustedAuthoritiesIsNotAsked) {
    test::CurlFakePlatform untrusting{scratch.Path};
    SelfUpdateView other(untrusting);
    other.dataPath = view->dataPath;
    other.Project() = view->Project();
    other.selfUpdateIfNeeded();
    untrusting.Fake.Application.RunPending();
    EXPECT_FALSE(std::filesystem::exists(installer));
    EXPECT_TRUE(untrusting.Fake.Desktop.OpenedFiles.empty());
}

} // namespace
