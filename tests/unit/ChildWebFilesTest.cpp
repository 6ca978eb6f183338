// Which file of the child's web folder a request path names.
#include <gtest/gtest.h>

#include <fstream>

#include "childapp/WebFiles.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;
using namespace VelmoraBundle::childapp;

namespace {

struct ChildWebFiles : ::testing::Test {
    test::ScratchFolder scratch;
    std::filesystem::path root;

    void SetUp() override {
        root = scratch.Path / "web";
        std::filesystem::create_directories(root / "lib");
        std::ofstream(root / "index.html") << "page";
        std::ofstream(root / "lib" / "a.js") << "script";
        std::ofstream(root / ".hidden") << "no";
        // This file really exists outside the root, so the refusals of "/../secret.txt" and
        // "/link.txt" cannot be put down to a missing file.
        std::ofstream(scratch.Path / "secret.txt") << "outside";
        std::filesystem::create_symlink(scratch.Path / "secret.txt", root / "link.txt");
        std::filesystem::create_symlink(root / "lib" / "a.js", root / "inside.js");
        // ResolveWebFile answers with links resolved, so the expected paths need a root without
        // links too; a system's temporary folder may itself lie behind one. The folder has to
        // exist before canonical can be called.
        root = std::filesystem::canonical(root);
    }
};

TEST_F(ChildWebFiles, NamesFilesInsideTheFolder) {
    EXPECT_EQ(ResolveWebFile(root, "/"), root / "index.html");
    EXPECT_EQ(ResolveWebFile(root, "/index.html"), root / "index.html");
    EXPECT_EQ(ResolveWebFile(root, "/lib/a.js"), root / "lib" / "a.js");
    EXPECT_EQ(ResolveWebFile(root, "/inside.js"), root / "lib" / "a.js"); // a link that stays inside
}

TEST_F(ChildWebFiles, NamesNothingThatCouldLeaveTheFolderOrIsHidden) {
    // Dot segments are refused even where they would end up inside the root, as in
    // "/lib/../index.html". Folders, empty segments, backslashes and a path without its leading
    // slash name nothing either.
    for (const char* path :
         {"", "index.html", "/../secret.txt", "/lib/../index.html", "/./index.html", "//index.html", "/lib/",
          "/lib", "/.hidden", "/link.txt", "/missing.html", "/lib\\a.js", "/..%2fsecret.txt"}) {
        EXPECT_FALSE(ResolveWebFile(root, path)) << path;
    }
    // The explicit length of 15 carries the zero byte along: 11 characters, the zero and ".js". As
    // a C string the path would end at "/index.html", which is a valid name.
    EXPECT_FALSE(ResolveWebFile(root, std::string_view("/index.html\0.js", 15)));
}

TEST_F(ChildWebFiles, MediaTypesFollowTheExtension) {
    EXPECT_EQ(MediaTypeFor("a/velmorabundle.js"), "text/javascript; charset=utf-8");
    // Case does not matter in an extension, while an unknown or absent one falls back to the
    // general binary type.
    EXPECT_EQ(MediaTypeFor("index.HTML"), "text/html; charset=utf-8");
    EXPECT_EQ(MediaTypeFor("data.bin"), "application/octet-stream");
    EXPECT_EQ(MediaTypeFor("README"), "application/octet-stream");
}

} // namespace
