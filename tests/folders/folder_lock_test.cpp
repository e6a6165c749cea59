// The program folder's lock: exclusive between open files of one process and between
// processes, given back by the kernel when its holder dies, and never left to a child.

#include "folders/folder_lock.h"

#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

extern char** environ;

namespace sw::test {
namespace {

using support::TempFolder;

// A child process that takes the lock and keeps it until it is killed. Returns its pid once
// the lock is held (the child tells so through a pipe).
pid_t ChildHoldingTheLock(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        FolderLock lock;
        const char held = lock.TryAcquire(path).state == LockState::Acquired;
        (void)!write(ready[1], &held, 1);
        for (;;) {
            pause();
        }
    }
    close(ready[1]);
    char held = 0;
    if (read(ready[0], &held, 1) != 1 || !held) {
        ADD_FAILURE() << "the child did not take the lock";
    }
    close(ready[0]);
    return pid;
}

void KillAndReap(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(FolderLock, ExcludesASecondOpenOfThisProcessUntilReleased) {
    TempFolder tree;
    const std::string path = tree.Path("Setwright.lock");
    FolderLock first, second;
    ASSERT_EQ(first.TryAcquire(path).state, LockState::Acquired);
    EXPECT_TRUE(first.Held());
    EXPECT_EQ(first.TryAcquire(path).state, LockState::Acquired);  // held already
    EXPECT_EQ(second.TryAcquire(path).state, LockState::Busy);
    EXPECT_FALSE(second.Held());
    first.Release();
    EXPECT_TRUE(std::filesystem::is_regular_file(path));  // the lock file stays
    EXPECT_EQ(second.TryAcquire(path).state, LockState::Acquired);
}

TEST(FolderLock, AnotherProcessHoldsItUntilItDies) {
    TempFolder tree;
    const std::string path = tree.Path("Setwright.lock");
    const pid_t holder = ChildHoldingTheLock(path);
    ASSERT_GT(holder, 0);
    FolderLock lock;
    EXPECT_EQ(lock.TryAcquire(path).state, LockState::Busy);
    KillAndReap(holder);  // no release of its own: the kernel drops the lock
    EXPECT_EQ(lock.TryAcquire(path).state, LockState::Acquired);
}

TEST(FolderLock, AProgramStartedWhileHeldDoesNotKeepIt) {
    TempFolder tree;
    const std::string path = tree.Path("Setwright.lock");
    FolderLock lock;
    ASSERT_EQ(lock.TryAcquire(path).state, LockState::Acquired);
    char sleepPath[] = "/bin/sleep";
    char seconds[] = "30";
    char* argv[] = {sleepPath, seconds, nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, sleepPath, nullptr, nullptr, argv, environ), 0);
    // Until the child has started the program it shares the lock file's descriptor (a spawn
    // may fork first and exec later): the lock goes with that descriptor only at the exec.
    const std::string exe = "/proc/" + std::to_string(child) + "/exe";
    for (int tries = 0; tries < 500; ++tries) {
        std::error_code error;
        if (std::filesystem::read_symlink(exe, error).filename() == "sleep") {
            break;
        }
        usleep(10000);
    }
    lock.Release();
    FolderLock again;
    EXPECT_EQ(again.TryAcquire(path).state, LockState::Acquired);
    KillAndReap(child);
}

TEST(FolderLock, ALockFileThatCannotServeIsNamedWithTheCause) {
    TempFolder tree;
    const std::string target = tree.Path("elsewhere");
    const std::string link = tree.Path("link.lock");
    std::filesystem::create_symlink(target, link);
    const std::string folder = tree.MakeFolder("folder.lock");
    struct Case {
        std::string path;
        int cause;
    };
    for (const Case& c : {Case{link, ELOOP}, Case{folder, EISDIR},
                          Case{tree.Path("no such folder/x.lock"), ENOENT}}) {
        SCOPED_TRACE(c.path);
        FolderLock lock;
        const LockAttempt attempt = lock.TryAcquire(c.path);
        EXPECT_EQ(attempt.state, LockState::Failed);
        EXPECT_EQ(attempt.errorNumber, c.cause);
        EXPECT_FALSE(lock.Held());
        EXPECT_EQ(attempt.error,
                  "Cannot use the lock file \"" + c.path + "\": " + std::strerror(c.cause));
    }
    EXPECT_FALSE(std::filesystem::exists(target));  // the link was not followed
}

}  // namespace
}  // namespace sw::test
