#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "folders/rom_paths.h"
#include "support/temp_folder.h"

namespace sw {
namespace {

using support::TempFolder;

class FileFinderTest : public ::testing::Test {
  protected:
    FileFinderTest() { folder_ = tree_.MakeFolder("roms"); }

    TempFolder tree_;
    std::string folder_;
    FileFinder finder_;
};

TEST_F(FileFinderTest, FindsAFileWhateverTheCaseOfEitherName) {
    const std::string upper = tree_.WriteFile("roms/PACMAN.ZIP");
    const std::string mixed = tree_.WriteFile("roms/Galaga.Zip");
    EXPECT_EQ(finder_.Find(folder_, "pacman.zip"), upper);
    EXPECT_EQ(finder_.Find(folder_, "PACMAN.ZIP"), upper);
    EXPECT_EQ(finder_.Find(folder_, "galaga.zip"), mixed);
    EXPECT_EQ(finder_.Find(folder_, "GALAGA.ZIP"), mixed);
    EXPECT_EQ(finder_.Find(folder_, "dkong.zip"), "");
    // MakeFolder's path ends in "/". Dropping it checks that the finder puts the separator in
    // itself when it is missing.
    std::string bare = folder_;
    bare.pop_back();
    EXPECT_EQ(finder_.Find(bare, "pacman.zip"), upper);
}

TEST_F(FileFinderTest, OnlyRegularFilesOrLinksToThemAreFound) {
    tree_.MakeFolder("roms/Folder.zip");
    mkfifo((folder_ + "fifo.zip").c_str(), 0600);
    const std::string target = tree_.WriteFile("elsewhere/real.zip");
    symlink(target.c_str(), (folder_ + "Linked.ZIP").c_str());
    symlink((tree_.Path() + "missing").c_str(), (folder_ + "dangling.zip").c_str());
    // The folder is asked for in another case and by its exact name, since the two are looked up
    // in different ways and both must turn it down.
    EXPECT_EQ(finder_.Find(folder_, "folder.zip"), "");
    EXPECT_EQ(finder_.Find(folder_, "Folder.zip"), "");
    EXPECT_EQ(finder_.Find(folder_, "fifo.zip"), "");
    // The answer is the link's own path, not that of its target.
    EXPECT_EQ(finder_.Find(folder_, "linked.zip"), folder_ + "Linked.ZIP");
    EXPECT_EQ(finder_.Find(folder_, "dangling.zip"), "");
}

TEST_F(FileFinderTest, NamesThatDifferOnlyByCaseGiveTheExactOneElseTheFirstInByteOrder) {
    const std::string lower = tree_.WriteFile("roms/mslug.zip");
    const std::string upper = tree_.WriteFile("roms/MSLUG.ZIP");
    const std::string mixed = tree_.WriteFile("roms/MSlug.zip");
    EXPECT_EQ(finder_.Find(folder_, "mslug.zip"), lower);
    EXPECT_EQ(finder_.Find(folder_, "MSlug.zip"), mixed);
    EXPECT_EQ(finder_.Find(folder_, "Mslug.zip"), upper);  // "MSLUG" < "MSlug" < "mslug"
    // A case variant that is not a regular file is passed over for the next one.
    unlink(upper.c_str());
    // The name stays first in byte order but is now a folder, so the search has to go on to
    // "MSlug.zip".
    tree_.MakeFolder("roms/MSLUG.ZIP");
    EXPECT_EQ(finder_.Find(folder_, "Mslug.zip"), mixed);
}

TEST_F(FileFinderTest, UnsafeNamesNeverBecomePaths) {
    // This file and the next exist, so an empty answer below means that the name was refused, not
    // that nothing was there.
    tree_.WriteFile("secret.zip");
    tree_.WriteFile("roms/sub/game.zip");
    for (const std::string& name :
         {std::string(""), std::string("."), std::string(".."), std::string("../secret.zip"),
          std::string("..\\secret.zip"), std::string("sub/game.zip"), std::string("sub\\game.zip"),
          std::string("game.zip\0x", 10)}) {
        // The last name is built with its length, 8 characters of "game.zip" plus the null and the
        // "x", or it would end at the null.
        EXPECT_EQ(finder_.Find(folder_, name), "") << name;
    }
}

TEST_F(FileFinderTest, AMissingFolderHoldsNothing) {
    EXPECT_EQ(finder_.Find(tree_.Path("missing/"), "pacman.zip"), "");
}

TEST_F(FileFinderTest, ListsAFolderOnceUntilReset) {
    tree_.WriteFile("roms/first.zip");
    // A name in another case makes the finder list the folder, before "Later.zip" is there.
    EXPECT_EQ(finder_.Find(folder_, "FIRST.ZIP"), folder_ + "first.zip");
    const std::string later = tree_.WriteFile("roms/Later.zip");
    // The exact name is always looked up afresh; a case variant only after Reset.
    EXPECT_EQ(finder_.Find(folder_, "Later.zip"), later);
    EXPECT_EQ(finder_.Find(folder_, "later.zip"), "");
    finder_.Reset();
    EXPECT_EQ(finder_.Find(folder_, "later.zip"), later);
    // A file gone since the listing is not reported.
    unlink(later.c_str());
    EXPECT_EQ(finder_.Find(folder_, "later.zip"), "");
}

// The listing tells what stands under a name spelt as it is, without a look at each path: a
// regular file, a folder, nothing; a link or a special file is left to a look of its own, and so
// is every name of a folder that cannot be listed. Other cases of a name not listed are found
// from the listing alone.
TEST_F(FileFinderTest, KindOfTellsWhatTheListingHoldsUnderTheExactName) {
    using Kind = FileFinder::ListedKind;
    tree_.WriteFile("roms/pacman.zip");
    tree_.MakeFolder("roms/pacman");
    tree_.WriteFile("roms/GALAGA.ZIP");
    mkfifo((folder_ + "fifo.zip").c_str(), 0600);
    symlink((folder_ + "pacman.zip").c_str(), (folder_ + "linked.zip").c_str());
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {
        {"pacman.zip", Kind::File},   {"pacman", Kind::Folder},     {"galaga.zip", Kind::Nothing},
        {"GALAGA.ZIP", Kind::File},   {"fifo.zip", Kind::LookAtIt}, {"linked.zip", Kind::LookAtIt},
        {"dkong.zip", Kind::Nothing}, {"../roms", Kind::Nothing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(finder_.KindOf(folder_, c.name), c.kind) << c.name;
    }
    EXPECT_EQ(finder_.KindOf(tree_.Path("missing/"), "pacman.zip"), Kind::LookAtIt);
    EXPECT_EQ(finder_.FindOtherCase(folder_, "galaga.zip"), folder_ + "GALAGA.ZIP");
    EXPECT_EQ(finder_.FindOtherCase(folder_, "dkong.zip"), "");
}

}  // namespace
}  // namespace sw
