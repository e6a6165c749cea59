#pragma once

// What MAME's audit of one set looks for, and where: the set's own ROMs and disks on its search
// path (the set, then up its romof chain), and the ROMs of each device it uses on the device's
// path (the device, its romof device, then the set's path).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/text.h"
#include "database/device_sets.h"
#include "database/disks.h"
#include "database/list_info.h"
#include "database/rom_lists.h"
#include "database/set_line.h"

namespace sw {

// Every set of the listing by name (games, BIOS and device sets), with its name line and the
// set its romof names.
class SetDirectory {
  public:
    struct Entry {
        std::size_t index = 0;
        std::string romof;  // "" when none
        bool device = false;
    };

    // Reads every set block of `listInfo`; a name listed again keeps its first block.
    void Build(const ListInfo& listInfo);
    const Entry* Find(std::string_view name) const;
    // The set and the sets up its romof chain, as names (a name the listing lacks ends it, but
    // is on the path: MAME still looks there). Each name once, whatever loops the romofs make.
    StringList RomofChain(std::string_view name) const;
    bool empty() const { return byName_.empty(); }
    void clear() { byName_.clear(); }

  private:
    std::unordered_map<std::string, Entry> byName_;
};

// A ROM's name and size: what MAME compares a ROM never dumped by.
struct NameSize {
    std::string name;
    std::uint64_t size = 0;
    friend bool operator==(const NameSize&, const NameSize&) = default;
};

struct NameSizeHash {
    std::size_t operator()(const NameSize& key) const {
        return std::hash<std::string>()(key.name) ^ (key.size * 0x9e3779b97f4a7c15ULL);
    }
};

// The ROMs and disks of one set up a set's romof chain (its own lists, not its devices').
struct AncestorSet {
    std::unordered_set<CrcSize, CrcSizeHash> dumped;      // dumped ROMs by their bytes
    std::unordered_set<NameSize, NameSizeHash> named;     // every ROM by name and size
    std::unordered_set<NameSize, NameSizeHash> undumped;  // ROMs never dumped
    std::unordered_set<std::string> disks;                // dumped disks by SHA-1
    std::unordered_set<std::string> diskNames;            // every disk by name
    std::unordered_set<std::string> undumpedDisks;        // disks never dumped, by name
};

// The ROMs and disks of the sets up a set's romof chain, nearest first, one set each: what
// MAME tells a set's own files from those it shares with. The sets nearest the set whose dumped
// ROMs and disks all lie further up are left out, as MAME leaves them out, and so are their
// ROMs never dumped.
class AncestorRoms {
  public:
    void AddGeneration(AncestorSet set);
    // Leaves out the nearest sets whose dumped ROMs and disks every later one holds too.
    void DropRedundant();
    // Whether MAME counts a ROM of the set itself as shared: a dumped one when a set up the
    // chain has its bytes, one never dumped when a set up the chain has a ROM of its name and
    // size (dumped or not).
    bool SharesRom(const RomLine& rom) const;
    // The same for a disk: its SHA-1, or for one never dumped its name.
    bool SharesDisk(const DiskLine& disk) const;
    // Whose ROM a file found for the ROM `name` is, as MAME tells it: the farthest set that
    // has a ROM of its bytes, else the nearest that has a ROM never dumped of that name and
    // the file's size; -1 when none. 0 is the nearest parent that has ROMs of its own.
    int RomHolder(const CrcSize& bytes, std::string_view name) const;
    // The same for a CHD found for the disk `name`, by the SHA-1 its header gives.
    int DiskHolder(std::string_view sha1, std::string_view name) const;
    bool empty() const { return generations_.empty(); }

  private:
    std::vector<AncestorSet> generations_;
};

// A ROM the audit looks for, with whether MAME counts it as shared: one that a set up the
// romof chain also holds (a device's ROMs always are).
struct AuditRom {
    ListedRom listed;
    bool shared = false;
};

// A disk the audit looks for.
struct AuditDisk {
    DiskLine disk;
    bool shared = false;
    // The names of the other disks of the same SHA-1 that MAME tries after the disk's own, in
    // its order, for media whose parents no SetDirectory holds (a software item's).
    StringList otherNames{};
};

// The ROMs of one device (or of the set itself) and the path MAME looks for them on.
struct MediaGroup {
    std::string device;     // the device set's name; "" for the set's own ROMs and disks
    StringList searchPath;  // set names, in the order MAME tries them
    std::vector<AuditRom> roms;
    std::vector<AuditDisk> disks;
    // Where MAME looks for the disks' CHDs when it is not the search path (a software item's
    // path ends in its list's folder); empty: the search path.
    StringList diskPath{};
};

// Everything MAME audits for one set: its own group first, then one group per device it uses
// (devices of devices included) that has ROMs.
struct SetMedia {
    std::string name;
    std::vector<MediaGroup> groups;
    // A device set audited alone, or a software item: MAME calls it "not found" only when
    // nothing of it is found.
    bool device = false;
    AncestorRoms ancestors;
};

// What MAME audits for the set that `line` names.
SetMedia MediaOf(const ListInfo& listInfo, const SetDirectory& directory, const DeviceSets& devices,
                 const SetLine& line);

}  // namespace sw
