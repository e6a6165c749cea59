#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file_system.h"
#include "current_folder.h"
#include "folders/housekeeping.h"
#include "folders/own_folder.h"
#include "support/collection_builder.h"
#include "support/temp_folder.h"

namespace sw {
namespace {

using support::ReadFile;
using support::TempFolder;
using test::CurrentFolder;
using test::CurrentFolderGuard;

// Drops the last character whatever it is, so the argument must not be empty and must end in "/":
// "/t/b/" gives "/t/b". The parameter is a copy, so the caller's string keeps its slash. Links
// need this form, because symlink() cannot create a name that ends in a slash.
std::string WithoutSlash(std::string folder) {
    folder.pop_back();
    return folder;
}

// The names directly in a folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    // The iterator skips "." and ".." but gives hidden entries and sub-folders too, so an empty
    // result means a really empty folder. It throws if the folder cannot be opened, which fails
    // the test.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so sorting gives a stable result.
    std::sort(names.begin(), names.end());
    return names;
}

// Members are built in the order they are declared, then the constructor body runs. So tree_ must
// stay above outsideFile_ and outsideFolder_, whose initialisers write into it, and appDir_ is
// filled last. guard_ is declared before tree_ and therefore destroyed after it.
class HousekeepingTest : public ::testing::Test {
  protected:
    HousekeepingTest() { appDir_ = tree_.MakeFolder("app"); }

    // A scratch folder holding one of every kind of entry; returns its path ending in "/".
    std::string MakeMixedFolder(const std::string& name) {
        const std::string folder = tree_.MakeFolder(name);
        tree_.WriteFile(name + "/plain.bin");
        // Deleting a file on Linux needs write permission on its folder, not on the file, so mode
        // 0444 alone must not keep it from going.
        chmod(tree_.WriteFile(name + "/readonly.bin").c_str(), 0444);
        tree_.WriteFile(name + "/.hidden");
        tree_.WriteFile(name + "/sub/inner.bin");
        // Opening a fifo to read normally waits for a writer, so code that opened each entry to
        // inspect it could hang here.
        mkfifo((folder + "fifo").c_str(), 0600);
        symlink(outsideFile_.c_str(), (folder + "link").c_str());
        // Nothing is created under the name "missing", so this link leads nowhere and cannot pass
        // for a link to a regular file.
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
    // The function gives no result to test, so the outcome is read from the disk alone.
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
    // chmod() follows links. A removal that first made its path writable would change the target's
    // mode, and the 0444 set here lets the last check notice it.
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
    // The mask drops the file type bits: a regular file with mode 0100444 leaves 0444.
    EXPECT_EQ(info.st_mode & 0777, 0444u) << "the target's permissions were changed";
}

// The folder is tried with and without its slash. The patterns "*", "*.zip" and "game.zi?" would
// each match game.zip if they were expanded, so its survival shows that they are taken as literal
// names.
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

// The folders below stand in the program folder, as the program's own folders do. None of the
// operations moves the process's current folder.
TEST_F(HousekeepingTest, EmptyOutputFolderDeletesThePlainFilesAndSetChdsAndKeepsTheFolder) {
    const std::string elsewhere = tree_.MakeFolder("elsewhere");
    // This CHD can be reached through "folderlink" in the mixed folder. It would be lost if the
    // search for CHDs in sub-folders went through links.
    tree_.WriteFile("outside/folder/disk.chd", "keep me");
    for (const bool trailingSlash : {true, false}) {
        const std::string name = trailingSlash ? "app/with" : "app/without";
        const std::string folder = MakeMixedFolder(name);
        tree_.WriteFile(name + "/game/disk.chd");
        // The upper-case name checks that the extension is matched whatever its case. notes.txt
        // beside it keeps "other" in place, while "game", which held nothing but its CHD, goes as
        // a whole.
        tree_.WriteFile(name + "/other/DISK.CHD");
        tree_.WriteFile(name + "/other/notes.txt");
        // What a copy killed part-way left beside the CHDs goes; a name only like it stays.
        tree_.WriteFile(name + "/copied/copying-4242-7.part");
        tree_.WriteFile(name + "/other/copying-my-notes.part");
        ASSERT_EQ(chdir(elsewhere.c_str()), 0);
        const Result<void> emptied =
            EmptyOutputFolder(appDir_, trailingSlash ? folder : WithoutSlash(folder));
        ASSERT_TRUE(emptied) << emptied.error();
        // "link" counts as a plain file because it leads to one. "dangling" and "folderlink" do
        // not, so they are in the list of kept entries below.
        for (const char* gone :
             {"plain.bin", "readonly.bin", "link", "game", "other/DISK.CHD", "copied"}) {
            EXPECT_FALSE(TempFolder::Exists(folder + gone)) << name << ": " << gone;
        }
        // The empty name stands for the folder itself. "dangling" can only count as existing if
        // the check looks at the link and not at its target.
        for (const char* kept : {"", ".hidden", "sub/inner.bin", "fifo", "dangling", "folderlink",
                                 "other/notes.txt", "other/copying-my-notes.part"}) {
            EXPECT_TRUE(TempFolder::Exists(folder + kept)) << name << ": " << kept;
        }
        EXPECT_EQ(ReadFile(outsideFile_), "keep me");
        EXPECT_EQ(ReadFile(outsideFolder_ + "disk.chd"), "keep me");
        EXPECT_EQ(CurrentFolder() + "/", elsewhere) << name;
    }
}

TEST_F(HousekeepingTest, RemoveOwnFolderOfPlainFilesRemovesAFolderOfPlainFiles) {
    for (const bool trailingSlash : {true, false}) {
        const std::string name = trailingSlash ? "with" : "without";
        // The returned path is absolute, so the chdir below still works on the second turn, when
        // the current folder, "app/with", has just been removed.
        const std::string folder = tree_.MakeFolder("app/" + name);
        tree_.WriteFile("app/" + name + "/a.bin");
        chmod(tree_.WriteFile("app/" + name + "/b.bin").c_str(), 0444);
        symlink(outsideFile_.c_str(), (folder + "link").c_str());
        // Working inside the folder must not keep it from going; a path relative to the
        // program folder works too.
        ASSERT_EQ(chdir(folder.c_str()), 0);
        const Result<void> removed =
            RemoveOwnFolderOfPlainFiles(appDir_, trailingSlash ? name + "/" : name);
        ASSERT_TRUE(removed) << removed.error();
        EXPECT_FALSE(TempFolder::Exists(folder)) << name;
    }
    EXPECT_EQ(ReadFile(outsideFile_), "keep me");
}

// A leftover is not an error: the call succeeds, the plain files at the top are gone, and the
// folder stays with what it still holds. Sub-folders are not entered, so sub/inner.bin survives.
TEST_F(HousekeepingTest, RemoveOwnFolderOfPlainFilesKeepsAFolderThatStillHoldsSomething) {
    const std::string elsewhere = tree_.MakeFolder("elsewhere");
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);
    struct Leftover {
        const char* what;
        std::string entry;
    };
    for (const Leftover& leftover :
         {Leftover{"hidden file", ".hidden"}, Leftover{"sub-folder", "sub/inner.bin"}}) {
        const std::string name = std::string("app/") + leftover.what;
        const std::string folder = tree_.MakeFolder(name);
        tree_.WriteFile(name + "/plain.bin");
        tree_.WriteFile(name + "/" + leftover.entry);
        const Result<void> removed = RemoveOwnFolderOfPlainFiles(appDir_, folder);
        ASSERT_TRUE(removed) << removed.error();
        EXPECT_TRUE(TempFolder::Exists(folder + leftover.entry)) << leftover.what;
        EXPECT_FALSE(TempFolder::Exists(folder + "plain.bin")) << leftover.what;
        EXPECT_EQ(CurrentFolder() + "/", elsewhere) << leftover.what;
    }
}

TEST_F(HousekeepingTest, AMissingFolderIsNothingToDoAndChangesNotEvenTheCurrentFolder) {
    const std::string elsewhere = tree_.MakeFolder("elsewhere");
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);
    // One path is absolute, the other relative to the program folder. MakeFreshOwnFolder is not
    // among the calls because it creates what is missing.
    for (const std::string& missing : {appDir_ + "missing/", std::string("Temp/work/7")}) {
        EXPECT_TRUE(CheckOwnFolder(appDir_, missing));
        EXPECT_TRUE(EmptyOutputFolder(appDir_, missing));
        EXPECT_TRUE(RemoveOwnFolderOfPlainFiles(appDir_, missing));
        EXPECT_TRUE(RemoveOwnFolder(appDir_, missing));
        EXPECT_TRUE(RemoveOwnFolderIfEmpty(appDir_, missing));
        EXPECT_FALSE(TempFolder::Exists(appDir_ + missing));
    }
    EXPECT_EQ(CurrentFolder() + "/", elsewhere);
}

// Everything in the tree goes, whatever it is; what its links lead to stays.
TEST_F(HousekeepingTest, RemoveOwnFolderRemovesTheWholeTreeAndFollowsNoLink) {
    const std::string folder = MakeMixedFolder("app/Temp/work/3");
    tree_.WriteFile("app/Temp/work/3/set/deep/er/rom.bin");
    // Lies behind "folderlink" of the tree removed below, so a recursive removal that entered the
    // link would delete it.
    tree_.WriteFile("outside/folder/inner.bin", "keep me too");
    chmod(tree_.WriteFile("app/Temp/work/3/sub/readonly.bin").c_str(), 0444);
    // "Temp/work" exists already, so this empties it: the folder "3" goes and "work" remains. New
    // content is then written to give RemoveOwnFolder a tree of its own to remove.
    ASSERT_TRUE(MakeFreshOwnFolder(appDir_, "Temp/work"));
    EXPECT_TRUE(TempFolder::Exists(appDir_ + "Temp/work"));
    EXPECT_FALSE(TempFolder::Exists(folder));
    tree_.WriteFile("app/Temp/work/4/unzip/entry");
    const Result<void> removed = RemoveOwnFolder(appDir_, appDir_ + "Temp/work/");
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_FALSE(TempFolder::Exists(appDir_ + "Temp/work"));
    // Only the last level of the path is removed; its parent stays.
    EXPECT_TRUE(TempFolder::Exists(appDir_ + "Temp"));
    EXPECT_EQ(ReadFile(outsideFile_), "keep me");
    EXPECT_EQ(ReadFile(outsideFolder_ + "inner.bin"), "keep me too");
}

TEST_F(HousekeepingTest, MakeFreshOwnFolderCreatesTheMissingLevelsAndEmptiesAnOldOne) {
    ASSERT_TRUE(MakeFreshOwnFolder(appDir_, "Temp/work/0/set"));
    // symlink_status does not follow links, so this holds only for a real folder.
    EXPECT_TRUE(std::filesystem::is_directory(
        std::filesystem::symlink_status(appDir_ + "Temp/work/0/set")));
    tree_.WriteFile("app/Temp/work/0/set/.hidden");
    tree_.WriteFile("app/Temp/work/0/set/00000000-512/bad.bin");
    ASSERT_TRUE(MakeFreshOwnFolder(appDir_, appDir_ + "Temp/work/0/set"));
    EXPECT_TRUE(FilesIn(appDir_ + "Temp/work/0/set").empty());
}

// A link (or a file) where a folder of the program's own belongs, at any level below the
// program folder, is refused by every operation: nothing of what it leads to is deleted, and
// the message names the link and says why.
TEST_F(HousekeepingTest, ALinkOrFileInPlaceOfAnOwnFolderIsRefusedAndNothingIsDeleted) {
    const std::string target = tree_.MakeFolder("ramdisk");
    struct Case {
        std::string linked;  // the own folder that is a link
        std::string folder;  // the folder operated on
        std::string why;
    };
    const std::string runs = "Setwright keeps its scratch files in that folder and empties it";
    // The link may stand at the folder itself or at a level above it. For "Temp/work/0/set" with
    // "Temp/work" linked, the message must name "Temp/work", not the folder asked for.
    const Case cases[] = {
        {"Temp", "Temp", runs},
        {"Temp", "Temp/work", runs},
        {"Temp/work", "Temp/work/0/set", runs},
        {"Temp/work/0", "Temp/work/0/", runs},
        {"New ROMs", "New ROMs/", "Setwright empties that folder at each rebuild"},
    };
    using Operation = Result<void> (*)(const std::string&, const std::string&);
    const std::pair<const char*, Operation> operations[] = {
        {"check", CheckOwnFolder},           {"make fresh", MakeFreshOwnFolder},
        {"remove", RemoveOwnFolder},         {"remove if empty", RemoveOwnFolderIfEmpty},
        {"empty output", EmptyOutputFolder}, {"remove of plain files", RemoveOwnFolderOfPlainFiles},
    };
    for (const Case& c : cases) {
        for (const auto& [what, operation] : operations) {
            const std::string label = c.folder + ", " + what;
            // remove_all deletes a link without following it, so the link of the previous turn
            // goes and "ramdisk" is untouched. Each of the 30 pairs of case and operation thus
            // starts from the same state.
            std::filesystem::remove_all(appDir_ + "Temp");
            std::filesystem::remove_all(appDir_ + "New ROMs");
            // Each file holds its own name as content, so the check after the operation can
            // compare against the name.
            for (const char* file : {"a.zip", ".hidden", "0/set/rom.bin", "0/unzip/entry"}) {
                tree_.WriteFile(std::string("ramdisk/") + file, file);
            }
            // symlink() does not create missing levels: for "Temp/work/0" this first makes
            // "Temp/work". For "Temp" the parent is the program folder, which exists already.
            std::filesystem::create_directories(
                std::filesystem::path(appDir_ + c.linked).parent_path());
            ASSERT_EQ(symlink(target.c_str(), (appDir_ + c.linked).c_str()), 0) << label;
            const Result<void> done = operation(appDir_, c.folder);
            ASSERT_FALSE(done) << label;
            // The text for the scratch folders lacks its ending and gets " at each run" here; the
            // one for "New ROMs" already ends in "at each rebuild".
            EXPECT_EQ(done.error(), "\"" + appDir_ + c.linked + "\" is a link: " + c.why +
                                        (c.why == runs ? " at each run" : "") +
                                        ", so it must be a folder of its own.")
                << label;
            for (const char* file : {"a.zip", ".hidden", "0/set/rom.bin", "0/unzip/entry"}) {
                EXPECT_EQ(ReadFile(target + file), file) << label;
            }
            EXPECT_TRUE(TempFolder::Exists(appDir_ + c.linked)) << label;
        }
    }
    std::filesystem::remove_all(appDir_ + "Temp");
    tree_.WriteFile("app/Temp", "a file");
    // The file stands one level above the folder asked for, and the message names that level, with
    // "is not a folder" in place of "is a link".
    const Result<void> onFile = MakeFreshOwnFolder(appDir_, "Temp/work");
    ASSERT_FALSE(onFile);
    EXPECT_EQ(onFile.error(), "\"" + appDir_ + "Temp\" is not a folder: " + runs +
                                  " at each run, so it must be a folder of its own.");
    EXPECT_EQ(ReadFile(appDir_ + "Temp"), "a file");
}

TEST_F(HousekeepingTest, NothingOutsideTheProgramFolderIsEverOpened) {
    const std::string outside = tree_.WriteFile("elsewhere/file.bin", "keep me");
    // "Temp/../../elsewhere" climbs from app/Temp out of the program folder. Temp does not exist
    // here, yet the path is refused and not taken for a missing folder. The empty path, "./" and
    // appDir_ mean the program folder itself, which does not count as inside it.
    for (const std::string& folder :
         {tree_.Path("elsewhere"), std::string("../elsewhere"), std::string("Temp/../../elsewhere"),
          std::string(""), std::string("/"), appDir_, std::string("./")}) {
        const Result<void> removed = RemoveOwnFolder(appDir_, folder);
        ASSERT_FALSE(removed) << folder;
        EXPECT_EQ(removed.error(), "\"" + folder +
                                       "\" is not a folder inside the program folder \"" + appDir_ +
                                       "\": Setwright removes nothing outside it.");
    }
    EXPECT_EQ(ReadFile(outside), "keep me");
    EXPECT_TRUE(TempFolder::Exists(appDir_));
}

// The folder is opened once: swapping it for a link after that (as another process could, in
// the middle of a run) leads no removal to the link's target.
TEST_F(HousekeepingTest, AFolderSwappedForALinkAfterItWasOpenedIsStillTheOneEmptied) {
    tree_.WriteFile("app/Temp/work/0/set/rom.bin");
    tree_.WriteFile("ramdisk/0/set/rom.bin", "keep me");
    const std::string target = tree_.Path("ramdisk/");
    Result<OwnFolder> work = OwnFolder::Open(appDir_, "Temp/work");
    ASSERT_TRUE(work) << work.error();
    // A rename does not disturb a folder that is already open, so the object keeps referring to
    // the one now called "moved", while its old name leads to "ramdisk".
    ASSERT_EQ(rename((appDir_ + "Temp/work").c_str(), (appDir_ + "Temp/moved").c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), (appDir_ + "Temp/work").c_str()), 0);

    ASSERT_TRUE((*work).Empty());
    EXPECT_TRUE(FilesIn(appDir_ + "Temp/moved").empty());
    EXPECT_EQ(ReadFile(target + "0/set/rom.bin"), "keep me");
    // Emptying works on the open folder, but removing it has to go by its name in the parent. That
    // name is now a link, so the call is refused and the link stays.
    const Result<void> removed = (*work).Remove();
    ASSERT_FALSE(removed);
    EXPECT_NE(removed.error().find("\"" + appDir_ + "Temp/work\" is a link"), std::string::npos)
        << removed.error();
    EXPECT_EQ(ReadFile(target + "0/set/rom.bin"), "keep me");
    EXPECT_TRUE(TempFolder::Exists(appDir_ + "Temp/work"));
}

// A folder the program empties must not be a source folder nor hold one, however the two are
// reached; a source folder that holds it (the program folder itself) is fine.
TEST_F(HousekeepingTest, AnOwnFolderThatIsOrHoldsASourceFolderIsRefused) {
    const std::string newRoms = tree_.MakeFolder("app/New ROMs");
    const std::string roms = tree_.MakeFolder("roms");
    const std::string inner = tree_.MakeFolder("app/New ROMs/inner");
    const std::string viaLink = tree_.Path("roms-link/");
    ASSERT_EQ(symlink(WithoutSlash(newRoms).c_str(), WithoutSlash(viaLink).c_str()), 0);
    const std::string use =
        ": Setwright empties that folder at each rebuild, so it must not be "
        "a source folder or hold one. Nothing was deleted.";
    const std::string own = appDir_ + "New ROMs";
    // Messages quote the source as it was given, with its slash, and the program's folder without
    // one. The "both lead to" part appears where the two spellings differ and only their resolved
    // paths agree.
    const std::pair<std::string, std::string> refused[] = {
        {newRoms, "The source folder \"" + newRoms + "\" is the folder \"" + own + "\"" + use},
        {inner, "The source folder \"" + inner + "\" lies inside the folder \"" + own + "\"" + use},
        {viaLink, "The source folder \"" + viaLink + "\" is the folder \"" + own +
                      "\" (both lead to \"" + own + "\")" + use},
    };
    for (const auto& [source, message] : refused) {
        // The harmless source comes first, so the check has to go on past it to find the refused
        // one.
        const Result<void> checked = CheckHoldsNoSource(appDir_, "New ROMs/", {roms, source});
        ASSERT_FALSE(checked) << source;
        EXPECT_EQ(checked.error(), message);
    }
    // "New ROMs2" begins with the text "New ROMs". A comparison of bare prefixes would wrongly
    // take it for a folder inside, so the match must end at a whole path component.
    const std::string sibling = tree_.MakeFolder("app/New ROMs2");
    EXPECT_TRUE(CheckHoldsNoSource(appDir_, newRoms, {roms, appDir_, tree_.Path(), sibling}));
    EXPECT_TRUE(CheckHoldsNoSource(appDir_, "Temp", {appDir_ + "Temp/", roms}))
        << "a missing folder holds nothing";

    // "New ROMs" a link to the source folder: the link's target is compared.
    std::filesystem::remove_all(newRoms);
    ASSERT_EQ(symlink(WithoutSlash(roms).c_str(), own.c_str()), 0);
    const Result<void> linked = CheckHoldsNoSource(appDir_, own, {roms});
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error(), "The source folder \"" + roms + "\" is the folder \"" + own +
                                  "\" (both lead to \"" + WithoutSlash(roms) + "\")" + use);
}

}  // namespace
}  // namespace sw
