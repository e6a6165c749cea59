// "Missing Games.dat" read back as the database of an empty program folder lists exactly what
// the report of the run that wrote it lists; the owned-only report leaves out exactly the sets
// of which nothing was found.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chd_fixture.h"
#include "run/fixdat.h"
#include "run_fixture.h"
#include "support/collection.h"
#include "support/output_audit.h"
#include "support/test_data.h"

namespace sw::test {

namespace {

using support::Collection;
using support::CollectionSet;

// The lists of a report, the titles and rules left out: each group's set lines under a line
// naming the group, then the "Missing ROMs" lines.
std::vector<std::string> ReportLists(const std::string& report) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < report.size()) {
        const std::size_t end = report.find("\r\n", at);
        lines.push_back(report.substr(at, end - at));
        at = end == std::string::npos ? report.size() : end + 2;
    }
    std::vector<std::string> lists;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.starts_with("Classic : ") || line.starts_with("NeoGeo : ")) {
            lists.push_back(line.substr(0, line.find(' ')) + " sets:");
            i += 5;  // rule, empty line, the two heading lines
            for (; i < lines.size() && !lines[i].empty(); ++i) {
                lists.push_back(lines[i]);
            }
        } else if (line == std::string(21, ' ') + "Missing ROMs") {
            lists.push_back("Missing ROMs:");
            // What the report says of the user's own files (a wrong file under a ROM's name)
            // no database can say again.
            std::copy_if(lines.begin() + static_cast<std::ptrdiff_t>(i) + 3, lines.end(),
                         std::back_inserter(lists), [](const std::string& l) {
                             return !l.starts_with("(wrong ") && !l.starts_with("(damaged ");
                         });
            break;
        }
    }
    return lists;
}

// The 0.37b5 database, half complete: a third of the sets without a zip, a fifth of the ROMs
// left out of the others. The first Classic and the first NeoGeo clone of a family lack their
// zips while their parents are complete, so that the fixdat holds clones without their parents.
struct HalfCompleteCollection {
    support::TempFolder folder{"sw-fixdat"};
    std::string romDir = folder.MakeFolder("roms");
    Collection collection;

    HalfCompleteCollection() {
        support::CollectionOptions options;
        options.missingSetFraction = 0.35;
        options.missingRomFraction = 0.2;
        options.sizeCap = 16;
        options.seed = 18;
        collection =
            support::BuildCollection(support::DataFileText("mame-0.37b5.dat"), romDir, options);
        bool classicDone = false;
        bool neoGeoDone = false;
        for (const CollectionSet& clone : collection.sets) {
            const CollectionSet* parent = Find(clone.parent);
            if (parent == nullptr) {
                continue;
            }
            const bool neoGeo = parent->parent == "neogeo";
            bool& done = neoGeo ? neoGeoDone : classicDone;
            if (!done) {
                support::WriteRomZip(romDir + parent->name + ".zip", parent->roms);
                std::remove((romDir + clone.name + ".zip").c_str());
                done = true;
            }
        }
    }
    const CollectionSet* Find(const std::string& name) const {
        const auto it = std::find_if(collection.sets.begin(), collection.sets.end(),
                                     [&](const CollectionSet& set) { return set.name == name; });
        return it == collection.sets.end() ? nullptr : &*it;
    }
};

const HalfCompleteCollection& SharedCollection() {
    static const auto* shared = new HalfCompleteCollection();
    return *shared;
}

struct FixdatCase {
    const char* name;
    bool classic, neoGeo, splitScan, badDumps;
    bool quickScan = true;
    bool biosSets = false;
    bool ownedOnly = false;  // of the run that writes the fixdat
};

void PrintTo(const FixdatCase& c, std::ostream* out) {
    *out << c.name;
}

class FixdatReadBackTest : public RunTest, public ::testing::WithParamInterface<FixdatCase> {
  protected:
    Options RunOptions() const {
        const FixdatCase& c = GetParam();
        Options options;
        options.classic = c.classic;
        options.neoGeo = c.neoGeo;
        options.splitScan = c.splitScan;
        options.badDumpsMustExist = c.badDumps;
        options.quickScan = c.quickScan;
        options.biosSets = c.biosSets;
        options.saveMissingList = true;
        return options;
    }
};

TEST_P(FixdatReadBackTest, ListsTheSameSetsAndRomsAsTheReport) {
    const HalfCompleteCollection& shared = SharedCollection();
    WriteResource(shared.collection.resourceText);
    Options options = RunOptions();
    options.saveFixdat = true;
    options.ownedOnly = GetParam().ownedOnly;
    Ctl().RomPaths = {shared.romDir};
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    const std::vector<std::string> expected = ReportLists(Report());
    ASSERT_GT(expected.size(), 10u);
    const std::string fixdat = support::ReadFile(appDir + "Missing Games.dat");

    // An empty program folder whose database is the fixdat, with the same options.
    const std::string emptyApp = root + "readback/";
    const std::string noRoms = root + "nothing/";
    support::MakeFolders(noRoms);
    support::MakeFolders(emptyApp);
    support::WriteFile(emptyApp + "Setwright.res", fixdat);
    RecordingWindow readBackWindow;
    Controller readBack(readBackWindow, emptyApp, "");
    readBack.RomPaths = {noRoms};
    readBack.Start(RunOptions());
    ASSERT_EQ(readBack.LastOutcome(), RunOutcome::Completed) << readBack.LastError();
    const std::vector<std::string> actual =
        ReportLists(support::ReadFile(emptyApp + "Missing Games.txt"));
    EXPECT_EQ(actual.size(), expected.size());
    // Lines that differ, each named on its own: the lists run to thousands of lines.
    for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        if (actual[i] != expected[i]) {
            ADD_FAILURE() << "line " << i << ": read back \"" << actual[i] << "\", report \""
                          << expected[i] << "\"";
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    OptionTables, FixdatReadBackTest,
    ::testing::Values(FixdatCase{"Classic", true, false, false, false},
                      FixdatCase{"ClassicSplitScan", true, false, true, false},
                      FixdatCase{"ClassicBadDumps", true, false, false, true},
                      FixdatCase{"ClassicSplitScanBadDumpsFullScan", true, false, true, true,
                                 false},
                      FixdatCase{"NeoGeo", false, true, false, false},
                      FixdatCase{"NeoGeoSplitScanBadDumps", false, true, true, true},
                      FixdatCase{"Both", true, true, false, false},
                      FixdatCase{"BothSplitScanBadDumps", true, true, true, true},
                      FixdatCase{"BothWithBiosSets", true, true, true, false, true, true},
                      FixdatCase{"BothOwnedOnly", true, true, false, true, true, false, true}),
    [](const ::testing::TestParamInfo<FixdatCase>& info) { return info.param.name; });

class FixdatDisksTest : public ChdRunTest {};

// The disks whose CHDs are missing go into the fixdat as disk lines, and its read-back lacks
// the same disks of the same sets.
TEST_F(FixdatDisksTest, ListsTheMissingDisksAndReadsBackTheSame) {
    Options options;
    options.saveMissingList = true;
    options.saveFixdat = true;
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    const std::string fixdat = support::ReadFile(appDir + "Missing Games.dat");
    for (const std::string& line :
         {"<disk name=\"ld\" sha1=\"" + Sha1Of('7') + "\"/>",
          "<disk name=\"wd\" sha1=\"" + Sha1Of('5') + "\"/>", std::string("<disk name=\"ns\"/>")}) {
        EXPECT_NE(fixdat.find("\t\t" + line + "\r\n"), std::string::npos) << line << "\n" << fixdat;
    }
    EXPECT_EQ(fixdat.find("kpdisk"), std::string::npos) << fixdat;
    const std::vector<std::string> expected = ReportLists(Report());

    const std::string emptyApp = root + "readback/";
    const std::string noRoms = root + "nothing/";
    support::MakeFolders(noRoms);
    support::MakeFolders(emptyApp);
    support::WriteFile(emptyApp + "Setwright.res", fixdat);
    RecordingWindow readBackWindow;
    Controller readBack(readBackWindow, emptyApp, "");
    readBack.RomPaths = {noRoms};
    options.saveFixdat = false;
    readBack.Start(options);
    ASSERT_EQ(readBack.LastOutcome(), RunOutcome::Completed) << readBack.LastError();
    EXPECT_EQ(ReportLists(support::ReadFile(emptyApp + "Missing Games.txt")), expected);
}

// A parent with a bad dump, its clone, and a NeoGeo game, in the text form.
constexpr const char* kSmallDatabase =
    "game (\n"
    "\tname ab&c\n"
    "\tdescription \"Tom & Jerry <\\\"Japan\\\">\"\n"
    "\trom ( name a<1>.bin size 16 crc 11111111 )\n"
    "\trom ( name a2.bin size 16 crc 00000000 )\n"
    ")\n"
    "game (\n"
    "\tname abj\n"
    "\tdescription \"AB (J)\"\n"
    "\tromof ab&c\n"
    "\trom ( name a<1>.bin merge a<1>.bin size 16 crc 11111111 )\n"
    "\trom ( name j1.bin size 16 crc 22222222 )\n"
    ")\n"
    "resource (\n"
    "\tname neogeo\n"
    "\tdescription \"Neo Geo BIOS\"\n"
    "\trom ( name neo-geo.rom size 16 crc 33333333 )\n"
    ")\n"
    "game (\n"
    "\tname fight\n"
    "\tdescription \"Fight\"\n"
    "\tromof neogeo\n"
    "\trom ( name f1.bin size 16 crc 44444444 )\n"
    ")\n";

class FixdatRunTest : public RunTest {};

// The DAT's own form: escaped names and descriptions, a header, nodump, cloneof and romof, the
// BIOS set a listed game runs on with no ROMs of its own.
TEST_F(FixdatRunTest, WritesALogiqxDatOfTheMissingRoms) {
    WriteResource(kSmallDatabase);
    Options options;
    options.classic = options.neoGeo = true;
    options.badDumpsMustExist = true;
    options.splitScan = true;
    options.saveFixdat = true;
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_EQ(Ctl().Summary().fixdatPath, appDir + "Missing Games.dat");
    const std::string dat = support::ReadFile(appDir + "Missing Games.dat");
    for (const char* part : {
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n",
             "\t<header>\r\n\t\t<name>Missing Games</name>\r\n\t\t<description>",
             "\t\t<version>",
             "\t\t<date>",
             "\t<game name=\"ab&amp;c\">\r\n"
             "\t\t<description>Tom &amp; Jerry &lt;&quot;Japan&quot;&gt;</description>\r\n"
             "\t\t<rom name=\"a&lt;1&gt;.bin\" size=\"16\" crc=\"11111111\"/>\r\n"
             "\t\t<rom name=\"a2.bin\" size=\"16\" status=\"nodump\"/>\r\n"
             "\t</game>\r\n",
             "\t<game name=\"abj\" cloneof=\"ab&amp;c\" romof=\"ab&amp;c\">\r\n",
             "\t<game name=\"neogeo\" isbios=\"yes\">\r\n"
             "\t\t<description>Neo Geo BIOS</description>\r\n\t</game>\r\n",
             "\t<game name=\"fight\" romof=\"neogeo\">\r\n",
             "</datafile>\r\n",
         }) {
        EXPECT_NE(dat.find(part), std::string::npos) << part << "\nnot in:\n" << dat;
    }
}

// The ROMs each set lacks are recorded for the fixdat, while the report stays as it is without
// the list of missing ROMs; a run without the option leaves no fixdat (nor an old one).
TEST_F(FixdatRunTest, TheReportIsTheSameWithOrWithoutTheFixdat) {
    WriteResource(kSmallDatabase);
    WriteZip("abj", {{"j1.bin", 16, 0x22222222}});
    Options options;
    options.classic = options.neoGeo = true;
    options.saveFixdat = true;
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    const std::string withFixdat = Report();
    EXPECT_EQ(withFixdat.find("Missing ROMs"), std::string::npos);
    const std::string dat = support::ReadFile(appDir + "Missing Games.dat");
    EXPECT_NE(dat.find("<rom name=\"a&lt;1&gt;.bin\" size=\"16\" crc=\"11111111\"/>"),
              std::string::npos)
        << dat;
    EXPECT_NE(dat.find("<rom name=\"f1.bin\""), std::string::npos) << dat;

    options.saveFixdat = false;
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_EQ(Report(), withFixdat);
    EXPECT_FALSE(Exists(appDir + "Missing Games.dat"));
}

TEST(XmlEscaped, EntitiesLatin1AndControlCharacters) {
    EXPECT_EQ(XmlEscaped("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d&apos;");
    EXPECT_EQ(XmlEscaped("caf\xc3\xa9"), "caf\xc3\xa9");  // UTF-8 kept
    EXPECT_EQ(XmlEscaped("caf\xe9"), "caf\xc3\xa9");      // Latin-1 made UTF-8
    EXPECT_EQ(XmlEscaped(std::string("a\x01"
                                     "b\tc",
                                     5)),
              "ab&#9;c");
}

// Complete, incomplete and absent sets: --owned-only leaves exactly the absent ones out of the
// set and ROM lists, and the titles still count them. In a split scan the clone abj lacks the ROM
// it shares with its parent; fight and the parent ab&c are absent.
TEST_F(FixdatRunTest, OwnedOnlyLeavesOutExactlyTheSetsOfWhichNothingWasFound) {
    WriteResource(std::string(kSmallDatabase) +
                  "game (\n\tname whole\n\tdescription \"Whole\"\n"
                  "\trom ( name w.bin size 16 crc 55555555 )\n)\n");
    WriteZip("abj", {{"j1.bin", 16, 0x22222222}});
    WriteZip("whole", {{"w.bin", 16, 0x55555555}});
    Options options;
    options.classic = options.neoGeo = true;
    options.splitScan = true;
    options.saveMissingList = options.ownedOnly = true;
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_EQ(ReportLists(Report()),
              (std::vector<std::string>{"Classic sets:", "ab&c      abj       \"AB (J)\"",
                                        "NeoGeo sets:", "Missing ROMs:", "[abj]",
                                        "11111111 16       a<1>.bin", ""}));
    EXPECT_NE(Report().find("Classic : 2 of 3 sets are missing or incomplete."), std::string::npos);
    EXPECT_NE(Report().find("NeoGeo : 1 of 1 sets are missing or incomplete."), std::string::npos);
}

// The same over a generated collection: every set of a family without any zip is left out,
// every set whose own zip is there stays, and the titles are those of the full report.
TEST_F(FixdatRunTest, OwnedOnlyOverAGeneratedCollection) {
    support::CollectionOptions made;
    made.maxSets = 400;
    made.missingSetFraction = 0.3;
    made.missingRomFraction = 0.2;
    made.sizeCap = 16;
    const Collection collection =
        support::BuildCollection(support::DataFileText("mame-0.37b5.dat"), romDir, made);
    WriteResource(collection.resourceText);
    std::map<std::string, const CollectionSet*> byName;
    for (const CollectionSet& set : collection.sets) {
        byName[set.name] = &set;
    }
    // The family of a set: its parent's name (a romof that names a set of the collection other
    // than neogeo), else its own.
    const auto Family = [&](const CollectionSet& set) {
        return set.parent.empty() || set.parent == "neogeo" || !byName.contains(set.parent)
                   ? set.name
                   : set.parent;
    };
    std::map<std::string, bool> familyHasZip;
    for (const CollectionSet& set : collection.sets) {
        familyHasZip[Family(set)] = familyHasZip[Family(set)] || set.zipWritten;
    }
    Options options;
    options.classic = true;  // the first sets of the file hold no NeoGeo game
    options.saveMissingList = true;
    for (const bool splitScan : {false, true}) {
        options.splitScan = splitScan;
        options.ownedOnly = false;
        Ctl().Start(options);
        ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
        const std::string full = Report();
        options.ownedOnly = true;
        Ctl().Start(options);
        ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
        const std::string owned = Report();

        const std::vector<std::string> kept = support::ReportedMissingSets(owned);
        std::size_t absent = 0, incomplete = 0;
        for (const std::string& name : support::ReportedMissingSets(full)) {
            ASSERT_TRUE(byName.contains(name)) << name;
            const CollectionSet& set = *byName[name];
            const bool isKept = std::find(kept.begin(), kept.end(), name) != kept.end();
            if (!familyHasZip[Family(set)]) {
                EXPECT_FALSE(isKept) << name << ", split scan " << splitScan;
                ++absent;
            } else if (set.zipWritten) {
                EXPECT_TRUE(isKept) << name << ", split scan " << splitScan;
                ++incomplete;
            }
        }
        EXPECT_GT(absent, 5u);
        EXPECT_GT(incomplete, 5u);
        std::vector<std::string> fullLists = ReportLists(full);
        std::vector<std::string> ownedLists = ReportLists(owned);
        EXPECT_LT(ownedLists.size(), fullLists.size());
        EXPECT_EQ(owned.substr(0, owned.find("Parent:")), full.substr(0, full.find("Parent:")));
        // The ROM list holds exactly the listed sets.
        std::size_t entries = 0;
        for (std::size_t at = owned.find("\r\n["); at != std::string::npos;
             at = owned.find("\r\n[", at + 1)) {
            ++entries;
        }
        EXPECT_EQ(entries, kept.size());
    }
}

// A listing of today's kind: a game that uses a device (not checked as a set of its own here,
// and lacking a ROM), a parent lacking a ROM, and a clone whose every ROM is its parent's.
constexpr const char* kDevicesAndMerges = R"xml(<?xml version="1.0"?>
<mame build="0.251">
	<machine name="gamedev">
		<description>Game With A Device</description>
		<rom name="g.bin" size="16" crc="5a000001"/>
		<device_ref name="sndchip"/>
	</machine>
	<machine name="sndchip" isdevice="yes" runnable="no">
		<description>Sound Chip</description>
		<rom name="snd.bin" size="16" crc="5a000002"/>
		<rom name="snd2.bin" size="16" crc="5a000005"/>
	</machine>
	<machine name="gparent">
		<description>Parent</description>
		<rom name="p1.bin" size="16" crc="5a000003"/>
		<rom name="p2.bin" size="16" crc="5a000004" sha1="0123456789abcdef0123456789abcdef01234567"/>
	</machine>
	<machine name="allshared" cloneof="gparent" romof="gparent">
		<description>Clone Of Shared ROMs</description>
		<rom name="p1.bin" merge="p1.bin" size="16" crc="5a000003"/>
		<rom name="p2.bin" merge="p2.bin" size="16" crc="5a000004" sha1="0123456789abcdef0123456789abcdef01234567"/>
	</machine>
</mame>
)xml";

// The fixdat keeps what the audit needs to give the same verdicts: the device a game uses (with
// the device's lacking ROM, since the run did not list the device), a clone's merges, and the
// listing's SHA-1; read back as the database over the same folder, the report is the same.
TEST_F(FixdatRunTest, ReadsBackToTheSameReportWithDevicesAndMerges) {
    WriteResource(kDevicesAndMerges);
    WriteZip("gamedev", {{"g.bin", 16, 0x5a000001}});
    WriteZip("sndchip", {{"snd2.bin", 16, 0x5a000005}});
    WriteZip("gparent", {{"p1.bin", 16, 0x5a000003}});
    for (const bool biosSets : {false, true}) {
        SCOPED_TRACE(biosSets ? "with device sets" : "without device sets");
        Options options;
        options.biosSets = biosSets;
        options.saveMissingList = true;
        options.saveFixdat = true;
        Ctl().Start(options);
        ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
        const std::string dat = support::ReadFile(appDir + "Missing Games.dat");
        for (const char* part :
             {"<device_ref name=\"sndchip\"/>", "<game name=\"sndchip\" isdevice=\"yes\">",
              "<rom name=\"snd.bin\" size=\"16\" crc=\"5a000002\"/>",
              "<rom name=\"p2.bin\" merge=\"p2.bin\" size=\"16\" crc=\"5a000004\" "
              "sha1=\"0123456789abcdef0123456789abcdef01234567\"/>"}) {
            EXPECT_NE(dat.find(part), std::string::npos) << part << "\n" << dat;
        }
        const std::vector<std::string> expected = ReportLists(Report());
        ASSERT_NE(std::find(expected.begin(), expected.end(),
                            "(needs device sndchip: missing or incomplete)"),
                  expected.end());

        const std::string readBackApp = root + (biosSets ? "readback-devices/" : "readback/");
        support::MakeFolders(readBackApp);
        support::WriteFile(readBackApp + "Setwright.res", dat);
        RecordingWindow readBackWindow;
        Controller readBack(readBackWindow, readBackApp, "");
        readBack.RomPaths = {romDir};
        options.saveFixdat = false;
        readBack.Start(options);
        ASSERT_EQ(readBack.LastOutcome(), RunOutcome::Completed) << readBack.LastError();
        EXPECT_EQ(ReportLists(support::ReadFile(readBackApp + "Missing Games.txt")), expected);
    }
}

}  // namespace

}  // namespace sw::test
