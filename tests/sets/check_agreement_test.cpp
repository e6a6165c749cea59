// The quick and the full scan judge readable bytes alike: both go by MAME's audit, so on the same
// zips they call the same sets incomplete. The family is laid out as merged DATs of clone-heavy
// collections write it: the clone's own ROMs named "clone\rom".

#include <gtest/gtest.h>

#include <algorithm>

#include "sets_fixture.h"

namespace sw::test {
namespace {

using support::BadDumpEntry;
using support::OverlongEntry;
using support::RomEntry;
using support::RomEntryAs;
using support::WriteZip;
using support::ZipEntry;

constexpr const char* kFamily =
    "game (\n\tname hb\n"
    "\trom ( name a.rom size 1024 crc a1a1a1a1 )\n"
    "\trom ( name bad.rom size 256 crc 00000000 )\n)\n"
    "game (\n\tname hbx\n\tromof hb\n"
    "\trom ( name a.rom merge a.rom size 1024 crc a1a1a1a1 )\n"
    "\trom ( name hbx\\bad.rom size 256 crc 00000000 )\n"
    "\trom ( name hbx\\d.rom size 1024 crc d4d4d4d4 )\n)\n";

// The entries of the clone's two ROMs under a stored name.
ZipEntry CloneBad(const std::string& stored, std::uint64_t size = 256) {
    return BadDumpEntry(stored, size, 5);
}
ZipEntry CloneD(const std::string& stored) {
    return RomEntryAs(Rom(kD), stored);
}
ZipEntry LongD(const std::string& stored, bool leadingIsRom) {
    ZipEntry entry = OverlongEntry(Rom(kD), 100, leadingIsRom);
    entry.storedName = stored;
    return entry;
}

class CheckAgreementTest : public SetsTest {
  protected:
    void SetUp() override {
        LoadResource(kFamily);
        settings.outputMode = OutputMode::ScanOnly;
        settings.badDumpsMustExist = true;
    }

    // The names of the sets that the scan finds missing or incomplete.
    std::vector<std::string> Judge(bool quick) {
        std::vector<std::string> names;
        for (const MissingSet& set : Scan("hb", quick).missing.sets) {
            names.emplace_back(TrimBlanks(set.line.name));
        }
        return names;
    }
};

TEST_F(CheckAgreementTest, QuickAndFullCheckAgreeOnEveryFixture) {
    using Names = std::vector<std::string>;
    const ZipEntry a = RomEntry(Rom(kA));
    const ZipEntry bad = BadDumpEntry("bad.rom", 256, 4);
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
        Names incomplete;
    } cases[] = {
        {"every ROM under its path", {a, bad, CloneBad("hbx/bad.rom"), CloneD("hbx/d.rom")}, {}},
        {"upper case", {a, bad, CloneBad("HBX/BAD.ROM"), CloneD("d.rom")}, {}},
        // MAME takes a stored name as written: only "/" separates its folders.
        {"backslash", {a, bad, CloneBad("hbx\\bad.rom"), CloneD("d.rom")}, {"hbx"}},
        {"the clone's bad dump at the top only", {a, bad, CloneD("hbx/d.rom")}, {"hbx"}},
        {"the clone's bad dump in another folder",
         {a, bad, CloneBad("other/bad.rom"), CloneD("hbx/d.rom")},
         {"hbx"}},
        // An entry longer than its ROM is of the wrong length to MAME, whatever it begins with.
        {"the clone's bad dump longer",
         {a, bad, CloneBad("hbx/bad.rom", 300), CloneD("x")},
         {"hbx"}},
        {"an over-long ROM in its folder",
         {a, bad, CloneBad("hbx/bad.rom"), LongD("hbx/d.rom", true)},
         {"hbx"}},
        {"an over-long ROM outside its folder",
         {a, bad, CloneBad("hbx/bad.rom"), LongD("d.rom", true)},
         {"hbx"}},
        {"an over-long ROM of other bytes",
         {a, bad, CloneBad("hbx/bad.rom"), LongD("hbx/d.rom", false)},
         {"hbx"}},
        // A name without a folder is the last component of any path.
        {"the clone's bad dump serves the parent's name",
         {a, CloneBad("hbx/bad.rom"), CloneD("d")},
         {}},
        {"no bad dump at all", {a, CloneD("hbx/d.rom")}, {"hb", "hbx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteZip(SourceZip(0, "hb.zip"), c.entries, 6);
        const std::vector<std::string> quick = Judge(true);
        EXPECT_EQ(quick, c.incomplete);
        EXPECT_EQ(Judge(false), quick);
        EXPECT_TRUE(warnings.empty()) << warnings.Lines().front();
    }
}

// A rebuild finds the clone's ROMs under their paths and writes them so, with "/".
TEST_F(CheckAgreementTest, RebuildWritesRomsWithFoldersUnderTheirPaths) {
    WriteZip(SourceZip(0, "hb.zip"), {RomEntry(Rom(kA)), BadDumpEntry("bad.rom", 256, 4),
                                      CloneBad("HBX\\bad.rom"), CloneD("hbx/d.rom")});
    for (const OutputMode mode : {OutputMode::Merged, OutputMode::MergedSplit}) {
        SCOPED_TRACE(static_cast<int>(mode));
        std::filesystem::remove_all(newRomsDir);
        settings.outputMode = mode;
        const BlockOutcome outcome = CheckAndRebuildBlock(Env(), BlockOf("hb"), SetDir("hb"));
        ASSERT_EQ(outcome.error, "");
        EXPECT_TRUE(outcome.missing.sets.empty());
        const std::vector<ReadEntry> clone =
            ReadZip(newRomsDir + (mode == OutputMode::Merged ? "hb.zip" : "hbx.zip"));
        const std::vector<std::string> names = EntryNames(clone);
        EXPECT_NE(std::find(names.begin(), names.end(), "hbx/bad.rom"), names.end());
        EXPECT_NE(std::find(names.begin(), names.end(), "hbx/d.rom"), names.end());
        for (const ReadEntry& entry : clone) {
            if (entry.name == "hbx/bad.rom") {
                EXPECT_EQ(entry.data, CloneBad("").data);
            }
        }
    }
}

}  // namespace
}  // namespace sw::test
