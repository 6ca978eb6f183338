// The child application update with its real signature check, over libcurl, against an HTTPS
// release server on loopback: only an archive signed by the project's key is unpacked.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "child/BuildTarget.h"
#include "support/CurlFakePlatform.h"
#include "support/ReleaseServer.h"
#include "support/ScratchFolder.h"
#include "support/SigningKey.h"
#include "support/ZipBuilder.h"
#include "view/View.h"

using namespace VelmoraBundle;
namespace fs = std::filesystem;

namespace {

class ChildUpdateView : public View {
public:
    using View::applicationLoadConfig;
    using View::applicationUpdateIfNeeded;
    using View::dataPath;
    using View::View;
};

// Every file below the folder with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            std::ifstream stream(entry.path(), std::ios::binary);
            files[fs::relative(entry.path(), folder).string()] =
                std::string(std::istreambuf_iterator<char>(stream), {});
        }
    }
    return files;
}

const std::string archive = test::ZipBytes({test::ZipFile("application.json", R"({"version":3})"),
                                            test::ZipFile("server", "#!/bin/sh\necho three\n", 0755)});

struct SignedChildUpdate : ::testing::Test {
    test::ScratchFolder scratch;
    test::SigningKey publisher;
    test::ReleaseServer server{scratch.Path};
    test::CurlFakePlatform platform{scratch.Path};
    ChildUpdateView view{platform};
    fs::path folder;

    void SetUp() override {
        platform.Curl.TrustCertificateAuthorities(server.Authority.AuthorityFile);
        view.dataPath = scratch.Path / "data" / "com.example.signed";
        folder = *view.dataPath / "application";
        fs::create_directories(folder);
        std::ofstream(folder / "application.json") << R"({"version":2})";
        std::ofstream(folder / "server") << "#!/bin/sh\necho two\n";
        view.Project().ExecutableName = "server";
        view.Project().UpdateURL = server.URL("/manifest.json");
        view.Project().UpdatePublicKey = publisher.PublicKey();
        view.applicationLoadConfig();
        server.Serve(
            "/manifest.json",
            Json{{"child", {{"version", 3}, {std::string(build::PlatformName), server.URL("/child-3.zip")}}},
                 {"parent", {{"version", 0}}}}
                .dump());
        server.Serve("/child-3.zip", archive);
        server.Serve("/child-3.zip.release", publisher.Release(archive, "child", 3));
    }
};

TEST_F(SignedChildUpdate, SignedArchiveIsInstalled) {
    view.applicationUpdateIfNeeded();
    EXPECT_EQ(snapshot(folder), (std::map<std::string, std::string>{{"application.json", R"({"version":3})"},
                                                                    {"server", "#!/bin/sh\necho three\n"}}));
    EXPECT_TRUE(platform.Fake.Log_.Lines().empty());
}

TEST_F(SignedChildUpdate, ArchiveWithoutItsPublishersSignatureLeavesTheChildAsItWas) {
    const auto before = snapshot(folder);
    const test::SigningKey stranger;
    struct Case {
        const char* name;
        std::optional<std::string> signature;
    };
    const Case cases[] = {
        {"tampered archive", publisher.Release(archive.substr(0, archive.size() - 1), "child", 3)},
        {"an older release", publisher.Release(archive, "child", 2)},
        {"a host release", publisher.Release(archive, "host", 3)},
        {"signed by another key", stranger.Release(archive, "child", 3)},
        {"no signature", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform.Fake.Log_.Clear();
        if (c.signature) {
            server.Serve("/child-3.zip.release", *c.signature);
        } else {
            server.Remove("/child-3.zip.release");
        }
        view.applicationUpdateIfNeeded();
        EXPECT_EQ(snapshot(folder), before);
        EXPECT_EQ(platform.Fake.Log_.Lines().size(), 1u);
    }
}

TEST_F(SignedChildUpdate, WithoutAPublicKeyNothingIsAsked) {
    view.Project().UpdatePublicKey.clear();
    const auto before = snapshot(folder);
    view.applicationUpdateIfNeeded();
    EXPECT_TRUE(server.Requested().empty());
    EXPECT_EQ(snapshot(folder), before);
    EXPECT_EQ(platform.Fake.Log_.Lines().size(), 1u);
}

} // namespace
