#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "folders/io_error.h"
#include "support/refusing_writer.h"
#include "support/temp_folder.h"

namespace sw {
namespace {

using support::TempFolder;

bool IsFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string MessageOf(const std::string& folder, const FileWriter& io = SystemFileWriter()) {
    try {
        ForceFolder(folder, io);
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

// A folder the user may not write to: the level that cannot be made is refused, and the message
// names the folder asked for with the cause.
TEST(ForceFolderTest, ReportsAFolderItMayNotCreate) {
    TempFolder tree;
    const std::string locked = tree.MakeFolder("locked");
    const support::RefusingWriter refusing(locked);
    EXPECT_EQ(MessageOf(locked + "Temp/pacman/", refusing),
              "Cannot create folder \"" + locked + "Temp/pacman/\": " + std::strerror(EACCES));
    EXPECT_FALSE(IsFolder(locked + "Temp"));
    EXPECT_EQ(MessageOf(locked, refusing), "");  // a folder that is there needs nothing made
}

}  // namespace
}  // namespace sw
