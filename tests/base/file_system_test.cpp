// The questions about what stands at a path: each one follows links or not, as its name says.

#include <filesystem>

#include <gtest/gtest.h>

#include "base/file_system.h"
#include "support/temp_folder.h"

namespace sw::test {
namespace {

namespace fs = std::filesystem;

class FileSystemTest : public ::testing::Test {
  protected:
    // "gone" is never created, so "dangling" is a link whose target does not exist. That sets
    // apart a question about the link from one about its target.
    FileSystemTest() {
        folder_ = dir_.MakeFolder("folder");
        file_ = dir_.WriteFile("file");
        fs::create_directory_symlink(dir_.Path("folder"), dir_.Path("folder-link"));
        fs::create_symlink(file_, dir_.Path("file-link"));
        fs::create_symlink(dir_.Path("gone"), dir_.Path("dangling"));
    }

    support::TempFolder dir_;
    std::string folder_, file_;
};

TEST_F(FileSystemTest, IsFolderFollowsLinks) {
    EXPECT_TRUE(IsFolder(folder_));
    EXPECT_TRUE(IsFolder(dir_.Path("folder-link")));
    EXPECT_FALSE(IsFolder(file_));
    // Following the link ends at nothing, so the answer is the same as for a path that is not
    // there.
    EXPECT_FALSE(IsFolder(dir_.Path("dangling")));
    EXPECT_FALSE(IsFolder(dir_.Path("gone")));
}

TEST_F(FileSystemTest, IsRegularFileFollowsLinks) {
    EXPECT_TRUE(IsRegularFile(file_));
    EXPECT_TRUE(IsRegularFile(dir_.Path("file-link")));
    // A folder exists but is no regular file, so a false answer here does not mean that the path
    // is free.
    EXPECT_FALSE(IsRegularFile(folder_));
    EXPECT_FALSE(IsRegularFile(dir_.Path("dangling")));
    EXPECT_FALSE(IsRegularFile(dir_.Path("gone")));
}

TEST_F(FileSystemTest, PathExistsCountsADanglingLink) {
    EXPECT_TRUE(PathExists(file_));
    EXPECT_TRUE(PathExists(folder_));
    // The link itself is an entry and takes up the name, even though both questions above answer
    // false for it.
    EXPECT_TRUE(PathExists(dir_.Path("dangling")));
    EXPECT_FALSE(PathExists(dir_.Path("gone")));
}

}  // namespace
}  // namespace sw::test
