// The output auditor: right output of each layout passes, and each kind of wrong output is
// told, on zips written by hand.

#include <cstdio>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "support/collection_builder.h"
#include "support/output_audit.h"
#include "support/temp_folder.h"

namespace sw {
namespace {

using support::OutputLayout;
using support::Rom;
using support::ZipEntry;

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

// These have the names, sizes and CRCs of the ROMs in kDat, so the entries forged from them are
// what the audit looks for.
const Rom kA{"a.rom", 1024, 0xa1a1a1a1};
const Rom kB{"b.rom", 2048, 0xb2b2b2b2};
const Rom kD{"d.rom", 1024, 0xd4d4d4d4};
// Name and size equal kB's, so only the CRC tells the two apart. The database spells the name
// B.ROM, so right output passes only if names are compared without regard to case.
const Rom kBk{"b.rom", 2048, 0xe5e5e5e5};  // alphak's own b.rom
const Rom kS{"s.rom", 4096, 0x5a5a5a5a};
// The database gives c.pal no crc, so its bytes are arbitrary and the audit can go by name and
// size alone. It is built once, so each layout holds the same bytes.
const ZipEntry kBadDump = support::BadDumpEntry("c.pal", 512);

using Zips = std::map<std::string, std::vector<ZipEntry>>;

// Right output of each layout, bad dump included.
Zips RightOutput(OutputLayout layout) {
    using support::RomEntry;
    // The cases further down pick entries by position, such as [4] for alphak/b.rom in Merged, so
    // the order here matters. norom has no ROMs and gets no zip in any layout.
    switch (layout) {
        // The whole family shares alpha.zip, with a.rom stored once. d.rom lies flat as no other
        // ROM of the family has its name, while alphak's b.rom clashes with alpha's and goes into
        // a folder named after its set.
        case OutputLayout::Merged:
            return {{"alpha.zip",
                     {RomEntry(kA), RomEntry(kB), kBadDump, RomEntry(kD),
                      support::RomEntryAs(kBk, "alphak/b.rom")}},
                    {"solo.zip", {RomEntry(kS)}}};
        // Each zip is complete by itself, so both clones hold the shared a.rom again.
        case OutputLayout::Split:
            return {{"alpha.zip", {RomEntry(kA), RomEntry(kB), kBadDump}},
                    {"alphaj.zip", {RomEntry(kA), RomEntry(kD)}},
                    {"alphak.zip", {RomEntry(kA), RomEntry(kBk)}},
                    {"solo.zip", {RomEntry(kS)}}};
        // Clones hold only what their parent lacks, so a.rom is found in alpha.zip alone.
        case OutputLayout::MergedSplit:
            return {{"alpha.zip", {RomEntry(kA), RomEntry(kB), kBadDump}},
                    {"alphaj.zip", {RomEntry(kD)}},
                    {"alphak.zip", {RomEntry(kBk)}},
                    {"solo.zip", {RomEntry(kS)}}};
    }
    // Reached only for a value that is none of the three layouts.
    return {};
}

// The zips written into a fresh folder, and the audit of that folder.
struct Output {
    // A member, so the folder lives as long as the Output. In Output(zips).Audit(...) the
    // temporary lasts to the end of the full expression, and the audit still finds the files.
    support::TempFolder dir{"sw-audit"};

    // Level 0 stores the entries; tests that want deflated data pass 6.
    explicit Output(const Zips& zips, int level = 0) {
        for (const auto& [name, entries] : zips)
            support::WriteZip(dir.Path() + name, entries, level);
    }
    // Reads the folder as it is at the time of the call, so a test can damage or add files after
    // construction. `missing` names the sets that the run reported as missing.
    std::vector<std::string> Audit(OutputLayout layout,
                                   const std::vector<std::string>& missing = {},
                                   support::AuditOptions options = {}) const {
        return support::AuditOutput(support::ReadDat(kDat), dir.Path(), layout, missing, options);
    }
};

TEST(OutputAudit, RightOutputOfEachLayoutPasses) {
    for (OutputLayout layout :
         {OutputLayout::Merged, OutputLayout::Split, OutputLayout::MergedSplit}) {
        // Deflated at level 6, so the check also covers unpacking; most other tests here use
        // stored entries.
        EXPECT_EQ(Output(RightOutput(layout), 6).Audit(layout), std::vector<std::string>{})
            << support::OutputLayoutName(layout);
    }
}

TEST(OutputAudit, BadDumpsAreNeededOnlyWhenTheRunRequiredThem) {
    Zips zips = RightOutput(OutputLayout::Split);
    // c.pal is the last entry of alpha.zip in this layout, so this drops the bad dump and nothing
    // else.
    zips["alpha.zip"].pop_back();
    const Output output(zips);
    EXPECT_EQ(output.Audit(OutputLayout::Split), std::vector<std::string>{});
    // The same folder is audited again: only the option turns the absent dump into a problem.
    EXPECT_EQ(output.Audit(OutputLayout::Split, {}, {.badDumpsMustExist = true}),
              std::vector<std::string>{
                  "alpha: not reported missing, but alpha.zip lacks c.pal (no known crc, size "
                  "512)"});
}

TEST(OutputAudit, ABadDumpOfTheWrongSizeIsTold) {
    Zips zips = RightOutput(OutputLayout::MergedSplit);
    // 500 bytes where the database says 512. With no CRC to go by, the size is what gives it away.
    const ZipEntry shortDump = support::BadDumpEntry("c.pal", 500);
    zips["alpha.zip"].back() = shortDump;
    // Eight hex digits and the terminating zero. The CRC is computed because a bad dump's bytes
    // are arbitrary, and %08x keeps leading zeros as in the expected message.
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", support::Crc32(shortDump.data));
    EXPECT_EQ(Output(zips).Audit(OutputLayout::MergedSplit),
              std::vector<std::string>{"alpha.zip: c.pal: crc " + std::string(crc) +
                                       " size 500, but the ROM of that name has no known crc, "
                                       "size 512"});
}

// One fault each, on otherwise right output.
TEST(OutputAudit, EachFaultIsTold) {
    // `spoil` edits the right output of `layout` in place, `missing` is what the run is taken to
    // have reported, and `problems` is the complete list expected, in order.
    struct Case {
        const char* what;
        OutputLayout layout;
        std::function<void(Zips&)> spoil;
        std::vector<std::string> missing;
        std::vector<std::string> problems;
    };
    using support::RomEntry;
    // A wrong entry counts twice: once as a wrong file in the zip and once as a ROM the set lacks.
    // Reporting the set missing silences only the second. Problems of files come before those of
    // sets. In Merged a clone's absent ROM is charged to the clone though the zip is the parent's:
    // without alphak/b.rom the message names alphak and alpha.zip.
    const std::vector<Case> cases = {
        {"a clone's ROM with the bytes of its parent's ROM of that name",
         OutputLayout::Split,
         [](Zips& z) { z["alphak.zip"][1] = RomEntry(kB); },
         {},
         {"alphak.zip: b.rom: crc b2b2b2b2 size 2048 (the bytes of alpha's b.rom), but the ROM "
          "of that name has crc e5e5e5e5 size 2048",
          "alphak: not reported missing, but alphak.zip lacks B.ROM (crc e5e5e5e5 size 2048)"}},
        {"the same, reported missing: the wrong entry is still told",
         OutputLayout::MergedSplit,
         [](Zips& z) { z["alphak.zip"][0] = RomEntry(kB); },
         {"alphak"},
         {"alphak.zip: b.rom: crc b2b2b2b2 size 2048 (the bytes of alpha's b.rom), but the ROM "
          "of that name has crc e5e5e5e5 size 2048"}},
        {"a shared ROM in a Merged Split clone",
         OutputLayout::MergedSplit,
         [](Zips& z) { z["alphaj.zip"].push_back(RomEntry(kA)); },
         {},
         {"alphaj.zip: a.rom: no ROM of that name belongs in this zip"}},
        {"a set's zip missing",
         OutputLayout::Split,
         [](Zips& z) { z.erase("alphaj.zip"); },
         {},
         {"alphaj: not reported missing, but there is no alphaj.zip"}},
        {"a set's zip missing, the set reported missing",
         OutputLayout::Split,
         [](Zips& z) { z.erase("alphaj.zip"); },
         {"alphaj"},
         {}},
        {"a ROM missing from a zip",
         OutputLayout::Split,
         [](Zips& z) { z["alphaj.zip"].pop_back(); },
         {},
         {"alphaj: not reported missing, but alphaj.zip lacks d.rom (crc d4d4d4d4 size 1024)"}},
        {"a Merged clone's ROM missing",
         OutputLayout::Merged,
         [](Zips& z) { z["alpha.zip"].pop_back(); },
         {},
         {"alphak: not reported missing, but alpha.zip lacks B.ROM (crc e5e5e5e5 size 2048)"}},
        {"a Merged clone's ROM missing, the clone reported missing",
         OutputLayout::Merged,
         [](Zips& z) { z["alpha.zip"].pop_back(); },
         {"alphak"},
         {}},
        {"a Merged parent missing: its clones' ROMs still in its zip",
         OutputLayout::Merged,
         [](Zips& z) { z["alpha.zip"].erase(z["alpha.zip"].begin() + 1); },
         {"alpha"},
         {}},
        {"a Merged clone's ROM in its folder without need",
         OutputLayout::Merged,
         [](Zips& z) { z["alpha.zip"][3] = support::RomEntryAs(kD, "alphaj/d.rom"); },
         {},
         {"alpha.zip: alphaj/d.rom: in its clone's folder, though no other ROM of the family "
          "is named d.rom",
          "alphaj: not reported missing, but alpha.zip lacks d.rom (crc d4d4d4d4 size 1024)"}},
        {"a Merged clone's ROM in another clone's folder",
         OutputLayout::Merged,
         [](Zips& z) { z["alpha.zip"][4] = support::RomEntryAs(kBk, "alphaj/b.rom"); },
         {},
         {"alpha.zip: alphaj/b.rom: no ROM of that name belongs in this zip",
          "alphak: not reported missing, but alpha.zip lacks B.ROM (crc e5e5e5e5 size 2048)"}},
        {"a clone's zip in Merged",
         OutputLayout::Merged,
         [](Zips& z) { z["alphaj.zip"] = {RomEntry(kD)}; },
         {},
         {"alphaj.zip: alphaj is a clone of alpha; in Merged its ROMs belong in alpha.zip"}},
        {"zips and files that are no set's",
         OutputLayout::Split,
         [](Zips& z) {
             // other is no set at all, while norom is a set without ROMs, so any entry in its zip
             // is out of place. The problems come in order of file name, norom before other, not
             // in the order of these lines.
             z["other.zip"] = {RomEntry(kS)};
             z["norom.zip"] = {RomEntry(kS)};
         },
         {},
         {"norom.zip: s.rom: no ROM of that name belongs in this zip",
          "other.zip: names no set of the database"}},
        {"folders and names with a folder",
         OutputLayout::Split,
         [](Zips& z) {
             // All three are added behind the right s.rom, so solo itself lacks nothing and no
             // further problem is expected.
             z["solo.zip"].push_back(support::FolderEntry("roms"));
             z["solo.zip"].push_back(support::RomEntryAs(kS, "roms/s.rom"));
             // Differs from s.rom in case only, which makes it the same name stored twice.
             z["solo.zip"].push_back(support::RomEntryAs(kS, "S.ROM"));
         },
         {},
         {"solo.zip: roms/: a folder entry", "solo.zip: roms/s.rom: a name with a folder",
          "solo.zip: S.ROM: stored twice"}},
    };
    for (const Case& c : cases) {
        // A new copy for each case, so that faults don't add up.
        Zips zips = RightOutput(c.layout);
        c.spoil(zips);
        // Compares the whole list: an extra problem or another order fails as well.
        EXPECT_EQ(Output(zips).Audit(c.layout, c.missing), c.problems) << c.what;
    }
}

TEST(OutputAudit, DamagedZipsAndStrayFilesAreTold) {
    const Output output(RightOutput(OutputLayout::Split), 6);
    // The damage lands in the first entry, a.rom. The directory and d.rom stay readable, so only
    // a.rom is told.
    support::DamageZip(output.dir.Path() + "alphaj.zip", support::Damage::CorruptData);
    // Without its end the zip can't be opened. That is told once for the file, and solo isn't also
    // reported as lacking its ROM.
    support::DamageZip(output.dir.Path() + "solo.zip", support::Damage::Truncate);
    support::WriteFile(output.dir.Path() + "notes.txt", "x");
    const std::vector<std::string> problems = output.Audit(OutputLayout::Split);
    // An ASSERT, as the checks below index up to problems[3].
    ASSERT_EQ(problems.size(), 4u) << ::testing::PrintToString(problems);
    // rfind with position 0 tests for a prefix; the cause that follows is left open.
    EXPECT_EQ(problems[0].rfind("alphaj.zip: a.rom: cannot be extracted: ", 0), 0u) << problems[0];
    EXPECT_EQ(problems[1], "notes.txt: not a zip");
    EXPECT_EQ(problems[2].rfind("solo.zip: cannot be opened: ", 0), 0u) << problems[2];
    // An entry that can't be extracted counts as absent, so alphaj appears a second time, now as a
    // set lacking a ROM.
    EXPECT_EQ(problems[3],
              "alphaj: not reported missing, but alphaj.zip lacks a.rom (crc a1a1a1a1 size 1024)");
}

TEST(ReportedMissingSets, ReadsTheSetsOfEachGroupAndNotTheMissingRoms) {
    // The two groups differ in their columns: with a Parent column the missing set is the second
    // word, without one it is the first. spacelongp is wider than its column and pushes spacecl to
    // the right, so reading at fixed positions would fail. The lines under Missing ROMs name a set
    // and a ROM, and neither may be taken for a missing set.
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
    // The order is that of the report; sorted, fightx would come before rocketxj.
    EXPECT_EQ(support::ReportedMissingSets(report),
              (std::vector<std::string>{"bigbout", "rocketxj", "spacecl", "fightx"}));
    // A group with nothing missing has a heading and no table, which must give an empty list.
    EXPECT_EQ(support::ReportedMissingSets("-----\r\nClassic : 0 of 6 sets are missing or "
                                           "incomplete.\r\n-----\r\n\r\n\r\n\r\n"),
              std::vector<std::string>{});
}

}  // namespace
}  // namespace sw
