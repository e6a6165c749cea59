// Whole runs whose own folders ("Temp", "Temp/work", "New ROMs") are links, or are or hold
// source folders: the run is refused with an "Error" naming them, and nothing of what they lead
// to is deleted, also when the link is put there while the run goes on.

#include <unistd.h>

#include <filesystem>

#include <fcntl.h>
#include <stdio.h>

#include <gtest/gtest.h>

#include "collection_fixture.h"
#include "run/output_items.h"

namespace sw::test {
namespace {

Options FullScan() {
    Options options;
    options.quickScan = false;
    return options;
}

Options Split() {
    Options options;
    options.outputItem = kSplitItem;
    return options;
}

std::string WithoutSlash(std::string folder) {
    if (folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

class OwnFoldersRunTest : public CollectionTest {
  protected:
    void SetUp() override {
        CollectionTest::SetUp();
        support::WriteFile(appDir + "Missing Games.txt", "last run");
        // What a folder a user points the scratch space at might hold, laid out so that a
        // deletion led through a link to it would find its way in.
        for (const char* file : {"a.zip", ".hidden", "0/set/00000001-4", "0/unzip/0",
                                 "work/0/set/00000001-4", "sub/b.zip"}) {
            const std::string path = outside + file;
            support::MakeFolders(path.substr(0, path.rfind('/') + 1));
            support::WriteFile(path, std::string("keep ") + file);
        }
        before = TreeSnapshot(outside);
    }

    void Link(const std::string& own, const std::string& target) {
        std::filesystem::create_directories(std::filesystem::path(appDir + own).parent_path());
        ASSERT_EQ(symlink(WithoutSlash(target).c_str(), (appDir + own).c_str()), 0) << own;
    }

    // The run was refused or failed with one "Error" box holding `text`, and deleted nothing.
    void ExpectRefused(const std::string& text, const std::string& label) {
        EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Failed) << label;
        ASSERT_EQ(window.messages.size(), 1u) << label;
        EXPECT_EQ(window.messages[0].title, "Error") << label;
        EXPECT_NE(window.messages[0].text.find(text), std::string::npos)
            << label << ": " << window.messages[0].text;
        EXPECT_TRUE(window.summaries.empty()) << label;
        EXPECT_EQ(TreeSnapshot(outside), before) << label;
    }

    std::string outside = root + "ramdisk/";
    std::map<std::string, std::string> before;
};

TEST_F(OwnFoldersRunTest, AnOwnFolderThatIsALinkRefusesTheRunBeforeAnythingIsDeleted) {
    const std::pair<std::string, Options> cases[] = {
        {"Temp", Split()},
        {"Temp/work", Split()},
        {"New ROMs", Split()},
    };
    for (const auto& [own, options] : cases) {
        const std::string label = own + (options.outputItem == kSplitItem ? ", split" : ", scan");
        std::filesystem::remove_all(appDir + "Temp");
        std::filesystem::remove_all(appDir + "New ROMs");
        window.messages.clear();
        Link(own, outside);
        Ctl().Start(options);
        ExpectRefused("\"" + appDir + own + "\" is a link: ", label);
        EXPECT_EQ(Report(), "last run") << label;
        EXPECT_TRUE(std::filesystem::is_symlink(appDir + own)) << label;
    }
    const std::string text = window.messages[0].text;
    EXPECT_EQ(text, "\"" + appDir +
                        "New ROMs\" is a link: Setwright empties that folder at each rebuild, so "
                        "it must be a folder of its own.");
}

// A scan reads zip directories alone (quick) or the entries in memory (full): it makes no
// scratch folder, and a "Temp" that is a link is not touched; nor is a "New ROMs" link.
TEST_F(OwnFoldersRunTest, AScanTouchesNoTempAndNoNewRoms) {
    Link("Temp", outside);
    Link("New ROMs", outside);
    for (const Options& options : {Options{}, FullScan()}) {
        Ctl().Start(options);
        EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
        EXPECT_EQ(TreeSnapshot(outside), before);
        EXPECT_TRUE(std::filesystem::is_symlink(appDir + "Temp"));
    }
}

// "Temp/work" swapped for a link while a block is being checked: the block's scratch folders
// are reached through the program folder again, so the link is seen and refused; nothing of
// its target is deleted.
TEST_F(OwnFoldersRunTest, TempWorkSwappedForALinkMidRunLeadsNoDeletionToItsTarget) {
    window.AtStatus("unzipping alpha.zip", [this] {
        // One step, so that no worker can make a new Temp/work in between.
        Link("Temp/swap", outside);
        ASSERT_EQ(renameat2(AT_FDCWD, (appDir + "Temp/swap").c_str(), AT_FDCWD,
                            (appDir + "Temp/work").c_str(), RENAME_EXCHANGE),
                  0);
    });
    Ctl().Start(Split());
    ExpectRefused("\"" + appDir + "Temp/work\" is a link: ", "swapped");
    EXPECT_TRUE(std::filesystem::is_symlink(appDir + "Temp/work"));
}

// A folder the run empties that is, or holds, a source folder, however either is reached:
// refused at Start naming both, every source zip kept byte for byte.
TEST_F(OwnFoldersRunTest, AnOwnFolderThatIsOrHoldsASourceFolderRefusesTheRun) {
    struct Case {
        std::string label;
        std::string own;      // the own folder refused
        std::string zips;     // where the source zips lie
        std::string source;   // the source folder as given
        bool linked = false;  // `own` is a link to `zips`
        Options options = Split();
    };
    const Case cases[] = {
        {"New ROMs itself", "New ROMs", NewRoms(), NewRoms()},
        {"inside New ROMs", "New ROMs", NewRoms() + "mame/", NewRoms() + "mame/"},
        {"New ROMs a link to the roms", "New ROMs", romDir, romDir, true},
        {"New ROMs through a link", "New ROMs", NewRoms(), root + "roms-link/"},
        {"Temp itself", "Temp", appDir + "Temp/", appDir + "Temp/"},
        {"Temp a link to the roms", "Temp", romDir, romDir, true},
    };
    Link("../roms-link", NewRoms());
    for (const Case& c : cases) {
        std::filesystem::remove_all(appDir + "Temp");
        std::filesystem::remove_all(appDir + "New ROMs");
        window.messages.clear();
        support::MakeFolders(c.zips);
        WriteZips(c.zips);
        if (c.linked) {
            Link(c.own, c.zips);
        }
        const auto zips = TreeSnapshot(c.zips);
        Ctl().RomPaths = {c.source};
        Ctl().Start(c.options);
        ExpectRefused("The source folder \"" + c.source + "\" ", c.label);
        EXPECT_NE(window.messages[0].text.find("the folder \"" + appDir + c.own + "\""),
                  std::string::npos)
            << c.label << ": " << window.messages[0].text;
        EXPECT_EQ(TreeSnapshot(c.zips), zips) << c.label;
        EXPECT_EQ(Report(), "last run") << c.label;
    }
}

// The program folder as the source folder holds "New ROMs" and "Temp": fine, and nothing in
// them is ever read as a source zip (only the top of a source folder is searched).
TEST_F(OwnFoldersRunTest, TheProgramFolderAsSourceNeverReadsItsOwnFolders) {
    std::filesystem::remove_all(romDir);
    support::MakeFolders(NewRoms() + "sub/");
    WriteZips(NewRoms());
    WriteZips(NewRoms() + "sub/");
    Ctl().RomPaths = {appDir};
    for (const Options& options : {Options{}, FullScan()}) {
        window.summaries.clear();
        Ctl().Start(options);
        ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
        ASSERT_EQ(window.summaries.size(), 1u);
        EXPECT_EQ(window.summaries[0].classicMissing, window.summaries[0].classicTotal);
    }
    Ctl().Start(Split());
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_EQ(window.summaries.back().zipsWritten, "0");
    EXPECT_EQ(FilesIn(NewRoms()), std::vector<std::string>{"sub"});
}

}  // namespace
}  // namespace sw::test
