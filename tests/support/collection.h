#pragma once

// Whole collections made from a game database (MAME's -listinfo text): one source zip per set
// with forged ROM files, and a resource file that matches them. With a size cap the ROMs are
// small but the database keeps its real structure (sets, clones, merges, bad dumps): the
// resource file written beside the zips then carries the capped sizes.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "collection_builder.h"
#include "dat_reader.h"

namespace sw::support {

enum class SourceLayout {
    SplitOwn,  // one zip per set holding the set's own ROMs (those without merge)
    Full,      // one zip per set holding every ROM of the set
    Merged,    // one zip per parent holding the own ROMs of the parent and all its clones
};

struct CollectionOptions {
    // Sets to take: when `sets` is not empty, exactly those (by name); otherwise the first
    // `maxSets` sets in file order, whole families at a time (0: all).
    std::vector<std::string> sets;
    std::size_t maxSets = 0;
    // Of the sets taken, this fraction gets no zip at all (chosen from `seed`).
    double missingSetFraction = 0.0;
    // Of the ROM files that would go into the zips, this fraction is left out.
    double missingRomFraction = 0.0;
    // 0: real sizes. Otherwise every ROM has min(size, sizeCap) bytes, in the zips and in the
    // resource file alike.
    std::uint64_t sizeCap = 0;
    int level = 0;  // 0 stores (fast to make), 1-9 deflate
    std::uint64_t seed = 1;
    SourceLayout layout = SourceLayout::SplitOwn;
    bool includeBadDumps = true;    // put files for ROMs with CRC 00000000 (random contents)
    bool includeResources = false;  // also zips for resource blocks (BIOS sets such as neogeo)
    // The device blocks that the sets taken use (through device_ref, also of their BIOS sets and
    // of other devices, and their romof devices) go into the resource file; with
    // includeResources each gets a zip of its own ROMs too.
    bool includeDevices = false;
    // When set, each disk of a set taken that has a SHA-1 and is the set's own (no merge) gets
    // a CHD, ROMDIR/SET/NAME.chd (in Merged, in the family parent's folder), with the bytes
    // this returns for the disk's SHA-1; a set that gets no zip gets no CHD either, and of the
    // others missingRomFraction of the CHDs is left out. With includeResources, the BIOS sets'
    // disks get theirs too, all of them.
    std::function<std::string(const std::string& sha1)> makeChd;
    bool compressible = false;  // ROM bytes that deflate like real ROMs (for timing), not random
    // Of the ROM files put into the zips (not bad dumps), this fraction is over-long: stored
    // under the ROM's name with `overlongExtra` more bytes after the ROM's own bytes.
    double overlongFraction = 0.0;
    std::uint64_t overlongExtra = 1024;
};

// What was made for one set of the collection.
struct CollectionSet {
    std::string name;
    std::string parent;                  // the romof, empty for a parent
    bool zipWritten = false;             // a zip named after the set was written
    std::vector<Rom> roms;               // the set's ROMs as the resource file now gives them
    std::vector<Rom> left;               // ROMs left out of its zip by missingRomFraction
    std::vector<std::string> disksLeft;  // disks (by name) whose CHD was left out
};

struct Collection {
    std::string resourceText;  // the resource file: the chosen blocks, sizes capped
    std::vector<CollectionSet> sets;
    std::vector<std::string> zips;     // paths of the zips written
    std::vector<std::string> chds;     // paths of the CHDs written
    std::vector<std::string> devices;  // the device sets put into the resource file
    std::uint64_t romBytes = 0;        // bytes of ROM data in the zips
};

// Makes the collection's zips in `romDir` (created when missing) from the -listinfo text.
// Throws std::runtime_error naming the file and the cause on failure.
Collection BuildCollection(const std::string& datText, const std::string& romDir,
                           const CollectionOptions& options);

// Reads the database file, builds the collection in home + "/roms" and writes its resource
// file as home + "/Setwright.res": a program folder ready for a run.
Collection BuildProgramFolder(const std::string& datPath, const std::string& home,
                              const CollectionOptions& options);

}  // namespace sw::support
