// A rebuild put into the collection: what is replaced and where the old zips go, a second put
// that changes nothing, the clone zips a Merged layout no longer uses, the undoing, a put cut
// off and finished at the next Start, and the refusals before anything moves.

#include <sys/stat.h>

#include <stdexcept>

#include "collection_fixture.h"
#include "folders/apply_moves.h"
#include "folders/folder_lock.h"
#include "run/apply_run.h"
#include "run/output_items.h"

namespace sw::test {
namespace {

class ApplyRunTest : public CollectionTest {
  protected:
    // `backup` is read at the time of the call, so a test sets it before calling this. With
    // `apply` set, Start goes on from the rebuild to putting the zips into the collection.
    Options Rebuild(int item = kSplitItem) const {
        Options options;
        options.outputItem = item;
        options.apply = true;
        options.backup = backup;
        return options;
    }
    // The one backup a put made, in Old ROMs/.
    std::string OnlyBackup() const {
        // The count is only an EXPECT, so the test runs on after a wrong one; the check for an
        // empty list keeps front() from being called on nothing.
        const std::vector<std::string> made = FilesIn(appDir + "Old ROMs");
        EXPECT_EQ(made.size(), 1u);
        return made.empty() ? "" : appDir + "Old ROMs/" + made.front() + "/";
    }
    // The title must match exactly, the text only in part. It searches all messages gathered so
    // far, so a test with several runs clears them in between.
    bool Shown(const std::string& title, const std::string& part) const {
        for (const ShownMessage& message : window.messages) {
            if (message.title == title && message.text.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::string backup;  // "": Old ROMs/DATE TIME/
};

TEST_F(ApplyRunTest, EachZipReplacedGoesIntoTheBackupWithThoseOfItsNameElsewhere) {
    const std::string otherDir = root + "more roms/";
    std::filesystem::create_directories(otherDir);
    support::WriteRomZip(otherDir + "alpha.zip", {kA});
    support::WriteFile(romDir + "ALPHAJ.ZIP", "an old zip in capitals");
    Ctl().RomPaths = {romDir, otherDir};
    // Taken after the old zips are added, since the undo at the end must bring these back too.
    const auto before = TreeSnapshot(romDir);
    Ctl().Start(Rebuild());
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();

    const std::string kept = OnlyBackup();
    // Comparing the whole tree also catches anything in the backup that does not belong there.
    EXPECT_EQ(
        TreeSnapshot(kept),
        (std::map<std::string, std::string>{
            {"ALPHAJ.ZIP", "an old zip in capitals"},
            {"alpha.zip", before.at("alpha.zip")},
            {"alphaj.zip", before.at("alphaj.zip")},
            {"rocketx.zip", before.at("rocketx.zip")},
            {"source folder 1", "folder"},
            {"source folder 1/alpha.zip", support::ReadFile(kept + "source folder 1/alpha.zip")}}));
    EXPECT_EQ(FilesIn(otherDir), std::vector<std::string>{});
    EXPECT_EQ(FilesIn(romDir), (std::vector<std::string>{"alpha.zip", "alphaj.zip", "bigbout.zip",
                                                         "ngwin.zip", "rocketx.zip"}));
    EXPECT_EQ(ReadZipItems(romDir + "alpha.zip"), Items({kA, kB}));
    EXPECT_EQ(ReadZipItems(romDir + "alphaj.zip"), Items({kA, kD}));
    // The new zips are moved, not copied, so New ROMs/ ends up empty.
    EXPECT_EQ(TreeSnapshot(NewRoms()), (std::map<std::string, std::string>{}));
    ASSERT_EQ(window.summaries.size(), 1u);
    // Three zips are new: alpha, alphaj and rocketx. Five are replaced: those three names in the
    // first folder, ALPHAJ.ZIP, which differs only in case, and alpha.zip from the second folder.
    // bigbout.zip and ngwin.zip are not touched.
    EXPECT_EQ(window.summaries[0].putInPlace,
              "Put in place : 3 in " + romDir + "\nReplaced : 5\nBackup : " + kept + "\n");
    EXPECT_EQ(window.status, "done: 3 put into " + romDir + ", 5 replaced");

    // Undone, the collection is as it was, the new zips back in New ROMs/.
    Ctl().UndoLastPut();
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    // A plain comparison keeps the zips' bytes out of the failure message, which EXPECT_EQ would
    // print.
    EXPECT_TRUE(TreeSnapshot(romDir) == before);
    EXPECT_EQ(FilesIn(otherDir), std::vector<std::string>{"alpha.zip"});
    EXPECT_EQ(FilesIn(NewRoms()),
              (std::vector<std::string>{"alpha.zip", "alphaj.zip", "rocketx.zip"}));
    EXPECT_FALSE(Ctl().CanUndoPut());
}

TEST_F(ApplyRunTest, ASecondPutChangesNothing) {
    Ctl().Start(Rebuild());
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    const auto collection = TreeSnapshot(romDir);
    const auto backups = TreeSnapshot(appDir + "Old ROMs");
    Ctl().Start(Rebuild());
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_TRUE(TreeSnapshot(romDir) == collection);
    // The snapshot lists folders as well as files, so even an empty new backup folder would fail
    // this.
    EXPECT_TRUE(TreeSnapshot(appDir + "Old ROMs") == backups);
    EXPECT_NE(window.summaries.back().putInPlace.find("Already in place : 3\n"), std::string::npos)
        << window.summaries.back().putInPlace;
}

TEST_F(ApplyRunTest, AMergedLayoutPutsTheCloneZipsItNoLongerUsesIntoTheBackup) {
    const auto before = TreeSnapshot(romDir);
    Ctl().Start(Rebuild(kMergedItem));
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    // alphaj.zip is gone from the collection without a new zip of that name. That is why the
    // summary counts it as put aside, while the old alpha.zip is replaced.
    EXPECT_EQ(FilesIn(romDir),
              (std::vector<std::string>{"alpha.zip", "bigbout.zip", "ngwin.zip", "rocketx.zip"}));
    const std::string kept = OnlyBackup();
    EXPECT_EQ(support::ReadFile(kept + "alphaj.zip"), before.at("alphaj.zip"));
    EXPECT_EQ(support::ReadFile(kept + "alpha.zip"), before.at("alpha.zip"));
    EXPECT_NE(window.summaries[0].putInPlace.find("Put aside : 1\n"), std::string::npos);
}

TEST_F(ApplyRunTest, ABackupThatCannotTakeTheZipsByRenameIsRefusedBeforeAnythingMoves) {
    struct stat here {
    }, shm{};
    // A rename works only within one file system, and differing st_dev values tell two apart.
    // Where /dev/shm is absent or on the same device, that case is left out.
    const bool otherFileSystem = ::stat(root.c_str(), &here) == 0 &&
                                 ::stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev;
    // The lock file may appear during a refused Start and is no part of the collection, so both
    // snapshots leave it out.
    const auto snapshot = [this] {
        auto tree = TreeSnapshot(root);
        tree.erase("app/Setwright.lock");
        return tree;
    };
    const auto before = snapshot();
    std::vector<std::pair<std::string, std::string>> cases = {
        {romDir + "backup/", "is in the source folder"}};
    if (otherFileSystem) {
        cases.push_back({"/dev/shm/sw-apply-test-backup/", "on another file system"});
    }
    for (const auto& [folder, why] : cases) {
        backup = folder;
        // Otherwise a message from the case before could satisfy Shown().
        window.messages.clear();
        Ctl().Start(Rebuild());
        EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Failed);
        EXPECT_TRUE(Shown("Error", why)) << folder;
        EXPECT_NE(Ctl().LastError().find("--backup DIR"), std::string::npos);
        EXPECT_TRUE(snapshot() == before) << folder;
    }
    // This folder lies outside `root`, where the snapshots do not look, so it is checked by
    // itself: a refusal must not even create it.
    EXPECT_FALSE(Exists("/dev/shm/sw-apply-test-backup"));
}

TEST_F(ApplyRunTest, APutCutOffIsFinishedAtTheNextStartUnderTheLock) {
    Options options = Rebuild();
    // The first Start only builds the zips and leaves them waiting, so the put itself can be made,
    // and cut off, by hand below.
    options.apply = false;
    Ctl().Start(options);
    ASSERT_TRUE(Ctl().RebuildToPutInPlace());
    // The put into collection stops (as a kill would) after its third move.
    ApplyRun apply(appDir);
    const Result<ApplyPlaces> places = apply.Resolve({}, {romDir}, "cut");
    ASSERT_TRUE(places);
    const Result<ApplyPlan> plan = apply.Plan(*places, {romDir}, {}, RebuildFacts{});
    ASSERT_TRUE(plan);
    int moves = 0;
    // Make reports its steps to the callback, and an exception thrown there passes through it.
    // Only "moved" is counted, so the third finished move ends the put.
    EXPECT_THROW((void)apply.Make(*plan, *places,
                                  [&moves](std::string_view moment) {
                                      if (moment == "moved" && ++moves == 3) {
                                          throw std::runtime_error("cut");
                                      }
                                  }),
                 std::runtime_error);
    ASSERT_TRUE(ReadJournal(apply.JournalPath())->Unfinished());

    {  // Another run holds the program folder: nothing is finished, nothing moves.
        // The lock lasts until the end of this block; the Start after it needs the lock to be free
        // again.
        FolderLock other;
        ASSERT_EQ(other.TryAcquire(Ctl().LockPath()).state, LockState::Acquired);
        Ctl().UndoLastPut();
        EXPECT_TRUE(Shown("Error", "Another Setwright run is using"));
        EXPECT_TRUE(ReadJournal(apply.JournalPath())->Unfinished());
    }
    // No rebuild or put is asked for here: the unfinished one is completed all the same.
    Options scan;
    Ctl().Start(scan);
    EXPECT_TRUE(Shown("Information", "cut off, was finished"));
    EXPECT_FALSE(ReadJournal(apply.JournalPath())->Unfinished());
    EXPECT_EQ(ReadZipItems(romDir + "alpha.zip"), Items({kA, kB}));
    EXPECT_EQ(ReadZipItems(romDir + "alphaj.zip"), Items({kA, kD}));
    // The old zips are in the backup named when the put began, "cut", so the finishing run kept to
    // the places already chosen.
    EXPECT_EQ(FilesIn(appDir + "Old ROMs/cut"),
              (std::vector<std::string>{"alpha.zip", "alphaj.zip", "rocketx.zip"}));
}

}  // namespace
}  // namespace sw::test
