// The block job a worker runs: a block checked into its numbered scratch folder, its zips staged
// there; committed, they move into New ROMs and the folder goes; taken back, only the folder
// goes; called off, the job leaves no folder at all.

#include <gtest/gtest.h>

#include "sets/block_commit.h"
#include "sets/block_job.h"
#include "sets_fixture.h"

namespace sw::test {
namespace {

using support::RomEntry;
using support::WriteZip;

class BlockJobTest : public SetsTest {
  protected:
    void SetUp() override {
        LoadResource(support::kAlphaFamily);
        WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA)), RomEntry(Rom(kB))});
        WriteZip(SourceZip(0, "alphaj.zip"), {RomEntry(Rom(kD))});
        settings.outputMode = OutputMode::Split;
        places = ScratchPlaces{appDir, tempDir + "work/", newRomsDir, true};
        job = MakeBlockJob(places, FileFinder::NewSharedListings());
    }

    CheckedBlock Check(std::size_t number, const CancelToken& cancel) {
        BlockInput input;
        input.block = BlockOf("alpha");
        input.listInfo = &db.listInfo;
        input.bios = &db.bios;
        input.devices = &db.devices;
        input.directory = &db.directory;
        input.sourceFolders = romPaths;
        input.settings = settings;
        return job(input, BlockRun{number, log, cancel});
    }

    ScratchPlaces places;
    BlockJob job;
    EventLog log;
};

TEST_F(BlockJobTest, StagedInItsFolderThenCommittedOrTakenBack) {
    const CancelToken cancel;
    const CheckedBlock committed = Check(7, cancel);
    ASSERT_EQ(committed.outcome.error, "");
    EXPECT_EQ(committed.folder, tempDir + "work/7/");
    EXPECT_EQ(TreeOf(committed.folder),
              (std::vector<std::string>{"out/", "out/alpha.zip", "out/alphaj.zip"}));
    EXPECT_FALSE(log.TakeAll().empty());
    CommitBlock(places, committed);
    EXPECT_EQ(TreeOf(newRomsDir), (std::vector<std::string>{"alpha.zip", "alphaj.zip"}));
    EXPECT_FALSE(Exists(committed.folder));

    std::filesystem::remove_all(newRomsDir);
    const CheckedBlock takenBack = Check(8, cancel);
    ASSERT_EQ(takenBack.outcome.error, "");
    TakeBackBlock(places, takenBack);
    EXPECT_FALSE(Exists(takenBack.folder));
    EXPECT_FALSE(Exists(newRomsDir));
}

// Whatever its folder holds goes with it (here a zip staged before the block was called off).
TEST_F(BlockJobTest, CalledOffItLeavesNoFolder) {
    support::MakeFolders(tempDir + "work/3/out");
    support::WriteFile(tempDir + "work/3/out/alpha.zip", "staged");
    CancelToken cancel;
    cancel.Cancel();
    const CheckedBlock called = Check(3, cancel);
    EXPECT_TRUE(called.outcome.cancelled);
    EXPECT_EQ(called.outcome.error, "");
    EXPECT_TRUE(called.warnings.empty());
    EXPECT_FALSE(Exists(tempDir + "work/3"));
}

}  // namespace
}  // namespace sw::test
