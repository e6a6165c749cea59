// The output auditor: right output of each layout passes, and each kind of wrong output is
// told, on zips and CHDs written by hand.

#include <cstdio>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "support/collection_builder.h"
#include "support/output_audit.h"
#include "support/temp_folder.h"

namespace sw {
namespace {

using support::AuditOptions;
using support::OutputLayout;
using support::Rom;
using support::RomEntry;
using support::RomEntryAs;
using support::ZipEntry;

// The layouts that RightOutputOfEachLayoutPasses and TodaysListingsRightOutputPasses loop over. A
// layout that is not listed here gets no check by those two tests, and one that is listed needs a
// case in RightOutput, RightOutputWithoutAlpha and ModernOutput, which otherwise leave it with no
// zips or with half an output.
constexpr OutputLayout kLayouts[] = {OutputLayout::Merged, OutputLayout::Split,
                                     OutputLayout::MergedSplit, OutputLayout::FullSplit};

using Zips = std::map<std::string, std::vector<ZipEntry>>;

// What a rebuild left in New ROMs: zips, and other files by their path below it (CHDs; a path
// ending in "/" is an empty folder).
struct Files {
    // Keyed by file name with its ".zip". The entries keep the order in which they are given, and
    // many cases below pick an entry by its place.
    Zips zips;
    std::map<std::string, std::string> others;
};

// The zips and files written into a fresh folder, and the audit of that folder.
class Output {
  public:
    // Delegates with no other files, so both constructors write through the same code. The level
    // is handed to WriteZip for each zip.
    Output(const char* dat, const Zips& zips, int level = 0)
        : Output(dat, Files{zips, {}}, level) {}
    // Writes everything before it returns, so a test can alter the folder afterwards and then
    // audit it. Member order matters here: dir is a member with an initializer, so the folder's
    // path is ready when the body starts.
    Output(const char* dat, const Files& files, int level = 0) : dat_(dat) {
        for (const auto& [name, entries] : files.zips)
            support::WriteZip(dir.Path() + name, entries, level);
        for (const auto& [path, bytes] : files.others) {
            // Three kinds of path are told apart by the last slash. "hdgame/hdd.chd" makes the
            // folder hdgame and then the file, as 6 + 1 is not its length of 14. "void/" makes the
            // folder alone, as 4 + 1 is its whole length. "notes.txt" has no slash.
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos)
                support::MakeFolders(dir.Path() + path.substr(0, slash));
            // Without a slash, npos + 1 wraps round to 0, which differs from the length of any
            // name that isn't empty, so the file is written straight into the folder.
            if (slash + 1 != path.size())
                support::WriteFile(dir.Path() + path, bytes);
        }
    }
    // Parses the listing again and looks at the folder as it is at the time of the call. One
    // Output can thus be audited several times with other options, or after its zips have been
    // damaged.
    std::vector<std::string> Audit(OutputLayout layout,
                                   const std::vector<std::string>& missing = {},
                                   AuditOptions options = {}) const {
        return support::AuditOutput(support::ReadDat(dat_), dir.Path(), layout, missing, options);
    }

    // Public because the test of damaged zips needs the path to spoil files that the constructor
    // has already written.
    support::TempFolder dir{"sw-audit"};

  private:
    // The pointer alone is kept, not a copy of the text, so the listing must outlive the object.
    // The listings passed in this test are string literals, which do.
    const char* dat_;
};

// ---- A listing of old: romof families, a bad dump ----

// A parent with a bad dump, a clone that shares a ROM, a clone whose own ROM is named like a
// different ROM of its parent, a set of its own and a set without ROMs.
constexpr const char* kDat =
    "game (\n"
    "\tname alpha\n"
    "\trom ( name a.rom size 1024 crc a1a1a1a1 )\n"
    "\trom ( name b.rom size 2048 crc b2b2b2b2 )\n"
    "\trom ( name c.pal size 512 flags nodump )\n"
    ")\n"
    "game (\n"
    "\tname alphaj\n"
    "\tromof alpha\n"
    "\trom ( name a.rom merge a.rom size 1024 crc a1a1a1a1 )\n"
    "\trom ( name d.rom size 1024 crc d4d4d4d4 )\n"
    ")\n"
    "game (\n"
    "\tname alphak\n"
    "\tromof alpha\n"
    "\trom ( name a.rom merge a.rom size 1024 crc a1a1a1a1 )\n"
    "\trom ( name B.ROM size 2048 crc e5e5e5e5 )\n"
    ")\n"
    "game (\n"
    "\tname solo\n"
    "\trom ( name s.rom size 4096 crc 5a5a5a5a )\n"
    ")\n"
    "game (\n"
    "\tname norom\n"
    ")\n";

// Name, size and CRC must agree with the lines of kDat: these ROMs stand for the right files, so a
// value changed on one side alone makes the tests of right output fail.
const Rom kA{"a.rom", 1024, 0xa1a1a1a1};
const Rom kB{"b.rom", 2048, 0xb2b2b2b2};
const Rom kD{"d.rom", 1024, 0xd4d4d4d4};
// The listing spells this name B.ROM. Storing it in lower case makes the passing layouts check as
// well that names match without regard to case.
const Rom kBk{"b.rom", 2048, 0xe5e5e5e5};  // alphak's own b.rom
const Rom kS{"s.rom", 4096, 0x5a5a5a5a};
// The listing gives c.pal no CRC, so only the name and the 512 bytes can be held against it.
const ZipEntry kBadDump = support::BadDumpEntry("c.pal", 512);

// Right output of each layout, bad dump included.
Zips RightOutput(OutputLayout layout) {
    // The order of the entries is part of the contract: EachFaultIsTold changes them by index and
    // from the end. In Merged, alpha.zip is a.rom, b.rom, c.pal, d.rom, alphak/b.rom, so [3] is
    // alphaj's ROM and [4] alphak's; in the other layouts the bad dump must stay last in
    // alpha.zip.
    switch (layout) {
        case OutputLayout::Merged:
            // A clone's ROM goes into its parent's zip under its plain name when that is free, as
            // d.rom does. The b.rom of alphak has other bytes than alpha's b.rom, so it takes the
            // clone's folder, and the shared a.rom is stored once.
            return {{"alpha.zip",
                     {RomEntry(kA), RomEntry(kB), kBadDump, RomEntry(kD),
                      RomEntryAs(kBk, "alphak/b.rom")}},
                    {"solo.zip", {RomEntry(kS)}}};
        case OutputLayout::Split:
        case OutputLayout::FullSplit:  // no BIOS set, no device: as Split
            // Each clone's zip repeats the a.rom it shares with its parent, so it has two entries
            // and its own ROM is at [1].
            return {{"alpha.zip", {RomEntry(kA), RomEntry(kB), kBadDump}},
                    {"alphaj.zip", {RomEntry(kA), RomEntry(kD)}},
                    {"alphak.zip", {RomEntry(kA), RomEntry(kBk)}},
                    {"solo.zip", {RomEntry(kS)}}};
        case OutputLayout::MergedSplit:
            // The clones leave out a.rom because it is in alpha.zip. Their own ROM is therefore at
            // [0] here, not at [1] as in Split.
            return {{"alpha.zip", {RomEntry(kA), RomEntry(kB), kBadDump}},
                    {"alphaj.zip", {RomEntry(kD)}},
                    {"alphak.zip", {RomEntry(kBk)}},
                    {"solo.zip", {RomEntry(kS)}}};
    }
    return {};
}

// Right output of each layout when the parent alpha is incomplete: its clones are written with
// every ROM they need, the shared ones under their own names, as MAME finds none in alpha's.
Zips RightOutputWithoutAlpha(OutputLayout layout) {
    switch (layout) {
        case OutputLayout::Merged:
            // With alpha left out, its b.rom and c.pal are not written. The name b.rom is then
            // free, so alphak's ROM needs no folder, while a.rom stays because both clones need
            // it.
            return {{"alpha.zip", {RomEntry(kA), RomEntry(kD), RomEntry(kBk)}},
                    {"solo.zip", {RomEntry(kS)}}};
        case OutputLayout::Split:
        case OutputLayout::MergedSplit:
        case OutputLayout::FullSplit:
            // The layouts agree here: with no alpha.zip to lean on, a Merged Split clone has to
            // carry a.rom itself, just as a Split one does.
            return {{"alphaj.zip", {RomEntry(kA), RomEntry(kD)}},
                    {"alphak.zip", {RomEntry(kA), RomEntry(kBk)}},
                    {"solo.zip", {RomEntry(kS)}}};
    }
    return {};
}

// An empty list of problems is the pass. The first audit uses zips written at level 6 and the
// second at the default 0. The set norom has no zip in any of these outputs, so a set without ROMs
// must pass without one.
TEST(OutputAudit, RightOutputOfEachLayoutPasses) {
    for (OutputLayout layout : kLayouts) {
        SCOPED_TRACE(support::OutputLayoutName(layout));
        EXPECT_EQ(Output(kDat, RightOutput(layout), 6).Audit(layout), std::vector<std::string>{});
        EXPECT_EQ(Output(kDat, RightOutputWithoutAlpha(layout)).Audit(layout, {"alpha"}),
                  std::vector<std::string>{});
    }
}

TEST(OutputAudit, BadDumpsAreNeededOnlyWhenTheRunRequiredThem) {
    Zips zips = RightOutput(OutputLayout::Split);
    // Takes away c.pal, which RightOutput puts last in alpha.zip. The same folder is then audited
    // twice, so the option alone makes the difference between no problem and one.
    zips["alpha.zip"].pop_back();
    const Output output(kDat, zips);
    EXPECT_EQ(output.Audit(OutputLayout::Split), std::vector<std::string>{});
    EXPECT_EQ(output.Audit(OutputLayout::Split, {}, {.badDumpsMustExist = true}),
              std::vector<std::string>{"alpha: not reported missing, but MAME finds no c.pal (no "
                                       "known crc, size 512) in alpha.zip"});
}

TEST(OutputAudit, ABadDumpOfTheWrongSizeIsTold) {
    Zips zips = RightOutput(OutputLayout::MergedSplit);
    // 500 bytes instead of the listed 512. With no CRC in the listing, the size is the one thing
    // that can show this dump to be wrong.
    const ZipEntry shortDump = support::BadDumpEntry("c.pal", 500);
    zips["alpha.zip"].back() = shortDump;
    char crc[9];
    // The contents of a bad dump are arbitrary, so the CRC in the expected text is worked out
    // here. Padding to eight digits keeps leading zeros as the messages print them, and the buffer
    // holds those eight and the closing null.
    std::snprintf(crc, sizeof crc, "%08x", support::Crc32(shortDump.data));
    // One wrong entry is told twice: once for the file in the zip and once for the set that would
    // load it. Many of the cases below expect such a pair.
    EXPECT_EQ(Output(kDat, zips).Audit(OutputLayout::MergedSplit),
              (std::vector<std::string>{
                  "alpha.zip: c.pal: crc " + std::string(crc) +
                      " size 500, but the ROM of that name has no known crc, size 512",
                  "alpha: not reported missing, but MAME takes alpha.zip: c.pal (crc " +
                      std::string(crc) + " size 500) for c.pal (no known crc, size 512)"}));
}

// One fault each, on otherwise right output.
TEST(OutputAudit, EachFaultIsTold) {
    // A case names what it spoils, the layout, the sets passed as reported missing and the exact
    // problems. The lists are compared whole, so their order counts: first the problems of files
    // and zips, then those of sets in the order of the listing.
    struct Case {
        const char* what;
        OutputLayout layout;
        // Gets the right output by reference and changes it in place. It runs before anything is
        // written, so a case can also add or drop whole zips.
        std::function<void(Zips&)> spoil;
        std::vector<std::string> missing;
        std::vector<std::string> problems;
    };
    const std::vector<Case> cases = {
        {"a clone's ROM with the bytes of its parent's ROM of that name",
         OutputLayout::Split,
         [](Zips& z) { z["alphak.zip"][1] = RomEntry(kB); },
         {},
         {"alphak.zip: b.rom: crc b2b2b2b2 size 2048 (the bytes of alpha's b.rom), but the ROM "
          "of that name has crc e5e5e5e5 size 2048",
          "alphak: not reported missing, but MAME takes alphak.zip: b.rom (crc b2b2b2b2 size "
          "2048) for B.ROM (crc e5e5e5e5 size 2048)"}},
        {"the same, reported missing: the zip and the wrong entry are still told",
         OutputLayout::MergedSplit,
         [](Zips& z) { z["alphak.zip"][0] = RomEntry(kB); },
         {"alphak"},
         {"alphak.zip: alphak is reported missing, yet it has a zip",
          "alphak.zip: b.rom: crc b2b2b2b2 size 2048 (the bytes of alpha's b.rom), but the ROM "
          "of that name has crc e5e5e5e5 size 2048"}},
        {"a shared ROM in a Merged Split clone whose parent is written",
         OutputLayout::MergedSplit,
         [](Zips& z) { z["alphaj.zip"].push_back(RomEntry(kA)); },
         {},
         {"alphaj.zip: a.rom: no ROM of that name belongs in this zip"}},
        {"a set's zip missing: MAME finds its shared ROM in its parent's zip only",
         OutputLayout::Split,
         [](Zips& z) { z.erase("alphaj.zip"); },
         {},
         {"alphaj: not reported missing, but MAME finds no d.rom (crc d4d4d4d4 size 1024) in "
          "alphaj.zip, alpha.zip"}},
        {"a set's zip missing, the set reported missing",
         OutputLayout::Split,
         [](Zips& z) { z.erase("alphaj.zip"); },
         {"alphaj"},
         {}},
        {"a parent's ROM missing: a Merged Split clone lacks it too",
         OutputLayout::MergedSplit,
         [](Zips& z) { z["alpha.zip"].erase(z["alpha.zip"].begin()); },
         {},
         {"alpha: not reported missing, but MAME finds no a.rom (crc a1a1a1a1 size 1024) in "
          "alpha.zip",
          "alphaj: not reported missing, but MAME finds no a.rom (crc a1a1a1a1 size 1024) in "
          "alphaj.zip, alpha.zip",
          "alphak: not reported missing, but MAME finds no a.rom (crc a1a1a1a1 size 1024) in "
          "alphak.zip, alpha.zip"}},
        {"a Merged clone's ROM missing: MAME takes its parent's ROM of that name",
         OutputLayout::Merged,
         [](Zips& z) { z["alpha.zip"].pop_back(); },
         {},
         {"alphak: not reported missing, but MAME takes alpha.zip: b.rom (crc b2b2b2b2 size "
          "2048) for B.ROM (crc e5e5e5e5 size 2048)"}},
        {"a Merged clone's ROM missing, the clone reported missing",
         OutputLayout::Merged,
         [](Zips& z) { z["alpha.zip"].pop_back(); },
         {"alphak"},
         {}},
        {"the ROMs of a set reported missing in a Merged zip",
         OutputLayout::Merged,
         [](Zips& z) { z["alpha.zip"].erase(z["alpha.zip"].begin() + 1); },
         {"alpha"},
         {"alpha.zip: c.pal: a ROM of alpha, which is reported missing",
          "alpha.zip: alphak/b.rom: in its clone's folder, though no other ROM of the family is "
          "named B.ROM"}},
        {"a Merged clone's ROM in its folder without need",
         OutputLayout::Merged,
         [](Zips& z) { z["alpha.zip"][3] = RomEntryAs(kD, "alphaj/d.rom"); },
         {},
         {"alpha.zip: alphaj/d.rom: in its clone's folder, though no other ROM of the family "
          "is named d.rom"}},
        {"a Merged clone's ROM in another clone's folder",
         OutputLayout::Merged,
         [](Zips& z) { z["alpha.zip"][4] = RomEntryAs(kBk, "alphaj/b.rom"); },
         {},
         {"alpha.zip: alphaj/b.rom: no ROM of that name belongs in this zip"}},
        {"a clone's zip in Merged",
         OutputLayout::Merged,
         [](Zips& z) { z["alphaj.zip"] = {RomEntry(kD)}; },
         {},
         {"alphaj.zip: alphaj is a clone of alpha; in Merged its ROMs belong in alpha.zip"}},
        {"zips and files that are no set's",
         OutputLayout::Split,
         [](Zips& z) {
             // Two different complaints. The database has no set called other, so its zip is told
             // as a whole and its entry is not. The set norom exists but lists no ROM, so there
             // the entry is what doesn't belong. Although other.zip is added first, it is told
             // last, as the problems come in order of name.
             z["other.zip"] = {RomEntry(kS)};
             z["norom.zip"] = {RomEntry(kS)};
         },
         {},
         {"norom.zip: s.rom: no ROM of that name belongs in this zip",
          "other.zip: names no set of the database"}},
        {"an empty zip",
         OutputLayout::Split,
         [](Zips& z) { z["norom.zip"] = {}; },
         {},
         {"norom.zip: holds no entry"}},
        {"folders and names with a folder",
         OutputLayout::Split,
         [](Zips& z) {
             // The s.rom already in solo.zip stays, so the set itself is complete and all three
             // problems are about the extra entries.
             z["solo.zip"].push_back(support::FolderEntry("roms"));
             z["solo.zip"].push_back(RomEntryAs(kS, "roms/s.rom"));
             // Differs from the stored s.rom in case alone, and must still count as the same name
             // a second time.
             z["solo.zip"].push_back(RomEntryAs(kS, "S.ROM"));
         },
         {},
         {"solo.zip: roms/: a folder entry", "solo.zip: roms/s.rom: a name with a folder",
          "solo.zip: S.ROM: stored twice"}},
    };
    // Each case starts from a freshly built right output and gets a folder of its own, so no fault
    // carries over into the next case.
    for (const Case& c : cases) {
        Zips zips = RightOutput(c.layout);
        c.spoil(zips);
        EXPECT_EQ(Output(kDat, zips).Audit(c.layout, c.missing), c.problems) << c.what;
    }
}

TEST(OutputAudit, DamagedZipsAndStrayFilesAreTold) {
    // Besides the right Split zips, one loose file at the top of the folder, which has to be told
    // as something that is no zip.
    const Output output(kDat, {RightOutput(OutputLayout::Split), {{"notes.txt", "x"}}}, 6);
    // The damage is done after Output has written the files. Corrupt data leaves alphaj.zip
    // readable enough to list its entries, while the truncated solo.zip can't be opened at all,
    // which leads to different problems below.
    support::DamageZip(output.dir.Path() + "alphaj.zip", support::Damage::CorruptData);
    support::DamageZip(output.dir.Path() + "solo.zip", support::Damage::Truncate);
    const std::vector<std::string> problems = output.Audit(OutputLayout::Split);
    // Stops the test when the count is wrong, as the lines below index all five problems. The list
    // is printed to show which one is extra or absent.
    ASSERT_EQ(problems.size(), 5u) << ::testing::PrintToString(problems);
    // A search that may match only at position 0 checks how the text begins. What follows the
    // prefix is the reason for the failure, which the test leaves open; the line on solo.zip does
    // the same.
    EXPECT_EQ(problems[0].rfind("alphaj.zip: a.rom: cannot be extracted: ", 0), 0u) << problems[0];
    EXPECT_EQ(problems[1], "notes.txt: not a zip");
    EXPECT_EQ(problems[2].rfind("solo.zip: cannot be opened: ", 0), 0u) << problems[2];
    // The entry a.rom is still listed under its right name, so MAME takes it although its bytes
    // are bad. For solo below nothing can be taken, because its zip doesn't open.
    EXPECT_EQ(problems[3],
              "alphaj: not reported missing, but MAME takes alphaj.zip: a.rom, whose bytes do not "
              "read back right, for a.rom (crc a1a1a1a1 size 1024)");
    EXPECT_EQ(problems[4],
              "solo: not reported missing, but MAME finds no s.rom (crc 5a5a5a5a size 4096) in "
              "solo.zip");
}

// ---- A listing of today's MAME: cloneof, a BIOS set, devices, disks ----

// A game on a BIOS set that uses a device whose ROM its romof device holds, with an optional
// ROM and a disk; its clone, which shares a ROM under a name of its own and the disk; a game
// that needs only a device's ROM; one whose only disk was never dumped.
constexpr const char* kModernDat =
    "resource (\n"
    "\tname sysbios\n"
    "\trom ( name sys.rom size 512 crc 5e5e5e5e )\n"
    ")\n"
    "device (\n"
    "\tname snd\n"
    "\trom ( name snd.bin size 256 crc 50505050 )\n"
    ")\n"
    "device (\n"
    "\tname sndb\n"
    "\tromof snd\n"
    "\trom ( name snd.bin merge snd.bin size 256 crc 50505050 )\n"
    ")\n"
    "game (\n"
    "\tname hdgame\n"
    "\tromof sysbios\n"
    "\tdevice_ref sndb\n"
    "\trom ( name sys.rom size 512 crc 5e5e5e5e )\n"
    "\trom ( name hd.rom size 1024 crc 4d4d4d4d )\n"
    "\trom ( name opt.rom size 128 crc 0f0f0f0f optional yes )\n"
    "\tdisk ( name hdd sha1 1111111111111111111111111111111111111111 )\n"
    ")\n"
    "game (\n"
    "\tname hdgamej\n"
    "\tromof hdgame\n"
    "\tcloneof hdgame\n"
    "\tdevice_ref sndb\n"
    "\trom ( name sys.rom merge sys.rom size 512 crc 5e5e5e5e )\n"
    "\trom ( name hd_j.rom merge hd.rom size 1024 crc 4d4d4d4d )\n"
    "\trom ( name j.rom size 1024 crc 6a6a6a6a )\n"
    "\tdisk ( name hdd sha1 1111111111111111111111111111111111111111 merge hdd )\n"
    "\tdisk ( name hddj sha1 2222222222222222222222222222222222222222 )\n"
    ")\n"
    "game (\n"
    "\tname devonly\n"
    "\tdevice_ref snd\n"
    ")\n"
    "game (\n"
    "\tname nodisk\n"
    "\tdisk ( name nd status nodump )\n"
    ")\n";

// As above, name, size and CRC must agree with the lines of kModernDat. kJ also serves as the
// wrong bytes in some cases, stored there under another ROM's name.
const Rom kSys{"sys.rom", 512, 0x5e5e5e5e};
const Rom kSnd{"snd.bin", 256, 0x50505050};
const Rom kHd{"hd.rom", 1024, 0x4d4d4d4d};
const Rom kOpt{"opt.rom", 128, 0x0f0f0f0f};
const Rom kJ{"j.rom", 1024, 0x6a6a6a6a};
// Forty times the digit, the same SHA-1 as hdd has in the listing. The parentheses matter: with
// braces, 40 and '1' would be taken as the two characters of a string.
const std::string kHdd(40, '1');
const std::string kHddj(40, '2');

// The first bytes of a CHD of that version whose header gives the SHA-1: the tag, the header's
// length and the version (big-endian), and the SHA-1 of data and metadata where each version
// keeps it.
std::string Chd(const std::string& sha1, int version = 5) {
    // A version other than 3 or 4 gets the lengths and places of version 5. In each version the 20
    // bytes of the SHA-1 end inside the header: at 100 of 120, 68 of 108 and 104 of 124.
    const std::size_t length = version == 3 ? 120 : version == 4 ? 108 : 124;
    const std::size_t at = version == 3 ? 80 : version == 4 ? 48 : 84;
    // Starts as zeros, so fields not set below read as 0. The 64 bytes beyond the header make the
    // file longer than the header says it is.
    std::string header(length + 64, '\0');
    header.replace(0, 8, "MComprHD");
    // The last byte of a four-byte big-endian number at 8 to 11. Writing that one is enough
    // because the lengths stay below 256, and the three before it are already zero. The version at
    // 12 to 15 works the same way.
    header[11] = static_cast<char>(length);
    header[15] = static_cast<char>(version);
    // Turns two hex digits into one byte: for kHddj each pair "22" gives 0x22, from place 84 on in
    // version 5. The text must have 40 hex digits, as a shorter one or another character makes
    // substr or stoi throw.
    for (std::size_t i = 0; i < 20; ++i)
        header[at + i] = static_cast<char>(std::stoi(sha1.substr(2 * i, 2), nullptr, 16));
    return header;
}

// Right output of each layout with BIOS and device sets checked; with `headMissing` when the
// parent hdgame is incomplete. A clone's shared disk lies in its parent's folder (Merged,
// Merged Split) even then, where MAME finds it.
Files ModernOutput(OutputLayout layout, bool headMissing = false) {
    Files files;
    // The BIOS and device zips are the same in each layout, so tests of runs that didn't check
    // those sets have to erase them.
    files.zips = {{"sysbios.zip", {RomEntry(kSys)}},
                  {"snd.zip", {RomEntry(kSnd)}},
                  {"sndb.zip", {RomEntry(kSnd)}}};
    // The clone lists the bytes of its parent's hd.rom as hd_j.rom. Wherever the clone's copy is
    // written, it goes under the clone's name.
    const ZipEntry sharedUnderOwnName = RomEntryAs(kHd, "hd_j.rom");
    if (!headMissing) {
        // The listing gives hdgame the ROM sys.rom without a merge, yet it is left out here
        // because the BIOS set holds it. The Full Split case replaces this zip with one that has
        // it.
        files.zips["hdgame.zip"] = {RomEntry(kHd), RomEntry(kOpt)};
        files.others["hdgame/hdd.chd"] = Chd(kHdd);
    }
    // This disk is the clone's own, so it lies in the clone's folder in each layout, whether or
    // not the parent is written.
    files.others["hdgamej/hddj.chd"] = Chd(kHddj);
    switch (layout) {
        case OutputLayout::Split:
            // Split repeats what the clone shares with its parent, the ROM as well as the disk.
            files.zips["hdgamej.zip"] = {sharedUnderOwnName, RomEntry(kJ)};
            files.others["hdgamej/hdd.chd"] = Chd(kHdd);
            break;
        case OutputLayout::MergedSplit:
            files.zips["hdgamej.zip"] = {RomEntry(kJ)};
            // Without a parent's zip the clone must carry the shared ROM too, which gives
            // hdgamej.zip the same two entries as in Split.
            if (headMissing)
                files.zips["hdgamej.zip"].insert(files.zips["hdgamej.zip"].begin(),
                                                 sharedUnderOwnName);
            // Repeats the line above when the parent is written. It matters when the parent is
            // missing, as the clone's shared disk then still has to be in hdgame's folder.
            files.others["hdgame/hdd.chd"] = Chd(kHdd);
            break;
        case OutputLayout::Merged:
            // With hdgame missing there is no such zip yet, and the index creates an empty one. It
            // ends up with hd_j.rom and j.rom; otherwise j.rom follows hd.rom and opt.rom.
            files.zips["hdgame.zip"].push_back(RomEntry(kJ));
            if (headMissing)
                files.zips["hdgame.zip"].insert(files.zips["hdgame.zip"].begin(),
                                                sharedUnderOwnName);
            files.others["hdgame/hdd.chd"] = Chd(kHdd);
            break;
        case OutputLayout::FullSplit:
            // Each game's zip with its BIOS ROM and its device's ROM, as it lists them.
            if (!headMissing)
                files.zips["hdgame.zip"] = {RomEntry(kSys), RomEntry(kHd), RomEntry(kOpt),
                                            RomEntry(kSnd)};
            // The order is used by FullSplitZipsMustBeWholeAlone: the BIOS ROM comes first, the
            // shared ROM second and the device's ROM last.
            files.zips["hdgamej.zip"] = {RomEntry(kSys), sharedUnderOwnName, RomEntry(kJ),
                                         RomEntry(kSnd)};
            // The one layout in which devonly has a zip, since the device's ROM must be inside it.
            // In the others the game has no ROM of its own to store.
            files.zips["devonly.zip"] = {RomEntry(kSnd)};
            files.others["hdgamej/hdd.chd"] = Chd(kHdd);
            break;
    }
    // Nothing is written for nodisk in any layout: its one disk was never dumped, so there is no
    // file to ask for.
    return files;
}

// For runs that checked the BIOS and device sets, so their zips are allowed and needed. With the
// default options, sysbios.zip is told as a fault instead.
const AuditOptions kBiosSets{.biosSets = true};

// What earlier audits took for faults: device and BIOS zips, set folders of CHDs and what else
// a rebuild leaves in them, a clone's shared ROMs under its own names when its parent is not
// written, a set that needs nothing without a zip.
TEST(OutputAudit, TodaysListingsRightOutputPasses) {
    for (OutputLayout layout : kLayouts) {
        for (const bool headMissing : {false, true}) {
            SCOPED_TRACE(std::string(support::OutputLayoutName(layout)) +
                         (headMissing ? ", hdgame missing" : ""));
            Files files = ModernOutput(layout, headMissing);
            // A file that is no CHD, inside a set's folder, and a hidden file at the top must both
            // be passed over. A plain file at the top, such as notes.txt in the test of damaged
            // zips, is told.
            files.others["hdgamej/readme.txt"] = "kept by the rebuild";
            files.others[".hidden"] = "kept by the rebuild";
            const std::vector<std::string> missing =
                headMissing ? std::vector<std::string>{"hdgame"} : std::vector<std::string>{};
            EXPECT_EQ(Output(kModernDat, files).Audit(layout, missing, kBiosSets),
                      std::vector<std::string>{});
        }
    }
}

// Without BIOS and device sets checked, no zip of theirs is written, and no game needs their
// ROMs in the output; without CHDs checked, no disk is needed.
TEST(OutputAudit, WhatTheRunDidNotCheckIsNotNeeded) {
    // The other zips stay as Split writes them, without BIOS or device ROMs, so the first audit
    // passes only if those ROMs are not asked for. The CHDs are taken away next, and the second
    // audit passes because of noChds.
    Files files = ModernOutput(OutputLayout::Split);
    for (const char* shared : {"sysbios.zip", "snd.zip", "sndb.zip"})
        files.zips.erase(shared);
    EXPECT_EQ(Output(kModernDat, files).Audit(OutputLayout::Split), std::vector<std::string>{});
    files.others.clear();
    EXPECT_EQ(Output(kModernDat, files).Audit(OutputLayout::Split, {}, {.noChds = true}),
              std::vector<std::string>{});
}

// Split with BIOS and devices: each zip must be whole alone, its BIOS and device ROMs in it
// whatever the run checked, and the zips of the BIOS and device sets beside it help no game.
TEST(OutputAudit, FullSplitZipsMustBeWholeAlone) {
    const std::string lead = ": not reported missing, but MAME ";
    // Checked as right before any case spoils it, so that each problem expected below comes from
    // the one change its case makes.
    Files files = ModernOutput(OutputLayout::FullSplit);
    for (const char* shared : {"sysbios.zip", "snd.zip", "sndb.zip"})
        files.zips.erase(shared);
    EXPECT_EQ(Output(kModernDat, files).Audit(OutputLayout::FullSplit), std::vector<std::string>{});
    struct Case {
        const char* what;
        std::function<void(Files&)> spoil;
        std::vector<std::string> problems;
    };
    const std::vector<Case> cases = {
        {"a device's ROM only in the device's zip",
         [](Files& f) { f.zips["hdgame.zip"].pop_back(); },
         {"hdgame" + lead + "finds no snd.bin of device sndb (crc 50505050 size 256) in " +
          "hdgame.zip"}},
        {"a BIOS ROM only in the BIOS set's zip",
         [](Files& f) { f.zips["hdgamej.zip"].erase(f.zips["hdgamej.zip"].begin()); },
         {"hdgamej" + lead + "finds no sys.rom (crc 5e5e5e5e size 512) in hdgamej.zip"}},
        {"a clone's shared ROM only in its parent's zip",
         [](Files& f) {
             // A reference, because erasing from a copy would leave the output as it was. The
             // entry after the first is hd_j.rom, behind sys.rom.
             auto& clone = f.zips["hdgamej.zip"];
             clone.erase(clone.begin() + 1);
         },
         {"hdgamej" + lead + "finds no hd_j.rom (crc 4d4d4d4d size 1024) in hdgamej.zip"}},
        {"a clone's shared disk only in its parent's folder",
         [](Files& f) { f.others.erase("hdgamej/hdd.chd"); },
         {"hdgamej" + lead + "finds no hdd.chd (sha1 " + kHdd + ") in hdgamej/"}},
        {"a device's ROM in the device's folder though its name is free",
         [](Files& f) { f.zips["hdgame.zip"].back() = RomEntryAs(kSnd, "sndb/snd.bin"); },
         {"hdgame.zip: sndb/snd.bin: in the folder of sndb, though no other ROM of the zip is "
          "named snd.bin"}},
        {"a ROM in the folder of a device the set does not use (MAME finds it all the same)",
         [](Files& f) { f.zips["hdgame.zip"].back() = RomEntryAs(kSnd, "snd/snd.bin"); },
         {"hdgame.zip: snd/snd.bin: a name with a folder"}},
    };
    for (const Case& c : cases) {
        // Spoils a copy, as all the cases share the one output built above.
        Files spoilt = files;
        c.spoil(spoilt);
        EXPECT_EQ(Output(kModernDat, spoilt).Audit(OutputLayout::FullSplit), c.problems) << c.what;
    }
}

// A device's ROM whose name the game's zip gives to the game's own ROM goes under
// "DEVICE/NAME", and only there.
TEST(OutputAudit, FullSplitTakesADevicesRomInItsFolderWhereItsNameIsTaken) {
    constexpr const char* kClashDat =
        "device (\n"
        "\tname snd\n"
        "\trom ( name snd.bin size 256 crc 50505050 )\n"
        ")\n"
        "game (\n"
        "\tname clash\n"
        "\tdevice_ref snd\n"
        "\trom ( name snd.bin size 1024 crc 6a6a6a6a )\n"
        ")\n";
    // The game's own ROM: the bytes of kJ under the device ROM's name, matching the listing's size
    // of 1024 and CRC 6a6a6a6a.
    const ZipEntry own = RomEntryAs(kJ, "snd.bin");
    EXPECT_EQ(Output(kClashDat, Zips{{"clash.zip", {own, RomEntryAs(kSnd, "snd/snd.bin")}}})
                  .Audit(OutputLayout::FullSplit),
              std::vector<std::string>{});
    // With the device's copy left out, a file called snd.bin is still found, but it is the game's.
    // The problem is therefore a wrong ROM taken and not one that can't be found.
    EXPECT_EQ(Output(kClashDat, Zips{{"clash.zip", {own}}}).Audit(OutputLayout::FullSplit),
              std::vector<std::string>{"clash: not reported missing, but MAME takes clash.zip: "
                                       "snd.bin (crc 6a6a6a6a size 1024) for snd.bin of device "
                                       "snd (crc 50505050 size 256)"});
}

TEST(OutputAudit, EachFaultOfTodaysListingsIsTold) {
    // Like the cases for the older listing, but spoil can change CHDs too, and each case gives the
    // options of the run. File problems come first, then those of games and BIOS sets in the order
    // of the listing, then those of devices.
    struct Case {
        const char* what;
        OutputLayout layout;
        std::function<void(Files&)> spoil;
        std::vector<std::string> missing;
        AuditOptions options;
        std::vector<std::string> problems;
    };
    const std::string lead = ": not reported missing, but MAME ";
    const std::vector<Case> cases = {
        {"the device zips missing: MAME looks in the game's path after them",
         OutputLayout::Split,
         [](Files& f) {
             // Shows the order of the search: for hdgame the device's zip, its romof device's, the
             // game's own and its BIOS set's. The copy put into hdgamej.zip doesn't belong there,
             // yet it is on hdgamej's path, so that clone is not told as incomplete, while hdgame,
             // whose path doesn't include the clone's zip, is.
             f.zips.erase("snd.zip");
             f.zips.erase("sndb.zip");
             f.zips["hdgamej.zip"].push_back(RomEntry(kSnd));
         },
         {},
         kBiosSets,
         {"hdgamej.zip: snd.bin: no ROM of that name belongs in this zip",
          "hdgame" + lead +
              "finds no snd.bin of device sndb (crc 50505050 size 256) in sndb.zip, snd.zip, "
              "hdgame.zip, sysbios.zip",
          "devonly" + lead +
              "finds no snd.bin of device snd (crc 50505050 size 256) in snd.zip, devonly.zip",
          "snd" + lead + "finds no snd.bin (crc 50505050 size 256) in snd.zip",
          "sndb" + lead + "finds no snd.bin (crc 50505050 size 256) in sndb.zip, snd.zip"}},
        {"a device's zip missing: MAME finds its ROM in its romof device's",
         OutputLayout::MergedSplit,
         [](Files& f) { f.zips.erase("sndb.zip"); },
         {},
         kBiosSets,
         {}},
        {"the BIOS set's zip missing",
         OutputLayout::Merged,
         [](Files& f) { f.zips.erase("sysbios.zip"); },
         {},
         kBiosSets,
         {"sysbios" + lead + "finds no sys.rom (crc 5e5e5e5e size 512) in sysbios.zip",
          "hdgame" + lead + "finds no sys.rom (crc 5e5e5e5e size 512) in hdgame.zip, sysbios.zip",
          "hdgamej" + lead +
              "finds no sys.rom (crc 5e5e5e5e size 512) in hdgamej.zip, hdgame.zip, sysbios.zip"}},
        {"a BIOS ROM in a game's zip, a BIOS zip when BIOS sets were not checked",
         OutputLayout::Split,
         [](Files& f) {
             // The device zips go so that sysbios.zip is the one zip left that a run without BIOS
             // sets should not have written.
             f.zips.erase("snd.zip");
             f.zips.erase("sndb.zip");
             f.zips["hdgame.zip"].push_back(RomEntry(kSys));
         },
         {},
         {},
         {"hdgame.zip: sys.rom: no ROM of that name belongs in this zip",
          "sysbios.zip: a BIOS set, though BIOS and device sets were not checked"}},
        {"a clone's shared ROM under its own name while its parent is written",
         OutputLayout::MergedSplit,
         [](Files& f) { f.zips["hdgamej.zip"].push_back(RomEntryAs(kHd, "hd_j.rom")); },
         {},
         kBiosSets,
         {"hdgamej.zip: hd_j.rom: no ROM of that name belongs in this zip"}},
        {"an optional ROM missing",
         OutputLayout::Split,
         [](Files& f) { f.zips["hdgame.zip"].pop_back(); },
         {},
         kBiosSets,
         {}},
        {"an optional ROM with other bytes",
         OutputLayout::Split,
         [](Files& f) { f.zips["hdgame.zip"].back() = RomEntryAs(kJ, "opt.rom"); },
         {},
         kBiosSets,
         {"hdgame.zip: opt.rom: crc 6a6a6a6a size 1024 (the bytes of hdgamej's j.rom), but the "
          "ROM of that name has crc 0f0f0f0f size 128",
          "hdgame" + lead +
              "takes hdgame.zip: opt.rom (crc 6a6a6a6a size 1024) for opt.rom (crc 0f0f0f0f "
              "size 128)"}},
        {"a CHD with another SHA-1",
         OutputLayout::Split,
         [](Files& f) { f.others["hdgame/hdd.chd"] = Chd(kHddj); },
         {},
         kBiosSets,
         {"hdgame/hdd.chd: sha1 " + kHddj + ", but the disk of that name has sha1 " + kHdd,
          "hdgame" + lead + "takes hdgame/hdd.chd (sha1 " + kHddj + ") for hdd.chd (sha1 " + kHdd +
              ")"}},
        {"a parent's CHD missing: its clone lacks the shared disk too",
         OutputLayout::MergedSplit,
         [](Files& f) { f.others.erase("hdgame/hdd.chd"); },
         {},
         kBiosSets,
         {"hdgame" + lead + "finds no hdd.chd (sha1 " + kHdd + ") in hdgame/, sysbios/",
          "hdgamej" + lead + "finds no hdd.chd (sha1 " + kHdd +
              ") in hdgamej/, hdgame/, sysbios/"}},
        {"a clone's shared disk in its own folder in Merged Split",
         OutputLayout::MergedSplit,
         [](Files& f) { f.others["hdgamej/hdd.chd"] = Chd(kHdd); },
         {},
         kBiosSets,
         {"hdgamej/hdd.chd: no disk of that name belongs in this folder"}},
        {"a file that is no CHD, one in a folder of no set, an empty folder",
         OutputLayout::Split,
         [](Files& f) {
             // The file has the right name and place but no header, so it is told as a file and
             // also does not count as the clone's disk. The CHD in stray has a good header, and is
             // told for its folder alone.
             f.others["hdgamej/hddj.chd"] = "junk";
             f.others["stray/x.chd"] = Chd(kHdd);
             f.others["void/"] = "";
         },
         {},
         kBiosSets,
         {"hdgamej/hddj.chd: not a CHD (no CHD header)",
          "stray/x.chd: no disk of that name belongs in this folder", "void/: an empty folder",
          "hdgamej" + lead + "finds no hddj.chd (sha1 " + kHddj +
              ") in hdgamej/, hdgame/, sysbios/"}},
        {"the CHD and zip of a set reported missing",
         OutputLayout::MergedSplit,
         [](Files&) {},
         {"hdgamej"},
         kBiosSets,
         {"hdgamej/hddj.chd: a disk of hdgamej, which is reported missing",
          "hdgamej.zip: hdgamej is reported missing, yet it has a zip"}},
        {"CHDs when CHDs were not checked",
         OutputLayout::Merged,
         [](Files&) {},
         {},
         {.biosSets = true, .noChds = true},
         {"hdgame/hdd.chd: no disk of that name belongs in this folder",
          "hdgamej/hddj.chd: no disk of that name belongs in this folder"}},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so a spoil function can change or erase what it likes.
        Files files = ModernOutput(c.layout);
        c.spoil(files);
        EXPECT_EQ(Output(kModernDat, files).Audit(c.layout, c.missing, c.options), c.problems)
            << c.what;
    }
}

// The SHA-1 is read where each CHD version's header keeps it.
TEST(OutputAudit, ReadsTheSha1OfEachChdVersion) {
    for (const int version : {3, 4, 5}) {
        SCOPED_TRACE("CHD version " + std::to_string(version));
        Files files = ModernOutput(OutputLayout::Split);
        // The file holds the right SHA-1 where this version keeps it. Reading it from another
        // version's place would give other bytes and so a problem.
        files.others["hdgame/hdd.chd"] = Chd(kHdd, version);
        EXPECT_EQ(Output(kModernDat, files).Audit(OutputLayout::Split, {}, kBiosSets),
                  std::vector<std::string>{});
        // Now the other disk's SHA-1, to prove that the value is really compared. Two problems are
        // expected, one for the file and one for hdgame, which would load it.
        files.others["hdgame/hdd.chd"] = Chd(kHddj, version);
        EXPECT_EQ(Output(kModernDat, files).Audit(OutputLayout::Split, {}, kBiosSets).size(), 2u);
    }
}

TEST(ReadDat, ReadsTheLinesOfTodaysListings) {
    // The added game has what kModernDat lacks: a quoted name with a space, a SHA-1 in capitals
    // and a disk with flags.
    const support::DatFile dat = support::ReadDat(
        std::string(kModernDat) +
        "game (\n"
        "\tname old\n"
        "\tdisk ( name \"cd 1\" sha1 ABCDEF0123456789ABCDEF0123456789ABCDEF01 flags baddump "
        "optional yes )\n"
        ")\n");
    // The BIOS set counts among the games, marked as a resource: sysbios, hdgame, hdgamej,
    // devonly, nodisk and old make six. Devices are kept in a list of their own. Both counts are
    // asserted because the lines below index into the lists.
    ASSERT_EQ(dat.games.size(), 6u);
    ASSERT_EQ(dat.devices.size(), 2u);
    EXPECT_TRUE(dat.games[0].resource);
    EXPECT_EQ(dat.devices[1].name, "sndb");
    EXPECT_EQ(dat.devices[1].romof, "snd");
    const support::DatGame& clone = dat.games[2];
    EXPECT_EQ(clone.cloneof, "hdgame");
    EXPECT_EQ(clone.deviceRefs, std::vector<std::string>{"sndb"});
    EXPECT_EQ(clone.roms[1].merge, "hd.rom");
    EXPECT_TRUE(dat.games[1].roms[2].optional);
    ASSERT_EQ(clone.disks.size(), 2u);
    // In this line the merge comes after the SHA-1, while in the ROM lines it follows the name, so
    // the fields must be read by their keyword and not by their place.
    EXPECT_EQ(clone.disks[0].merge, "hdd");
    EXPECT_EQ(clone.disks[1].sha1, kHddj);
    EXPECT_EQ(dat.games[4].disks.at(0).status, "nodump");
    // Two spellings meet in one field: "flags baddump" here and "status nodump" in the set above
    // are both read into status. The SHA-1 comes out in lower case, so it can be compared as text
    // with one that is written that way.
    const support::DatDisk& old = dat.games[5].disks.at(0);
    EXPECT_EQ(old.name, "cd 1");
    EXPECT_EQ(old.sha1, "abcdef0123456789abcdef0123456789abcdef01");
    EXPECT_EQ(old.status, "baddump");
    EXPECT_TRUE(old.optional);
}

TEST(ReportedMissingSets, ReadsTheSetsOfEachGroupAndNotTheMissingRoms) {
    // The set's name is in the second column where a group has a parent column, and in the first
    // where it has none. The parent spacelongp is longer than its heading and pushes its line to
    // the right, so columns can't be cut at fixed places.
    const std::string report =
        "---------------------------------------------------\r\n"
        "Classic : 3 of 6 sets are missing or incomplete.\r\n"
        "---------------------------------------------------\r\n"
        "\r\n"
        "Parent:   Missing:  Description:\r\n"
        "-------   --------  ------------\r\n"
        "bigbout   bigbout   \"Big Bout (set 2)\"\r\n"
        "rocketx   rocketxj  \"Rocket X (Japan)\"\r\n"
        "spacelongp  spacecl   \"Space Clone\"\r\n"
        "\r\n"
        "\r\n"
        "-----------------------------------------------\r\n"
        "NeoGeo : 1 of 2 sets are missing or incomplete.\r\n"
        "-----------------------------------------------\r\n"
        "\r\n"
        "Missing:  Description:\r\n"
        "--------  ------------\r\n"
        "fightx    \"Fight X\"\r\n"
        "\r\n"
        "\r\n"
        "------------------------------------------------------\r\n"
        "                     Missing ROMs\r\n"
        "------------------------------------------------------\r\n"
        "\r\n"
        "[bigbout]\r\n"
        "9f3b2a10 8192     bb_2.bin\r\n";
    // The names come in the order of the report over both groups. The [bigbout] heading under
    // Missing ROMs must not add the set a second time, nor the ROM line below it a name.
    EXPECT_EQ(support::ReportedMissingSets(report),
              (std::vector<std::string>{"bigbout", "rocketxj", "spacecl", "fightx"}));
    // A group with nothing missing has a heading but no table, and must give an empty list and not
    // take words of the heading for sets.
    EXPECT_EQ(support::ReportedMissingSets("-----\r\nClassic : 0 of 6 sets are missing or "
                                           "incomplete.\r\n-----\r\n\r\n\r\n\r\n"),
              std::vector<std::string>{});
}

}  // namespace
}  // namespace sw
