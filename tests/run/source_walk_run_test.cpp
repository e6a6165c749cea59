// Rebuilds that walk source folders holding links to the system's folders, to another file
// system and round in a loop, entries that cannot be looked at, and .7z archives: what the walk
// follows, and the one warning each thing it does not follow gets.

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "run_fixture.h"

namespace sw::test {
namespace {

const support::Rom kA{"a.rom", 1024, 0x1a2b3c4d};

// One set whose only ROM lies loose in the source folders, never in its zip: a rebuild takes it
// from wherever the walk finds it.
class SourceWalkRunTest : public RunTest {
  protected:
    SourceWalkRunTest() {
        WriteResource(
            "game (\n\tname alpha\n\tdescription \"Alpha\"\n"
            "\trom ( name a.rom size 1024 crc 1a2b3c4d )\n)\n");
    }

    void Link(const std::string& target, const std::string& relative) {
        ASSERT_EQ(symlink(target.c_str(), (romDir + relative).c_str()), 0) << relative;
    }
    void PutRom(const std::string& path) {
        support::MakeFolders(path.substr(0, path.rfind('/')));
        support::WriteFile(path, support::RomEntry(kA).data);
    }

    // Runs a rebuild (or a scan) to its end; true when alpha was written.
    bool Run(bool rebuild = true) {
        Options options;
        options.outputItem = rebuild ? kSplitItem : kScanOnlyItem;
        Ctl().Start(options);
        EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
        return Exists(NewRoms() + "alpha.zip");
    }
    const std::vector<std::string>& Warned() { return Ctl().Warnings().Lines(); }
    static std::string Lines(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        return text;
    }
};

TEST_F(SourceWalkRunTest, TheSystemsFoldersAreNeverSearchedAndEachLinkToThemIsNamed) {
    PutRom(romDir + "sub/a.bin");
    Link("/proc", "proc");
    Link("/proc/self", "self");
    Link("/sys", "sys");
    Link("/dev", "dev");
    Ctl().RomPaths = {romDir, "/proc"};
    EXPECT_TRUE(Run());
    const std::string never =
        ", in a folder of the system, which holds no collection: it is "
        "never searched";
    const std::vector<std::string> expected = {
        "cannot read \"" + romDir + "dev\": it leads to \"/dev\"" + never,
        "cannot read \"" + romDir + "proc\": it leads to \"/proc\"" + never,
        "cannot read \"" + romDir + "self\": it leads to \"/proc/",
        "cannot read \"" + romDir + "sys\": it leads to \"/sys\"" + never,
        "cannot read \"/proc/\": a folder of the system, which holds no collection: it is never "
        "searched",
    };
    ASSERT_EQ(Warned().size(), expected.size()) << Lines(Warned());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Warned()[i].substr(0, expected[i].size()), expected[i]) << Warned()[i];
    }
    // The walk went on past them: the ROM came from the folder beside.
    EXPECT_EQ(Ctl().Tally().romsFromElsewhere, 1);
}

TEST_F(SourceWalkRunTest, ALoopOfLinksIsWalkedOnce) {
    PutRom(romDir + "a/a.bin");
    Link(romDir, "a/back");
    Link(romDir + "a", "b");
    EXPECT_TRUE(Run());
    EXPECT_TRUE(window.SawStatus("indexed 0 zips and 1 loose file"));
    ASSERT_EQ(Warned().size(), 1u) << Lines(Warned());
    EXPECT_EQ(Warned()[0], "cannot read \"" + romDir +
                               "a/back/\": a loop of symbolic links: it leads back into a "
                               "folder that holds it");
}

TEST_F(SourceWalkRunTest, TheEntriesThatCannotBeLookedAtGetOneWarningAFolder) {
    PutRom(romDir + "a.bin");
    support::MakeFolders(romDir + "broken");
    for (int i = 1; i <= 7; ++i) {
        Link(root + "nowhere", "broken/l" + std::to_string(i));
    }
    support::MakeFolders(romDir + "one");
    Link(root + "nowhere", "one/gone.zip");
    EXPECT_TRUE(Run());
    EXPECT_EQ(Warned(), (std::vector<std::string>{
                            "cannot read \"" + romDir +
                                "broken/\": 7 of its entries: No such file or directory: "
                                "\"l1\", \"l2\", \"l3\", \"l4\", \"l5\" and 2 more",
                            "cannot read \"" + romDir + "one/gone.zip\": No such file or directory",
                        }));
}

TEST_F(SourceWalkRunTest, AFolderWhoseFilesCannotBeOpenedGetsOneWarning) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop root";
    }
    PutRom(romDir + "a.bin");
    support::MakeFolders(romDir + "listed");
    for (const char* name : {"x.zip", "y.zip", "z.bin"}) {
        support::WriteFile(romDir + "listed/" + name, "bytes");
    }
    // Its names can be listed, but nothing in it opened.
    ASSERT_EQ(chmod((romDir + "listed").c_str(), 0444), 0);
    EXPECT_TRUE(Run());
    chmod((romDir + "listed").c_str(), 0755);
    EXPECT_EQ(Warned(), (std::vector<std::string>{"cannot read \"" + romDir +
                                                  "listed/\": Permission denied: nothing in it "
                                                  "can be opened"}));
}

// The .7z archives are never read, even one that holds a ROM's very bytes; a scan counts those
// where it reads zips, a rebuild every one its walk meets.
TEST_F(SourceWalkRunTest, SevenZipArchivesAreNamedInOneWarning) {
    PutRom(romDir + "alpha.7z");
    PutRom(romDir + "more/b.7z");
    PutRom(romDir + "more/c.7Z");
    EXPECT_FALSE(Run(false));
    EXPECT_EQ(Warned(), (std::vector<std::string>{"1 .7z archive was not read: Setwright reads "
                                                  "zip archives (\"" +
                                                  romDir + "alpha.7z\")"}));
    EXPECT_FALSE(Run());
    EXPECT_EQ(Warned(), (std::vector<std::string>{"3 .7z archives were not read: Setwright reads "
                                                  "zip archives (the first: \"" +
                                                  romDir + "alpha.7z\")"}));
}

// A folder on a file system of its own (a tmpfs, which only root may mount) that a link in the
// source folder leads to.
class OtherFileSystemRunTest : public SourceWalkRunTest {
  protected:
    void SetUp() override {
        disk = root + "disk2/";
        support::MakeFolders(disk);
        if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0) {
            GTEST_SKIP() << "cannot mount a file system here (" << std::strerror(errno)
                         << "); the case of another file system runs as root";
        }
        mounted = true;
        PutRom(disk + "arcade/a.bin");
        Link(disk + "arcade", "arcade");
    }
    void TearDown() override {
        if (mounted) {
            umount2(disk.c_str(), MNT_DETACH);
        }
    }
    std::string disk;
    bool mounted = false;
};

TEST_F(OtherFileSystemRunTest, ALinkThereIsFollowedOnlyIntoASourceFolder) {
    EXPECT_FALSE(Run());
    ASSERT_EQ(Warned().size(), 1u) << Lines(Warned());
    EXPECT_EQ(Warned()[0], "cannot read \"" + romDir + "arcade\": it leads to \"" + disk +
                               "arcade\" on another file system, where links are not followed: "
                               "add \"" +
                               disk + "arcade\" to the source folders to have it read");
    // Named as a source folder, or in one, it is read; the link says nothing more.
    for (const std::string& named : {disk + "arcade/", disk}) {
        SCOPED_TRACE(named);
        Ctl().RomPaths = {romDir, named};
        EXPECT_TRUE(Run());
        EXPECT_TRUE(Warned().empty()) << Lines(Warned());
        EXPECT_EQ(Ctl().Tally().romsFromElsewhere, 1);
    }
}

}  // namespace
}  // namespace sw::test
