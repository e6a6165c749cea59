#pragma once

// A minimal reader of MAME's -listinfo text and of the text form the program writes into
// Setwright.res, enough to make collections from a real game database and to check a rebuild:
// the game, resource and device blocks with their name, romof, cloneof, device_ref, rom and
// disk lines. It is test support, independent of the program's own loader.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sw::support {

struct DatRom {
    std::string name;
    std::string merge;  // empty when the ROM is the set's own
    std::uint64_t size = 0;
    std::uint32_t crc = 0;  // 0 also for a ROM without a crc (flags nodump)
    bool optional = false;  // "optional yes": the set runs without it
    std::size_t line = 0;   // index of its line in DatFile::lines
};

struct DatDisk {
    std::string name;    // the file is NAME.chd
    std::string sha1;    // lower-case hex; empty when the line gives none
    std::string merge;   // the parent's disk that this one is, or empty
    std::string status;  // "nodump", "baddump" (also from "flags"), or empty
    bool optional = false;
};

struct DatGame {
    std::string name;
    std::string romof;
    std::string cloneof;
    bool resource = false;      // a "resource (" block (a BIOS set)
    bool device = false;        // a "device (" block (a device set, kept in DatFile::devices)
    std::size_t firstLine = 0;  // the "game (" line
    std::size_t endLine = 0;    // one past the closing ")"
    std::vector<DatRom> roms;
    std::vector<DatDisk> disks;
    std::vector<std::string> deviceRefs;  // in block order, each as often as listed
};

struct DatFile {
    std::vector<std::string> lines;  // the text's lines, without line ends
    std::vector<DatGame> games;      // the game and resource blocks, in file order
    std::vector<DatGame> devices;    // the device blocks, in file order
};

// Splits the text into lines (CR LF, LF or CR) and reads its blocks. Lines outside blocks and
// other attributes are kept in `lines` but not interpreted.
DatFile ReadDat(std::string_view text);

// The text with ASCII A-Z made a-z: names of sets' files compare so, in any letter case.
std::string LowerCase(std::string_view text);

// The values of a rom or disk line's attributes: the text after the key up to the next blank (a
// value in double quotes may hold blanks). Returns the span of the value in `line`, or npos
// when the key is not there.
struct ValueSpan {
    std::size_t at = std::string::npos;
    std::size_t length = 0;
};
ValueSpan FindRomValue(std::string_view line, std::string_view key);

}  // namespace sw::support
