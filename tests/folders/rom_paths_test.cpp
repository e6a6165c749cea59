/*
 * Checks which folders SetRomPaths and SetSamplePaths choose from mame.cfg, several mame.ini files
 * and a default folder, working on real files in a temporary tree. The fixture makes a program, a
 * home and a system folder beside some candidate source folders; the tests write configuration
 * into them and compare the returned lists, order and trailing "/" included. Files stay in the
 * tree until their test ends, so the steps of a test build on each other: often a source of lower
 * rank is written first, and one of higher rank added later must take over.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "folders/rom_paths.h"
#include "support/refusing_writer.h"
#include "support/temp_folder.h"

namespace sw {
namespace {

using support::TempFolder;

// GoogleTest builds a new fixture for each test, so no configuration file carries over from one
// test to the next. Neither app/roms/ nor app/samples/ is made here: the default folder is missing
// until a test makes it.
class SetRomPathsTest : public ::testing::Test {
  protected:
    SetRomPathsTest() {
        appDir_ = tree_.MakeFolder("app");
        homeDir_ = tree_.MakeFolder("home");
        roms2_ = tree_.MakeFolder("app/roms2");
        roms3_ = tree_.MakeFolder("app/roms3");
        common_ = tree_.MakeFolder("common roms");
        arcade_ = tree_.MakeFolder("Arcade/ROMS");
        etcDir_ = tree_.MakeFolder("etc/mame");  // stands for /etc/mame/
    }

    // Passes the three fixture folders to SetRomPaths and returns only the paths. A test that also
    // wants the read error or the missing entries passes a pointer, and one that needs a read to
    // fail passes its own `io`.
    StringList Run(std::string* readError = nullptr, StringList* missing = nullptr,
                   const FileWriter& io = SystemFileWriter()) {
        RomPathsRead read = SetRomPaths(appDir_, homeDir_, etcDir_, io);
        if (readError != nullptr) {
            *readError = read.readError;
        }
        if (missing != nullptr) {
            *missing = read.missing;
        }
        return read.paths;
    }
    // The file stays after the call, so a later Run() in the same test still reads it; a further
    // call replaces its content.
    StringList RunWithCfg(const std::string& content) {
        tree_.WriteFile("app/mame.cfg", content);
        return Run();
    }
    // Put together as text rather than taken from MakeFolder, because the default is expected even
    // where no such folder exists.
    StringList Default() const { return {appDir_ + "roms/"}; }

    TempFolder tree_;
    std::string appDir_, homeDir_, roms2_, roms3_, common_, arcade_, etcDir_;
};

TEST_F(SetRomPathsTest, WithoutAnyConfigurationTheDefaultFolderIsUsedEvenWhenMissing) {
    EXPECT_EQ(Run(), Default());
}

struct CfgCase {
    // Printed when the case fails, since all cases share one assertion.
    const char* what;
    std::string content;
    std::vector<std::string> expected;  // relative to the test tree; empty: the default line
};

// Each content is the whole mame.cfg, and no mame.ini exists, so a line that gives no folder leads
// straight to the default. In the mixed line, "roms2" is found below app/, the absolute entry
// loses the blank before its semicolon, "../common roms" steps out of app/, and the empty entry
// and "x:\nowhere" add nothing: three folders, in the order written.
TEST_F(SetRomPathsTest, ReadsTheFirstRompathLineOfMameCfg) {
    // The contents with a NUL need an explicit length, as a std::string made from a plain literal
    // would end at the NUL and the case would test nothing. "rompath=roms2;" is 14 characters, the
    // NUL the 15th, and "roms3" with its line end makes 21.
    const std::vector<CfgCase> cases = {
        {"empty file", "", {}},
        {"no rompath line", "[directory]\r\nsamplepath = samples\r\n", {}},
        {"key in capitals", "ROMPATH = roms2\r\n", {"app/roms2/"}},
        {"a comment that mentions rompath is no setting",
         "# set rompath below\n#rompath = roms3\nrompath = roms2\n",
         {"app/roms2/"}},
        {"rompath must be the first word", "roms rompath = roms3\nrompath = roms2", {"app/roms2/"}},
        {"another key that begins with rompath", "rompaths = roms3\nrompath_x roms3\n", {}},
        {"blanks before the key, none around the equals sign", "  \tRompath=roms2", {"app/roms2/"}},
        {"the same folder twice", "rompath=roms2;roms2", {"app/roms2/", "app/roms2/"}},
        {"two semicolons only", "rompath = ;;", {}},
        {"no equals sign: MAME's own spelling", "rompath roms2", {"app/roms2/"}},
        {"no equals sign, blanks and TABs",
         "RomPath \t roms2 ; roms3",
         {"app/roms2/", "app/roms3/"}},
        {"an entry in quotes names no folder", "rompath = \"roms2\"", {}},
        {"a quoted entry is dropped, the others stay", "rompath = \"roms2\";roms3", {"app/roms3/"}},
        {"trailing semicolon", "rompath = roms2;", {"app/roms2/"}},
        {"relative, absolute, blank and foreign entries in one line",
         "[directory]\r\nRomPath = roms2; " + tree_.Path() +
             "Arcade/ROMS ;../common roms;;x:\\nowhere\r\nsamplepath = samples\r\n",
         {"app/roms2/", "Arcade/ROMS/", "common roms/"}},
        {"backslashes and an absolute root", "rompath=..\\common roms;/", {"common roms/", "/"}},
        {"lines end at a lone CR", "x\rrompath=roms2\rfoo=bar", {"app/roms2/"}},
        {"lines end at LF", "x\nrompath=roms2\nfoo=bar", {"app/roms2/"}},
        {"reading stops at the first NUL", std::string("[x]\n\0rompath=roms2\n", 18), {}},
        {"a NUL cuts the rompath line", std::string("rompath=roms2;\0roms3\n", 21), {"app/roms2/"}},
        {"only the first value after the first equals sign", "rompath = roms2 = roms3", {}},
        {"no folder exists", "rompath = missing;other", {}},
    };
    for (const CfgCase& c : cases) {
        StringList expected;
        for (const std::string& folder : c.expected) {
            // "/" is the file system's own root, so it must not get the tree's path in front;
            // "app/roms2/" must.
            expected.push_back(folder == "/" ? "/" : tree_.Path() + folder);
        }
        if (expected.empty()) {
            expected = Default();
        }
        EXPECT_EQ(RunWithCfg(c.content), expected) << c.what;
    }
}

TEST_F(SetRomPathsTest, MameCfgIsFoundInAnyCase) {
    // There is no lower-case mame.cfg beside it, so roms2 can only come from this file.
    tree_.WriteFile("app/MAME.CFG", "rompath=roms2");
    EXPECT_EQ(Run(), StringList{roms2_});
}

TEST_F(SetRomPathsTest, GivesTheFoldersFoundAndTheDefaultOnlyWhenThereAreNone) {
    tree_.WriteFile("app/mame.cfg", "rompath=roms2");
    const RomPathsRead found = SetRomPaths(appDir_, homeDir_, etcDir_);
    EXPECT_EQ(found.paths, StringList{roms2_});
    EXPECT_EQ(found.readError, "");
    EXPECT_EQ(found.missing, StringList{});

    // Same tree, new content: the only entry now names no folder. It is reported with the program
    // folder in front but without the trailing "/" that found folders carry.
    tree_.WriteFile("app/mame.cfg", "rompath=missing");
    const RomPathsRead none = SetRomPaths(appDir_, homeDir_, etcDir_);
    EXPECT_EQ(none.paths, Default());
    EXPECT_EQ(none.missing, StringList{appDir_ + "missing"});
}

TEST_F(SetRomPathsTest, AFifoNamedMameCfgIsNotReadAndDoesNotHang) {
    // Opening a FIFO to read blocks until some process opens it to write, so a plain open would
    // hang here. The ASSERT matters: without the FIFO, the default would be returned anyway and
    // the test would prove nothing.
    ASSERT_EQ(mkfifo(tree_.Path("app/mame.cfg").c_str(), 0600), 0);
    EXPECT_EQ(Run(), Default());
}

TEST_F(SetRomPathsTest, AnUnreadableMameCfgIsReportedAndTheSearchGoesOn) {
    const std::string cfg = tree_.WriteFile("app/mame.cfg", "rompath=roms2");
    tree_.WriteFile("app/mame.ini", "rompath roms3\n");
    const support::RefusingWriter unreadable(cfg);
    std::string error;
    // roms3 stands only in mame.ini and roms2 only in the refused mame.cfg, so the result shows
    // which file was used.
    EXPECT_EQ(Run(&error, nullptr, unreadable), StringList{roms3_});
    EXPECT_EQ(error, "Cannot read \"" + cfg + "\": " + std::strerror(EACCES));
}

TEST_F(SetRomPathsTest, MameIniInTheProgramFolderExpandsTheHomeFolder) {
    const std::string mameRoms = tree_.MakeFolder("home/mame/roms");
    const std::string other = tree_.MakeFolder("home/other");
    // Only the first active rompath line counts, so roms3 must not appear. "$HOME" and "~" become
    // the home folder handed in, whatever the homepath line says; "roms2" is taken from the
    // program folder; a lone "~" is the home folder itself; "missing" is dropped.
    tree_.WriteFile("app/mame.ini",
                    "#\n# rompath   commented out\n#\nhomepath   .\n"
                    "rompath            $HOME/mame/roms;~/other;roms2;~;missing\n"
                    "rompath   roms3\n");
    // The parentheses keep the commas in the braces from being read as separate macro arguments.
    EXPECT_EQ(Run(), (StringList{mameRoms, other, roms2_, homeDir_}));
}

TEST_F(SetRomPathsTest, MameIniValuesAreReadAsMameReadsThem) {
    const std::string hashed = tree_.MakeFolder("app/roms#1");
    // Quotes work differently here than in mame.cfg: they enclose the whole value, which is split
    // at semicolons after they are removed, so the quoted pair gives two folders. Outside quotes a
    // "#" ends the value, leaving "roms2" in the second case.
    const std::vector<std::pair<std::string, StringList>> cases = {
        {"ROMPATH\troms2\r\n", {roms2_}},
        {"  rompath roms2 # the usual folder\n", {roms2_}},
        {"rompath \"../common roms;roms2\"   # quoted because of the blank\n", {common_, roms2_}},
        {"rompath \"roms#1\"\n", {hashed}},  // a "#" inside quotes is part of the value
        {"rompath\n", Default()},
        {"rompaths roms2\n", Default()},  // the key is the whole first word
        {"rompath ;;\n", Default()},
    };
    for (const auto& [content, expected] : cases) {
        tree_.WriteFile("app/mame.ini", content);
        EXPECT_EQ(Run(), expected) << content;
    }
}

TEST_F(SetRomPathsTest, MameIniInTheHomeFolderIsReadWhenTheProgramFolderHasNone) {
    // "$HOME/.." is the tree's top folder, so this names "common roms/"; a blank inside an
    // unquoted value is kept.
    tree_.WriteFile("home/.mame/mame.ini", "rompath $HOME/../common roms\n");
    EXPECT_EQ(Run(), StringList{common_});
    // One in the program's folder that names no folder does not hide it.
    tree_.WriteFile("app/mame.ini", "rompath missing\n");
    EXPECT_EQ(Run(), StringList{common_});
    tree_.WriteFile("app/mame.ini", "rompath roms3\n");
    EXPECT_EQ(Run(), StringList{roms3_});
}

// Debian's packaged MAME keeps its rompath in /etc/mame/mame.ini: read after ~/.mame/.
TEST_F(SetRomPathsTest, SystemMameIniIsReadAfterTheHomeFolders) {
    // The system file also expands "$HOME" to the home folder handed in. One entry is found and
    // one is not, so the search ends here and the other is still reported.
    tree_.WriteFile("etc/mame/mame.ini", "rompath $HOME/../common roms;/no/such/roms\n");
    StringList missing;
    EXPECT_EQ(Run(nullptr, &missing), StringList{common_});
    EXPECT_EQ(missing, StringList{"/no/such/roms"});
    tree_.WriteFile("home/.mame/mame.ini", "rompath " + arcade_ + "\n");
    EXPECT_EQ(Run(), StringList{arcade_});
}

TEST_F(SetRomPathsTest, EntriesThatNameNoFolderAreReported) {
    tree_.WriteFile("app/mame.cfg", "rompath = gone;roms2\n");
    RomPathsRead read = SetRomPaths(appDir_, homeDir_, etcDir_);
    EXPECT_EQ(read.paths, StringList{roms2_});
    EXPECT_EQ(read.missing, StringList{appDir_ + "gone"});
    // missingInCfg tells how many entries at the front of `missing` came from mame.cfg.
    EXPECT_EQ(read.missingInCfg, 1u);

    // Those of mame.cfg come first and are counted apart from those of mame.ini.
    tree_.WriteFile("app/mame.cfg", "rompath = gone\n");
    tree_.WriteFile("app/mame.ini", "rompath lost;roms3\n");
    read = SetRomPaths(appDir_, homeDir_, etcDir_);
    EXPECT_EQ(read.paths, StringList{roms3_});
    // Both files were read because mame.cfg gave no folder. The list is "gone", "lost" and the
    // count 1, so the split falls between them.
    EXPECT_EQ(read.missing, (StringList{appDir_ + "gone", appDir_ + "lost"}));
    EXPECT_EQ(read.missingInCfg, 1u);

    std::filesystem::remove(tree_.Path("app/mame.cfg"));
    // "lost" in mame.ini is still missing, but without a mame.cfg nothing counts towards it.
    EXPECT_EQ(SetRomPaths(appDir_, homeDir_, etcDir_).missingInCfg, 0u);
}

// The order of the sources: mame.cfg, mame.ini of the program folder, the program folder's
// own roms/, mame.ini of ~/.mame/, mame.ini of /etc/mame/ (which names a folder that Debian's
// package makes), and roms/ as the last resort.
TEST_F(SetRomPathsTest, TheProgramFoldersOwnRomsComesBeforeTheHomeAndSystemMameIni) {
    // The sources are added from the lowest rank to the highest and none is removed, so each
    // result shows the new one displacing those before it.
    tree_.WriteFile("etc/mame/mame.ini", "rompath " + arcade_ + "\n");
    EXPECT_EQ(Run(), StringList{arcade_});
    tree_.WriteFile("home/.mame/mame.ini", "rompath $HOME/../common roms\n");
    EXPECT_EQ(Run(), StringList{common_});
    // Making the folder is enough; no configuration file names it.
    const std::string ownRoms = tree_.MakeFolder("app/roms");
    EXPECT_EQ(Run(), StringList{ownRoms});
    tree_.WriteFile("app/mame.ini", "rompath roms3\n");
    EXPECT_EQ(Run(), StringList{roms3_});
    EXPECT_EQ(RunWithCfg("rompath = roms2\n"), StringList{roms2_});
}

TEST_F(SetRomPathsTest, MameCfgWinsOverMameIniWhenItGivesAFolder) {
    tree_.WriteFile("app/mame.ini", "rompath roms3\n");
    EXPECT_EQ(RunWithCfg("rompath=roms2"), StringList{roms2_});
    EXPECT_EQ(RunWithCfg("rompath=missing"), StringList{roms3_});
}

// The sample folders come in the same order from the samplepath lines, with samples/ in place
// of roms/; the rompath lines play no part in them, nor the samplepath lines in the source
// folders.
TEST_F(SetRomPathsTest, SamplePathsComeInTheSameOrderFromSamplepath) {
    // Calls SetSamplePaths anew each time, so every check sees the files as they are at that
    // moment.
    const auto samples = [&] { return SetSamplePaths(appDir_, homeDir_, etcDir_).paths; };
    EXPECT_EQ(samples(), StringList{appDir_ + "samples/"});
    tree_.WriteFile("etc/mame/mame.ini", "rompath roms2\nsamplepath " + arcade_ + "\n");
    EXPECT_EQ(samples(), StringList{arcade_});
    tree_.WriteFile("home/.mame/mame.ini", "samplepath $HOME/../common roms\n");
    EXPECT_EQ(samples(), StringList{common_});
    const std::string ownSamples = tree_.MakeFolder("app/samples");
    // An existing roms/ beside samples/ must not turn up among the sample folders.
    tree_.MakeFolder("app/roms");
    EXPECT_EQ(samples(), StringList{ownSamples});
    tree_.WriteFile("app/mame.ini", "samplepath roms3\n");
    EXPECT_EQ(samples(), StringList{roms3_});
    // Both keys in one file, with crossed values: samples must give roms2 and ROMs roms3, so a
    // mix-up of the keys would fail one of the next two checks.
    tree_.WriteFile("app/mame.cfg", "rompath = roms3\nsamplepath = roms2;missing\n");
    EXPECT_EQ(samples(), StringList{roms2_});
    EXPECT_EQ(Run(), StringList{roms3_});
}

TEST_F(SetRomPathsTest, WithoutAHomeFolderHomeEntriesNameNothing) {
    // Folders literally named "$HOME" and "~" exist in the program folder, so entries taken as
    // plain relative names would be found. With an empty home folder they must name nothing, which
    // leaves the default.
    tree_.MakeFolder("app/$HOME/roms");
    tree_.MakeFolder("app/~");
    tree_.WriteFile("app/mame.ini", "rompath $HOME/roms;~\n");
    EXPECT_EQ(SetRomPaths(appDir_, "", etcDir_).paths, Default());
}

}  // namespace
}  // namespace sw
