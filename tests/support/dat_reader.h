#pragma once

// A minimal reader of MAME's -listinfo text, enough to make collections from a real game
// database: the game and resource blocks with their name, romof, description and rom lines.
// It is test support, independent of the program's own loader.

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
    std::size_t line = 0;   // index of its line in DatFile::lines
};

struct DatGame {
    std::string name;
    std::string romof;
    bool resource = false;      // a "resource (" block (a BIOS set)
    std::size_t firstLine = 0;  // the "game (" line
    std::size_t endLine = 0;    // one past the closing ")"
    std::vector<DatRom> roms;
};

struct DatFile {
    std::vector<std::string> lines;  // the text's lines, without line ends
    std::vector<DatGame> games;      // in file order
};

// Splits the text into lines (CR LF, LF or CR) and reads its blocks. Lines outside blocks and
// attributes other than name, romof and rom are kept in `lines` but not interpreted.
DatFile ReadDat(std::string_view text);

// The values of a rom line's attributes: the text after the key up to the next blank (a value
// in double quotes may hold blanks). Returns the span of the value in `line`, or npos when the
// key is not there.
struct ValueSpan {
    std::size_t at = std::string::npos;
    std::size_t length = 0;
};
ValueSpan FindRomValue(std::string_view line, std::string_view key);

}  // namespace sw::support
