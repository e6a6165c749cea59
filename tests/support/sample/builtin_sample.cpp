#include "builtin_sample.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "support/collection_builder.h"

namespace sw::sample {

namespace {

using support::Rom;

// What becomes of a disk's CHD in the sample.
enum class Chd { Whole, Missing, CutShort };

struct SampleDisk {
    const char* name;
    const char* sha1;
    Chd chd = Chd::Whole;
};

enum class Kind { Game, Bios, Device };

struct SampleSet {
    Kind kind = Kind::Game;
    const char* name;
    const char* description;
    std::vector<const char*> romLines;      // "crc size name", "merge" marks a shared ROM
    const char* parent = "";                // the parent of a clone
    const char* bios = "";                  // the BIOS set a game runs on
    std::vector<const char*> leftOut = {};  // ROM files not put into the set's zip
    bool zip = true;
    std::vector<const char*> devices = {};  // the device sets it uses
    std::vector<SampleDisk> disks = {};
};

// A few families: complete sets, a clone that lacks its own ROM, a set with a ROM missing, a
// set whose zip is missing, a set with a bad dump; a game on a BIOS set with a device set, a
// game whose device set is missing, and games on hard disks: one with its CHD, a clone
// without its own, one whose CHD was cut short.
const std::vector<SampleSet>& BuiltInSets() {
    static const std::vector<SampleSet> sets = {
        {.kind = Kind::Bios,
         .name = "samplbio",
         .description = "Sample BIOS",
         .romLines = {"5a5a1001 8192 sbios.u1", "5a5a1002 8192 sbios.u2"}},
        {.name = "alpha",
         .description = "Alpha Mission",
         .romLines = {"1c9a7f02 16384 a.rom", "5d0e11b3 16384 b.rom"}},
        {.name = "alphaj",
         .description = "Alpha Mission (Japan)",
         .romLines = {"1c9a7f02 16384 a.rom merge", "7e41c2d5 8192 d.rom"},
         .parent = "alpha"},
        {.name = "beta",
         .description = "Beta Racer",
         .romLines = {"2a3b4c5d 32768 beta1.bin", "6e7f8091 32768 beta2.bin",
                      "0f1e2d3c 4096 beta.prm"}},
        {.name = "betau",
         .description = "Beta Racer (US)",
         .romLines = {"2a3b4c5d 32768 beta1.bin merge", "93a4b5c6 32768 betau2.bin",
                      "0f1e2d3c 4096 beta.prm merge", "4d5e6f70 4096 betau.prm"},
         .parent = "beta",
         .leftOut = {"betau2.bin"}},
        {.name = "gamma",
         .description = "Gamma Force",
         .romLines = {"a1b2c3d4 65536 gf1.rom", "e5f60718 65536 gf2.rom"},
         .leftOut = {"gf2.rom"}},
        {.name = "delta",
         .description = "Delta Patrol",
         .romLines = {"31415926 8192 dp.u1", "27182818 8192 dp.u2"},
         .zip = false},
        {.name = "omega",
         .description = "Omega Fighter",
         .romLines = {"c0ffee11 16384 of.ic1", "00000000 512 of.pal"}},
        {.name = "epsilon",
         .description = "Epsilon Striker",
         .romLines = {"5a5a1001 8192 sbios.u1 merge", "5a5a1002 8192 sbios.u2 merge",
                      "8d8d4001 16384 ep.p1"},
         .bios = "samplbio",
         .devices = {"sampsnd"}},
        {.name = "zeta",
         .description = "Zeta Wings",
         .romLines = {"9e9e5001 16384 zw.p1"},
         .devices = {"sampio"}},
        {.name = "theta",
         .description = "Theta Drive",
         .romLines = {"afaf6001 8192 td.u1"},
         .disks = {{"theta", "5e11a0c4d2f3b6a7980112233445566778899aab", Chd::Whole}}},
        {.name = "thetab",
         .description = "Theta Drive (version B)",
         .romLines = {"b0b07001 8192 tdb.u1"},
         .parent = "theta",
         .disks = {{"thetab", "6f22b1d5e3a4c7b8091223344556677889900abc", Chd::Missing}}},
        {.name = "iota",
         .description = "Iota Quest",
         .romLines = {"c1c18001 8192 iq.u1"},
         .disks = {{"iota", "7a33c2e6f4b5d8c90a2334455667788990011bcd", Chd::CutShort}}},
        {.kind = Kind::Device,
         .name = "sampsnd",
         .description = "Sample Sound CPU",
         .romLines = {"6b6b2001 4096 snd.bin"}},
        {.kind = Kind::Device,
         .name = "sampio",
         .description = "Sample I/O MCU",
         .romLines = {"7c7c3001 2048 io.mcu"},
         .zip = false},
    };
    return sets;
}

bool IsMerged(const char* line) {
    return std::strstr(line, " merge") != nullptr;
}

std::string RomLineText(const Rom& rom, bool merge) {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", rom.crc);
    std::string line = "\trom ( name " + rom.name;
    if (merge)
        line += " merge " + rom.name;
    return line + " size " + std::to_string(rom.size) + " crc " + crc + " )\n";
}

std::string BlockText(const SampleSet& set) {
    const char* start = set.kind == Kind::Bios     ? "resource (\n"
                        : set.kind == Kind::Device ? "device (\n"
                                                   : "game (\n";
    std::string text =
        std::string(start) + "\tname " + set.name + "\n\tdescription \"" + set.description + "\"\n";
    if (set.kind == Kind::Game)
        text += "\tyear 1984\n\tmanufacturer \"Sample\"\n";
    if (*set.parent != '\0')
        text += "\tcloneof " + std::string(set.parent) + "\n\tromof " + set.parent + "\n";
    if (*set.bios != '\0')
        text += "\tromof " + std::string(set.bios) + "\n";
    for (const char* device : set.devices)
        text += "\tdevice_ref " + std::string(device) + "\n";
    for (const char* line : set.romLines)
        text += RomLineText(support::ParseRomLine(line), IsMerged(line));
    for (const SampleDisk& disk : set.disks)
        text += "\tdisk ( name " + std::string(disk.name) + " sha1 " + disk.sha1 + " )\n";
    return text + ")\n";
}

bool LeftOut(const SampleSet& set, const std::string& name) {
    for (const char* left : set.leftOut)
        if (name == left)
            return true;
    return false;
}

// The set's zip of its own ROMs (none when it gets no zip or has none); true when written.
bool WriteSetZip(const std::string& roms, const SampleSet& set) {
    if (!set.zip)
        return false;
    std::vector<support::ZipEntry> entries;
    for (const char* line : set.romLines) {
        const Rom rom = support::ParseRomLine(line);
        if (IsMerged(line) || LeftOut(set, rom.name))
            continue;
        entries.push_back(rom.crc == 0 ? support::BadDumpEntry(rom.name, rom.size)
                                       : support::RomEntry(rom));
    }
    if (entries.empty())
        return false;
    support::WriteZip(roms + "/" + set.name + ".zip", entries, 5);
    return true;
}

// The set's CHDs where MAME looks for them, ROMS/SET/NAME.chd; how many were written.
int WriteSetChds(const std::string& roms, const SampleSet& set,
                 const std::function<std::string(const std::string&)>& makeChd) {
    int written = 0;
    for (const SampleDisk& disk : set.disks) {
        if (disk.chd == Chd::Missing)
            continue;
        std::string bytes = makeChd(disk.sha1);
        if (disk.chd == Chd::CutShort)
            bytes.resize(126);  // the header whole, its map cut off
        support::MakeFolders(roms + "/" + set.name);
        support::WriteFile(roms + "/" + set.name + "/" + disk.name + ".chd", bytes);
        ++written;
    }
    return written;
}

}  // namespace

BuiltInFigures WriteBuiltInSample(const std::string& home,
                                  const std::function<std::string(const std::string&)>& makeChd) {
    const std::string roms = home + "/roms";
    support::MakeFolders(roms);
    BuiltInFigures figures;
    std::string database;
    for (const SampleSet& set : BuiltInSets()) {
        database += BlockText(set);
        figures.sets += set.kind == Kind::Game ? 1 : 0;
        figures.devices += set.kind == Kind::Device ? 1 : 0;
        figures.zips += WriteSetZip(roms, set) ? 1 : 0;
        figures.chds += WriteSetChds(roms, set, makeChd);
    }
    support::WriteFile(home + "/Setwright.res", database);
    return figures;
}

}  // namespace sw::sample
