// What the record of a block's missing and incomplete sets says, from the audit of a scan or of
// a rebuild's plan: which sets, and which ROM lines the report lists for each.

#include <gtest/gtest.h>

#include "sets_fixture.h"

namespace sw::test {
namespace {

using support::BadDumpEntry;
using support::RomEntry;
using support::RomEntryAs;
using support::WriteZip;
using support::ZipEntry;

// The record of the block's check, which must go through.
MissingRecord RecordOf(BlockOutcome outcome) {
    EXPECT_EQ(outcome.error, "");
    return std::move(outcome.missing);
}

class MissingRecordTest : public SetsTest {
  protected:
    void SetUp() override {
        LoadResource(support::kAlphaFamily);
        settings.saveMissingList = true;
        settings.quickScan = false;
    }
    MissingRecord Check(OutputMode mode) {
        settings.outputMode = mode;
        return RecordOf(CheckBlock("alpha"));
    }
};

// alpha has a.rom and b.rom; alphaj shares a.rom and adds d.rom. Split output and a scan for
// split sets list every ROM a set lacks; the others only the clone's own, unless that is all
// it lacks.
TEST_F(MissingRecordTest, RomListFollowsOutputAndScanOptions) {
    struct Case {
        const char* what;
        OutputMode mode;
        bool scanMerged;
        std::vector<ZipEntry> alphaZip;
        StringList roms;
    } cases[] = {
        {"split output",
         OutputMode::Split,
         true,
         {RomEntry(Rom(kB))},
         {"[alpha]", kA, "", "[alphaj]", kA, kD, ""}},
        {"split scan",
         OutputMode::ScanOnly,
         false,
         {RomEntry(Rom(kB))},
         {"[alpha]", kA, "", "[alphaj]", kA, kD, ""}},
        {"merged scan",
         OutputMode::ScanOnly,
         true,
         {RomEntry(Rom(kB))},
         {"[alpha]", kA, "", "[alphaj]", kD, ""}},
        {"merged-split output",
         OutputMode::MergedSplit,
         false,
         {RomEntry(Rom(kB))},
         {"[alpha]", kA, "", "[alphaj]", kD, ""}},
        {"merged output",
         OutputMode::Merged,
         false,
         {RomEntry(Rom(kA)), RomEntry(Rom(kB))},
         {"[alphaj]", kD, ""}},
        {"a ROM under another name, one of another size",
         OutputMode::Split,
         false,
         {RomEntryAs(Rom(kA), "other.rom"), RomEntry(Rom(kB)),
          RomEntry(Rom("d4d4d4d4 1025     d.rom"))},
         {"[alphaj]", kD, ""}},
        {"nothing lacking",
         OutputMode::Split,
         false,
         {RomEntry(Rom(kA)), RomEntry(Rom(kB)), RomEntry(Rom(kD))},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.scanMerged = c.scanMerged;
        WriteZip(SourceZip(0, "alpha.zip"), c.alphaZip);
        EXPECT_EQ(RomTextOf(Check(c.mode)), c.roms);
    }
}

TEST_F(MissingRecordTest, WithoutMissingListOnlyTheSetLines) {
    settings.saveMissingList = false;
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kD))});
    for (const OutputMode mode : {OutputMode::ScanOnly, OutputMode::Split}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const MissingRecord missing = Check(mode);
        ASSERT_EQ(missing.sets.size(), 2u);
        EXPECT_EQ(missing.sets[0].line.name, "alpha");
        EXPECT_EQ(missing.sets[1].line.name, "alphaj");
        EXPECT_TRUE(RomTextOf(missing).empty());
    }
}

class BadDumpRecordTest : public SetsTest {
  protected:
    void SetUp() override {
        LoadResource(
            "game (\n\tname beta\n"
            "\trom ( name e.rom size 512 crc e5e5e5e5 )\n"
            "\trom ( name bad.rom size 256 crc 00000000 )\n)\n"
            "game (\n\tname empty\n)\n");
        settings.saveMissingList = true;
    }
};

// A ROM without a known CRC-32 counts only when bad dumps must exist, and then only as a file
// of its name and size; quick and full scans and a rebuild judge it alike.
TEST_F(BadDumpRecordTest, BadDumpRules) {
    const char* e = "e5e5e5e5 512      e.rom";
    const std::string bad = "00000000 256      bad.rom";
    struct Case {
        const char* what;
        bool mustExist;
        std::vector<ZipEntry> entries;
        StringList roms;
    } cases[] = {
        {"not required, not found", false, {RomEntry(Rom(e))}, {}},
        {"required, not found", true, {RomEntry(Rom(e))}, {"[beta]", bad, ""}},
        {"required, found by name and size",
         true,
         {RomEntry(Rom(e)), BadDumpEntry("bad.rom", 256, 4)},
         {}},
        {"required, another name",
         true,
         {RomEntry(Rom(e)), BadDumpEntry("other.rom", 256, 4)},
         {"[beta]", bad, ""}},
        {"required, another size",
         true,
         {RomEntry(Rom(e)), BadDumpEntry("bad.rom", 255, 4)},
         {"[beta]", bad, ""}},
    };
    for (const Case& c : cases) {
        settings.badDumpsMustExist = c.mustExist;
        WriteZip(SourceZip(0, "beta.zip"), c.entries);
        for (const OutputMode mode : {OutputMode::ScanOnly, OutputMode::Split}) {
            for (const bool quick : {true, false}) {
                SCOPED_TRACE(std::string(c.what) + (quick ? ", quick " : ", full ") +
                             std::to_string(static_cast<int>(mode)));
                settings.outputMode = mode;
                settings.quickScan = quick;
                const MissingRecord missing = RecordOf(CheckBlock("beta"));
                EXPECT_EQ(RomTextOf(missing), c.roms);
                EXPECT_EQ(missing.sets.size(), c.roms.empty() ? 0u : 1u);
            }
        }
    }
}

TEST_F(BadDumpRecordTest, SetWithoutRomsIsComplete) {
    WriteZip(SourceZip(0, "beta.zip"), {RomEntry(Rom("e5e5e5e5 512      e.rom"))});
    for (const bool quick : {true, false}) {
        EXPECT_TRUE(Scan("empty", quick).missing.sets.empty()) << quick;
    }
}

class NeedsNoFileTest : public SetsTest {
  protected:
    void SetUp() override {
        LoadResource(
            "game (\n\tname pong\n)\n"
            "game (\n\tname nodumps\n\trom ( name n.1 size 16 crc 00000000 )\n)\n"
            "game (\n\tname biosonly\n\tromof bios\n"
            "\trom ( name b.1 merge b.1 size 16 crc 0000b001 )\n)\n"
            "game (\n\tname chd\n\tdisk ( name chd sha1 00 )\n)\n"
            "game (\n\tname nochd\n\tdisk ( name chd status nodump )\n)\n"
            "game (\n\tname roms\n\trom ( name r.1 size 16 crc 00000001 )\n)\n"
            "resource (\n\tname bios\n\trom ( name b.1 size 16 crc 0000b001 )\n)\n");
        support::WriteRomZip(SourceZip(0, "bios.zip"), {Rom("0000b001 16       b.1")});
    }
};

// A set that needs no file of its own is complete without a zip: one without ROMs, with only
// ROMs never dumped (unless bad dumps must exist), with only the ROMs of its BIOS set (in the
// BIOS set's zip), or with only a disk never dumped; one whose only disk the run does not check.
TEST_F(NeedsNoFileTest, ASetThatNeedsNoFileOfItsOwnIsComplete) {
    struct Case {
        const char* set;
        bool complete;          // by default
        bool badDumpsComplete;  // bad dumps must exist
        bool noChdsComplete;    // CHDs not checked
    };
    for (const Case& c : {Case{"pong", true, true, true}, Case{"nodumps", true, false, true},
                          Case{"biosonly", true, true, true}, Case{"chd", false, false, true},
                          Case{"nochd", true, true, true}, Case{"roms", false, false, false}}) {
        SCOPED_TRACE(c.set);
        for (const bool quick : {true, false}) {
            settings = RunSettings{};
            EXPECT_EQ(Scan(c.set, quick).missing.sets.empty(), c.complete);
            settings.badDumpsMustExist = true;
            EXPECT_EQ(Scan(c.set, quick).missing.sets.empty(), c.badDumpsComplete);
            settings = RunSettings{};
            settings.checkChds = false;
            EXPECT_EQ(Scan(c.set, quick).missing.sets.empty(), c.noChdsComplete);
        }
    }
}

}  // namespace
}  // namespace sw::test
