#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "current_folder.h"
#include "folders/housekeeping.h"
#include "support/temp_folder.h"

namespace sw {
namespace {

using support::TempFolder;
using test::CurrentFolder;
using test::CurrentFolderGuard;

std::string WithoutSlash(std::string folder) {
    folder.pop_back();
    return folder;
}

class HousekeepingTest : public ::testing::Test {
  protected:
    HousekeepingTest() { appDir_ = tree_.MakeFolder("app"); }

    // A scratch folder holding one of every kind of entry; returns its path ending in "/".
    std::string MakeMixedFolder(const std::string& name) {
        const std::string folder = tree_.MakeFolder(name);
        tree_.WriteFile(name + "/plain.bin");
        chmod(tree_.WriteFile(name + "/readonly.bin").c_str(), 0444);
        tree_.WriteFile(name + "/.hidden");
        tree_.WriteFile(name + "/sub/inner.bin");
        mkfifo((folder + "fifo").c_str(), 0600);
        symlink(outsideFile_.c_str(), (folder + "link").c_str());
        symlink((tree_.Path() + "missing").c_str(), (folder + "dangling").c_str());
        symlink(outsideFolder_.c_str(), (folder + "folderlink").c_str());
        return folder;
    }

    CurrentFolderGuard guard_;
    TempFolder tree_;
    std::string appDir_;
    std::string outsideFile_ = tree_.WriteFile("outside/target.bin", "keep me");
    std::string outsideFolder_ = tree_.MakeFolder("outside/folder");
};

TEST_F(HousekeepingTest, RemoveFileQuietlyDeletesReadOnlyAndHiddenFilesNamedDirectly) {
    const std::string readOnly = tree_.WriteFile("a/readonly.bin");
    chmod(readOnly.c_str(), 0444);
    const std::string hidden = tree_.WriteFile("a/.hidden");
    RemoveFileQuietly(readOnly);
    RemoveFileQuietly(hidden);
    EXPECT_FALSE(TempFolder::Exists(readOnly));
    EXPECT_FALSE(TempFolder::Exists(hidden));
}

TEST_F(HousekeepingTest, RemoveFileQuietlyRemovesALinkAndNeverItsTarget) {
    const std::string fileLink = tree_.Path("a-link");
    const std::string folderLink = tree_.Path("folder-link");
    chmod(outsideFile_.c_str(), 0444);
    ASSERT_EQ(symlink(outsideFile_.c_str(), fileLink.c_str()), 0);
    ASSERT_EQ(symlink(outsideFolder_.c_str(), folderLink.c_str()), 0);
    RemoveFileQuietly(fileLink);
    RemoveFileQuietly(folderLink);
    EXPECT_FALSE(TempFolder::Exists(fileLink));
    EXPECT_FALSE(TempFolder::Exists(folderLink));
    EXPECT_TRUE(TempFolder::Exists(outsideFile_));
    EXPECT_TRUE(TempFolder::Exists(outsideFolder_));
    struct stat info;
    ASSERT_EQ(stat(outsideFile_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u) << "the target's permissions were changed";
}

TEST_F(HousekeepingTest, RemoveFileQuietlyLeavesFoldersMissingPathsAndPatternsAlone) {
    const std::string folder = tree_.MakeFolder("b");
    const std::string file = tree_.WriteFile("b/game.zip");
    RemoveFileQuietly(folder);
    RemoveFileQuietly(WithoutSlash(folder));
    RemoveFileQuietly(folder + "missing.zip");
    RemoveFileQuietly(folder + "*");
    RemoveFileQuietly(folder + "*.zip");
    RemoveFileQuietly(folder + "game.zi?");
    EXPECT_TRUE(TempFolder::Exists(folder));
    EXPECT_TRUE(TempFolder::Exists(file));
}

TEST_F(HousekeepingTest, PlainFilesAreRegularFilesAndLinksToThemThatAreNotHidden) {
    const std::string folder = MakeMixedFolder("mixed");
    const std::vector<std::string> expected = {"link", "plain.bin", "readonly.bin"};
    EXPECT_EQ(ListPlainFiles(folder), expected);
    EXPECT_EQ(ListPlainFiles(WithoutSlash(folder)), expected);
    EXPECT_TRUE(ListPlainFiles(tree_.Path("missing")).empty());
}

TEST_F(HousekeepingTest, EmptyFolderQuietlyDeletesThePlainFilesOnlyAndKeepsTheFolder) {
    for (const bool trailingSlash : {true, false}) {
        const std::string name = trailingSlash ? "with" : "without";
        const std::string folder = MakeMixedFolder(name);
        ASSERT_EQ(chdir(tree_.Path().c_str()), 0);
        EmptyFolderQuietly(trailingSlash ? folder : WithoutSlash(folder), appDir_);
        for (const char* gone : {"plain.bin", "readonly.bin", "link"}) {
            EXPECT_FALSE(TempFolder::Exists(folder + gone)) << name << ": " << gone;
        }
        for (const char* kept :
             {"", ".hidden", "sub/inner.bin", "fifo", "dangling", "folderlink"}) {
            EXPECT_TRUE(TempFolder::Exists(folder + kept)) << name << ": " << kept;
        }
        EXPECT_TRUE(TempFolder::Exists(outsideFile_));
        EXPECT_EQ(CurrentFolder() + "/", appDir_) << name;
    }
}

TEST_F(HousekeepingTest, RemoveFolderQuietlyRemovesAFolderOfPlainFiles) {
    for (const bool trailingSlash : {true, false}) {
        const std::string name = trailingSlash ? "with" : "without";
        const std::string folder = tree_.MakeFolder(name);
        tree_.WriteFile(name + "/a.bin");
        chmod(tree_.WriteFile(name + "/b.bin").c_str(), 0444);
        symlink(outsideFile_.c_str(), (folder + "link").c_str());
        // Working inside the folder must not keep it from going.
        ASSERT_EQ(chdir(folder.c_str()), 0);
        RemoveFolderQuietly(trailingSlash ? folder : WithoutSlash(folder), appDir_);
        EXPECT_FALSE(TempFolder::Exists(folder)) << name;
        EXPECT_EQ(CurrentFolder() + "/", appDir_) << name;
    }
    EXPECT_TRUE(TempFolder::Exists(outsideFile_));
}

TEST_F(HousekeepingTest, RemoveFolderQuietlyKeepsAFolderThatStillHoldsSomething) {
    struct Leftover {
        const char* what;
        std::string entry;
    };
    for (const Leftover& leftover :
         {Leftover{"hidden file", ".hidden"}, Leftover{"sub-folder", "sub/inner.bin"}}) {
        const std::string folder = tree_.MakeFolder(leftover.what);
        tree_.WriteFile(std::string(leftover.what) + "/plain.bin");
        tree_.WriteFile(std::string(leftover.what) + "/" + leftover.entry);
        RemoveFolderQuietly(folder, appDir_);
        EXPECT_TRUE(TempFolder::Exists(folder + leftover.entry)) << leftover.what;
        EXPECT_FALSE(TempFolder::Exists(folder + "plain.bin")) << leftover.what;
        EXPECT_EQ(CurrentFolder() + "/", appDir_) << leftover.what;
    }
}

TEST_F(HousekeepingTest, AMissingFolderChangesNothingNotEvenTheCurrentFolder) {
    const std::string elsewhere = tree_.MakeFolder("elsewhere");
    const std::string file = tree_.WriteFile("file.bin");
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);
    EmptyFolderQuietly(tree_.Path("missing/"), appDir_);
    RemoveFolderQuietly(tree_.Path("missing"), appDir_);
    RemoveFolderQuietly(file, appDir_);  // a file is not a folder
    EmptyFolderQuietly(file, appDir_);
    EXPECT_EQ(CurrentFolder() + "/", elsewhere);
    EXPECT_TRUE(TempFolder::Exists(file));
}

}  // namespace
}  // namespace sw
