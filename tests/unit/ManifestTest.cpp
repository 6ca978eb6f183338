// Reading the release that an update manifest announces for this build.
#include <gtest/gtest.h>

#include "child/BuildTarget.h"
#include "child/Manifest.h"
#include "platform/Errors.h"

using namespace VelmoraBundle;

namespace {

// The architecture this build does not use, to name a table entry that must not match.
const std::string otherArchitecture = build::ArchitectureName == "arm" ? "x86" : "arm";
const std::string platformKey(build::PlatformName);
const std::string architecture(build::ArchitectureName);

TEST(Manifest, ReadsVersionAndDownloadOfItsSection) {
    struct Case {
        std::string what;
        Json manifest;
        std::string section;
        std::int64_t version;
        std::string url;
    };
    const std::vector<Case> cases = {
        {"child section, architecture table",
         {{"child", {{"version", 3}, {platformKey, {{architecture, "https://r/child.zip"}}}}},
          {"parent", {{"version", 9}, {platformKey, "https://r/setup.bin"}}}},
         "child",
         3,
         "https://r/child.zip"},
        {"parent section, text",
         {{"child", {{"version", 3}}}, {"parent", {{"version", 9}, {platformKey, "https://r/setup.bin"}}}},
         "parent",
         9,
         "https://r/setup.bin"},
        {"no sections: the whole manifest for both",
         {{"version", 3}, {platformKey, "https://r/all.zip"}},
         "child",
         3,
         "https://r/all.zip"},
        {"other architecture only",
         {{"version", 3}, {platformKey, {{otherArchitecture, "https://r/other.zip"}}}},
         "child",
         3,
         ""},
        {"other platform only", {{"version", 3}, {"windows-or-other", "https://r/x.zip"}}, "child", 3, ""},
        {"download neither text nor object", {{"version", 3}, {platformKey, 42}}, "child", 3, ""},
        {"architecture entry not text", {{"version", 3}, {platformKey, {{architecture, 1}}}}, "child", 3, ""},
        {"no version", {{platformKey, "https://r/x.zip"}}, "child", 0, "https://r/x.zip"},
        {"negative version", {{"version", -2}}, "child", -2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ManifestRelease release = ReadManifestRelease(c.manifest.dump(), c.section);
        EXPECT_EQ(release.Version, c.version);
        EXPECT_EQ(release.DownloadURL, c.url);
    }
}

TEST(Manifest, TextOrSectionThatIsNoObjectFails) {
    for (const std::string text :
         {"", "not json", "[1,2]", "{\"child\":\"text\"}", "{\"child\":[1]}", "{\"version\":\"3\"}"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ReadManifestRelease(text, "child"), JsonError);
    }
}

} // namespace
