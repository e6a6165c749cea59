// A quick check and a full check of one collection made from a real game database agree on
// which sets are missing or incomplete.

#include <gtest/gtest.h>

#include "../support/collection.h"
#include "../support/test_data.h"
#include "sets_fixture.h"

namespace sw::test {
namespace {

class RealDatabaseTest : public SetsTest {
  protected:
    // Runs the check over every block of the work list, recording as the run loop does.
    template <typename Check>
    SetList MissingSets(Check check) {
        MissingRecord missing;
        for (const Block& block : Blocks()) {
            const RomList found = check(block);
            if (found.empty()) {
                RecordMissingBlock(Env(), block, missing);
            } else {
                CheckForIncompleteSets(Env(), block, found, missing);
            }
            std::filesystem::remove_all(SetDir(block.front().name));
        }
        return SetsOf(missing);
    }
};

TEST_F(RealDatabaseTest, QuickAndFullCheckAgree) {
    support::CollectionOptions options;
    options.maxSets = 300;
    options.missingSetFraction = 0.1;
    options.missingRomFraction = 0.03;
    options.sizeCap = 256;
    options.seed = 37;
    const support::Collection collection =
        support::BuildProgramFolder(support::DataFile("mame-0.37b5.dat"), root + "home", options);
    const std::string res = ReadFile(root + "home/Setwright.res");
    LoadResource(res);
    romPaths = {root + "home/roms/"};
    ASSERT_GE(db.groups[Group::Classic].games.size(), 250u);

    settings.outputMode = OutputMode::ScanOnly;
    settings.scanMerged = true;
    const SetList quick =
        MissingSets([&](const Block& block) { return QuickCheckSet(Env(), block); });
    const SetList full = MissingSets([&](const Block& block) {
        return UnzipAndCheckSet(Env(), block, SetDir(block.front().name));
    });
    EXPECT_EQ(quick, full);

    // The collection left out whole sets and single ROMs: some sets are missing, most are not.
    std::size_t leftOut = 0;
    for (const support::CollectionSet& set : collection.sets) {
        leftOut += !set.zipWritten || !set.left.empty();
    }
    EXPECT_GT(quick.size(), 10u);
    EXPECT_LT(quick.size(), db.groups[Group::Classic].games.size() / 2);
    EXPECT_LE(quick.size(), leftOut);
    EXPECT_EQ(window.steps, 2 * static_cast<int>(db.groups[Group::Classic].games.size()));
    // A scan reads each entry in memory: it made no folder and extracted nothing.
    EXPECT_TRUE(TreeOf(tempDir).empty());
}

}  // namespace
}  // namespace sw::test
