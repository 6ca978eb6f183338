// flock(2) locks of real files: one holder at a time, in this process and across processes, gone
// with their holder.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "platform/Errors.h"
#include "platform/posix/PosixFileLocks.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;
namespace fs = std::filesystem;

namespace {

// Whether another process could take the file's lock now (util-linux flock, never waiting).
bool freeForAnotherProcess(const fs::path& file) {
    const std::string command = "flock --nonblock '" + file.string() + "' true";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(PosixFileLocks, OneHolderAtATimeUntilItLetsGo) {
    test::ScratchFolder scratch;
    const fs::path file = scratch.Path / "host.lock";
    posix::PosixFileLocks locks;
    auto held = locks.TryLock(file);
    ASSERT_TRUE(held);
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_FALSE(locks.TryLock(file)) << "taken twice in one process";
    EXPECT_FALSE(freeForAnotherProcess(file));
    // A program started meanwhile does not inherit it. posix_spawn returns once the program runs,
    // so no copy of the descriptor from before its exec is left.
    pid_t started = 0;
    char sleep[] = "sleep";
    char seconds[] = "30";
    char* arguments[] = {sleep, seconds, nullptr};
    ASSERT_EQ(::posix_spawn(&started, "/bin/sleep", nullptr, nullptr, arguments, environ), 0);
    held.reset();
    EXPECT_TRUE(freeForAnotherProcess(file));
    EXPECT_TRUE(locks.TryLock(file));
    ::kill(started, SIGKILL);
    ::waitpid(started, nullptr, 0);
}

TEST(PosixFileLocks, AFileThatCannotBeMadeIsAnIOError) {
    test::ScratchFolder scratch;
    posix::PosixFileLocks locks;
    EXPECT_THROW(locks.TryLock(scratch.Path / "missing" / "host.lock"), IOError);
}

} // namespace
