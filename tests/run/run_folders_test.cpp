// The folders of a run, alone: their checks at Start, the scratch space made and removed by its
// one rule, and New ROMs emptied before it is synced.

#include "run/run_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace sw {
namespace {

using Names = std::vector<std::string>;

class RunFoldersTest : public ::testing::Test {
  protected:
    support::TempFolder tree{"sw-folders"};
    const std::string appDir = tree.MakeFolder("app");
    RunFolders folders{appDir};

    bool Exists(const std::string& relative) const {
        return support::TempFolder::Exists(appDir + relative);
    }
};

// Temp/work/ goes with everything in it; Temp/ goes only when nothing else is left in it.
TEST_F(RunFoldersTest, TheScratchSpaceGoesAndTempOnlyWhenItHeldNothingElse) {
    folders.Begin(true);
    ASSERT_TRUE(folders.MakeScratch());
    tree.WriteFile("app/Temp/work/0/out/alpha.zip");
    ASSERT_TRUE(folders.RemoveScratch());
    EXPECT_FALSE(Exists("Temp"));

    struct Other {
        const char* what;
        const char* path;
        bool folder;
    };
    for (const Other& other :
         {Other{"a file", "Temp/notes.txt", false}, Other{"a hidden file", "Temp/.keep", false},
          Other{"a folder", "Temp/mine/", true}}) {
        SCOPED_TRACE(other.what);
        ASSERT_TRUE(folders.MakeScratch());
        if (other.folder) {
            tree.MakeFolder(std::string("app/") + other.path);
        } else {
            tree.WriteFile(std::string("app/") + other.path);
        }
        tree.WriteFile("app/Temp/work/1/set/rom.bin");
        ASSERT_TRUE(folders.RemoveScratch());
        EXPECT_FALSE(Exists("Temp/work"));
        EXPECT_TRUE(Exists(other.path));
        std::filesystem::remove_all(appDir + "Temp");
    }
}

// Whatever a killed run left in the scratch folder is gone once the next run has made it.
TEST_F(RunFoldersTest, MakeScratchEmptiesWhatAKilledRunLeft) {
    folders.Begin(true);
    tree.WriteFile("app/Temp/work/3/set/rom.bin");
    tree.WriteFile("app/Temp/work/unzip/0");
    ASSERT_TRUE(folders.MakeScratch());
    EXPECT_EQ(tree.NamesIn("app/Temp/work"), Names{});
}

// A scan makes no scratch folder, and touches neither Temp/ nor New ROMs/ at its end.
TEST_F(RunFoldersTest, AScanTouchesNeitherFolder) {
    tree.WriteFile("app/Temp/work/0/set/rom.bin");
    tree.WriteFile("app/New ROMs/old.zip");
    folders.Begin(false);
    EXPECT_FALSE(folders.Rebuild());
    EXPECT_FALSE(folders.NewRomsToEmpty());
    ASSERT_TRUE(folders.MakeScratch());
    ASSERT_TRUE(folders.RemoveScratch());
    ASSERT_TRUE(folders.SyncNewRoms(0));
    EXPECT_TRUE(Exists("Temp/work/0/set/rom.bin"));
    EXPECT_TRUE(Exists("New ROMs/old.zip"));
    EXPECT_FALSE(folders.Places().used);
}

// A rebuild refuses a folder it would empty that is a link, or that holds a source folder; a
// scan, which empties none, refuses nothing.
TEST_F(RunFoldersTest, TheFoldersARebuildEmptiesAreItsOwnAndHoldNoSource) {
    const std::string elsewhere = tree.MakeFolder("elsewhere");
    ASSERT_EQ(symlink(elsewhere.c_str(), (appDir + "New ROMs").c_str()), 0);
    folders.Begin(false);
    EXPECT_TRUE(folders.CheckSafe({}));
    folders.Begin(true);
    const Result<void> link = folders.CheckSafe({});
    ASSERT_FALSE(link);
    EXPECT_NE(link.error().find(appDir + "New ROMs"), std::string::npos) << link.error();
    std::filesystem::remove(appDir + "New ROMs");

    const std::string source = tree.MakeFolder("app/Temp/roms");
    const Result<void> holding = folders.CheckSafe({source});
    ASSERT_FALSE(holding);
    EXPECT_NE(holding.error().find(source.substr(0, source.size() - 1)), std::string::npos)
        << holding.error();
    EXPECT_TRUE(folders.CheckSafe({tree.MakeFolder("roms")}));
}

// New ROMs is emptied of its zips on a thread of its own; the sync at the run's end waits for it.
TEST_F(RunFoldersTest, NewRomsIsEmptiedBeforeItIsSynced) {
    tree.WriteFile("app/New ROMs/old.zip");
    folders.Begin(true);
    ASSERT_TRUE(folders.NewRomsToEmpty());
    folders.StartEmptyingNewRoms(SystemThreads());
    ASSERT_TRUE(folders.SyncNewRoms(1));
    EXPECT_EQ(tree.NamesIn("app/New ROMs"), Names{});
    // Done once: the first commit's wait finds nothing left to wait for.
    EXPECT_TRUE(folders.FinishEmptying());
}

}  // namespace
}  // namespace sw
