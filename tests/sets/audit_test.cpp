// The audit by MAME's rule, over a view of files given by hand: each case is one of the ways in
// which a pooled, block-wide check disagrees with what MAME 0.251's -verifyroms says.

#include <gtest/gtest.h>

#include <map>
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

struct File {
    std::string name;
    std::uint32_t crc;
    std::uint64_t size = 16;
};

// Zips by set name, and CHDs as "SET/NAME" with their SHA-1.
class FakeView : public FileView {
  public:
    std::map<std::string, std::vector<File>> zips;
    std::map<std::string, std::string> chds;

    std::optional<ViewFile> OpenRom(std::string_view set, const RomLine& rom) override {
        const auto it = zips.find(std::string(set));
        if (it == zips.end()) {
            return std::nullopt;
        }
        std::vector<EntryKey> keys;
        for (const File& f : it->second) {
            keys.push_back({f.name, f.crc});
        }
        const std::size_t at = MameEntryChoice(keys, rom);
        if (at >= keys.size()) {
            return std::nullopt;
        }
        const File& f = it->second[at];
        return ViewFile{it->first + ".zip", f.name, f.crc, f.size, false};
    }
    std::optional<ViewChd> OpenChd(std::string_view set, std::string_view disk) override {
        const auto it = chds.find(std::string(set) + "/" + std::string(disk));
        if (it == chds.end()) {
            return std::nullopt;
        }
        return ViewChd{it->first + ".chd", it->second};
    }
};

const std::string kSha(40, '1');

struct AuditCase {
    const char* what;
    const char* set;
    std::map<std::string, std::vector<File>> zips;
    std::map<std::string, std::string> chds;
    SetState expected;
};

class AuditTest : public ::testing::TestWithParam<AuditCase> {
  protected:
    AuditTest() {
        db.listInfo.AssignFiltered(kListing);
        BuildSetLists(db);
    }
    SetState Audit(const std::string& name, FakeView& view) {
        const SetDirectory::Entry* entry = db.directory.Find(name);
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

const File kA{"a.rom", 0xa1}, kB{"b.rom", 0xb1}, kC{"c.rom", 0xc1};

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

}  // namespace
}  // namespace sw::test
