// A quick scan and a full scan of one collection made from a real game database agree on which
// sets are missing or incomplete.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../support/collection.h"
#include "../support/test_data.h"
#include "sets_fixture.h"

namespace sw::test {
namespace {

class RealDatabaseTest : public SetsTest {
  protected:
    // The sets that a scan of every block of the work list finds missing or incomplete.
    SetList MissingSets(bool quick) {
        settings.quickScan = quick;
        SetList missing;
        for (const Block& block : Blocks()) {
            const BlockOutcome outcome =
                CheckAndRebuildBlock(Env(), block, SetDir(block.front().name));
            EXPECT_EQ(outcome.error, "");
            const SetList sets = SetsOf(outcome.missing);
            missing.insert(missing.end(), sets.begin(), sets.end());
        }
        return missing;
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
    const SetList quick = MissingSets(true);
    const SetList full = MissingSets(false);
    EXPECT_EQ(quick, full);

    // The collection left out whole sets and single ROMs: some sets are missing, most are not,
    // and only those that lack something of their own or of their parent's, from whose zip a
    // clone takes the ROMs it shares.
    std::map<std::string, const support::CollectionSet*> byName;
    for (const support::CollectionSet& set : collection.sets) {
        byName[set.name] = &set;
    }
    const auto leftOut = [&](const std::string& name) {
        const auto it = byName.find(name);
        return it != byName.end() && (!it->second->zipWritten || !it->second->left.empty());
    };
    EXPECT_GT(quick.size(), 10u);
    EXPECT_LT(quick.size(), db.groups[Group::Classic].games.size() / 2);
    for (const SetLine& line : quick) {
        const std::string name(TrimBlanks(line.name));
        const auto it = byName.find(name);
        ASSERT_NE(it, byName.end()) << name;
        EXPECT_TRUE(leftOut(name) || leftOut(it->second->parent)) << name;
    }
    EXPECT_EQ(window.steps, 2 * static_cast<int>(db.groups[Group::Classic].games.size()));
    // A scan reads each entry in memory: it made no folder and extracted nothing.
    EXPECT_TRUE(TreeOf(tempDir).empty());
}

}  // namespace
}  // namespace sw::test
