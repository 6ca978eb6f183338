// velmorabundle-new's command line and template copy: what a new application may be called, and
// that every placeholder of a template is filled or refused.
#include <gtest/gtest.h>

#include <fstream>

#include "support/FileText.h"
#include "support/ScratchFolder.h"
#include "tools/new/NewOptions.h"
#include "tools/new/TemplateCopy.h"

using namespace VelmoraBundle;
using namespace VelmoraBundle::newapp;
namespace fs = std::filesystem;

TEST(NewApplicationOptions, ReadsTheCommandLineAndFillsInTheRest) {
    const auto options = ParseNewOptions({"my-app", "--bundle-id=com.example.my_app", "--child=cpp",
                                          "--update-url=https://example.com/my-app/version.json"});
    EXPECT_EQ(options.Name, "my-app");
    EXPECT_EQ(options.BundleID, "com.example.my_app");
    EXPECT_EQ(options.Child, ChildKind::Cpp);
    EXPECT_EQ(options.Title, "My App");
    EXPECT_EQ(options.Maintainer, "My App developers <my-app@localhost>");
    EXPECT_FALSE(options.KeyFile);
    EXPECT_EQ(ParseNewOptions({"app", "--bundle-id=org.example.app"}).Child, ChildKind::Node);
}

TEST(NewApplicationOptions, RefusesWhatCouldNotNameAPackageOrBreakAGeneratedFile) {
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"--bundle-id=com.example.app"},
        {"app"},
        {"app", "other", "--bundle-id=com.example.app"},
        {"App", "--bundle-id=com.example.app"},
        {"1app", "--bundle-id=com.example.app"},
        {"app-", "--bundle-id=com.example.app"},
        {"my_app", "--bundle-id=com.example.app"},
        {"../app", "--bundle-id=com.example.app"},
        {"app", "--bundle-id=app"},
        {"app", "--bundle-id=com..app"},
        {"app", "--bundle-id=com.example/app"},
        {"app", "--bundle-id=com.example.app", "--child=python"},
        {"app", "--bundle-id=com.example.app", "--title=Say \"hi\""},
        {"app", "--bundle-id=com.example.app", "--title=${evil}"},
        {"app", "--bundle-id=com.example.app", "--title=a\nb"},
        {"app", "--bundle-id=com.example.app", "--update-url=ftp://example.com/v.json"},
        {"app", "--bundle-id=com.example.app", "--update-url=https://example.com/\"x"},
        {"app", "--bundle-id=com.example.app", "--maintainer=nobody"},
        {"app", "--bundle-id=com.example.app", "--verbose"},
    };
    for (const auto& arguments : refused) {
        std::string line;
        for (const auto& argument : arguments) {
            line += argument + " ";
        }
        EXPECT_THROW(ParseNewOptions(arguments), UsageError) << line;
    }
}

TEST(NewApplicationTemplate, FillsEveryPlaceholderAndRefusesAnUnknownOne) {
    const TemplateValues values{{"NAME", "myapp"}, {"ID", "com.example.myapp"}};
    EXPECT_EQ(Substitute("{{NAME}} is {{ID}}; {{NAME}}", values), "myapp is com.example.myapp; myapp");
    EXPECT_EQ(Substitute("no placeholders { } }}", values), "no placeholders { } }}");
    EXPECT_THROW(Substitute("{{NAEM}}", values), TemplateError);
    EXPECT_THROW(Substitute("{{NAME", values), TemplateError);
}

TEST(NewApplicationTemplate, CopiesNamesAndTextsSubstitutedAndKeepsScriptsRunnable) {
    test::ScratchFolder scratch;
    const fs::path from = scratch.Path / "template";
    fs::create_directories(from / "packaging");
    fs::create_directories(from / "script");
    std::ofstream(from / "packaging" / "{{ID}}.desktop") << "Name={{NAME}}\nIcon=@APP_BUNDLE_ID@\n";
    std::ofstream(from / "script" / "run") << "#!/bin/sh\necho {{NAME}}\n";
    fs::permissions(from / "script" / "run",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    CopyTemplate(from, scratch.Path / "out", {{"NAME", "myapp"}, {"ID", "com.example.myapp"}});
    // The build's own placeholders (@…@) are left for CMake.
    EXPECT_EQ(test::ReadFile(scratch.Path / "out" / "packaging" / "com.example.myapp.desktop"),
              "Name=myapp\nIcon=@APP_BUNDLE_ID@\n");
    EXPECT_EQ(test::ReadFile(scratch.Path / "out" / "script" / "run"), "#!/bin/sh\necho myapp\n");
    EXPECT_EQ(fs::status(scratch.Path / "out" / "script" / "run").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);
}
