// Whole runs over a listing with disks: which sets are complete with their CHDs, the warnings
// for CHDs that are none or another disk, the report's and the rebuild's CHD lines, the hard
// links a rebuild places, and the checked copy where no link can be made.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "chd_fixture.h"
#include "folders/io_error.h"
#include "run/output_items.h"
#include "sets/chd_placement.h"
#include "support/test_data.h"

namespace sw::test {
namespace {

const std::vector<std::string> kIncomplete = {"lostdisk", "noshadisk", "notachd", "wrongdisk"};

// The names of the sets the report lists as missing or incomplete, in its order.
std::vector<std::string> MissingNames(const std::string& report) {
    std::vector<std::string> names;
    const std::size_t start = report.find("--------  ------------\r\n");
    const std::size_t end = report.find("\r\n\r\n", start);
    std::size_t at = report.find("\r\n", start) + 2;
    while (at < end) {
        const std::size_t lineEnd = report.find("\r\n", at);
        const std::string line = report.substr(at, lineEnd - at);
        const std::size_t name = line.find_first_not_of(' ', line.find("  "));
        names.push_back(line.substr(name, line.find(' ', name) - name));
        at = lineEnd + 2;
    }
    return names;
}

Options Scan(bool quick) {
    Options options;
    options.quickScan = quick;
    options.saveMissingList = true;
    return options;
}

TEST_F(ChdRunTest, ASetIsCompleteOnlyWithTheCHDsItNeeds) {
    for (const bool quick : {true, false}) {
        SCOPED_TRACE(quick ? "quick scan" : "full scan");
        window.messages.clear();
        Ctl().Start(Scan(quick));
        ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
        const std::string report = Report();
        EXPECT_EQ(MissingNames(report), kIncomplete) << report;
        // The missing disks each on a line of their own, never in a ROM line's form.
        for (const char* line :
             {"disk sha1 none ns.chd", "disk sha1 5555555555555555555555555555555555555555 wd.chd",
              "disk sha1 6666666666666666666666666666666666666666 nc.chd",
              "disk sha1 7777777777777777777777777777777777777777 ld.chd"}) {
            EXPECT_NE(report.find(std::string("\r\n") + line + "\r\n"), std::string::npos) << line;
        }
        EXPECT_EQ(report.find("od.chd"), std::string::npos);  // optional
        EXPECT_EQ(report.find("nd.chd"), std::string::npos);  // never dumped
        ASSERT_EQ(window.messages.size(), 1u);
        const std::string& text = window.messages[0].text;
        EXPECT_NE(text.find("cannot read \"" + romDir + "wrongdisk/wd.chd\": the CHD of set " +
                            "\"wrongdisk\" holds another disk: its header's SHA-1 is " +
                            Sha1Of('9') + ", the listing's " + Sha1Of('5')),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("cannot read \"" + romDir + "notachd/nc.chd\": not a CHD of set " +
                            "\"notachd\": not a CHD file"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("set \"noshadisk\": the listing gives the disk \"ns.chd\" no SHA-1"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("lostdisk"), std::string::npos) << text;  // missing, no warning
    }
}

TEST_F(ChdRunTest, AFifoInACHDsPlaceIsNamedAndNeverWaitedOn) {
    support::MakeFolders(romDir + "lostdisk");
    ASSERT_EQ(mkfifo((romDir + "lostdisk/ld.chd").c_str(), 0644), 0);
    Ctl().Start(Scan(true));
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_EQ(MissingNames(Report()), kIncomplete);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_NE(window.messages[0].text.find(romDir + "lostdisk/ld.chd\": the CHD of set " +
                                           "\"lostdisk\" cannot be opened: not a regular file"),
              std::string::npos)
        << window.messages[0].text;
}

TEST_F(ChdRunTest, WithoutCHDsTheDisksDoNotCount) {
    Options options = Scan(true);
    options.checkChds = false;
    options.outputItem = kSplitItem;
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_NE(Report().find("Classic : 0 of 9 sets are missing or incomplete."), std::string::npos)
        << Report();
    EXPECT_TRUE(window.messages.empty())
        << (window.messages.empty() ? "" : window.messages[0].text);
    for (const std::string& name : FilesIn(NewRoms())) {
        EXPECT_TRUE(name.ends_with(".zip")) << name;  // no set folder, no CHD
    }
}

struct LayoutCase {
    int outputItem;
    // The CHDs of New ROMs, each with its source in the source folder.
    std::vector<std::pair<std::string, std::string>> chds;
};

class ChdRebuildTest : public ChdRunTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ChdRebuildTest, PlacesEachCHDByAHardLinkAndLeavesTheSourcesAsTheyWere) {
    const auto sources = TreeSnapshot(romDir);
    // What an earlier rebuild left: a set folder of CHDs goes, a file that is no CHD stays.
    support::MakeFolders(NewRoms() + "oldset");
    support::WriteFile(NewRoms() + "oldset/old.chd", ChdBytes(Sha1Of('a')));
    support::MakeFolders(NewRoms() + "kparent");
    support::WriteFile(NewRoms() + "kparent/notes.txt", "mine");
    // A link in New ROMs to a source folder: nothing is deleted through it.
    ASSERT_EQ(symlink((romDir + "kclone").c_str(), (NewRoms() + "kclonelink").c_str()), 0);
    Options options = Scan(false);
    options.outputItem = GetParam().outputItem;
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_EQ(MissingNames(Report()), kIncomplete);

    EXPECT_EQ(TreeSnapshot(romDir), sources);
    EXPECT_FALSE(Exists(NewRoms() + "oldset"));
    EXPECT_EQ(support::ReadFile(NewRoms() + "kparent/notes.txt"), "mine");
    std::vector<std::string> placed;
    for (const std::string& set : FilesIn(NewRoms())) {
        if (set.ends_with(".zip") || set == "kclonelink") {
            continue;
        }
        for (const std::string& file : FilesIn(NewRoms() + set)) {
            if (file.ends_with(".chd")) {
                placed.push_back(set + "/" + file);
            }
        }
    }
    std::vector<std::string> expected;
    for (const auto& [target, source] : GetParam().chds) {
        expected.push_back(target);
        EXPECT_EQ(InodeOf(NewRoms() + target), InodeOf(romDir + source)) << target;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(placed, expected);
    // A set whose only needs are CHDs writes no zip; an incomplete one neither.
    EXPECT_FALSE(Exists(NewRoms() + "chdonly.zip"));
    EXPECT_FALSE(Exists(NewRoms() + "wrongdisk.zip"));
    EXPECT_TRUE(Exists(romDir + "kclone/kcdisk.chd"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, ChdRebuildTest,
                         ::testing::Values(LayoutCase{kSplitItem,
                                                      {{"kparent/kpdisk.chd", "kparent/kpdisk.chd"},
                                                       {"kclone/kpdisk.chd", "kparent/kpdisk.chd"},
                                                       {"kclone/kcdisk.chd", "kclone/kcdisk.chd"},
                                                       {"chdonly/only.chd", "chdonly/only.chd"}}},
                                           LayoutCase{kMergedItem,
                                                      {{"kparent/kpdisk.chd", "kparent/kpdisk.chd"},
                                                       {"kclone/kcdisk.chd", "kclone/kcdisk.chd"},
                                                       {"chdonly/only.chd", "chdonly/only.chd"}}},
                                           LayoutCase{kMergedSplitItem,
                                                      {{"kparent/kpdisk.chd", "kparent/kpdisk.chd"},
                                                       {"kclone/kcdisk.chd", "kclone/kcdisk.chd"},
                                                       {"chdonly/only.chd", "chdonly/only.chd"}}},
                                           LayoutCase{kFullSplitItem,
                                                      {{"kparent/kpdisk.chd", "kparent/kpdisk.chd"},
                                                       {"kclone/kpdisk.chd", "kparent/kpdisk.chd"},
                                                       {"kclone/kcdisk.chd", "kclone/kcdisk.chd"},
                                                       {"chdonly/only.chd", "chdonly/only.chd"}}}));

// A link makes the two names one file: what a tool writes into the CHD in New ROMs/ is written
// into the source. With the CHDs copied (the window's "Link CHDs" unticked, --copy-chds) each is
// a file of its own with its source's bytes, and the source keeps its own whatever is done to
// the copy.
TEST_F(ChdRunTest, ALinkedCHDIsTheSourceFileACopiedOneAFileOfItsOwn) {
    const std::pair<const char*, const char*> placed[] = {
        {"kparent/kpdisk.chd", "kparent/kpdisk.chd"},
        {"kclone/kpdisk.chd", "kparent/kpdisk.chd"},
        {"kclone/kcdisk.chd", "kclone/kcdisk.chd"},
        {"chdonly/only.chd", "chdonly/only.chd"}};
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "linked" : "copied");
        std::filesystem::remove_all(NewRoms());
        Options options = Scan(false);
        options.outputItem = kSplitItem;
        options.linkChds = link;
        Ctl().Start(options);
        ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
        EXPECT_EQ(MissingNames(Report()), kIncomplete);
        for (const auto& [target, source] : placed) {
            EXPECT_EQ(InodeOf(NewRoms() + target) == InodeOf(romDir + source), link) << target;
            EXPECT_EQ(support::ReadFile(NewRoms() + target), support::ReadFile(romDir + source))
                << target;
        }
        // No scratch copy is left beside them.
        EXPECT_EQ(FilesIn(NewRoms() + "kclone"),
                  (std::vector<std::string>{"kcdisk.chd", "kpdisk.chd"}));
        // A tool writes into the CHD of New ROMs/.
        const std::string source = romDir + "chdonly/only.chd";
        const std::string before = support::ReadFile(source);
        const int fd = open((NewRoms() + "chdonly/only.chd").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, "XXXX", 4, static_cast<off_t>(before.size()) - 4), 4);
        close(fd);
        EXPECT_EQ(support::ReadFile(source) == before, !link);
        support::WriteFile(source, before);
    }
}

// Clones whose disk lines carry no merge: MAME finds the CHD in the parent's folder, under the
// disk's own name or under the name of the parent's disk with the same SHA-1.
const char* kUnmergedDisks = R"xml(<?xml version="1.0"?>
<mame build="0.251">
	<machine name="mparent">
		<description>Parent</description>
		<rom name="mp.bin" size="16" crc="1c000001"/>
		<disk name="mdisk" sha1="8888888888888888888888888888888888888888"/>
	</machine>
	<machine name="mclone" cloneof="mparent" romof="mparent">
		<description>Clone, same disk name</description>
		<rom name="mc.bin" size="16" crc="1c000002"/>
		<disk name="mdisk" sha1="8888888888888888888888888888888888888888"/>
	</machine>
	<machine name="nclone" cloneof="mparent" romof="mparent">
		<description>Clone, other disk name</description>
		<rom name="nc.bin" size="16" crc="1c000003"/>
		<disk name="renamed" sha1="8888888888888888888888888888888888888888"/>
	</machine>
</mame>
)xml";

TEST_F(ChdRunTest, ACloneTakesItsCHDFromWhereMameFindsIt) {
    WriteResource(kUnmergedDisks);
    WriteZip("mparent", {{"mp.bin", 16, 0x1c000001}});
    WriteZip("mclone", {{"mc.bin", 16, 0x1c000002}});
    WriteZip("nclone", {{"nc.bin", 16, 0x1c000003}});
    WriteChd("mparent/mdisk.chd", ChdBytes(Sha1Of('8')));
    Ctl().Start(Scan(true));
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_NE(Report().find("Classic : 0 of 3 sets are missing or incomplete."), std::string::npos)
        << Report();
    Options options = Scan(false);
    options.outputItem = kSplitItem;
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_NE(Report().find("Classic : 0 of 3 sets are missing or incomplete."), std::string::npos)
        << Report();
    const ino_t source = InodeOf(romDir + "mparent/mdisk.chd");
    for (const char* target : {"mparent/mdisk.chd", "mclone/mdisk.chd", "nclone/renamed.chd"}) {
        EXPECT_EQ(InodeOf(NewRoms() + target), source) << target;
    }
}

// Four sets whose disk is the CHD chdman made of 32 KB of zeros (tests/data/blank-v5.chd):
// whole, cut off before its map, its header on 400 MB of zeros, and its map with a byte changed.
const char* kBlankDisks = R"xml(<?xml version="1.0"?>
<mame build="0.251">
	<machine name="wholedisk">
		<description>Whole</description>
		<rom name="wh.bin" size="16" crc="1d000001"/>
		<disk name="wh" sha1="db4091d5eb63bcfbe70651a40228c2fc4471aa5a"/>
	</machine>
	<machine name="cutdisk">
		<description>Cut short</description>
		<rom name="cu.bin" size="16" crc="1d000002"/>
		<disk name="cu" sha1="db4091d5eb63bcfbe70651a40228c2fc4471aa5a"/>
	</machine>
	<machine name="paddeddisk">
		<description>Header and padding</description>
		<rom name="pa.bin" size="16" crc="1d000003"/>
		<disk name="pa" sha1="db4091d5eb63bcfbe70651a40228c2fc4471aa5a"/>
	</machine>
	<machine name="mapdisk">
		<description>Map damaged</description>
		<rom name="ma.bin" size="16" crc="1d000004"/>
		<disk name="ma" sha1="db4091d5eb63bcfbe70651a40228c2fc4471aa5a"/>
	</machine>
</mame>
)xml";

class DamagedChdRunTest : public ChdRunTest {
  protected:
    DamagedChdRunTest() {
        WriteResource(kBlankDisks);
        const std::pair<const char*, std::uint32_t> zips[] = {{"wholedisk", 0x1d000001},
                                                              {"cutdisk", 0x1d000002},
                                                              {"paddeddisk", 0x1d000003},
                                                              {"mapdisk", 0x1d000004}};
        for (const auto& [set, crc] : zips) {
            WriteZip(set, {{std::string(set).substr(0, 2) + ".bin", 16, crc}});
        }
        const std::string blank = support::ReadFile(support::TestDataFile("blank-v5.chd"));
        WriteChd("wholedisk/wh.chd", blank);
        WriteChd("cutdisk/cu.chd", blank.substr(0, 150));
        // Sparse: the 400 MB cost no room.
        WriteChd("paddeddisk/pa.chd", blank.substr(0, 124));
        EXPECT_EQ(truncate((romDir + "paddeddisk/pa.chd").c_str(), 400 << 20), 0);
        std::string damaged = blank;
        damaged[186 + 16 + 8] ^= 0x20;  // a bit of the stored hunk's CRC-16 in the map
        WriteChd("mapdisk/ma.chd", damaged);
    }
    std::string Warnings() const {
        return window.messages.empty() ? "" : window.messages.back().text;
    }
    std::string Warned(const std::string& chd, const std::string& set) const {
        return "cannot read \"" + romDir + chd + "\": set \"" + set + "\": ";
    }
};

TEST_F(DamagedChdRunTest, ACHDIsJudgedByWhatItsHeaderPointsAtTooNotByItsSha1Alone) {
    const std::string cut = Warned("cutdisk/cu.chd", "cutdisk") +
                            "the CHD is cut short: it needs at least 202 bytes, the file has 150";
    const std::string padded = Warned("paddeddisk/pa.chd", "paddeddisk") +
                               "the CHD's map is damaged: its map header gives it no bytes for 8 "
                               "hunks";
    const std::string map =
        Warned("mapdisk/ma.chd", "mapdisk") + "the CHD's map is damaged: its CRC-16 is ";
    const struct {
        const char* what;
        bool quick;
        int outputItem;
        std::vector<std::string> incomplete;
    } runs[] = {
        // The quick scan reads no map: a map that fails its CRC-16 goes unseen there.
        {"quick scan", true, kScanOnlyItem, {"cutdisk", "paddeddisk"}},
        {"full scan", false, kScanOnlyItem, {"cutdisk", "mapdisk", "paddeddisk"}},
        {"rebuild", false, kSplitItem, {"cutdisk", "mapdisk", "paddeddisk"}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        window.messages.clear();
        Options options = Scan(run.quick);
        options.outputItem = run.outputItem;
        Ctl().Start(options);
        ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
        EXPECT_EQ(MissingNames(Report()), run.incomplete) << Report();
        EXPECT_NE(Warnings().find(cut), std::string::npos) << Warnings();
        EXPECT_NE(Warnings().find(padded), std::string::npos) << Warnings();
        EXPECT_EQ(Warnings().find(map) != std::string::npos, !run.quick) << Warnings();
    }
    // The rebuild placed the whole CHD alone, by a hard link.
    EXPECT_EQ(InodeOf(NewRoms() + "wholedisk/wh.chd"), InodeOf(romDir + "wholedisk/wh.chd"));
    for (const char* set : {"cutdisk", "paddeddisk", "mapdisk"}) {
        EXPECT_FALSE(Exists(NewRoms() + set)) << set;
        EXPECT_FALSE(Exists(NewRoms() + set + ".zip")) << set;
    }
}

int CrossDevice(const char*, int, const char*) {
    errno = EXDEV;
    return -1;
}

TEST_F(ChdRunTest, WhereNoLinkCanBeMadeACheckedCopyStandsIn) {
    const std::string out = root + "out/";
    support::MakeFolders(out);
    const int folder = open(out.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    const std::string source = romDir + "kparent/kpdisk.chd";
    PlaceChd(source, folder, "kpdisk.chd", out + "kpdisk.chd", CrossDevice);
    EXPECT_EQ(support::ReadFile(out + "kpdisk.chd"), support::ReadFile(source));
    EXPECT_NE(InodeOf(out + "kpdisk.chd"), InodeOf(source));

    // A source that turned out no CHD leaves no copy behind, and is itself untouched.
    const std::string text = support::ReadFile(romDir + "notachd/nc.chd");
    EXPECT_THROW(PlaceChd(romDir + "notachd/nc.chd", folder, "nc.chd", out + "nc.chd", CrossDevice),
                 IoError);
    EXPECT_FALSE(Exists(out + "nc.chd"));
    EXPECT_EQ(support::ReadFile(romDir + "notachd/nc.chd"), text);
    // A name taken in the staging folder is never written into.
    support::WriteFile(out + "taken.chd", "keep");
    EXPECT_THROW(PlaceChd(source, folder, "taken.chd", out + "taken.chd", CrossDevice), IoError);
    EXPECT_EQ(support::ReadFile(out + "taken.chd"), "keep");
    close(folder);
}

}  // namespace
}  // namespace sw::test
