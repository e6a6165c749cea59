#pragma once

// What MAME's audit of one set looks for, and where: the set's own ROMs and disks on its search
// path (the set, then up its romof chain), and the ROMs of each device it uses on the device's
// path (the device, its romof device, then the set's path).

#include <cstddef>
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

// The ROMs of the sets up a set's romof chain, nearest first, one generation each: what MAME
// tells a set's own files from those it shares with. The generations nearest the set whose
// dumped ROMs all lie further up are left out, as MAME leaves them out.
class AncestorRoms {
  public:
    void AddGeneration(std::unordered_set<CrcSize, CrcSizeHash> dumped);
    // Leaves out the nearest generations whose dumped ROMs every later one holds too.
    void DropRedundant();
    // The generation that holds those bytes, the farthest first; -1 when none does.
    int Holder(const CrcSize& bytes) const;
    bool empty() const { return generations_.empty(); }

  private:
    std::vector<std::unordered_set<CrcSize, CrcSizeHash>> generations_;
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
    // A device's own ROMs by their bytes: a wrong file that is one of them is no file found.
    std::unordered_set<CrcSize, CrcSizeHash> ownBytes;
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
