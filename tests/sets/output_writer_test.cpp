/*
 * Tests how the found ROMs of one block become output zips. Each test puts source zips in place,
 * has the block gathered, passes the resulting list to WriteBlock and reads the output folder
 * back. The layout comes from settings.outputMode, so a test sets it before it writes. A set
 * counts as complete on its own ROMs, so a clone can be written while its parent is left out. The
 * later tests cover errors, bad dumps and a set name that would climb out of the output folder.
 */
#include <gtest/gtest.h>

#include <map>

#include "folders/io_error.h"
#include "sets_fixture.h"

namespace sw::test {
namespace {

using support::BadDumpEntry;
using support::RomEntry;
using support::WriteZip;

// The zips written, each with its entries' names in order.
using Written = std::map<std::string, std::vector<std::string>>;

// The expected zips rest on the alpha family: alpha needs a.rom and b.rom, its clone alphaj needs
// a.rom and d.rom. Only a.rom is shared, so leaving out b.rom or d.rom breaks exactly one of the
// two sets.
class OutputWriterTest : public SetsTest {
  protected:
    void SetUp() override { LoadResource(support::kAlphaFamily); }

    // Checks the block with the full check against a source alpha.zip holding `present`, then
    // writes its output zips.
    void CheckAndWrite(const std::string& block, int level = 0) {
        // The list of ROMs found is WriteBlock's second argument, so gathering is finished before
        // any writing starts. The source zips and settings must be in place before this call.
        WriteBlock(BlockOf(block), GatherBlock(block), level);
    }

    // The zips in NewRomsDir, read back: entry names in order; every entry holds the bytes and
    // the CRC of the ROM of its name, stored at level 0.
    Written ReadOutput(const std::map<std::string, std::string>& romsByName, bool stored = true) {
        Written written;
        for (const std::string& name : TreeOf(newRomsDir)) {
            const std::vector<ReadEntry> entries = ReadZip(newRomsDir + name);
            for (const ReadEntry& entry : entries) {
                SCOPED_TRACE(name + ": " + entry.name);
                // An entry name outside the map makes at() throw, so an unexpected ROM in a zip
                // fails the test instead of going unchecked.
                const std::string& line = romsByName.at(entry.name);
                // The expected bytes are built afresh from the ROM's line, not read from the
                // source zip.
                EXPECT_EQ(entry.data, RomEntry(Rom(line)).data);
                EXPECT_EQ(entry.crc, Rom(line).crc);
                EXPECT_EQ(entry.stored, stored);
            }
            // Recorded even for a zip without entries, so an empty zip shows up as a difference
            // from the expected map.
            written[name] = EntryNames(entries);
        }
        return written;
    }

    const std::map<std::string, std::string> alphaRoms = {
        {"a.rom", kA}, {"b.rom", kB}, {"d.rom", kD}};
};

TEST_F(OutputWriterTest, AlphaFamilyInAllLayouts) {
    struct Case {
        const char* what;
        OutputMode mode;
        std::vector<const char*> present;
        Written written;
    } cases[] = {
        {"Merged, all found",
         OutputMode::Merged,
         {kA, kB, kD},
         {{"alpha.zip", {"a.rom", "b.rom", "d.rom"}}}},
        {"Split, all found",
         OutputMode::Split,
         {kA, kB, kD},
         {{"alpha.zip", {"a.rom", "b.rom"}}, {"alphaj.zip", {"a.rom", "d.rom"}}}},
        {"Merged Split, all found",
         OutputMode::MergedSplit,
         {kA, kB, kD},
         {{"alpha.zip", {"a.rom", "b.rom"}}, {"alphaj.zip", {"d.rom"}}}},
        // The parent is incomplete: the clone's zip holds the ROM it shares with it too, or
        // MAME would find it nowhere.
        {"Merged, b.rom missing",
         OutputMode::Merged,
         {kA, kD},
         {{"alpha.zip", {"a.rom", "d.rom"}}}},
        {"Split, b.rom missing", OutputMode::Split, {kA, kD}, {{"alphaj.zip", {"a.rom", "d.rom"}}}},
        {"Merged Split, b.rom missing",
         OutputMode::MergedSplit,
         {kA, kD},
         {{"alphaj.zip", {"a.rom", "d.rom"}}}},
        {"Merged, d.rom missing",
         OutputMode::Merged,
         {kA, kB},
         {{"alpha.zip", {"a.rom", "b.rom"}}}},
        {"Split, d.rom missing", OutputMode::Split, {kA, kB}, {{"alpha.zip", {"a.rom", "b.rom"}}}},
        {"Merged Split, d.rom missing",
         OutputMode::MergedSplit,
         {kA, kB},
         {{"alpha.zip", {"a.rom", "b.rom"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Output of the previous case would be read back as part of this one. The set's folder is
        // cleared too, so that a ROM from an earlier case cannot stand in for one this case leaves
        // out.
        std::filesystem::remove_all(newRomsDir);
        std::filesystem::remove_all(SetDir("alpha"));
        std::vector<support::ZipEntry> entries;
        for (const char* line : c.present) {
            entries.push_back(RomEntry(Rom(line)));
        }
        WriteZip(SourceZip(0, "alpha.zip"), entries);
        settings.outputMode = c.mode;
        CheckAndWrite("alpha");
        EXPECT_EQ(ReadOutput(alphaRoms), c.written);
    }
}

// Without d.rom the clone is incomplete, so only alpha.zip is expected. Passing false to
// ReadOutput requires entries that are not stored, while their bytes and CRC must still match.
TEST_F(OutputWriterTest, LevelAboveZeroDeflates) {
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA)), RomEntry(Rom(kB))});
    settings.outputMode = OutputMode::MergedSplit;
    CheckAndWrite("alpha", 5);
    EXPECT_EQ(ReadOutput(alphaRoms, false), (Written{{"alpha.zip", {"a.rom", "b.rom"}}}));
}

TEST_F(OutputWriterTest, StatusOnlyWhileRunning) {
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA)), RomEntry(Rom(kB))});
    settings.outputMode = OutputMode::Split;
    const RomList found = GatherBlock("alpha");
    // Gathering may have reported statuses of its own; clearing them leaves those of WriteBlock
    // alone to compare.
    window.statuses.clear();
    WriteBlock(BlockOf("alpha"), found, 0);
    EXPECT_EQ(window.statuses, std::vector<std::string>{"zipping alpha.zip"});
    // The first zip must go, or the final Exists check would pass without the second call writing
    // anything. A requested pause silences the status but does not stop the block from being
    // written.
    std::filesystem::remove_all(newRomsDir);
    window.statuses.clear();
    runState = RunState::PauseRequested;
    WriteBlock(BlockOf("alpha"), found, 0);
    EXPECT_TRUE(window.statuses.empty());
    EXPECT_TRUE(Exists(newRomsDir + "alpha.zip"));
}

// b.rom alone completes neither set: alpha lacks a.rom, and alphaj lacks a.rom and d.rom. The
// output folder itself must not be created either, whatever the layout.
TEST_F(OutputWriterTest, NoCompleteSetWritesNothing) {
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kB))});
    for (OutputMode mode : {OutputMode::Merged, OutputMode::Split, OutputMode::MergedSplit}) {
        settings.outputMode = mode;
        CheckAndWrite("alpha");
        EXPECT_FALSE(Exists(newRomsDir));
    }
}

TEST_F(OutputWriterTest, NewRomsDirThatCannotBeCreatedIsAnError) {
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA)), RomEntry(Rom(kB))});
    // A plain file takes the path where the output folder belongs, so the folder cannot be made.
    support::WriteFile(appDir + "New ROMs", "in the way");
    settings.outputMode = OutputMode::Merged;
    try {
        CheckAndWrite("alpha");
        FAIL() << "no IoError";
    } catch (const IoError& error) {
        EXPECT_NE(std::string(error.what()).find(appDir + "New ROMs"), std::string::npos)
            << error.what();
    }
}

// A zip that cannot be written is no success: the zips already written for the block are taken
// back, and the error names the zip.
TEST_F(OutputWriterTest, FailedZipTakesTheBlockBack) {
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA)), RomEntry(Rom(kB)), RomEntry(Rom(kD))});
    // All three ROMs are present, so both sets are due a zip in Split. A folder under the clone's
    // zip name lets alpha.zip succeed and makes alphaj.zip fail.
    std::filesystem::create_directories(newRomsDir + "alphaj.zip");  // in the way
    settings.outputMode = OutputMode::Split;
    try {
        CheckAndWrite("alpha");
        FAIL() << "no IoError";
    } catch (const IoError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot write the zip \"" + newRomsDir + "alphaj.zip\": Is a directory");
    }
    // Only the folder that stood in the way is left: alpha.zip is gone, and taking back does not
    // touch what the writer did not make. TreeOf marks a folder with a trailing slash.
    EXPECT_EQ(TreeOf(newRomsDir), std::vector<std::string>{"alphaj.zip/"});
}

// beta needs e.rom and bad.rom, whose CRC of 0 marks it as a bad dump; the clone betaj needs only
// e.rom. The source holds e.rom alone, so whether beta is complete depends on badDumpsMustExist.
class BadDumpWriterTest : public SetsTest {
  protected:
    void SetUp() override {
        LoadResource(
            "game (\n\tname beta\n"
            "\trom ( name e.rom size 512 crc e5e5e5e5 )\n"
            "\trom ( name bad.rom size 256 crc 00000000 )\n)\n"
            "game (\n\tname betaj\n\tromof beta\n"
            "\trom ( name e.rom merge e.rom size 512 crc e5e5e5e5 )\n)\n");
        WriteZip(SourceZip(0, "beta.zip"), {RomEntry(Rom("e5e5e5e5 512      e.rom"))});
    }
    void CheckAndWrite() { WriteBlock(BlockOf("beta"), GatherBlock("beta"), 0); }
};

TEST_F(BadDumpWriterTest, BadDumpThatNeedNotExistIsLeftOut) {
    struct Case {
        OutputMode mode;
        Written written;
    } cases[] = {
        // The clone takes every ROM from its parent: nothing of it in Merged and Merged Split.
        {OutputMode::Merged, {{"beta.zip", {"e.rom"}}}},
        {OutputMode::Split, {{"beta.zip", {"e.rom"}}, {"betaj.zip", {"e.rom"}}}},
        {OutputMode::MergedSplit, {{"beta.zip", {"e.rom"}}}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(newRomsDir);
        settings.outputMode = c.mode;
        CheckAndWrite();
        Written written;
        for (const std::string& name : TreeOf(newRomsDir)) {
            written[name] = EntryNames(ReadZip(newRomsDir + name));
        }
        EXPECT_EQ(written, c.written);
    }
}

TEST_F(BadDumpWriterTest, BadDumpThatMustExistKeepsTheSetOut) {
    settings.badDumpsMustExist = true;
    // The parent is kept out; its clone needs no bad dump, so its zip holds the ROM it would
    // otherwise have taken from the parent's.
    const std::pair<OutputMode, Written> cases[] = {
        {OutputMode::Merged, {{"beta.zip", {"e.rom"}}}},
        {OutputMode::MergedSplit, {{"betaj.zip", {"e.rom"}}}},
    };
    for (const auto& [mode, expected] : cases) {
        // Only the output is cleared, as the cases differ in layout and share one source zip.
        std::filesystem::remove_all(newRomsDir);
        settings.outputMode = mode;
        CheckAndWrite();
        Written written;
        for (const std::string& name : TreeOf(newRomsDir)) {
            written[name] = EntryNames(ReadZip(newRomsDir + name));
        }
        EXPECT_EQ(written, expected);
    }
    std::filesystem::remove_all(newRomsDir);
    // Found, it is written with the rest.
    WriteZip(SourceZip(1, "beta.zip"), {BadDumpEntry("bad.rom", 256)});
    // bad.rom lies in the second source folder and e.rom in the first, so the set is put together
    // from both. With beta complete, its zip holds the two in the order of the game's ROM lines.
    settings.outputMode = OutputMode::MergedSplit;
    CheckAndWrite();
    EXPECT_EQ(EntryNames(ReadZip(newRomsDir + "beta.zip")),
              (std::vector<std::string>{"e.rom", "bad.rom"}));
}

class UnsafeWriterTest : public SetsTest {};

TEST_F(UnsafeWriterTest, UnsafeNamesWriteNothingOutsideNewRomsDir) {
    LoadResource(
        "game (\n\tname gamma\n"
        "\trom ( name ok.rom size 64 crc 56565656 )\n)\n"
        "game (\n\tname ..\n\tromof gamma\n"
        "\trom ( name ok.rom size 64 crc 56565656 )\n)\n");
    settings.outputMode = OutputMode::Split;
    WriteZip(SourceZip(0, "gamma.zip"), {RomEntry(Rom("56565656 64       ok.rom"))});
    const Block block = BlockOf("gamma");
    // Both sets must be in the block, or the test would pass without the name ".." being tried at
    // all. That set needs only ok.rom, which is found, so its name is what keeps it from getting a
    // zip.
    ASSERT_EQ(block.size(), 2u);
    WriteBlock(block, GatherBlock("gamma"), 0);
    EXPECT_EQ(TreeOf(newRomsDir), std::vector<std::string>{"gamma.zip"});
    EXPECT_FALSE(Exists(appDir + "New ROMs.zip"));
    EXPECT_EQ(EntryNames(ReadZip(newRomsDir + "gamma.zip")), std::vector<std::string>{"ok.rom"});
}

}  // namespace
}  // namespace sw::test
