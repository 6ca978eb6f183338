// The page's paths by the rules of both systems: the resolution is text, so the Windows rules
// are checked here on any system.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "storage/LocalPath.h"

using namespace VelmoraBundle;

namespace {

// Shorthand for "no result" in the table below.
const std::optional<std::string> none;

// Both systems are given the same request paths, each with its own definitions and separators.
TEST(LocalPath, ResolvesByTheRulesOfEachSystem) {
    LocalPathDefinitions posix;
    // {appchild} is defined but empty, which must make a path that uses it unresolvable rather
    // than anchor it at the root.
    posix.Entries = {{"{desktop}", "/home/me/Desktop"},
                     {"{appuser}", "/home/me/.local/share/com.x"},
                     {"{root}", "/"},
                     {"{appchild}", ""}};
    LocalPathDefinitions windows;
    // {root} is a network share here, to cover a root that is neither a drive nor a single slash.
    windows.Entries = {{"{desktop}", "C:\\Users\\me\\Desktop"},
                       {"{appuser}", "C:\\Users\\me\\AppData\\Roaming\\com.x"},
                       {"{root}", "\\\\server\\share\\folder"},
                       {"{appchild}", ""}};
    // A placeholder after the first step loses its root so that it stays below what precedes it:
    // "a/{desktop}" drops "/" on POSIX and "C:" on Windows, and "a/{root}/x" drops the server
    // name.
    const struct {
        std::string path;
        std::optional<std::string> posix;
        // Drive paths get backslashes, and a bare "c:" becomes "c:\", since Windows reads "c:"
        // alone as the current folder of that drive. Paths that start with a slash are left as
        // written.
        std::optional<std::string> windows;
    } cases[] = {
        {"{desktop}/file.txt", "/home/me/Desktop/file.txt", "C:\\Users\\me\\Desktop\\file.txt"},
        {"{DESKTOP}/file.txt", "/home/me/Desktop/file.txt", "C:\\Users\\me\\Desktop\\file.txt"},
        {"{desktop}/./a/../b.txt", "/home/me/Desktop/a/b.txt", "C:\\Users\\me\\Desktop\\a\\b.txt"},
        {"{appuser}", "/home/me/.local/share/com.x", "C:\\Users\\me\\AppData\\Roaming\\com.x"},
        {"{appuser}/../x", "/home/me/.local/share/com.x/x", "C:\\Users\\me\\AppData\\Roaming\\com.x\\x"},
        // A backslash is a name's character on POSIX and a separator on Windows, whose ".." steps
        // are dropped all the same.
        {"{appuser}/..\\x", "/home/me/.local/share/com.x/..\\x", "C:\\Users\\me\\AppData\\Roaming\\com.x\\x"},
        {"/var/tmp/../x.txt", "/var/tmp/../x.txt", "/var/tmp/../x.txt"},
        {"//server/share/x.txt", "//server/share/x.txt", "//server/share/x.txt"},
        {"\\\\server\\share\\x.txt", "\\\\server\\share\\x.txt", "\\\\server\\share\\x.txt"},
        {"C:\\Users\\me\\a b.txt", "C:\\Users\\me\\a b.txt", "C:\\Users\\me\\a b.txt"},
        {"C:/x/y.txt", "C:/x/y.txt", "C:\\x\\y.txt"},
        {"c:", "c:", "c:\\"},
        {"D:/", "D:/", "D:\\"},
        {"C:\\data/x.txt", "C:\\data/x.txt", "C:\\data\\x.txt"},
        {"notes.txt", "notes.txt", "notes.txt"},
        {"a//b", "a/b", "a\\b"},
        {"a/", "a/", "a\\"},
        {"a/{desktop}", "a/home/me/Desktop", "a\\Users\\me\\Desktop"},
        {"a/{root}/x", "a/x", "a\\share\\folder\\x"},
        {"Ünïcødé 日本/{desktop}/Ünïcødé 日本.txt", "Ünïcødé 日本/home/me/Desktop/Ünïcødé 日本.txt",
         "Ünïcødé 日本\\Users\\me\\Desktop\\Ünïcødé 日本.txt"},
        {".", none, none},
        {"./..", none, none},
        {"{appchild}/x", none, none},
    };
    for (const auto& c : cases) {
        // The style is an argument, not taken from the system the test runs on, so both columns
        // are checked everywhere.
        EXPECT_EQ(ResolveLocalPathText(posix, c.path, PathStyle::Posix), c.posix) << c.path;
        EXPECT_EQ(ResolveLocalPathText(windows, c.path, PathStyle::Windows), c.windows) << c.path;
    }
}

} // namespace
