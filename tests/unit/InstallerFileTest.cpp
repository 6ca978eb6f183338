#include <gtest/gtest.h>

#include "child/InstallerFile.h"

using namespace VelmoraBundle;

TEST(InstallerFile, TakesTheExtensionOfTheFileTheURLNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://example.com/releases/setup.exe", "update.exe"},
        {"https://example.com/releases/app.tar.gz", "update.gz"},
        {"https://example.com/r/setup.run?token=a.b#part.c", "update.run"},
        // The last point of the whole URL lies in the host name: the file name keeps no slash.
        {"https://downloads.example.com/latest", "update.latest"},
        {"http://localhost/installer", "update.installer"},
        {"installer", "update.installer"},
        {"https://example.com/r/a.b\\..\\..\\x", "update.x"},
        {"https://example.com/r/", "update."},
    };
    for (const auto& [url, name] : cases) {
        EXPECT_EQ(InstallerFileName(url), name) << url;
    }
}
