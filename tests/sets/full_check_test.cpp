#include <gtest/gtest.h>

#include <map>

#include "../support/crc_forge.h"
#include "folders/io_error.h"
#include "sets_fixture.h"
#include "sources/source_index.h"

namespace sw::test {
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
        LoadResource(support::kAlphaFamily);
        settings.outputMode = OutputMode::Merged;
    }
    RomList Check(const std::string& block = "alpha") { return GatherBlock(block); }
    std::vector<std::string> SetFiles(const std::string& set = "alpha") {
        return TreeOf(SetDir(set));
    }
    // The unzip folder holds nothing once a zip has been checked.
    void ExpectNoLooseFiles() { EXPECT_TRUE(TreeOf(UnzipDir()).empty()); }
};

TEST_F(FullCheckTest, AlphaFamilyParentZipOnly) {
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA)), RomEntry(Rom(kB)), RomEntry(Rom(kD))});
    EXPECT_EQ(Check(), Lines({kA, kB, kD}));
    EXPECT_EQ(SetFiles(), GatheredFiles("alpha", {kA, kB, kD}));
    EXPECT_EQ(ReadFile(GatheredFile(kD)), Data(kD));
    EXPECT_EQ(window.steps, 2);
    EXPECT_EQ(window.statuses,
              (std::vector<std::string>{"unzipping alpha.zip", "skipping alpha.zip",
                                        "skipping alphaj.zip", "skipping alphaj.zip"}));
    ExpectNoLooseFiles();
}

TEST_F(FullCheckTest, AlphaFamilyWithTheClonesZip) {
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA)), RomEntry(Rom(kB)), RomEntry(Rom(kD))});
    // The clone's copies have other bytes (same CRC and size), to tell them apart.
    WriteZip(SourceZip(1, "alphaj.zip"), {RomEntry(Rom(kA), 99), RomEntry(Rom(kD), 99)});
    EXPECT_EQ(Check(), Lines({kA, kB, kD, kA, kD}));
    EXPECT_EQ(SetFiles(), GatheredFiles("alpha", {kA, kB, kD}));
    EXPECT_EQ(ReadFile(GatheredFile(kA)), Data(kA));
    EXPECT_EQ(ReadFile(GatheredFile(kD)), Data(kD));
    ExpectNoLooseFiles();
}

TEST_F(FullCheckTest, UpperCaseInAFolderAndWrongNames) {
    WriteZip(SourceZip(0, "alpha.zip"), {FolderEntry("roms"), RomEntryAs(Rom(kA), "roms/A.ROM"),
                                         RomEntryAs(Rom(kB), "wrong.bin")});
    WriteZip(SourceZip(0, "alphaj.zip"), {RomEntryAs(Rom(kD), "Sub/Dir/D.Rom")});
    EXPECT_EQ(Check(), Lines({kA, kB, kD}));
    EXPECT_EQ(SetFiles(), GatheredFiles("alpha", {kA, kB, kD}));
    EXPECT_EQ(ReadFile(GatheredFile(kB)), Data(kB));
    ExpectNoLooseFiles();
}

TEST_F(FullCheckTest, OverlongEntriesAreRepairedOrLeft) {
    WriteZip(SourceZip(0, "alpha.zip"),
             {OverlongEntry(Rom(kA), 1024, true), OverlongEntry(Rom(kB), 5, false)});
    EXPECT_EQ(Check(), Lines({kA}));
    EXPECT_EQ(SetFiles(), GatheredFiles("alpha", {kA}));
    EXPECT_EQ(ReadFile(GatheredFile(kA)), Data(kA));
    EXPECT_EQ(window.statuses[1], "trying to fix a.rom");
    ExpectNoLooseFiles();
}

TEST_F(FullCheckTest, SameZipInTwoFoldersIsListedTwice) {
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA)), RomEntry(Rom(kB))});
    std::filesystem::copy_file(SourceZip(0, "alpha.zip"), SourceZip(1, "alpha.zip"));
    EXPECT_EQ(Check(), Lines({kA, kB, kA, kB}));
    EXPECT_EQ(SetFiles(), GatheredFiles("alpha", {kA, kB}));
}

TEST_F(FullCheckTest, DamagedZipAndLeftoversContributeNothing) {
    // A broken-off run left the right bytes where this run extracts and gathers; the zips are
    // damaged, so their entries yield nothing, and the leftovers must not stand in for them.
    support::MakeFolders(UnzipDir());
    support::MakeFolders(SetDir("alpha"));
    support::WriteFile(UnzipDir() + "0", Data(kA));
    support::WriteFile(SetDir("alpha") + "/rom-0", Data(kB));
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA))});
    DamageZip(SourceZip(0, "alpha.zip"), support::Damage::CorruptData);
    WriteZip(SourceZip(1, "alpha.zip"), {RomEntry(Rom(kB))});
    DamageZip(SourceZip(1, "alpha.zip"), support::Damage::Truncate);
    EXPECT_TRUE(Check().empty());
    ExpectNoLooseFiles();
    // Both zips are named, each with what is wrong with it.
    ASSERT_EQ(warnings.Lines().size(), 2u);
    EXPECT_TRUE(warnings.Lines()[0].starts_with("cannot read \"" + SourceZip(0, "alpha.zip") +
                                                "\": entry \"a.rom\": "))
        << warnings.Lines()[0];
    EXPECT_EQ(warnings.Lines()[1], "cannot read \"" + SourceZip(1, "alpha.zip") +
                                       "\": not a zip file, or its directory is damaged");
}

// The run's own folders are the program's business: one that cannot be made ends the check
// with an error naming it, never with sets reported missing.
TEST_F(FullCheckTest, ScratchFolderThatCannotBeCreatedIsAnError) {
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA)), RomEntry(Rom(kB))});
    support::MakeFolders(tempDir);
    for (const std::string& blocked : {tempDir + "sets", UnzipDir()}) {
        SCOPED_TRACE(blocked);
        std::filesystem::remove_all(tempDir);
        support::MakeFolders(tempDir + "sets/");
        std::filesystem::remove_all(blocked);
        const std::string file =
            blocked.back() == '/' ? blocked.substr(0, blocked.size() - 1) : blocked;
        support::WriteFile(file, "a file where the folder belongs");
        try {
            Check();
            ADD_FAILURE() << "no IoError";
        } catch (const IoError& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(file), std::string::npos) << text;
            EXPECT_TRUE(text.find("Not a directory") != std::string::npos ||
                        text.find("\" is not a folder: ") != std::string::npos)
                << text;
        }
    }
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
    // No stored name becomes a path: every entry is extracted under its place in the zip, and
    // "../../a.rom" is still a.rom, while ".." and "x/.." are found by their CRC-32 and size.
    EXPECT_EQ(Check(), Lines({kA, kB, kD}));
    std::vector<std::string> after = TreeOf(root);
    std::erase_if(after, [](const std::string& path) { return path.starts_with("app/Temp/"); });
    EXPECT_EQ(after, before);
    EXPECT_EQ(SetFiles(), GatheredFiles("alpha", {kA, kB, kD}));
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

TEST_F(FullCheckTest, SplitOutputFindsSharedRomsForTheClone) {
    LoadResource(
        "game (\n\tname pa\n\trom ( name p.rom size 100 crc 10101010 )\n)\n"
        "game (\n\tname pb\n\tromof pa\n"
        "\trom ( name q.rom merge p.rom size 100 crc 10101010 )\n)\n");
    settings.outputMode = OutputMode::Split;
    WriteZip(SourceZip(0, "pa.zip"), {RomEntry(Rom("10101010 100      p.rom"))});
    EXPECT_EQ(GatherBlock("pa"), Lines({"10101010 100      p.rom", "10101010 100      q.rom"}));
    // One file holds the bytes that both names ask for.
    EXPECT_EQ(SetFiles("pa"), GatheredFiles("pa", {"10101010 100      q.rom"}));
    EXPECT_EQ(ReadFile(GatheredFile("10101010 100      q.rom")), Data("10101010 100      p.rom"));
}

// Two entries with one last name (a merged zip keeps a clone's ROM as "clone/name") are both
// read, each with its own bytes.
TEST_F(FullCheckTest, TwoEntriesWithOneNameAreBothRead) {
    WriteZip(SourceZip(0, "alpha.zip"),
             {RomEntryAs(Rom(kB), "one/dup.bin"), RomEntryAs(Rom(kD), "two/dup.bin")});
    EXPECT_EQ(Check(), Lines({kB, kD}));
    EXPECT_EQ(SetFiles(), GatheredFiles("alpha", {kB, kD}));
    EXPECT_EQ(ReadFile(GatheredFile(kB)), Data(kB));
    EXPECT_EQ(ReadFile(GatheredFile(kD)), Data(kD));
}

// One entry can hold two ROMs: its leading part is one, its whole another. Each gets its own
// bytes: the part is cut from a copy, never from the file the whole is taken from.
class FullCutFileTest : public SetsTest {};

TEST_F(FullCutFileTest, LeadingPartAndWholeAreTwoFiles) {
    const support::ZipEntry longA = OverlongEntry(Rom(kA), 1024, true);
    char line[64];
    std::snprintf(line, sizeof line, "%08x 2048     zeta.rom", support::Crc32(longA.data));
    LoadResource(std::string("game (\n\tname alpha\n"
                             "\trom ( name a.rom size 1024 crc a1a1a1a1 )\n"
                             "\trom ( name zeta.rom size 2048 crc ") +
                 std::string(line, 8) + " )\n)\n");
    settings.outputMode = OutputMode::Split;
    WriteZip(SourceZip(0, "alpha.zip"), {longA});
    const std::string zeta = std::string(line);
    EXPECT_EQ(GatherBlock("alpha"), Lines({kA, zeta}));
    EXPECT_EQ(TreeOf(SetDir("alpha")), GatheredFiles("alpha", {kA, zeta}));
    EXPECT_EQ(ReadFile(GatheredFile(kA)), Data(kA));
    EXPECT_EQ(ReadFile(GatheredFile(zeta.c_str())), longA.data);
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
    RomList Check() { return GatherBlock("beta"); }
    const RomList bad = Lines({"00000000 256      bad.rom"});
};

TEST_F(FullBadDumpTest, LaterFolderCopyIsGathered) {
    WriteZip(SourceZip(0, "beta.zip"), {BadDumpEntry("bad.rom", 256, 1)});
    WriteZip(SourceZip(1, "beta.zip"), {BadDumpEntry("BAD.ROM", 256, 2)});
    EXPECT_EQ(Check(), Lines({"00000000 256      bad.rom", "00000000 256      bad.rom"}));
    EXPECT_EQ(TreeOf(SetDir("beta")), GatheredFiles("beta", {"00000000 256      bad.rom"}));
    EXPECT_EQ(ReadFile(GatheredFile("00000000 256      bad.rom")), BadDumpEntry("x", 256, 2).data);
}

// Which entries are a bad dump is the match rule's table; here: what is gathered of them.
TEST_F(FullBadDumpTest, GatheredWholeOrCutToLength) {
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(SetDir("beta"));
        WriteZip(SourceZip(0, "beta.zip"), {c.entry});
        EXPECT_EQ(Check(), c.found);
        if (c.gathered.empty()) {
            EXPECT_TRUE(TreeOf(SetDir("beta")).empty());
        } else {
            EXPECT_EQ(TreeOf(SetDir("beta")), GatheredFiles("beta", {"00000000 256      bad.rom"}));
            EXPECT_EQ(ReadFile(GatheredFile("00000000 256      bad.rom")), c.gathered);
        }
    }
}

class FullUnsafeNameTest : public SetsTest {};

// A ROM name that climbs out of its folder is never found; one that holds a folder is.
TEST_F(FullUnsafeNameTest, RomNamesThatClimbAreNeverFound) {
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
    EXPECT_EQ(GatherBlock("gamma"),
              Lines({"12121212 64       sub/x.rom", "56565656 64       ok.rom"}));
    std::vector<std::string> after = TreeOf(root);
    std::erase_if(after, [](const std::string& path) { return path.starts_with("app/Temp/"); });
    EXPECT_EQ(after, before);
    EXPECT_EQ(TreeOf(tempDir), (std::vector<std::string>{"sets/", "sets/gamma/", "sets/gamma/rom-0",
                                                         "sets/gamma/rom-1", "unzip/"}));
    EXPECT_EQ(GatheredFiles("gamma", {"12121212 64       sub/x.rom", "56565656 64       ok.rom"}),
              (std::vector<std::string>{"rom-0", "rom-1"}));
}

// A rebuild holds the ROMs it gathers in memory while the block's bound allows and puts the rest
// in their files; either way the writer gets their bytes. a.rom is cut from a longer entry.
TEST_F(FullCheckTest, RomsHeldInMemoryUpToTheBoundTheRestInFiles) {
    WriteZip(SourceZip(0, "alpha.zip"), {OverlongEntry(Rom(kA), 1024, true), RomEntry(Rom(kB))});
    WriteZip(SourceZip(0, "alphaj.zip"), {RomEntry(Rom(kD))});
    struct Case {
        std::uint64_t bound;
        std::vector<std::string> inFiles;  // the ROMs in files; none: no set folder
        std::size_t held;
    } cases[] = {
        {0, {kA, kB, kD}, 0},
        {1u << 20, {}, 3},
        // a.rom and b.rom fill it (only a.rom's 1024 bytes of its entry are read).
        {1024 + 2048, {kD}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bound);
        std::filesystem::remove_all(tempDir);
        std::filesystem::remove_all(newRomsDir);
        const RomList found = GatherBlock("alpha", c.bound);
        EXPECT_EQ(found, Lines({kA, kB, kD}));
        EXPECT_EQ(HeldInMemory(Lines({kA, kB, kD})), c.held);
        EXPECT_EQ(Exists(SetDir("alpha")), !c.inFiles.empty());
        if (!c.inFiles.empty()) {
            EXPECT_EQ(SetFiles(), GatheredFiles("alpha", c.inFiles));
        }
        EXPECT_FALSE(Exists(UnzipDir()) && !TreeOf(UnzipDir()).empty());
        WriteBlock(BlockOf("alpha"), found, 5);
        std::map<std::string, std::string> written;
        for (const ReadEntry& entry : ReadZip(newRomsDir + "alpha.zip")) {
            written[entry.name] = entry.data;
        }
        EXPECT_EQ(written, (std::map<std::string, std::string>{
                               {"a.rom", Data(kA)}, {"b.rom", Data(kB)}, {"d.rom", Data(kD)}}));
    }
}

// ROMs the block's zips lack are taken from a zip entry and a loose file that the index of the
// source folders holds, in memory or by way of the set folder, with the same bytes either way.
TEST_F(FullCheckTest, RomsFromElsewhereInMemoryOrInFiles) {
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA))});
    support::MakeFolders(root + "elsewhere/loose");
    WriteZip(root + "elsewhere/any.zip", {RomEntryAs(Rom(kB), "other name.bin")});
    support::WriteFile(root + "elsewhere/loose/d.bin", Data(kD));
    ReadWarnings indexWarnings;
    SourceIndexOptions options;
    options.sourceFolders = {root + "elsewhere/"};
    options.romSizes = {1024, 2048};
    options.workers = 1;
    const SourceIndex index = SourceIndex::Build(options, indexWarnings);
    ASSERT_TRUE(indexWarnings.empty());
    for (const std::uint64_t bound : {std::uint64_t{0}, std::uint64_t{1} << 20}) {
        SCOPED_TRACE(bound);
        std::filesystem::remove_all(tempDir);
        std::filesystem::remove_all(newRomsDir);
        CheckEnv& env = Env();
        env.sourceIndex = &index;
        gathered = GatheredRoms(bound);
        std::size_t fromElsewhere = 0;
        const RomList found =
            UnzipAndCheckSet(env, BlockOf("alpha"), SetDir("alpha"), &gathered, &fromElsewhere);
        EXPECT_EQ(found, Lines({kA, kB, kD}));
        EXPECT_EQ(fromElsewhere, 2u);
        EXPECT_EQ(HeldInMemory(Lines({kA, kB, kD})), bound == 0 ? 0u : 3u);
        EXPECT_EQ(SetFiles(),
                  bound == 0 ? GatheredFiles("alpha", {kA, kB, kD}) : std::vector<std::string>{});
        WriteBlock(BlockOf("alpha"), found, 5);
        std::map<std::string, std::string> written;
        for (const ReadEntry& entry : ReadZip(newRomsDir + "alpha.zip")) {
            written[entry.name] = entry.data;
        }
        EXPECT_EQ(written, (std::map<std::string, std::string>{
                               {"a.rom", Data(kA)}, {"b.rom", Data(kB)}, {"d.rom", Data(kD)}}));
        EXPECT_TRUE(warnings.empty());
    }
}

}  // namespace
}  // namespace sw::test
