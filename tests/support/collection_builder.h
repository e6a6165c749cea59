#pragma once

// Source zips made to order for tests and benchmarks: each ROM file has exactly the CRC-32 and
// size asked for (see crc_forge.h), and the odd cases that real collections hold (wrong names,
// folders inside the zip, over-long entries, bad dumps, damaged zips) are one call each.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "crc_forge.h"

namespace sw::support {

// One ROM as a ROM line gives it.
struct Rom {
    std::string name;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

// Parses a ROM line ("a1a1a1a1 1024     a.rom": CRC in hex, size, name). Throws
// std::invalid_argument on a line of another form.
Rom ParseRomLine(std::string_view line);

// The ROM as a software list's <rom> element gives it (in a dataarea, loaded at offset 0).
std::string SoftwareRomXml(const Rom& rom);

// One entry of a zip to be written.
struct ZipEntry {
    std::string storedName;  // exactly as stored; a folder entry ends in "/"
    std::string data;
};

// The default seed of a ROM's bytes: the same ROM gets the same bytes in every zip. Pass
// another seed to get other bytes with the same CRC and size (to tell two copies apart).
std::uint64_t DefaultSeed(const Rom& rom);

// The ROM stored under its own name.
ZipEntry RomEntry(const Rom& rom);
ZipEntry RomEntry(const Rom& rom, std::uint64_t seed);
// The ROM's bytes stored under another name (a wrong name, "roms/PRG1.BIN", "../../x").
ZipEntry RomEntryAs(const Rom& rom, std::string storedName);
ZipEntry RomEntryAs(const Rom& rom, std::string storedName, std::uint64_t seed);
// An entry named like the ROM but `extra` bytes longer. With `leadingIsRom` its first
// rom.size bytes are the ROM (so cutting it to length repairs it); otherwise they are other
// bytes (and their CRC is not the ROM's).
ZipEntry OverlongEntry(const Rom& rom, std::uint64_t extra, bool leadingIsRom);
// Arbitrary bytes of `size`: the contents of a bad dump (a ROM with CRC 00000000).
ZipEntry BadDumpEntry(std::string storedName, std::uint64_t size, std::uint64_t seed = 7);
// A folder entry; "/" is appended when missing.
ZipEntry FolderEntry(std::string storedName);

// Writes a zip holding `entries` in this order, replacing `path`; level 0 stores, 1-9 deflate.
// A zip without entries is the bare end-of-directory record. Throws std::runtime_error naming
// the path and the cause on failure.
void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries, int level = 0);

// A zip of the ROMs, each under its own name.
void WriteRomZip(const std::string& path, const std::vector<Rom>& roms, int level = 0);

enum class Damage {
    Truncate,          // cut in the middle: the central directory is gone
    GarbageDirectory,  // the central directory overwritten with garbage
    CorruptData,      // bytes of the first entry's data flipped: the directory reads, the CRC fails
    TrailingGarbage,  // bytes appended after the end-of-directory record
};

// Damages the zip at `path` in place. Throws std::runtime_error when it can't.
void DamageZip(const std::string& path, Damage how);

// Reads or writes a whole file; throw std::runtime_error naming the path and the cause.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view data);

// Creates the folder and its parents (like mkdir -p); throws std::runtime_error on failure.
void MakeFolders(const std::string& path);

}  // namespace sw::support
