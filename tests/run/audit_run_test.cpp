// Runs whose report must say what MAME finds: a set is reported complete only when the zips of
// New ROMs (or, for a scan, of the source folders) make it whole for MAME.

#include <gtest/gtest.h>

#include "run_fixture.h"
#include "support/output_audit.h"

namespace sw::test {
namespace {

const support::Rom kShared{"a.rom", 1024, 0x0000a001};
const support::Rom kParentOwn{"b.rom", 1024, 0x0000b001};
const support::Rom kCloneOwn{"c.rom", 1024, 0x0000c001};

// A parent and a clone that shares a.rom with it.
const char* const kFamily =
    "game (\r\n\tname par\r\n\tdescription \"Parent\"\r\n"
    "\trom ( name a.rom size 1024 crc 0000a001 )\r\n"
    "\trom ( name b.rom size 1024 crc 0000b001 )\r\n)\r\n"
    "game (\r\n\tname clo\r\n\tdescription \"Clone\"\r\n\tcloneof par\r\n\tromof par\r\n"
    "\trom ( name a.rom merge a.rom size 1024 crc 0000a001 )\r\n"
    "\trom ( name c.rom size 1024 crc 0000c001 )\r\n)\r\n";

class AuditRunTest : public RunTest {
  protected:
    void Run(int outputItem) {
        Options options;
        options.outputItem = outputItem;
        options.saveMissingList = true;
        Ctl().Start(options);
        ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    }
};

// The shared ROM is nowhere: neither set runs, in any layout, and neither gets a zip.
TEST_F(AuditRunTest, ACloneWhoseParentLacksTheSharedRomIsIncomplete) {
    WriteResource(kFamily);
    WriteZip("par", {kParentOwn});
    WriteZip("clo", {kCloneOwn});
    for (const int item : {kScanOnlyItem, kMergedItem, kMergedSplitItem, kSplitItem}) {
        SCOPED_TRACE(item);
        Run(item);
        EXPECT_EQ(support::ReportedMissingSets(Report()), (std::vector<std::string>{"par", "clo"}))
            << Report();
        EXPECT_FALSE(Exists(NewRoms() + "clo.zip"));
        EXPECT_FALSE(Exists(NewRoms() + "par.zip"));
    }
}

// The parent's ROM lies only in the clone's zip: a scan calls the parent incomplete, as MAME
// never looks in a clone's zip; a rebuild takes it from there and writes both.
TEST_F(AuditRunTest, AParentsRomInItsClonesZipServesOnlyARebuild) {
    WriteResource(kFamily);
    WriteZip("par", {kParentOwn});
    WriteZip("clo", {kCloneOwn, kShared});
    Run(kScanOnlyItem);
    EXPECT_EQ(support::ReportedMissingSets(Report()), (std::vector<std::string>{"par"}));
    for (const int item : {kMergedItem, kMergedSplitItem, kSplitItem}) {
        SCOPED_TRACE(item);
        Run(item);
        EXPECT_TRUE(support::ReportedMissingSets(Report()).empty()) << Report();
        EXPECT_TRUE(Exists(NewRoms() + "par.zip"));
    }
}

// A zip named in another letter case is not opened by MAME: a scan calls its set missing and
// names the zip; a rebuild takes its ROMs and writes the zip under the listing's name.
TEST_F(AuditRunTest, AZipInAnotherLetterCaseServesOnlyARebuild) {
    WriteResource(kFamily);
    WriteZip("PAR", {kShared, kParentOwn});
    WriteZip("clo", {kCloneOwn});
    Run(kScanOnlyItem);
    EXPECT_EQ(support::ReportedMissingSets(Report()), (std::vector<std::string>{"par", "clo"}));
    ASSERT_FALSE(window.messages.empty());
    EXPECT_NE(window.messages.back().text.find(romDir + "PAR.zip"), std::string::npos);
    Run(kSplitItem);
    EXPECT_TRUE(support::ReportedMissingSets(Report()).empty()) << Report();
    EXPECT_TRUE(Exists(NewRoms() + "par.zip"));
}

// An old listing's BIOS written as a game (MAME 0.78's namcoc76): "zbios" is a game that "tgame"
// runs on (romof without cloneof), and whose ROM tgame lists as shared. Its zip is written before
// tgame's plan is judged, so tgame, whose search path reaches zbios.zip, is complete in every
// layout, although zbios comes after it in name order.
TEST_F(AuditRunTest, AGameOthersRunOnIsRebuiltBeforeThem) {
    WriteResource(std::string(kFamily) +
                  "game (\r\n\tname zbios\r\n\tdescription \"BIOS as a game\"\r\n"
                  "\trom ( name bios.rom size 1024 crc 0000d001 )\r\n)\r\n"
                  "game (\r\n\tname tgame\r\n\tdescription \"Runs on it\"\r\n\tromof zbios\r\n"
                  "\trom ( name t.rom size 1024 crc 0000e001 )\r\n"
                  "\trom ( name bios.rom merge bios.rom size 1024 crc 0000d001 )\r\n)\r\n");
    WriteZip("par", {kParentOwn, kShared});
    WriteZip("clo", {kCloneOwn});
    WriteZip("zbios", {{"bios.rom", 1024, 0x0000d001}});
    WriteZip("tgame", {{"t.rom", 1024, 0x0000e001}});
    for (const int item : {kScanOnlyItem, kMergedItem, kMergedSplitItem, kSplitItem}) {
        SCOPED_TRACE(item);
        Run(item);
        EXPECT_TRUE(support::ReportedMissingSets(Report()).empty()) << Report();
        if (item != kScanOnlyItem) {
            EXPECT_TRUE(Exists(NewRoms() + "tgame.zip"));
            EXPECT_TRUE(Exists(NewRoms() + "zbios.zip"));
        }
    }
}

}  // namespace
}  // namespace sw::test
