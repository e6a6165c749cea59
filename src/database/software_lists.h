#pragma once

// MAME's software lists (hash/LIST.xml): the cartridges, discs and tapes of the systems MAME
// runs, each list a file of items, each item the ROMs of its parts' data areas and the disks of
// their disk areas, and the parent it is a clone of.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/text.h"
#include "base/threads.h"
#include "database/disks.h"
#include "database/rom_lists.h"

namespace sw {

enum class DumpStatus : std::uint8_t { Good, BadDump, NoDump };

// A part's data area or disk area, which the fixdat writes the item's files back into.
struct SoftwareArea {
    std::string part;       // the part's name ("cart", "flop1")
    std::string interface;  // the part's interface
    std::string name;       // the area's name ("rom", "cdrom")
    std::string size;       // a data area's size as the list writes it; "" for a disk area
    bool disk = false;
};

// A file an item loads: a rom entry of a data area that has a name of its own. Its size is the
// file's, as MAME measures it: the load and the pieces that continue or skip it (loadflag
// "continue" and "ignore"), the longest such run over the reloads. A ROM never dumped has CRC
// 0, as in the game database.
struct SoftwareRom {
    RomLine rom;
    std::string sha1;  // as the list gives it; "" when none
    DumpStatus status = DumpStatus::Good;
    std::uint16_t area = 0;  // in SoftwareItem::areas
};

struct SoftwareDisk {
    DiskLine disk;  // status "good", "baddump" or "nodump"
    bool writeable = false;
    std::uint16_t area = 0;
};

struct SoftwareItem {
    std::string name;
    std::string cloneof;  // "" when it is no clone
    std::string description, year, publisher;
    std::vector<SoftwareArea> areas;
    std::vector<SoftwareRom> roms;
    std::vector<SoftwareDisk> disks;
};

struct SoftwareList {
    std::string name;  // the file's name without ".xml": what MAME calls the list
    std::string description;
    std::string path;                 // the file it was read from
    std::vector<SoftwareItem> items;  // in the file's order, each name once (the first)

    // The item of that name; null when the list has none.
    const SoftwareItem* Find(std::string_view item) const;
    // Sorts the positions of the items by name, for Find.
    void IndexItems();

  private:
    std::vector<std::uint32_t> byName_;
};

// Reads one software list file. A Failure names the cause (with the line) when it is not a
// well-formed software list; nothing external is loaded.
Result<SoftwareList> ReadSoftwareList(const std::string& path, std::string name);
// The same for a list given as text (`path` only names it).
Result<SoftwareList> ParseSoftwareList(std::string_view xml, const std::string& path,
                                       std::string name);

// A list the hash folders hold, by name, and the file it is read from.
struct SoftwareListFile {
    std::string name;
    std::string path;
};

// The lists in the hash folders (each ending in "/"): every regular file LIST.xml, taken from
// the first folder that holds a list of that name (as MAME finds LIST.xml on its hashpath),
// sorted by name. Names that could not name a folder safely are passed over.
std::vector<SoftwareListFile> FindSoftwareLists(const StringList& hashFolders);

struct SoftwareLists {
    std::vector<SoftwareList> lists;  // by name
    StringList warnings;              // the lists that could not be read, each with its cause
    StringList unknown;               // the names asked for that no hash folder holds
    std::size_t ItemCount() const;
};

// Reads the lists of the hash folders (all of them when `only` is empty, else those it names),
// `workers` files at a time (0: one per usable core). The result is the same for any count.
SoftwareLists ReadSoftwareLists(const StringList& hashFolders, const StringList& only,
                                unsigned workers = 0,
                                const ThreadStarter& startThread = SystemThreads());

// The name and description of each list of the hash folders, read from the head of each file
// alone: what the window offers to pick from.
struct SoftwareListTitle {
    std::string name;
    std::string description;
};
std::vector<SoftwareListTitle> SoftwareListTitles(const StringList& hashFolders);

}  // namespace sw
