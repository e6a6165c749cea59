// The audit by MAME's rule, over a view of files given by hand: each case is one of the ways in
// which a pooled, block-wide check disagrees with what MAME 0.251's -verifyroms says.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "database/set_lists.h"
#include "sets/audit.h"
#include "sets/rom_match.h"

namespace sw::test {
namespace {

// A parent, its clone (sharing a.rom), a BIOS set, a game on it, a device with a device parent
// and a game using the device, a set with an optional and a never-dumped ROM, and a clone with
// a disk of its own that has the SHA-1 of its parent's.
const char* const kListing =
    "game (\r\n\tname par\r\n\trom ( name a.rom size 16 crc 000000a1 )\r\n"
    "\trom ( name b.rom size 16 crc 000000b1 )\r\n\tdisk ( name pd sha1 "
    "1111111111111111111111111111111111111111 )\r\n)\r\n"
    "game (\r\n\tname clo\r\n\tcloneof par\r\n\tromof par\r\n"
    "\trom ( name a.rom merge a.rom size 16 crc 000000a1 )\r\n"
    "\trom ( name c.rom size 16 crc 000000c1 )\r\n"
    "\tdisk ( name cd sha1 1111111111111111111111111111111111111111 )\r\n)\r\n"
    "resource (\r\n\tname bio\r\n\trom ( name bios.rom size 16 crc 000000f1 )\r\n)\r\n"
    "game (\r\n\tname ong\r\n\tromof bio\r\n"
    "\trom ( name bios.rom merge bios.rom size 16 crc 000000f1 )\r\n"
    "\trom ( name g.rom size 16 crc 000000e1 )\r\n)\r\n"
    "device (\r\n\tname dbase\r\n\trom ( name k.rom size 16 crc 000000d1 )\r\n)\r\n"
    "device (\r\n\tname dkid\r\n\tromof dbase\r\n"
    "\trom ( name k.rom merge k.rom size 16 crc 000000d1 )\r\n)\r\n"
    "game (\r\n\tname usr\r\n\tdevice_ref dkid\r\n"
    "\trom ( name u.rom size 16 crc 00000011 )\r\n)\r\n"
    "game (\r\n\tname opt\r\n\trom ( name o.rom size 16 crc 00000021 )\r\n"
    "\trom ( name x.rom size 16 crc 00000022 optional yes )\r\n"
    "\trom ( name n.rom size 16 crc 00000000 )\r\n)\r\n";

// An entry of a made-up zip. The size comes last with 16 as its default, the size of the ROMs in
// both listings, so only an entry of a wrong length gives one: {"b.rom", 0xb7, 32} is 16 bytes too
// long.
struct File {
    std::string name;
    std::uint32_t crc;
    std::uint64_t size = 16;
};

// Zips by set name, and CHDs as "SET/NAME" with their SHA-1.
class FakeView : public FileView {
  public:
    // A name with an empty list is a zip that is there but holds nothing; OpenRom() gives no file
    // for it, just as for a name that is absent.
    std::map<std::string, std::vector<File>> zips;
    // The key has no .chd, as in "clo/cd"; OpenChd() adds it to the path it returns.
    std::map<std::string, std::string> chds;

    // Looks in the zip of this one set and nowhere else, so walking on to parents and devices is
    // left to the audit. The entry is picked by the program's own MameEntryChoice(), so these
    // cases test that choice along with the verdict.
    std::optional<ViewFile> OpenRom(std::string_view set, const RomLine& rom) override {
        const auto it = zips.find(std::string(set));
        if (it == zips.end()) {
            return std::nullopt;
        }
        // Only names and CRC-32s go into the choice. The size is handed back in the ViewFile
        // instead, so it falls to the audit to reject an entry of the wrong length.
        std::vector<EntryKey> keys;
        for (const File& f : it->second) {
            keys.push_back({f.name, f.crc});
        }
        // The keys stand in the order of the entries, so an index into one serves for the other.
        // An index at or past the end means that no entry fits, which is also the outcome for an
        // empty zip.
        const std::size_t at = MameEntryChoice(keys, rom);
        if (at >= keys.size()) {
            return std::nullopt;
        }
        const File& f = it->second[at];
        return ViewFile{it->first + ".zip", f.name, f.crc, f.size, false};
    }
    // Answers for exactly this set and disk name. A CHD is returned whatever its SHA-1, so that
    // the audit has to judge a wrong one rather than take it for absent. A clone's disk under its
    // parent's name is found only if the audit asks for that name: "par/pd" for the disk cd of
    // clo.
    std::optional<ViewChd> OpenChd(std::string_view set, std::string_view disk) override {
        const auto it = chds.find(std::string(set) + "/" + std::string(disk));
        if (it == chds.end()) {
            return std::nullopt;
        }
        return ViewChd{it->first + ".chd", it->second};
    }
};

// Forty ones: the SHA-1 that kListing gives both pd of par and cd of clo, which lets one CHD serve
// either set.
const std::string kSha(40, '1');

// One row of the tables below: the files that exist, the set to audit and the state it must get.
// Rows are filled by position, so a new field belongs at the end with a default, or the rows have
// to change with it.
struct AuditCase {
    const char* what;
    const char* set;
    std::map<std::string, std::vector<File>> zips;
    std::map<std::string, std::string> chds;
    // Missing does not mean that nothing was found: a clone with only its parent's files there is
    // Missing too. Incomplete means that something counting for the set was found, but a file it
    // needs is absent or wrong.
    SetState expected;
    // Last and defaulted, so that rows about the first listing can leave it out; a row for a set
    // of kSharedListing has to name it.
    const char* listing = kListing;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AuditCase. It puts the set and the case into the output, where the raw bytes of the struct would
// be printed otherwise.
void PrintTo(const AuditCase& c, std::ostream* os) {
    *os << c.set << ": " << c.what;
}

// Builds a database from the case's listing, then audits one set of it against the FakeView the
// test filled. The ROMs and CHDs exist only in that view, so a case is wholly described by its
// row.
class AuditTest : public ::testing::TestWithParam<AuditCase> {
  protected:
    AuditTest() {
        // The listing has to be in place before BuildSetLists() works on the database. GoogleTest
        // makes a new fixture for each case, so nothing carries over from one listing to the next.
        db.listInfo.AssignFiltered(GetParam().listing);
        BuildSetLists(db);
    }
    // Goes from the name to its directory entry, from there to the media of the set, and then to
    // the verdict under default rules. Only the state is kept of the audit's result.
    SetState Audit(const std::string& name, FakeView& view) {
        const SetDirectory::Entry* entry = db.directory.Find(name);
        // The set must be in the listing, since its index is read next; a misspelt name in a case
        // shows here.
        EXPECT_NE(entry, nullptr) << name;
        const SetMedia media =
            MediaOf(db.listInfo, db.directory, db.devices, SetLine{true, name, entry->index});
        return AuditSet(media, view, AuditRules{}, db.directory, db.listInfo).state;
    }
    Database db;
};

TEST_P(AuditTest, GivesMamesVerdict) {
    const AuditCase& c = GetParam();
    FakeView view;
    view.zips = c.zips;
    view.chds = c.chds;
    EXPECT_EQ(Audit(c.set, view), c.expected) << c.what;
}

// The ROMs of par and clo as kListing gives them, 0xa1 being its crc 000000a1; an entry meant to
// be wrong is spelt out in its case.
const File kA{"a.rom", 0xa1}, kB{"b.rom", 0xb1}, kC{"c.rom", 0xc1};

// The order of search shows in two cases on clo. With a.rom as 0x99 in its own zip and the right
// one in par's, the wrong one is taken and the set is Incomplete; the same goes for a CHD of twos
// at clo/cd before the right par/pd. The search runs from clone to parent and not back: par does
// not get a.rom from clo's zip. Shared files alone do not count either: clo with both of par's
// ROMs and par's disk, but no c.rom, is Missing, not Incomplete.
INSTANTIATE_TEST_SUITE_P(
    MameCases, AuditTest,
    ::testing::Values(AuditCase{"a clone whose parent lacks the ROM they share",
                                "clo",
                                {{"par", {kB}}, {"clo", {kC}}},
                                {{"clo/cd", kSha}},
                                SetState::Incomplete},
                      AuditCase{"the shared ROM in the clone's own zip",
                                "clo",
                                {{"clo", {kC, kA}}},
                                {{"clo/cd", kSha}},
                                SetState::Complete},
                      AuditCase{"a parent's ROM found only in its clone's zip",
                                "par",
                                {{"par", {kB}}, {"clo", {kA, kC}}},
                                {{"par/pd", kSha}},
                                SetState::Incomplete},
                      AuditCase{"a wrong file under the shared name in the clone's zip",
                                "clo",
                                {{"par", {kA, kB}}, {"clo", {kC, {"a.rom", 0x99}}}},
                                {{"clo/cd", kSha}},
                                SetState::Incomplete},
                      AuditCase{"an entry longer than its ROM",
                                "par",
                                {{"par", {kA, {"b.rom", 0xb7, 32}}}},
                                {{"par/pd", kSha}},
                                SetState::Incomplete},
                      AuditCase{"the ROM's CRC-32 under another name",
                                "par",
                                {{"par", {kA, {"other.bin", 0xb1}}}},
                                {{"par/pd", kSha}},
                                SetState::Complete},
                      AuditCase{"nothing of its own, only the parent's ROMs",
                                "clo",
                                {{"par", {kA, kB}}},
                                {{"par/pd", kSha}},
                                SetState::Missing},
                      AuditCase{"a clone's CHD in its parent's folder under the parent's disk name",
                                "clo",
                                {{"clo", {kC}}, {"par", {kA}}},
                                {{"par/pd", kSha}},
                                SetState::Complete},
                      AuditCase{"a CHD of another disk first on the path",
                                "clo",
                                {{"clo", {kC, kA}}},
                                {{"clo/cd", std::string(40, '2')}, {"par/pd", kSha}},
                                SetState::Incomplete},
                      AuditCase{"a BIOS ROM in the game's own zip",
                                "ong",
                                {{"ong", {{"g.rom", 0xe1}, {"bios.rom", 0xf1}}}},
                                {},
                                SetState::Complete},
                      AuditCase{"a BIOS ROM in neither zip",
                                "ong",
                                {{"ong", {{"g.rom", 0xe1}}}},
                                {},
                                SetState::Incomplete},
                      AuditCase{"a device's ROM in its device parent's zip",
                                "usr",
                                {{"usr", {{"u.rom", 0x11}}}, {"dbase", {{"k.rom", 0xd1}}}},
                                {},
                                SetState::Complete},
                      AuditCase{"a device's ROM in the game's own zip",
                                "usr",
                                {{"usr", {{"u.rom", 0x11}, {"k.rom", 0xd1}}}},
                                {},
                                SetState::Complete},
                      AuditCase{"a device's ROM nowhere",
                                "usr",
                                {{"usr", {{"u.rom", 0x11}}}},
                                {},
                                SetState::Incomplete},
                      AuditCase{"a device alone, in its device parent's zip",
                                "dkid",
                                {{"dbase", {{"k.rom", 0xd1}}}},
                                {},
                                SetState::Complete},
                      AuditCase{"optional and never-dumped ROMs missing",
                                "opt",
                                {{"opt", {{"o.rom", 0x21}}}},
                                {},
                                SetState::Complete},
                      AuditCase{"a never-dumped ROM of the wrong length",
                                "opt",
                                {{"opt", {{"o.rom", 0x21}, {"n.rom", 0x5, 8}}}},
                                {},
                                SetState::Incomplete}));

// Where MAME tells "not found" from "bad" by ROMs never dumped, by devices' ROMs and by
// parents kept or left out: a parent (arc) that dumped a ROM its clone (bas) never did; a BIOS
// set (rcl) of ROMs never dumped alone; a device (ndev) with a dumped ROM and one never dumped,
// used by a game with no dumped ROM (nsh); a parent (pcp) and its clone (pcc) using a device
// (kbc) of two ROMs, and a game without ROMs (swt) using it; a set with an optional disk (cq);
// and a chain in which the parent (bbp) has only its grandparent's ROMs (and one never dumped)
// but a disk of its own.
const char* const kSharedListing =
    "game (\r\n\tname arc\r\n"
    "\trom ( name arc.rom size 16 crc 000000a7 )\r\n"
    "\trom ( name pal.1 size 16 crc 000000a8 )\r\n)\r\n"
    "game (\r\n\tname bas\r\n\tcloneof arc\r\n\tromof arc\r\n"
    "\trom ( name bas.rom size 16 crc 000000a9 )\r\n"
    "\trom ( name pal.1 size 16 flags nodump )\r\n)\r\n"
    "game (\r\n\tname rcl\r\n"
    "\trom ( name n.pal size 16 flags nodump )\r\n)\r\n"
    "game (\r\n\tname ral\r\n\tcloneof rcl\r\n\tromof rcl\r\n"
    "\trom ( name n.pal size 16 flags nodump )\r\n"
    "\trom ( name al.rom size 16 crc 000000aa )\r\n)\r\n"
    "device (\r\n\tname ndev\r\n"
    "\trom ( name dp.rom size 16 crc 000000ab )\r\n"
    "\trom ( name ds.rom size 16 flags nodump )\r\n)\r\n"
    "game (\r\n\tname nsh\r\n\tdevice_ref ndev\r\n"
    "\trom ( name op.rom size 16 flags nodump )\r\n)\r\n"
    "device (\r\n\tname kbc\r\n"
    "\trom ( name k1.rom size 16 crc 000000b2 )\r\n"
    "\trom ( name k2.rom size 16 crc 000000b3 )\r\n)\r\n"
    "game (\r\n\tname pcp\r\n\tdevice_ref kbc\r\n"
    "\trom ( name pc.rom size 16 crc 000000b4 )\r\n)\r\n"
    "game (\r\n\tname pcc\r\n\tcloneof pcp\r\n\tromof pcp\r\n\tdevice_ref kbc\r\n"
    "\trom ( name cc.rom size 16 crc 000000b5 )\r\n)\r\n"
    "game (\r\n\tname swt\r\n\tdevice_ref kbc\r\n)\r\n"
    "game (\r\n\tname cq\r\n"
    "\trom ( name cq.rom size 16 crc 000000b6 )\r\n"
    "\tdisk ( name cqd sha1 3333333333333333333333333333333333333333 optional yes )\r\n)\r\n"
    "game (\r\n\tname ite\r\n"
    "\trom ( name e.rom size 16 crc 000000b7 )\r\n)\r\n"
    "game (\r\n\tname bbp\r\n\tromof ite\r\n"
    "\trom ( name e.rom merge e.rom size 16 crc 000000b7 )\r\n"
    "\trom ( name u.pal size 16 flags nodump )\r\n"
    "\tdisk ( name bd sha1 4444444444444444444444444444444444444444 )\r\n)\r\n"
    "game (\r\n\tname bba\r\n\tcloneof bbp\r\n\tromof bbp\r\n"
    "\trom ( name e.rom merge e.rom size 16 crc 000000b7 )\r\n"
    "\trom ( name u.pal size 16 flags nodump )\r\n"
    "\tdisk ( name bd sha1 4444444444444444444444444444444444444445 )\r\n)\r\n"
    "game (\r\n\tname bbq\r\n\tcloneof bbp\r\n\tromof bbp\r\n"
    "\trom ( name e.rom merge e.rom size 16 crc 000000b7 )\r\n"
    "\tdisk ( name bd merge bd sha1 4444444444444444444444444444444444444444 )\r\n)\r\n";

// kK1 is one of the two ROMs of the device kbc, so alone it stands for half a device; kPc is the
// only ROM that pcp lists itself.
const File kK1{"k1.rom", 0xb2}, kPc{"pc.rom", 0xb4};

INSTANTIATE_TEST_SUITE_P(
    SharedFiles, AuditTest,
    ::testing::Values(
        AuditCase{"a never-dumped ROM found in the parent's zip, which has it dumped",
                  "bas",
                  {{"arc", {{"arc.rom", 0xa7}, {"pal.1", 0xa8}}}},
                  {},
                  SetState::Missing,
                  kSharedListing},
        AuditCase{"a never-dumped ROM shared only with a parent MAME leaves out",
                  "ral",
                  {{"ral", {{"n.pal", 0x77}}}},
                  {},
                  SetState::Incomplete,
                  kSharedListing},
        AuditCase{"no dumped ROM of its own, only a device's never-dumped ROM found",
                  "nsh",
                  {{"ndev", {{"ds.rom", 0x55}}}},
                  {},
                  SetState::Incomplete,
                  kSharedListing},
        AuditCase{"no dumped ROM of its own and nothing of its device",
                  "nsh",
                  {},
                  {},
                  SetState::Missing,
                  kSharedListing},
        AuditCase{"a clone's own ROM missing, its parent whole and half of its device",
                  "pcc",
                  {{"pcp", {kPc}}, {"kbc", {kK1}}},
                  {},
                  SetState::Missing,
                  kSharedListing},
        AuditCase{"a clone's own ROM there, half of its device",
                  "pcc",
                  {{"pcc", {{"cc.rom", 0xb5}}}, {"pcp", {kPc}}, {"kbc", {kK1}}},
                  {},
                  SetState::Incomplete,
                  kSharedListing},
        AuditCase{"a parent's own ROM missing, its device whole",
                  "pcp",
                  {{"kbc", {kK1, {"k2.rom", 0xb3}}}},
                  {},
                  SetState::Missing,
                  kSharedListing},
        AuditCase{"a set without ROMs or parents, half of its device",
                  "swt",
                  {{"kbc", {kK1}}},
                  {},
                  SetState::Incomplete,
                  kSharedListing},
        AuditCase{"a set without ROMs or parents, nothing of its device",
                  "swt",
                  {},
                  {},
                  SetState::Missing,
                  kSharedListing},
        AuditCase{
            "a device alone, its ROMs nowhere", "dkid", {{"dkid", {}}}, {}, SetState::Missing},
        AuditCase{"an optional disk without its CHD",
                  "cq",
                  {{"cq", {{"cq.rom", 0xb6}}}},
                  {},
                  SetState::Complete,
                  kSharedListing},
        AuditCase{"an optional disk with the CHD of another disk",
                  "cq",
                  {{"cq", {{"cq.rom", 0xb6}}}},
                  {{"cq/cqd", std::string(40, '5')}},
                  SetState::Incomplete,
                  kSharedListing},
        AuditCase{"a never-dumped ROM shared with a parent kept for its disk",
                  "bba",
                  {{"bba", {{"u.pal", 0x66}}}},
                  {},
                  SetState::Missing,
                  kSharedListing},
        AuditCase{"only the grandparent's ROMs, the parent kept for its disk",
                  "bbq",
                  {{"ite", {{"e.rom", 0xb7}}}},
                  {},
                  SetState::Missing,
                  kSharedListing},
        AuditCase{"the grandparent's ROMs and the parent's disk",
                  "bbq",
                  {{"ite", {{"e.rom", 0xb7}}}},
                  {{"bbp/bd", std::string(40, '4')}},
                  SetState::Complete,
                  kSharedListing}));

}  // namespace
}  // namespace sw::test
