// Opening a file with its default application through GIO, with a private desktop configuration
// whose default for text files is a script that records what it was given.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/gtk/GtkDesktop.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;

namespace {

// Runs the opener in a child process, whose desktop folders are set before GIO first reads them.
int openInChild(const std::filesystem::path& root, const std::filesystem::path& file) {
    const pid_t child = ::fork();
    // The child ends with _exit, so it neither returns into the test runner nor runs the exit
    // handlers copied from the parent. OpenFile's true becomes exit code 0, false becomes 1.
    if (child == 0) {
        ::setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root / "none").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root / "none").c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::_exit(gtk::GtkDesktop().OpenFile(file) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal gives -1, which matches neither of the codes the test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GtkDesktop, OpensAFileWithItsDefaultApplication) {
    test::ScratchFolder scratch;
    const auto marker = scratch.Path / "opened";
    const auto opener = scratch.Path / "opener.sh";
    // The script writes to "opened.part" and then renames it, so the polling loop below cannot
    // find the marker while its text is still incomplete.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << marker.string() << ".part' && mv '"
                          << marker.string() << ".part' '" << marker.string() << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(scratch.Path / "share" / "applications");
    std::ofstream(scratch.Path / "share" / "applications" / "velmora-test-opener.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test opener\nExec=" << opener.string()
        << " %f\nMimeType=text/plain;\n";
    std::filesystem::create_directories(scratch.Path / "config");
    std::ofstream(scratch.Path / "config" / "mimeapps.list")
        << "[Default Applications]\ntext/plain=velmora-test-opener.desktop\n";

    const auto file = scratch.Path / "update.txt";
    std::ofstream(file) << "installer\n";
    ASSERT_EQ(openInChild(scratch.Path, file), 0);
    // The child's exit code does not show that the script has finished, so the marker is polled
    // every 20 ms for up to ten seconds. If it never appears, the text read below stays empty and
    // the comparison fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream opened(marker);
    std::ostringstream text;
    text << opened.rdbuf();
    EXPECT_EQ(text.str(), file.string());

    // A missing file has to come back as false from OpenFile, not as a crash, which would give -1.
    EXPECT_EQ(openInChild(scratch.Path, scratch.Path / "absent.txt"), 1);
}

} // namespace
