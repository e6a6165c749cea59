#include <gtest/gtest.h>

#include "../support/crc_forge.h"
#include "folders/io_error.h"
#include "sets_fixture.h"

namespace sw::test {
namespace {

using support::DamageZip;
using support::FolderEntry;
using support::OverlongEntry;
using support::RomEntry;
using support::RomEntryAs;
using support::WriteZip;

class QuickCheckTest : public SetsTest {
  protected:
    void SetUp() override {
        LoadResource(support::kAlphaFamily);
        settings.outputMode = OutputMode::ScanOnly;
        settings.scanMerged = false;  // every ROM of each set: a.rom, b.rom, d.rom
    }
    RomList Check(const std::string& block = "alpha") {
        return QuickCheckSet(Env(), BlockOf(block));
    }
};

TEST_F(QuickCheckTest, CloneRomInTheParentsZipIsFound) {
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA)), RomEntry(Rom(kB)), RomEntry(Rom(kD))});
    EXPECT_EQ(Check(), Lines({kA, kB, kD}));
    EXPECT_EQ(window.steps, 2);
    EXPECT_EQ(window.statuses,
              (std::vector<std::string>{"verifying alpha.zip", "skipping alpha.zip",
                                        "skipping alphaj.zip", "skipping alphaj.zip"}));
    EXPECT_FALSE(Exists(tempDir));  // nothing extracted, nothing written
}

TEST_F(QuickCheckTest, StatusesWhateverTheRunState) {
    runState = RunState::StopRequested;
    EXPECT_TRUE(Check().empty());
    EXPECT_EQ(window.statuses.size(), 4u);
    EXPECT_EQ(window.steps, 2);
}

TEST_F(QuickCheckTest, NamesAndFolders) {
    // d.rom under a wrong name; b.rom in upper case in a folder; a folder entry.
    WriteZip(SourceZip(0, "alpha.zip"), {FolderEntry("roms"), RomEntryAs(Rom(kB), "roms/B.ROM"),
                                         RomEntryAs(Rom(kD), "wrong.bin")});
    WriteZip(SourceZip(1, "ALPHAJ.ZIP"), {RomEntry(Rom(kA))});
    EXPECT_EQ(Check(), Lines({kB, kD, kA}));
    EXPECT_EQ(window.statuses[3], "verifying alphaj.zip");
}

TEST_F(QuickCheckTest, SameZipInTwoFoldersIsListedTwice) {
    WriteZip(SourceZip(0, "alphaj.zip"), {RomEntry(Rom(kA)), RomEntry(Rom(kD))});
    std::filesystem::copy_file(SourceZip(0, "alphaj.zip"), SourceZip(1, "alphaj.zip"));
    EXPECT_EQ(Check(), Lines({kA, kD, kA, kD}));
}

TEST_F(QuickCheckTest, OverlongEntryCountsWhenItsLeadingBytesAreTheRom) {
    const support::Rom a = Rom(kA);
    WriteZip(SourceZip(0, "alpha.zip"), {OverlongEntry(a, 1024, true)});
    WriteZip(SourceZip(0, "alphaj.zip"), {OverlongEntry(Rom(kD), 1024, false)});
    EXPECT_EQ(Check(), Lines({kA}));
    EXPECT_EQ(window.statuses,
              (std::vector<std::string>{"verifying alpha.zip", "trying to fix a.rom",
                                        "skipping alpha.zip", "verifying alphaj.zip",
                                        "trying to fix d.rom", "skipping alphaj.zip"}));
    // The trial extraction leaves nothing behind.
    EXPECT_TRUE(TreeOf(tempDir).empty());
}

TEST_F(QuickCheckTest, FailedRepairStillTriesTheOtherEntries) {
    // An over-long a.rom of other bytes first, then the ROM under another name.
    WriteZip(SourceZip(0, "alpha.zip"),
             {OverlongEntry(Rom(kA), 100, false), RomEntryAs(Rom(kA), "copy.rom")});
    EXPECT_EQ(Check(), Lines({kA}));
}

TEST_F(QuickCheckTest, LeftoverInTempDirIsNotTakenForTheRom) {
    // A broken-off run left the right a.rom in TempDir; the zip's own a.rom is too long and
    // is not the ROM when cut.
    std::filesystem::create_directories(tempDir);
    support::WriteFile(tempDir + "a.rom", RomEntry(Rom(kA)).data);
    WriteZip(SourceZip(0, "alpha.zip"), {OverlongEntry(Rom(kA), 10, false)});
    EXPECT_TRUE(Check().empty());
}

TEST_F(QuickCheckTest, DamagedZipsContributeNothing) {
    for (support::Damage damage : {support::Damage::Truncate, support::Damage::GarbageDirectory}) {
        WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA)), RomEntry(Rom(kB))});
        DamageZip(SourceZip(0, "alpha.zip"), damage);
        EXPECT_TRUE(Check().empty());
    }
    // A zip that is a folder is no zip.
    std::filesystem::remove(SourceZip(0, "alpha.zip"));
    std::filesystem::create_directories(SourceZip(0, "alpha.zip"));
    EXPECT_TRUE(Check().empty());
}

// The leading bytes of an over-long entry are read in memory: the quick check writes nothing.
TEST_F(QuickCheckTest, OverlongEntryIsTriedWithoutTempDir) {
    WriteZip(SourceZip(0, "alpha.zip"), {OverlongEntry(Rom(kA), 10, true)});
    support::WriteFile(root + "app/Temp", "a file where the folder belongs");
    EXPECT_EQ(Check(), Lines({kA}));
    EXPECT_EQ(ReadFile(root + "app/Temp"), "a file where the folder belongs");
}

class QuickUnsafeNameTest : public SetsTest {};

TEST_F(QuickUnsafeNameTest, UnsafeNamesNeverBecomePaths) {
    LoadResource(
        "game (\n\tname ..\n\trom ( name x.rom size 64 crc 12345678 )\n)\n"
        "game (\n\tname gamma\n"
        "\trom ( name ../evil.rom size 64 crc 87654321 )\n"
        "\trom ( name ../long.rom size 64 crc 11111111 )\n)\n");
    settings.outputMode = OutputMode::ScanOnly;
    // A zip named "...zip" must never be taken for the set "..".
    WriteZip(SourceZip(0, "...zip"), {RomEntry(Rom("12345678 64       x.rom"))});
    EXPECT_TRUE(QuickCheckSet(Env(), BlockOf("..")).empty());
    EXPECT_EQ(window.steps, 1);
    // A ROM whose name climbs out of its folder is never found, as the full check never
    // gathers it: not "../evil.rom" by its CRC-32 and size, nor the over-long "../long.rom".
    WriteZip(SourceZip(0, "gamma.zip"),
             {RomEntry(Rom("87654321 64       evil.rom")),
              OverlongEntry(Rom("11111111 64       long.rom"), 10, true)});
    const std::vector<std::string> before = TreeOf(root);
    EXPECT_TRUE(QuickCheckSet(Env(), BlockOf("gamma")).empty());
    EXPECT_EQ(TreeOf(root), before);
}

}  // namespace
}  // namespace sw::test
