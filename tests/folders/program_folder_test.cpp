/*
 * Checks which folder FindProgramFolder picks for a program's data: the program's own bin folder
 * or a data folder of the user. The tests build temporary trees, hand over the XDG_DATA_HOME value
 * and the home folder as arguments, and compare path, created and error. A desktop entry of the
 * program beside bin, or a bin that the writer refuses, leads to the data folder. When that cannot
 * be made either, path stays empty and error tells why.
 */
#include "folders/program_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/refusing_writer.h"
#include "support/temp_folder.h"

namespace sw {
namespace {

using support::TempFolder;

TEST(FindProgramFolder, BuildOrUnpackedFolderIsItsOwnProgramFolder) {
    TempFolder tree;
    const std::string bin = tree.MakeFolder("build/bin");
    const std::string home = tree.MakeFolder("home");
    // Another program's desktop entry beside it makes no installation of this one.
    tree.WriteFile("build/share/applications/other.desktop");
    const ProgramFolder folder = FindProgramFolder(bin, nullptr, home);
    EXPECT_EQ(folder.path, bin);
    EXPECT_FALSE(folder.created);
    // MakeFolder gives paths that end in "/", so this is home/.local; choosing bin must leave
    // nothing behind in the home folder.
    EXPECT_FALSE(TempFolder::Exists(home + ".local"));
}

TEST(FindProgramFolder, InstalledProgramKeepsItsDataInTheUsersDataFolder) {
    struct Case {
        const char* what;
        const char* xdgDataHome;  // relative to the tree; "" for unset
        const char* expected;     // relative to the tree
    };
    for (const Case& c : {
             Case{"XDG_DATA_HOME unset", "", "home/.local/share/setwright/"},
             Case{"XDG_DATA_HOME set", "xdg", "xdg/setwright/"},
             Case{"XDG_DATA_HOME with a trailing slash", "xdg/", "xdg/setwright/"},
             Case{"XDG_DATA_HOME relative, so ignored", "relative", "home/.local/share/setwright/"},
         }) {
        SCOPED_TRACE(c.what);
        // The first and last case expect the same data folder; in a shared tree the last would
        // find it already made and created would be false.
        TempFolder tree;
        const std::string bin = tree.MakeFolder("prefix/bin");
        tree.WriteFile("prefix/share/applications/setwright.desktop");
        const std::string home = tree.MakeFolder("home");
        std::string xdg = c.xdgDataHome;
        // "relative" goes in as it stands, since its missing leading slash is what the case is
        // about; "xdg" becomes an absolute path inside the tree.
        if (!xdg.empty() && xdg != "relative") {
            xdg = tree.Path(xdg);
        }
        const char* xdgDataHome = xdg.empty() ? nullptr : xdg.c_str();

        const ProgramFolder first = FindProgramFolder(bin, xdgDataHome, home);
        EXPECT_EQ(first.error, "");
        EXPECT_EQ(first.path, tree.Path(c.expected));
        EXPECT_TRUE(first.created);
        struct stat info {};
        EXPECT_EQ(stat(first.path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));

        // The next start finds it and says nothing new.
        const ProgramFolder second = FindProgramFolder(bin, xdgDataHome, home);
        EXPECT_EQ(second.path, first.path);
        EXPECT_FALSE(second.created);
    }
}

TEST(FindProgramFolder, FolderThatCannotBeWrittenIsNotUsed) {
    TempFolder tree;
    const std::string bin = tree.MakeFolder("usr/bin");
    const std::string home = tree.MakeFolder("home");
    // With no desktop entry here, bin would be chosen as in the first test; only the refusal sends
    // the search on to the home folder.
    const support::RefusingWriter readOnly(bin);
    const ProgramFolder folder = FindProgramFolder(bin, nullptr, home, readOnly);
    EXPECT_EQ(folder.path, home + ".local/share/setwright/");
    EXPECT_TRUE(folder.created);
    EXPECT_EQ(folder.error, "");

    // A data folder that cannot be made either is named with the cause.
    const support::RefusingWriter nowhere(tree.Path(""));
    // The refusal now covers the whole tree, and a fresh home is needed because the first one
    // already holds the data folder.
    const ProgramFolder none = FindProgramFolder(bin, nullptr, tree.MakeFolder("other"), nowhere);
    EXPECT_EQ(none.path, "");
    EXPECT_NE(none.error.find(std::strerror(EACCES)), std::string::npos) << none.error;
    EXPECT_NE(none.error.find("other/.local"), std::string::npos) << none.error;
}

TEST(FindProgramFolder, DataFolderThatCannotBeMadeIsReportedByName) {
    TempFolder tree;
    const std::string bin = tree.MakeFolder("prefix/bin");
    tree.WriteFile("prefix/share/applications/setwright.desktop");
    const std::string blocker = tree.WriteFile("data");  // a file where a folder must go
    // The home folder could take the data, yet a set XDG_DATA_HOME that fails is reported instead
    // of being passed over.
    const ProgramFolder folder = FindProgramFolder(bin, blocker.c_str(), tree.MakeFolder("home"));
    EXPECT_EQ(folder.path, "");
    EXPECT_NE(folder.error.find(blocker + "/setwright/"), std::string::npos) << folder.error;
    EXPECT_FALSE(folder.created);

    const ProgramFolder homeless = FindProgramFolder(bin, nullptr, "");
    EXPECT_EQ(homeless.path, "");
    EXPECT_NE(homeless.error.find("--home"), std::string::npos) << homeless.error;
}

}  // namespace
}  // namespace sw
