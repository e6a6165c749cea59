// The journal and the moves of a put into collection: what a journal cut short says, the moves
// and their undoing, and a child process killed at each moment of them, then finished.

#include "folders/apply_moves.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "folders/journal.h"
#include "support/temp_folder.h"

namespace sw::test {
namespace {

using support::TempFolder;
namespace fs = std::filesystem;

// Set: link(2) fails as on a file system without hard links.
bool gNoHardLinks = false;

}  // namespace
}  // namespace sw::test

// link(2) as the moves call it, made to fail at will: the moves on a file system that has no
// hard links.
extern "C" int link(const char* from, const char* to) noexcept {
    if (sw::test::gNoHardLinks) {
        errno = EPERM;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

namespace sw::test {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Append(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

// Every regular file below `root`, by its path below it, with its bytes.
std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), root).string()] = ReadAll(entry.path());
        }
    }
    return files;
}

std::multiset<std::string> Contents(const std::map<std::string, std::string>& tree) {
    std::multiset<std::string> contents;
    for (const auto& [path, bytes] : tree) {
        if (path != "Setwright.journal") {
            contents.insert(bytes);
        }
    }
    return contents;
}

// Every file of `before` is in `after` (a copy cut off may have left one twice).
bool HoldsAll(const std::multiset<std::string>& after, const std::multiset<std::string>& before) {
    return std::includes(after.begin(), after.end(), before.begin(), before.end());
}

TEST(Journal, KeepsFieldsWithTabsAndLineBreaksAndLeavesOutARecordCutShort) {
    TempFolder tree;
    const std::string path = tree.Path("Setwright.journal");
    const std::vector<MoveStep> plan = {{StepKind::Move, "/a/b\tc%09.zip", "/d/e\r\nf.zip"},
                                        {StepKind::Replace, "/n/x.zip", "/t/x.zip", "/b/x\t.zip"},
                                        {StepKind::CopyMove, "/x.zip", "/y.zip"}};
    ASSERT_TRUE(Journal::Create(path, "/backup/", "/target/", plan));
    {
        Result<Journal> journal = Journal::Open(path);
        ASSERT_TRUE(journal);
        ASSERT_TRUE(journal->StepDone(0));
        ASSERT_TRUE(journal->StepLinked(1));
    }
    Result<JournalState> state = ReadJournal(path);
    ASSERT_TRUE(state) << state.error();
    EXPECT_TRUE(state->exists);
    EXPECT_EQ(state->plan, plan);
    EXPECT_EQ(state->backupDir, "/backup/");
    EXPECT_EQ(state->targetDir, "/target/");
    EXPECT_EQ(state->done, 1u);
    EXPECT_TRUE(state->linked);
    EXPECT_TRUE(state->Unfinished());

    // A crash while the next record was written: half of it, or all of it but a bad sum.
    const std::string next = JournalRecord({"done", "1"});
    for (const std::string& torn : {next.substr(0, 5), next.substr(0, next.size() - 2) + "x\n"}) {
        const std::string before = ReadAll(path);
        Append(path, torn);
        state = ReadJournal(path);
        ASSERT_TRUE(state) << state.error();
        EXPECT_EQ(state->done, 1u) << torn;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << before;
    }
}

TEST(Journal, APlanNotWrittenWholeIsNoJournalAndAForeignFileIsRefused) {
    TempFolder tree;
    const std::string path = tree.Path("Setwright.journal");
    EXPECT_FALSE(ReadJournal(path)->exists);  // none there
    ASSERT_TRUE(Journal::Create(path, "/b/", "/t/", {{StepKind::Move, "/1", "/2"}}));
    const std::string whole = ReadAll(path);
    const std::size_t lastRecord = whole.rfind("planned");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, lastRecord);
    Result<JournalState> cut = ReadJournal(path);
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->exists);

    std::ofstream(path, std::ios::binary | std::ios::trunc) << JournalRecord({"something", "1"});
    EXPECT_FALSE(ReadJournal(path));
    // A record out of its place: step 1 done before step 0.
    ASSERT_TRUE(Journal::Create(path, "/b/", "/t/", {{StepKind::Move, "/1", "/2"}}));
    Append(path, JournalRecord({"done", "1"}));
    const Result<JournalState> misplaced = ReadJournal(path);
    ASSERT_FALSE(misplaced);
    EXPECT_NE(misplaced.error().find(path), std::string::npos);
    // "linked" belongs to a Replace step alone.
    ASSERT_TRUE(Journal::Create(path, "/b/", "/t/", {{StepKind::Move, "/1", "/2"}}));
    Append(path, JournalRecord({"linked", "0"}));
    EXPECT_FALSE(ReadJournal(path));
}

// A journal of the first version (moves and copies only), left by a crash, is finished.
TEST(Journal, AJournalOfTheFirstVersionCutOffIsFinished) {
    TempFolder tree;
    tree.WriteFile("roms/pacman.zip", "old pacman");
    tree.WriteFile("New ROMs/pacman.zip", "new pacman");
    const std::string target = tree.Path("roms/"), backup = tree.Path("Old ROMs/");
    const std::string path = tree.Path("Setwright.journal");
    fs::create_directories(backup);
    fs::rename(target + "pacman.zip", backup + "pacman.zip");
    std::ofstream(path, std::ios::binary)
        << JournalRecord({"setwright-journal", "1"}) << JournalRecord({"backup", backup})
        << JournalRecord({"target", target})
        << JournalRecord({"step", "move", target + "pacman.zip", backup + "pacman.zip"})
        << JournalRecord({"step", "move", tree.Path("New ROMs/pacman.zip"), target + "pacman.zip"})
        << JournalRecord({"planned", "2"}) << JournalRecord({"done", "0"});
    const Result<JournalState> finished = FinishJournal(path);
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_TRUE(finished->applied);
    EXPECT_EQ(ReadAll(target + "pacman.zip"), "new pacman");
    EXPECT_EQ(ReadAll(backup + "pacman.zip"), "old pacman");
    // A step of the later kind is no step of the first version.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << JournalRecord({"setwright-journal", "1"})
        << JournalRecord({"step", "replace", "/n/x.zip", "/t/x.zip", "/b/x.zip"})
        << JournalRecord({"planned", "1"});
    EXPECT_FALSE(ReadJournal(path));
}

// A collection with two old zips, their new zips in New ROMs, one zip new to it, and a CHD in a
// set folder; the plan a put into collection makes of it (each old zip replaced by its new one
// and kept in the backup; one whose name differs in letter case goes into the backup first).
struct Collection {
    TempFolder tree{"sw-apply"};
    std::string target = tree.MakeFolder("roms");
    std::string fresh = tree.MakeFolder("New ROMs");
    std::string backup = tree.Path("Old ROMs/1");
    std::string journal = tree.Path("Setwright.journal");
    std::vector<MoveStep> plan;

    Collection() {
        tree.WriteFile("roms/pacman.zip", "old pacman");
        tree.WriteFile("roms/galaga.zip", "old galaga");
        tree.WriteFile("roms/keep.zip", "left alone");
        tree.WriteFile("New ROMs/pacman.zip", "new pacman");
        tree.WriteFile("New ROMs/galaga.zip", "new galaga");
        tree.WriteFile("New ROMs/mspacman.zip", "new mspacman");
        tree.WriteFile("New ROMs/area51/area51.chd", "a disk");
        tree.WriteFile("roms/DIGDUG.ZIP", "old digdug");
        tree.WriteFile("New ROMs/digdug.zip", "new digdug");
        plan.push_back({StepKind::Move, target + "DIGDUG.ZIP", backup + "/DIGDUG.ZIP"});
        for (const std::string name : {"pacman.zip", "galaga.zip"}) {
            plan.push_back({StepKind::Replace, fresh + name, target + name, backup + "/" + name});
        }
        for (const std::string name : {"digdug.zip", "mspacman.zip"}) {
            plan.push_back({StepKind::Move, fresh + name, target + name});
        }
        // Between file systems a file is copied, then its original removed.
        plan.push_back(
            {StepKind::CopyMove, fresh + "area51/area51.chd", target + "area51/area51.chd"});
    }
};

TEST(ApplyMoves, PutsTheNewFilesInAndTheOldOnesAsideAndUndoesItAll) {
    Collection c;
    const auto before = Tree(c.tree.Path());
    ASSERT_TRUE(CheckPlan(c.plan));
    ASSERT_TRUE(MakeMoves(c.journal, c.backup, c.target, c.plan));
    EXPECT_EQ(Tree(c.target), (std::map<std::string, std::string>{{"area51/area51.chd", "a disk"},
                                                                  {"digdug.zip", "new digdug"},
                                                                  {"galaga.zip", "new galaga"},
                                                                  {"keep.zip", "left alone"},
                                                                  {"mspacman.zip", "new mspacman"},
                                                                  {"pacman.zip", "new pacman"}}));
    EXPECT_EQ(Tree(c.backup), (std::map<std::string, std::string>{{"DIGDUG.ZIP", "old digdug"},
                                                                  {"galaga.zip", "old galaga"},
                                                                  {"pacman.zip", "old pacman"}}));
    Result<JournalState> state = ReadJournal(c.journal);
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->applied);
    EXPECT_FALSE(state->Unfinished());
    // The plan cannot be made twice: its files have moved.
    EXPECT_FALSE(CheckPlan(c.plan));

    state = UndoJournal(c.journal);
    ASSERT_TRUE(state) << state.error();
    EXPECT_TRUE(state->rolledBack);
    auto after = Tree(c.tree.Path());
    after.erase("Setwright.journal");
    auto expected = before;
    EXPECT_EQ(after, expected);
    const Result<JournalState> again = UndoJournal(c.journal);
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().find("no put into collection to undo"), std::string::npos);
}

TEST(ApplyMoves, APlanThatWouldReplaceOrLoseAFileIsRefusedBeforeAnythingMoves) {
    Collection c;
    std::vector<MoveStep> over = c.plan;
    over[1] = {StepKind::Move, c.fresh + "pacman.zip", c.target + "pacman.zip"};  // not kept
    const Result<void> checked = CheckPlan(over);
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().find(c.target + "pacman.zip\": a file is there"), std::string::npos)
        << checked.error();
    std::vector<MoveStep> gone = c.plan;
    gone.push_back({StepKind::Move, c.fresh + "nothing.zip", c.target + "nothing.zip"});
    EXPECT_FALSE(CheckPlan(gone));
    // A Replace whose backup name is taken, or that has nothing to replace.
    c.tree.WriteFile("Old ROMs/1/galaga.zip", "someone else's");
    EXPECT_FALSE(CheckPlan(c.plan));
    fs::remove(c.backup + "/galaga.zip");
    std::vector<MoveStep> nothing = c.plan;
    nothing[3] = {StepKind::Replace, c.fresh + "digdug.zip", c.target + "digdug.zip",
                  c.backup + "/digdug.zip"};
    EXPECT_FALSE(CheckPlan(nothing));
    // A rename would fail half way: MakeMoves stops there, the journal saying how far it came.
    c.tree.WriteFile("roms/mspacman.zip", "someone else's");
    EXPECT_FALSE(MakeMoves(c.journal, c.backup, c.target, c.plan));
    EXPECT_EQ(ReadAll(c.target + "mspacman.zip"), "someone else's");
    EXPECT_EQ(ReadAll(c.fresh + "mspacman.zip"), "new mspacman");
    EXPECT_EQ(ReadJournal(c.journal)->done, 4u);
}

// Runs `moves` in a child process that kills itself at moment `killAt` (counted from 0); the
// number of moments it met when it was not killed.
int RunKilledAt(int killAt, const std::function<void(const MovePoint&)>& moves) {
    int count[2];
    if (pipe(count) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(count[0]);
        int met = 0;
        moves([&met, killAt](std::string_view) {
            if (met++ == killAt) {
                raise(SIGKILL);
            }
        });
        (void)!write(count[1], &met, sizeof met);
        _exit(0);
    }
    close(count[1]);
    int met = -1;
    if (read(count[0], &met, sizeof met) != sizeof met) {
        met = -1;
    }
    close(count[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    return killed ? -1 : met;
}

// Each zip a Replace takes the place of holds its old bytes or its new ones.
bool ReplacedZipsAreOldOrNew(const Collection& c) {
    for (const std::string name : {"pacman", "galaga"}) {
        const std::string bytes = ReadAll(c.target + name + ".zip");
        if (bytes != "old " + name && bytes != "new " + name) {
            return false;
        }
    }
    return true;
}

// The kill tests run with hard links, and as on a file system without them (two renames, each
// never over a file, where a zip's name stands empty between the two).
class KilledMoves : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { gNoHardLinks = !GetParam(); }
    void TearDown() override { gNoHardLinks = false; }
    bool Links() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(HardLinks, KilledMoves, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Links" : "NoLinks"; });

TEST_P(KilledMoves, AKillAtAnyMomentLosesNoByteAndTheNextStartFinishesTheSame) {
    std::map<std::string, std::string> whole;  // the program folder after moves not cut off
    int moments = 0;
    {
        Collection c;
        moments = RunKilledAt(-1, [&c](const MovePoint& point) {
            (void)MakeMoves(c.journal, c.backup, c.target, c.plan, point);
        });
        whole = Tree(c.tree.Path());
        whole.erase("Setwright.journal");
    }
    ASSERT_GT(moments, 20);
    for (int killAt = 0; killAt < moments; ++killAt) {
        Collection c;
        const auto contents = Contents(Tree(c.tree.Path()));
        EXPECT_EQ(RunKilledAt(killAt,
                              [&c](const MovePoint& point) {
                                  (void)MakeMoves(c.journal, c.backup, c.target, c.plan, point);
                              }),
                  -1);
        EXPECT_TRUE(HoldsAll(Contents(Tree(c.tree.Path())), contents)) << "killed at " << killAt;
        EXPECT_TRUE(!Links() || ReplacedZipsAreOldOrNew(c)) << "killed at " << killAt;
        // The finishing is cut off too, at a moment of its own, then finished whole.
        RunKilledAt(killAt % 5,
                    [&c](const MovePoint& point) { (void)FinishJournal(c.journal, point); });
        EXPECT_TRUE(HoldsAll(Contents(Tree(c.tree.Path())), contents)) << "killed at " << killAt;
        EXPECT_TRUE(!Links() || ReplacedZipsAreOldOrNew(c)) << "killed at " << killAt;
        const Result<JournalState> finished = FinishJournal(c.journal);
        ASSERT_TRUE(finished) << "killed at " << killAt << ": " << finished.error();
        auto after = Tree(c.tree.Path());
        after.erase("Setwright.journal");
        // A kill before the journal was whole leaves nothing moved, and nothing to finish.
        EXPECT_TRUE(after == whole ||
                    (killAt == 0 && !finished->exists && Contents(after) == contents))
            << "killed at " << killAt;
    }
}

TEST_P(KilledMoves, AKillAtAnyMomentOfAnUndoIsFinishedIntoTheCollectionAsItWas) {
    int moments = 0;
    std::map<std::string, std::string> before;
    {
        Collection c;
        before = Tree(c.tree.Path());
        ASSERT_TRUE(MakeMoves(c.journal, c.backup, c.target, c.plan));
        moments =
            RunKilledAt(-1, [&c](const MovePoint& point) { (void)UndoJournal(c.journal, point); });
    }
    ASSERT_GT(moments, 10);
    for (int killAt = 0; killAt < moments; ++killAt) {
        Collection c;
        ASSERT_TRUE(MakeMoves(c.journal, c.backup, c.target, c.plan));
        const auto contents = Contents(Tree(c.tree.Path()));
        RunKilledAt(killAt, [&c](const MovePoint& point) { (void)UndoJournal(c.journal, point); });
        EXPECT_TRUE(HoldsAll(Contents(Tree(c.tree.Path())), contents)) << "killed at " << killAt;
        EXPECT_TRUE(!Links() || ReplacedZipsAreOldOrNew(c)) << "killed at " << killAt;
        const Result<JournalState> state = ReadJournal(c.journal);
        ASSERT_TRUE(state);
        // Cut off before the undo was recorded as begun, the next start has nothing to finish
        // and the user undoes again.
        const Result<JournalState> finished =
            state->undoing ? FinishJournal(c.journal) : UndoJournal(c.journal);
        ASSERT_TRUE(finished) << "killed at " << killAt << ": " << finished.error();
        EXPECT_TRUE(finished->rolledBack);
        auto after = Tree(c.tree.Path());
        after.erase("Setwright.journal");
        EXPECT_EQ(after, before) << "killed at " << killAt;
    }
}

// The moves cut off inside a Replace, then the name in the backup taken by another file: the
// rename over the collection's zip would lose the old bytes, so nothing moves.
TEST(ApplyMoves, AReplaceGoesOnOnlyWhenTheBackupHoldsTheOldFileItself) {
    Collection c;
    EXPECT_EQ(RunKilledAt(0,
                          [&c](const MovePoint& point) {
                              int met = 0;
                              (void)MakeMoves(c.journal, c.backup, c.target, c.plan,
                                              [&met, &point](std::string_view moment) {
                                                  if (moment == "linked" && met++ == 0) {
                                                      point(moment);
                                                  }
                                              });
                          }),
              -1);
    ASSERT_TRUE(ReadJournal(c.journal)->Unfinished());
    fs::remove(c.backup + "/pacman.zip");
    c.tree.WriteFile("Old ROMs/1/pacman.zip", "old pacman");  // same bytes, another file
    const Result<JournalState> finished = FinishJournal(c.journal);
    ASSERT_FALSE(finished);
    EXPECT_NE(finished.error().find("is there already"), std::string::npos) << finished.error();
    EXPECT_EQ(ReadAll(c.target + "pacman.zip"), "old pacman");
    EXPECT_EQ(ReadAll(c.fresh + "pacman.zip"), "new pacman");
}

}  // namespace
}  // namespace sw::test
