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

}  // namespace
}  // namespace sw::test
