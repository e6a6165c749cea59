#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "database/list_info.h"
#include "support/temp_folder.h"

namespace sw::test {

void WriteFile(const std::string& path, std::string_view content);
std::string ReadFile(const std::string& path);

// The lines of ListInfo as strings, for whole-list comparisons.
std::vector<std::string> Lines(const ListInfo& listInfo);

// Lines joined with the given line end after each, the last one included.
std::string Join(const std::vector<std::string>& lines, std::string_view lineEnd);

// The resource file that the filter writes of these lines: the mark line, then each line
// followed by CR LF; empty for no lines.
std::string Filtered(const std::vector<std::string>& lines);

// The ListInfo of a small resource file: plimbo and its clone plimboj.
inline const std::vector<std::string> kExampleListInfo = {
    "game (",
    "\tname plimbo",
    "\tdescription \"Plimbo Rally\"",
    "\trom ( name pr1.bin size 2048 crc 1a2b3c4d )",
    ")",
    "game (",
    "\tname plimboj",
    "\tdescription \"Plimbo Rally (Japan)\"",
    "\tromof plimbo",
    "\trom ( name pr1.bin merge pr1.bin size 2048 crc 1a2b3c4d )",
    "\trom ( name prj2.bin size 2048 crc 00c0ffee )",
    ")",
};

// A listing with two BIOS sets, in the text form a filtered resource file holds: neogeo with
// its NeoGeo games, and pc10, a BIOS of the PlayChoice kind, whose games are unrelated parents
// (pc_b has a clone). The games list the BIOS ROMs they take: under the BIOS set's names with
// merge, under other names (ngx's "bios.alt", the CRC of neogeo's sp-s2.sp1), and pc_nd one
// without a CRC, under the name of pc10's own ROM without one. orphan1 and orphan2 are clones of
// a parent that the file does not hold.
inline const std::vector<std::string> kBiosListing = {
    "game (",
    "\tname pc_a",
    "\tdescription \"PC A\"",
    "\tromof pc10",
    "\trom ( name pch1.8t merge pch1.8t size 16 crc aaaa0001 )",
    "\trom ( name a.1 size 16 crc 0000a001 )",
    ")",
    "game (",
    "\tname pc_b",
    "\tromof pc10",
    "\trom ( name pch1.8t merge pch1.8t size 16 crc aaaa0001 )",
    "\trom ( name b.1 size 16 crc 0000b001 )",
    ")",
    "game (",
    "\tname pc_bj",
    "\tromof pc_b",
    "\trom ( name pch1.8t merge pch1.8t size 16 crc aaaa0001 )",
    "\trom ( name b.1 merge b.1 size 16 crc 0000b001 )",
    "\trom ( name bj.1 size 16 crc 0000b101 )",
    ")",
    "game (",
    "\tname pc_nd",
    "\tromof pc10",
    "\trom ( name pch1.nd size 8 crc 00000000 )",
    "\trom ( name nd.1 size 16 crc 0000d001 )",
    ")",
    "game (",
    "\tname ngx",
    "\tromof neogeo",
    "\trom ( name sp-s2.sp1 merge sp-s2.sp1 size 32 crc 9036d879 )",
    "\trom ( name bios.alt size 32 crc 9036d879 )",
    "\trom ( name ng-lo.rom size 32 crc 0000e0e0 )",
    "\trom ( name ngx.p1 size 32 crc 00001001 )",
    ")",
    "game (",
    "\tname ngxa",
    "\tromof ngx",
    "\trom ( name sp-s2.sp1 merge sp-s2.sp1 size 32 crc 9036d879 )",
    "\trom ( name ngx.p1 merge ngx.p1 size 32 crc 00001001 )",
    "\trom ( name ngxa.p1 size 32 crc 00001a01 )",
    ")",
    "game (",
    "\tname ngxb",
    "\tromof ngx",
    "\trom ( name sfix.sfx merge sfix.sfx size 32 crc 354029fc )",
    "\trom ( name ngxb.p1 size 32 crc 00001b01 )",
    ")",
    "game (",
    "\tname ngxbb",
    "\tromof ngxb",
    "\trom ( name ngxb.p1 merge ngxb.p1 size 32 crc 00001b01 )",
    "\trom ( name ngxbb.p1 size 32 crc 00001bb1 )",
    ")",
    "game (",
    "\tname orphan2",
    "\tromof gone",
    "\trom ( name o2 size 16 crc 00000202 )",
    ")",
    "game (",
    "\tname orphan1",
    "\tromof gone",
    "\trom ( name o1 size 16 crc 00000101 )",
    ")",
    "resource (",
    "\tname neogeo",
    "\tdescription \"Neo-Geo\"",
    "\trom ( name sp-s2.sp1 size 32 crc 9036d879 )",
    "\trom ( name sfix.sfx size 32 crc 354029fc )",
    ")",
    "resource (",
    "\tname pc10",
    "\tdescription \"PC-10\"",
    "\trom ( name pch1.8t size 16 crc aaaa0001 )",
    "\trom ( name pch1.nd size 8 crc 00000000 )",
    ")",
};

// kBiosListing as a resource file filtered before BIOS sets were kept: without its resource
// blocks.
std::vector<std::string> WithoutBiosBlocks(const std::vector<std::string>& lines);

// A ListInfo holding exactly these lines (they must all pass the filter).
ListInfo MakeListInfo(const std::vector<std::string>& lines);

}  // namespace sw::test
