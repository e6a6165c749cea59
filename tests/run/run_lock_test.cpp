// One run at a time on a program folder: a run holds the folder's lock from Start to its end,
// paused or not, and a second run (of this process or another) refuses at once, touching
// nothing.

#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <functional>

#include "collection_fixture.h"
#include "folders/folder_lock.h"
#include "run/output_items.h"

namespace sw::test {
namespace {

class RunLockTest : public CollectionTest {
  protected:
    std::string Busy() const {
        return "Another Setwright run is using " + appDir + ": wait for it to end, or stop it.";
    }

    // True when nobody holds the folder's lock (probed by taking and dropping it).
    bool LockIsFree() {
        FolderLock probe;
        return probe.TryAcquire(Ctl().LockPath()).state == LockState::Acquired;
    }

    // Leaves the traces of a last run for a refused Start to keep.
    void WriteLastRun() {
        std::filesystem::remove_all(NewRoms());
        support::MakeFolders(NewRoms());
        support::WriteFile(NewRoms() + "old.zip", "old");
        support::WriteFile(appDir + "Missing Games.txt", "last run");
    }
    void ExpectLastRunKept() {
        EXPECT_EQ(FilesIn(NewRoms()), std::vector<std::string>{"old.zip"});
        EXPECT_EQ(Report(), "last run");
    }
};

Options Rebuild() {
    Options options;
    options.outputItem = kMergedItem;  // a rebuild would warn about and empty New ROMs
    return options;
}

TEST_F(RunLockTest, SecondControllerRefusesWhileTheFirstRunIsPaused) {
    window.AtStatus("verifying bigbout.zip", [this] { Ctl().PauseResume(); });
    Ctl().Start(Options{});
    ASSERT_EQ(Ctl().State(), RunState::Paused);
    WriteLastRun();
    WriteResource(kResourceText);  // unfiltered again: a load would rewrite it
    const bool tempBefore = Exists(appDir + "Temp");

    RecordingWindow other;
    Controller second(other, appDir, "");
    second.RomPaths = {romDir};
    second.Start(Rebuild());
    EXPECT_EQ(second.LastOutcome(), RunOutcome::Failed);
    EXPECT_EQ(second.LastError(), Busy());
    EXPECT_EQ(second.State(), RunState::Idle);
    ASSERT_EQ(other.messages.size(), 1u);  // no "New ROMs" warning either
    EXPECT_EQ(other.messages[0].title, "Error");
    EXPECT_EQ(other.messages[0].text, Busy());
    EXPECT_EQ(other.messages[0].icon, MessageIcon::Error);
    EXPECT_TRUE(other.statuses.empty());
    EXPECT_EQ(other.setups, 0);
    ExpectLastRunKept();
    EXPECT_EQ(support::ReadFile(appDir + "Setwright.res"), kResourceText);
    EXPECT_EQ(Exists(appDir + "Temp"), tempBefore);

    // The first run goes on; once it has ended, the second may run.
    Ctl().PauseResume();
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed);
    second.Start(Rebuild());
    EXPECT_EQ(second.LastOutcome(), RunOutcome::Completed) << second.LastError();
    EXPECT_EQ(FilesIn(NewRoms()), (std::vector<std::string>{"alpha.zip", "rocketx.zip"}));
}

// The holders a run meets: another open of the lock file in this process (flock locks belong
// to the open file, not to the process) and another process, which may die without a word.
TEST_F(RunLockTest, LockHeldElsewhereRefusesTheRunUntilItIsGiven) {
    struct Holder {
        const char* what;
        std::function<std::function<void()>(const std::string&)> hold;  // gives the release
    };
    const Holder holders[] = {
        {"an open file of this process",
         [](const std::string& path) -> std::function<void()> {
             const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
             EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
             return [fd] { close(fd); };
         }},
        {"another process",
         [](const std::string& path) -> std::function<void()> {
             int ready[2];
             EXPECT_EQ(pipe(ready), 0);
             const pid_t pid = fork();
             if (pid == 0) {
                 const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
                 const char held = flock(fd, LOCK_EX | LOCK_NB) == 0;
                 (void)!write(ready[1], &held, 1);
                 for (;;) {
                     pause();
                 }
             }
             char held = 0;
             EXPECT_EQ(read(ready[0], &held, 1), 1);
             EXPECT_TRUE(held);
             close(ready[0]);
             close(ready[1]);
             return [pid] {
                 kill(pid, SIGKILL);  // it dies holding the lock
                 waitpid(pid, nullptr, 0);
             };
         }},
    };
    for (const Holder& holder : holders) {
        SCOPED_TRACE(holder.what);
        WriteLastRun();
        window.messages.clear();
        const std::function<void()> release = holder.hold(Ctl().LockPath());
        Ctl().Start(Rebuild());
        EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Failed);
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0].text, Busy());
        ExpectLastRunKept();
        EXPECT_FALSE(Exists(appDir + "Temp"));

        release();
        Ctl().Start(Rebuild());
        EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
        EXPECT_TRUE(LockIsFree());
    }
}

// However a run ends, the folder is free afterwards; while it runs, it is not.
TEST_F(RunLockTest, EveryEndOfARunGivesTheFolderBack) {
    struct End {
        const char* what;
        std::function<void()> arrange;
        Options options;
        RunOutcome outcome;
    };
    const End ends[] = {
        {"completed", [] {}, Options{}, RunOutcome::Completed},
        {"stopped during a block",
         [this] {
             window.AtStatus("verifying alpha.zip", [this] {
                 EXPECT_FALSE(LockIsFree());
                 Ctl().Stop();
             });
         },
         Options{}, RunOutcome::Stopped},
        {"warning answered Cancel",
         [this] {
             WriteLastRun();
             window.answer = MessageAnswer::Cancel;
         },
         Rebuild(), RunOutcome::Cancelled},
        {"no games", [this] { WriteResource(""); }, Options{}, RunOutcome::NotStarted},
        {"report cannot be written", [this] { support::MakeFolders(appDir + "Missing Games.txt"); },
         Options{}, RunOutcome::Failed},
    };
    for (const End& end : ends) {
        SCOPED_TRACE(end.what);
        // A fresh controller and folder for each case.
        controller.reset();
        window = RecordingWindow{};
        std::filesystem::remove_all(NewRoms());
        std::filesystem::remove_all(appDir + "Missing Games.txt");
        WriteResource(kResourceText);
        end.arrange();
        Ctl().Start(end.options);
        EXPECT_EQ(Ctl().LastOutcome(), end.outcome);
        EXPECT_TRUE(LockIsFree());
    }
}

TEST_F(RunLockTest, StopWhilePausedGivesTheFolderBack) {
    window.AtStatus("verifying bigbout.zip", [this] { Ctl().PauseResume(); });
    Ctl().Start(Options{});
    ASSERT_EQ(Ctl().State(), RunState::Paused);
    EXPECT_FALSE(LockIsFree());
    Ctl().Stop();
    EXPECT_TRUE(LockIsFree());
}

TEST_F(RunLockTest, LockFileThatCannotServeIsNamedAndTouchesNothing) {
    std::filesystem::create_symlink(root + "elsewhere", Ctl().LockPath());
    WriteLastRun();
    Ctl().Start(Rebuild());
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Failed);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].title, "Error");
    EXPECT_NE(window.messages[0].text.find("\"" + Ctl().LockPath() + "\""), std::string::npos)
        << window.messages[0].text;
    ExpectLastRunKept();
    EXPECT_FALSE(Exists(root + "elsewhere"));
}

}  // namespace
}  // namespace sw::test
