#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "folders/rom_paths.h"
#include "support/temp_folder.h"

namespace sw {
namespace {

using support::TempFolder;

// The folder `levels` steps above `folder` (which ends in "/"); never above "/".
std::string Up(std::string folder, int levels) {
    for (int i = 0; i < levels && folder != "/"; ++i) {
        folder.pop_back();
        folder.erase(folder.rfind('/') + 1);
    }
    return folder;
}

std::string Backslashed(std::string path) {
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

class GetRelativePathTest : public ::testing::Test {
  protected:
    GetRelativePathTest() {
        base_ = tree_.MakeFolder("Tools");
        for (const char* folder : {"Tools/roms", "Tools/Mixed Case", "Tools/....", "common roms",
                                   "a/b/c", "a/c", "a/x", "Arcade/ROMS"}) {
            tree_.MakeFolder(folder);
        }
        tree_.WriteFile("Tools/file.txt");
    }

    TempFolder tree_;
    std::string base_;
};

struct Case {
    std::string path;
    std::string expected;
};

TEST_F(GetRelativePathTest, ResolvesTheWaysAUserWritesAFolder) {
    const std::string root = tree_.Path();
    const std::vector<Case> cases = {
        {"roms", base_ + "roms/"},
        {"roms/", base_ + "roms/"},
        {"./roms", base_ + "roms/"},
        {"roms\\", base_ + "roms/"},
        {".\\roms", base_ + "roms/"},
        {"  roms \t", base_ + "roms/"},
        {".", base_},
        {"..", root},
        {"...", Up(base_, 2)},
        {"../../..", Up(base_, 3)},
        {"..\\..\\..", Up(base_, 3)},
        {"../common roms", root + "common roms/"},
        {"Mixed Case", base_ + "Mixed Case/"},
        {"../a/b/../c", root + "a/c/"},
        {"../a/b/c/.../x", root + "a/x/"},
        {"..\\a\\b\\..\\c", root + "a/c/"},
        // An empty name between two separators counts as a name, so ".." takes it away.
        {"roms//..", base_ + "roms/"},
        // Only ".", ".." and "..." are steps; four dots are an ordinary name.
        {"....", base_ + "..../"},
        // Only the folder the walk ends in must exist: the steps cancel a missing name.
        {"../missing/..", root},
        {root + "Arcade/ROMS", root + "Arcade/ROMS/"},
        {root + "Arcade/ROMS/", root + "Arcade/ROMS/"},
        {Backslashed(root + "Arcade/ROMS/"), root + "Arcade/ROMS/"},
        {"/", "/"},
        {"\\", "/"},
        // Nothing climbs above the root.
        {"../../../../../../../../../../../../../../../..", "/"},
        {"/../../..", "/"},
        {root + "../../../../../../../../../../../../../.." + root + "a/c", root + "a/c/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetRelativePath(base_, c.path), c.expected) << "path \"" << c.path << "\"";
    }
}

TEST_F(GetRelativePathTest, GivesNothingWhenNoSuchFolderExists) {
    const std::vector<std::string> paths = {
        "",           "   ",         "missing",
        "mixed case",  // folders are found in the case in which they exist
        "file.txt",    // a file is not a folder
        "\"roms\"",    // no quoting
        "d:roms",      // a drive letter names no folder here: a plain relative name
        "d:\\roms",   "x:\\nowhere", std::string("roms\0../..", 10),
    };
    for (const std::string& path : paths) {
        EXPECT_EQ(GetRelativePath(base_, path), "") << "path \"" << path << "\"";
    }
}

TEST_F(GetRelativePathTest, ADriveLikeNameIsAnOrdinaryFolderName) {
    tree_.MakeFolder("Tools/d:/roms");
    EXPECT_EQ(GetRelativePath(base_, "d:\\roms"), base_ + "d:/roms/");
}

TEST_F(GetRelativePathTest, TheBaseWorksWithAndWithoutItsTrailingSlash) {
    std::string bare = base_;
    bare.pop_back();
    EXPECT_EQ(GetRelativePath(bare, "roms"), base_ + "roms/");
    EXPECT_EQ(GetRelativePath(" " + base_ + " ", "roms"), base_ + "roms/");
    EXPECT_EQ(GetRelativePath(bare, ".."), tree_.Path());
}

}  // namespace
}  // namespace sw
