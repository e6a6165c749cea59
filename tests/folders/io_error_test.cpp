#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "folders/io_error.h"
#include "support/temp_folder.h"

namespace sw {
namespace {

using support::TempFolder;

bool IsFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string MessageOf(const std::string& folder) {
    try {
        ForceFolder(folder);
    } catch (const IoError& error) {
        return error.what();
    }
    return "";
}

TEST(ForceFolderTest, CreatesTheFolderWithItsParentsAndAcceptsAnExistingOne) {
    TempFolder tree;
    ForceFolder(tree.Path("Temp/pacman"));
    EXPECT_TRUE(IsFolder(tree.Path("Temp/pacman")));
    ForceFolder(tree.Path("Temp/pacman/"));
    ForceFolder(tree.Path("New ROMs/"));
    EXPECT_TRUE(IsFolder(tree.Path("New ROMs")));
}

TEST(ForceFolderTest, ThrowsNamingTheFolderAndTheCause) {
    TempFolder tree;
    tree.WriteFile("file");
    const std::string blocked = tree.Path("file/sub");
    EXPECT_EQ(MessageOf(blocked), "Cannot create folder \"" + blocked + "\": Not a directory");
    EXPECT_EQ(MessageOf(tree.Path("file")),
              "Cannot create folder \"" + tree.Path("file") + "\": Not a directory");
}

TEST(ForceFolderTest, ReportsAFolderItMayNotCreate) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may create folders anywhere";
    }
    TempFolder tree;
    const std::string locked = tree.MakeFolder("locked");
    chmod(locked.c_str(), 0500);
    EXPECT_EQ(MessageOf(locked + "Temp/"),
              "Cannot create folder \"" + locked + "Temp/\": Permission denied");
}

}  // namespace
}  // namespace sw
