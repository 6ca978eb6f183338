// File types as GIO guesses them, by name first and by content when the name says nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include "platform/gtk/GtkDesktop.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;

namespace {

TEST(GtkDesktop, GuessesTheTypeByNameThenByContent) {
    test::ScratchFolder scratch;
    struct Case {
        const char* name;
        std::string content;
        const char* type;
    };
    const Case cases[] = {
        {"notes.txt", "plain words\n", "text/plain"},
        {"page.html", "<html></html>", "text/html"},
        // The name wins over what the content looks like.
        {"picture.png", "plain words", "image/png"},
        // No telling name: the content decides.
        {"document", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", "application/pdf"},
        {"blob", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "image/png"},
    };
    gtk::GtkDesktop desktop;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(scratch.Path / c.name, std::ios::binary) << c.content;
        EXPECT_EQ(desktop.GuessMimeType(scratch.Path / c.name, platform::FileKind::Unknown), c.type);
    }
    std::filesystem::create_directory(scratch.Path / "folder.txt");
    EXPECT_EQ(desktop.GuessMimeType(scratch.Path / "folder.txt", platform::FileKind::Unknown),
              "inode/directory");
    // A file that cannot be read is still typed by its name.
    EXPECT_EQ(desktop.GuessMimeType(scratch.Path / "missing.html", platform::FileKind::Unknown), "text/html");
}

TEST(GtkDesktop, SpecialFileWithoutATellingNameIsTypedWithoutReadingIt) {
    // Opening a pipe to read waits for a writer: a folder listing would never end.
    test::ScratchFolder scratch;
    const auto pipe = scratch.Path / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    gtk::GtkDesktop desktop;
    auto guess = std::async(std::launch::async,
                            [&] { return desktop.GuessMimeType(pipe, platform::FileKind::Unknown); });
    const bool answered = guess.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!answered) {
        // A writer that comes and goes lets the waiting read end.
        ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_TRUE(answered);
    EXPECT_FALSE(guess.get().empty());
}

} // namespace
