#include <gtest/gtest.h>

#include "../support/crc_forge.h"
#include "folders/io_error.h"
#include "sets_fixture.h"

namespace sw::testing {
namespace {

using support::BadDumpEntry;
using support::DamageZip;
using support::FolderEntry;
using support::OverlongEntry;
using support::RomEntry;
using support::RomEntryAs;
using support::WriteZip;

std::string Data(const char* line) {
    return RomEntry(Rom(line)).data;
}

class FullCheckTest : public SetsTest {
  protected:
    void SetUp() override {
        LoadResource(kAlphaResource);
        settings.outputMode = OutputMode::Merged;
    }
    RomList Check(const std::string& block = "alpha") {
        return UnzipAndCheckSet(Env(), BlockOf(block), SetDir(block));
    }
    std::vector<std::string> SetFiles(const std::string& set = "alpha") {
        return TreeOf(SetDir(set));
    }
    // TempDir holds nothing but the set folders.
    void ExpectNoLooseFiles() {
        for (const std::string& path : TreeOf(tempDir)) {
            EXPECT_TRUE(path.find('/') != std::string::npos) << path;
        }
    }
};

TEST_F(FullCheckTest, WorkedExampleParentZipOnly) {
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA)), RomEntry(Rom(kB)), RomEntry(Rom(kD))});
    EXPECT_EQ(Check(), Lines({kA, kB, kD}));
    EXPECT_EQ(SetFiles(), (std::vector<std::string>{"a.rom", "b.rom", "d.rom"}));
    EXPECT_EQ(ReadFile(SetDir("alpha") + "/d.rom"), Data(kD));
    EXPECT_EQ(window.steps, 2);
    EXPECT_EQ(window.statuses,
              (std::vector<std::string>{"unzipping alpha.zip", "skipping alpha.zip",
                                        "skipping alphaj.zip", "skipping alphaj.zip"}));
    ExpectNoLooseFiles();
}

TEST_F(FullCheckTest, WorkedExampleWithTheClonesZip) {
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA)), RomEntry(Rom(kB)), RomEntry(Rom(kD))});
    // The clone's copies have other bytes (same CRC and size), to tell them apart.
    WriteZip(SourceZip(1, "alphaj.zip"), {RomEntry(Rom(kA), 99), RomEntry(Rom(kD), 99)});
    EXPECT_EQ(Check(), Lines({kA, kB, kD, kA, kD}));
    EXPECT_EQ(SetFiles(), (std::vector<std::string>{"a.rom", "b.rom", "d.rom"}));
    EXPECT_EQ(ReadFile(SetDir("alpha") + "/a.rom"), Data(kA));
    EXPECT_EQ(ReadFile(SetDir("alpha") + "/d.rom"), Data(kD));
    ExpectNoLooseFiles();
}

TEST_F(FullCheckTest, UpperCaseInAFolderAndWrongNames) {
    WriteZip(SourceZip(0, "alpha.zip"), {FolderEntry("roms"), RomEntryAs(Rom(kA), "roms/A.ROM"),
                                         RomEntryAs(Rom(kB), "wrong.bin")});
    WriteZip(SourceZip(0, "alphaj.zip"), {RomEntryAs(Rom(kD), "Sub/Dir/D.Rom")});
    EXPECT_EQ(Check(), Lines({kA, kB, kD}));
    EXPECT_EQ(SetFiles(), (std::vector<std::string>{"a.rom", "b.rom", "d.rom"}));
    EXPECT_EQ(ReadFile(SetDir("alpha") + "/b.rom"), Data(kB));
    ExpectNoLooseFiles();
}

TEST_F(FullCheckTest, OverlongEntriesAreRepairedOrLeft) {
    WriteZip(SourceZip(0, "alpha.zip"),
             {OverlongEntry(Rom(kA), 1024, true), OverlongEntry(Rom(kB), 5, false)});
    EXPECT_EQ(Check(), Lines({kA}));
    EXPECT_EQ(SetFiles(), std::vector<std::string>{"a.rom"});
    EXPECT_EQ(ReadFile(SetDir("alpha") + "/a.rom"), Data(kA));
    EXPECT_EQ(window.statuses[1], "trying to fix a.rom");
    ExpectNoLooseFiles();
}

TEST_F(FullCheckTest, SameZipInTwoFoldersIsListedTwice) {
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA)), RomEntry(Rom(kB))});
    std::filesystem::copy_file(SourceZip(0, "alpha.zip"), SourceZip(1, "alpha.zip"));
    EXPECT_EQ(Check(), Lines({kA, kB, kA, kB}));
    EXPECT_EQ(SetFiles(), (std::vector<std::string>{"a.rom", "b.rom"}));
}

TEST_F(FullCheckTest, DamagedZipAndLeftoverContributeNothing) {
    // A broken-off run left the right a.rom in TempDir; the zip's data is damaged, so its
    // extraction produces no file, and the leftover must not stand in for it.
    std::filesystem::create_directories(tempDir);
    support::WriteFile(tempDir + "a.rom", Data(kA));
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA))});
    DamageZip(SourceZip(0, "alpha.zip"), support::Damage::CorruptData);
    WriteZip(SourceZip(1, "alpha.zip"), {RomEntry(Rom(kB))});
    DamageZip(SourceZip(1, "alpha.zip"), support::Damage::Truncate);
    EXPECT_TRUE(Check().empty());
    EXPECT_TRUE(SetFiles().empty());
    ExpectNoLooseFiles();
}

TEST_F(FullCheckTest, TempDirThatCannotBeCreatedYieldsNothing) {
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA)), RomEntry(Rom(kB))});
    support::WriteFile(root + "app/Temp", "a file where the folder belongs");
    EXPECT_TRUE(Check().empty());
    EXPECT_EQ(ReadFile(root + "app/Temp"), "a file where the folder belongs");
}

TEST_F(FullCheckTest, ZipThatIsAFolderIsSkipped) {
    std::filesystem::create_directories(SourceZip(0, "alpha.zip"));
    EXPECT_TRUE(Check().empty());
    EXPECT_EQ(window.statuses[0], "skipping alpha.zip");
}

TEST_F(FullCheckTest, StoredNamesThatClimbWriteNothingOutside) {
    WriteZip(SourceZip(0, "alpha.zip"),
             {RomEntryAs(Rom(kA), "../../a.rom"), RomEntryAs(Rom(kB), ".."),
              RomEntryAs(Rom(kD), "x/.."), RomEntryAs(Rom(kD), "/")});
    const std::vector<std::string> before = TreeOf(root);
    // The last name component is what is extracted: "../../a.rom" is a.rom.
    EXPECT_EQ(Check(), Lines({kA}));
    std::vector<std::string> after = TreeOf(root);
    std::erase_if(after, [](const std::string& path) { return path.starts_with("app/Temp/"); });
    EXPECT_EQ(after, before);
    EXPECT_EQ(SetFiles(), std::vector<std::string>{"a.rom"});
}

TEST_F(FullCheckTest, StatusTexts) {
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA))});
    settings.outputMode = OutputMode::ScanOnly;
    Check();
    EXPECT_EQ(window.statuses[0], "testing alpha.zip");
    window.statuses.clear();
    runState = RunState::StopRequested;
    EXPECT_EQ(Check(), Lines({kA}));
    EXPECT_TRUE(window.statuses.empty());
    EXPECT_EQ(window.steps, 4);
}

TEST_F(FullCheckTest, SplitOutputGathersSharedRomsUnderTheClonesName) {
    LoadResource(
        "game (\n\tname pa\n\trom ( name p.rom size 100 crc 10101010 )\n)\n"
        "game (\n\tname pb\n\tromof pa\n"
        "\trom ( name q.rom merge p.rom size 100 crc 10101010 )\n)\n");
    settings.outputMode = OutputMode::Split;
    WriteZip(SourceZip(0, "pa.zip"), {RomEntry(Rom("10101010 100      p.rom"))});
    EXPECT_EQ(UnzipAndCheckSet(Env(), BlockOf("pa"), SetDir("pa")),
              Lines({"10101010 100      p.rom", "10101010 100      q.rom"}));
    EXPECT_EQ(SetFiles("pa"), (std::vector<std::string>{"p.rom", "q.rom"}));
    EXPECT_EQ(ReadFile(SetDir("pa") + "/q.rom"), Data("10101010 100      p.rom"));
}

// Two entries with one last name share one extracted file: only the entry whose bytes it holds
// may count, else another ROM's bytes would be gathered under a name that promises this one.
TEST_F(FullCheckTest, TwoEntriesWithOneNameShareTheFile) {
    WriteZip(SourceZip(0, "alpha.zip"),
             {RomEntryAs(Rom(kB), "one/dup.bin"), RomEntryAs(Rom(kD), "two/dup.bin")});
    EXPECT_EQ(Check(), Lines({kB}));
    EXPECT_EQ(SetFiles(), std::vector<std::string>{"b.rom"});
    EXPECT_EQ(ReadFile(SetDir("alpha") + "/b.rom"), Data(kB));
}

// An entry cut to one ROM's length no longer holds the bytes its directory CRC describes.
class FullCutFileTest : public SetsTest {};

TEST_F(FullCutFileTest, CutFileIsNotCopiedUnderTheEntrysCrc) {
    const support::ZipEntry longA = OverlongEntry(Rom(kA), 1024, true);
    char line[64];
    std::snprintf(line, sizeof line, "%08x 2048     zeta.rom", support::Crc32(longA.data));
    LoadResource(std::string("game (\n\tname alpha\n"
                             "\trom ( name a.rom size 1024 crc a1a1a1a1 )\n"
                             "\trom ( name zeta.rom size 2048 crc ") +
                 std::string(line, 8) + " )\n)\n");
    settings.outputMode = OutputMode::Split;
    WriteZip(SourceZip(0, "alpha.zip"), {longA});
    EXPECT_EQ(UnzipAndCheckSet(Env(), BlockOf("alpha"), SetDir("alpha")), Lines({kA}));
    EXPECT_EQ(TreeOf(SetDir("alpha")), std::vector<std::string>{"a.rom"});
}

class FullBadDumpTest : public SetsTest {
  protected:
    void SetUp() override {
        LoadResource(
            "game (\n\tname beta\n"
            "\trom ( name bad.rom size 256 crc 00000000 )\n"
            "\trom ( name e.rom size 512 crc e5e5e5e5 )\n)\n");
        settings.outputMode = OutputMode::Split;
    }
    RomList Check() { return UnzipAndCheckSet(Env(), BlockOf("beta"), SetDir("beta")); }
    const RomList bad = Lines({"00000000 256      bad.rom"});
};

TEST_F(FullBadDumpTest, LaterFolderCopyIsGathered) {
    WriteZip(SourceZip(0, "beta.zip"), {BadDumpEntry("bad.rom", 256, 1)});
    WriteZip(SourceZip(1, "beta.zip"), {BadDumpEntry("BAD.ROM", 256, 2)});
    EXPECT_EQ(Check(), Lines({"00000000 256      bad.rom", "00000000 256      bad.rom"}));
    EXPECT_EQ(TreeOf(SetDir("beta")), std::vector<std::string>{"bad.rom"});
    EXPECT_EQ(ReadFile(SetDir("beta") + "/bad.rom"), BadDumpEntry("x", 256, 2).data);
}

TEST_F(FullBadDumpTest, ByNameAndSizeOrCutToLength) {
    struct Case {
        const char* what;
        support::ZipEntry entry;
        RomList found;
        std::string gathered;
    } cases[] = {
        {"right size", BadDumpEntry("bad.rom", 256, 3), bad, BadDumpEntry("", 256, 3).data},
        {"longer: cut", BadDumpEntry("bad.rom", 400, 3), bad,
         BadDumpEntry("", 400, 3).data.substr(0, 256)},
        {"shorter", BadDumpEntry("bad.rom", 200, 3), {}, ""},
        {"another name", BadDumpEntry("other.rom", 256, 3), {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(SetDir("beta"));
        WriteZip(SourceZip(0, "beta.zip"), {c.entry});
        EXPECT_EQ(Check(), c.found);
        if (c.gathered.empty()) {
            EXPECT_TRUE(TreeOf(SetDir("beta")).empty());
        } else {
            EXPECT_EQ(TreeOf(SetDir("beta")), std::vector<std::string>{"bad.rom"});
            EXPECT_EQ(ReadFile(SetDir("beta") + "/bad.rom"), c.gathered);
        }
    }
}

TEST_F(FullBadDumpTest, HoldingFolderThatCannotBeCreatedIsAnError) {
    WriteZip(SourceZip(0, "beta.zip"), {BadDumpEntry("bad.rom", 256)});
    std::filesystem::create_directories(SetDir("beta"));
    support::WriteFile(SetDir("beta") + "/00000000", "in the way");
    try {
        Check();
        FAIL() << "no IoError";
    } catch (const IoError& error) {
        EXPECT_NE(std::string(error.what()).find(SetDir("beta") + "/00000000"), std::string::npos)
            << error.what();
    }
}

class FullUnsafeNameTest : public SetsTest {};

TEST_F(FullUnsafeNameTest, RomNamesWithSeparatorsAreNeverGathered) {
    LoadResource(
        "game (\n\tname gamma\n"
        "\trom ( name ../evil.rom size 64 crc 87654321 )\n"
        "\trom ( name sub/x.rom size 64 crc 12121212 )\n"
        "\trom ( name .. size 64 crc 34343434 )\n"
        "\trom ( name ok.rom size 64 crc 56565656 )\n)\n");
    settings.outputMode = OutputMode::Split;
    WriteZip(SourceZip(0, "gamma.zip"),
             {RomEntry(Rom("87654321 64       evil.rom")), RomEntry(Rom("12121212 64       x.rom")),
              RomEntryAs(Rom("34343434 64       ok.rom"), "dots"),
              RomEntry(Rom("56565656 64       ok.rom"))});
    const std::vector<std::string> before = TreeOf(root);
    EXPECT_EQ(UnzipAndCheckSet(Env(), BlockOf("gamma"), SetDir("gamma")),
              Lines({"56565656 64       ok.rom"}));
    std::vector<std::string> after = TreeOf(root);
    std::erase_if(after, [](const std::string& path) { return path.starts_with("app/Temp/"); });
    EXPECT_EQ(after, before);
    EXPECT_EQ(TreeOf(tempDir), (std::vector<std::string>{"gamma/", "gamma/ok.rom"}));
}

}  // namespace
}  // namespace sw::testing
