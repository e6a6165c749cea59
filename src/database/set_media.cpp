/*
 * Works out what an audit of one set has to look for and on which path. SetDirectory::Build
 * indexes the listing by name first; MediaOf then follows the romof names through it to get the
 * set's chain, gathers the ROMs and disks of the sets further up into AncestorRoms, and marks the
 * set's own entries as shared or not against them. Groups for the devices it uses come last.
 * Without a built directory each romof chain is just the set's own name, so nothing would count as
 * shared.
 */
#include "database/set_media.h"

#include <algorithm>
#include <unordered_set>

#include "database/set_block.h"

namespace sw {

namespace {

// What a set's own files are told from: the ROMs and disks of the sets up its romof chain
// (their own lists, not their devices'), less those MAME leaves out.
AncestorRoms AncestorsOf(const ListInfo& listInfo, const SetDirectory& directory,
                         const StringList& chain) {
    // Element 0 of the chain is the set itself, so the walk starts at 1, and an empty chain gives
    // no ancestors. A name the directory lacks still adds an empty generation, which DropRedundant
    // removes if it is among the nearest.
    AncestorRoms ancestors;
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const SetDirectory::Entry* entry = directory.Find(chain[i]);
        AncestorSet set;
        if (entry != nullptr) {
            for (const ListedRom& listed : ListedRomsOf(listInfo, entry->index)) {
                const NameSize named{listed.rom.name, listed.rom.size};
                set.named.insert(named);
                if (listed.NoDump()) {
                    set.undumped.insert(named);
                } else {
                    set.dumped.insert(CrcSize{listed.rom.crc, listed.rom.size});
                }
            }
            for (const DiskLine& disk : GetDiskList(listInfo, entry->index)) {
                set.diskNames.insert(disk.name);
                if (disk.status == "nodump") {
                    set.undumpedDisks.insert(disk.name);
                } else if (!disk.sha1.empty()) {
                    // Keys are stored in lower case because SharesDisk and DiskHolder lower the
                    // SHA-1 they look up; a change to one side alone would make disks stop
                    // matching. A disk that is not "nodump" and has no SHA-1 is held in diskNames
                    // only.
                    set.disks.insert(LowerAscii(disk.sha1));
                }
            }
        }
        ancestors.AddGeneration(std::move(set));
    }
    ancestors.DropRedundant();
    return ancestors;
}

MediaGroup OwnGroup(const ListInfo& listInfo, const SetLine& line, const StringList& chain,
                    const AncestorRoms& ancestors) {
    MediaGroup group;
    group.searchPath = chain;
    for (ListedRom& listed : ListedRomsOf(listInfo, line.index)) {
        // The shared flag is worked out before the entry is moved into the group, since SharesRom
        // still needs its name, size and CRC.
        const bool shared = ancestors.SharesRom(listed.rom);
        group.roms.push_back({std::move(listed), shared});
    }
    for (DiskLine& disk : GetDiskList(listInfo, line.index)) {
        const bool shared = ancestors.SharesDisk(disk);
        group.disks.push_back({std::move(disk), shared});
    }
    return group;
}

// The path of a device: the device, the device its romof names, then the path of the set.
StringList DevicePath(const SetDirectory& directory, const std::string& device,
                      const StringList& setPath) {
    StringList path{device};
    const SetDirectory::Entry* entry = directory.Find(device);
    // Only one romof step is taken for a device, unlike RomofChain. Device "d" with romof "e" and
    // the set path s, e gives d, e, s: the set's names follow in order, and one already on the
    // path is not repeated.
    if (entry != nullptr && !entry->romof.empty() && entry->romof != device) {
        path.push_back(entry->romof);
    }
    for (const std::string& set : setPath) {
        if (std::find(path.begin(), path.end(), set) == path.end()) {
            path.push_back(set);
        }
    }
    return path;
}

}  // namespace

void AncestorRoms::AddGeneration(AncestorSet set) {
    generations_.push_back(std::move(set));
}

void AncestorRoms::DropRedundant() {
    // True when each dumped ROM and each disk of the generation is held by some later one, not
    // necessarily the same one for all. A generation with neither passes at once, even the last.
    const auto heldFurtherUp = [&](std::size_t at) {
        const auto later = [&](auto holds) {
            return std::any_of(generations_.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                               generations_.end(), holds);
        };
        const AncestorSet& nearest = generations_[at];
        return std::all_of(
                   nearest.dumped.begin(), nearest.dumped.end(),
                   [&](const CrcSize& bytes) {
                       return later([&](const AncestorSet& s) { return s.dumped.contains(bytes); });
                   }) &&
               std::all_of(
                   nearest.disks.begin(), nearest.disks.end(), [&](const std::string& sha1) {
                       return later([&](const AncestorSet& s) { return s.disks.contains(sha1); });
                   });
    };
    std::size_t drop = 0;
    // Stops at the first generation that has something of its own, so redundant ones beyond it
    // stay. With ROMs {1}, {1,2}, {2,3}, the first goes because 1 is in the second; the second
    // stays because 1 is not in the third. No dumped bytes are lost altogether, as a dropped
    // generation's are always held further up. The indexes RomHolder and DiskHolder return count
    // from what is left.
    while (drop < generations_.size() && heldFurtherUp(drop)) {
        ++drop;
    }
    generations_.erase(generations_.begin(),
                       generations_.begin() + static_cast<std::ptrdiff_t>(drop));
}

bool AncestorRoms::SharesRom(const RomLine& rom) const {
    const NameSize named{rom.name, rom.size};
    const CrcSize bytes{rom.crc, rom.size};
    return std::any_of(generations_.begin(), generations_.end(), [&](const AncestorSet& s) {
        return rom.IsBadDump() ? s.named.contains(named) : s.dumped.contains(bytes);
    });
}

bool AncestorRoms::SharesDisk(const DiskLine& disk) const {
    const std::string sha1 = LowerAscii(disk.sha1);
    return std::any_of(generations_.begin(), generations_.end(), [&](const AncestorSet& s) {
        // The status of the disk asked about picks the comparison: a "nodump" disk matches any
        // ancestor disk of its name, whatever that one's status. Any other disk needs a SHA-1, and
        // without one is never shared.
        if (disk.status == "nodump") {
            return s.diskNames.contains(disk.name);
        }
        return !sha1.empty() && s.disks.contains(sha1);
    });
}

int AncestorRoms::RomHolder(const CrcSize& bytes, std::string_view name) const {
    // The countdown tests i before lowering it, so the unsigned index runs from size - 1 to 0
    // without wrapping. Bytes held by generations 0 and 2 give 2, while the name search below runs
    // the other way and would give 0.
    for (std::size_t i = generations_.size(); i-- > 0;) {
        if (generations_[i].dumped.contains(bytes)) {
            return static_cast<int>(i);
        }
    }
    const NameSize named{std::string(name), bytes.size};
    for (std::size_t i = 0; i < generations_.size(); ++i) {
        if (generations_[i].undumped.contains(named)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int AncestorRoms::DiskHolder(std::string_view sha1, std::string_view name) const {
    const std::string key = LowerAscii(sha1);
    // A SHA-1 that is empty or all zeros identifies no disk, so the first loop is skipped and only
    // the names of undumped disks can match.
    const bool noSha1 = key.find_first_not_of('0') == std::string::npos;
    for (std::size_t i = generations_.size(); !noSha1 && i-- > 0;) {
        if (generations_[i].disks.contains(key)) {
            return static_cast<int>(i);
        }
    }
    for (std::size_t i = 0; i < generations_.size(); ++i) {
        if (generations_[i].undumpedDisks.contains(std::string(name))) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void SetDirectory::Build(const ListInfo& listInfo) {
    byName_.clear();
    // The bound keeps i + 1 inside the listing, as the name is read from the line after a block's
    // start. Entries store that name line's index, the same kind of index MediaOf passes to
    // ListedRomsOf.
    for (std::size_t i = 0; i + 1 < listInfo.size(); ++i) {
        const LineKind kind = listInfo.Kind(i);
        if (kind != LineKind::GameStart && kind != LineKind::ResourceStart &&
            kind != LineKind::DeviceStart) {
            continue;
        }
        const std::string_view nameLine = listInfo[i + 1];
        if (!nameLine.starts_with("\tname ")) {
            continue;
        }
        const std::string name(TrimBlanks(LineFrom(nameLine, 6)));
        if (!name.empty()) {
            // try_emplace leaves an existing entry alone, which is what makes the first block of a
            // repeated name win.
            byName_.try_emplace(
                name, Entry{i + 1, std::string(TrimBlanks(ReadSetBlock(listInfo, i + 1).romof)),
                            kind == LineKind::DeviceStart});
        }
    }
}

const SetDirectory::Entry* SetDirectory::Find(std::string_view name) const {
    const auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : &it->second;
}

StringList SetDirectory::RomofChain(std::string_view name) const {
    StringList chain{std::string(name)};
    for (const Entry* entry = Find(name); entry != nullptr && !entry->romof.empty();
         entry = Find(chain.back())) {
        // Ends a loop of romofs: if a names b and b names a, the chain is a, b. A romof missing
        // from the directory is still added, and the next Find then returns null and stops the
        // walk.
        if (std::find(chain.begin(), chain.end(), entry->romof) != chain.end()) {
            break;
        }
        chain.push_back(entry->romof);
    }
    return chain;
}

SetMedia MediaOf(const ListInfo& listInfo, const SetDirectory& directory, const DeviceSets& devices,
                 const SetLine& line) {
    SetMedia media;
    media.name = std::string(TrimBlanks(line.name));
    media.device = devices.IsDeviceSet(line.index);
    // A device alone is looked for in its own zip and its romof device's, as MAME audits it.
    const StringList chain =
        media.device ? DevicePath(directory, media.name, {}) : directory.RomofChain(media.name);
    // A device audited alone gets an empty chain here, so it has no ancestors and none of its
    // files are marked shared. This has to come before OwnGroup, which reads the ancestors.
    media.ancestors = AncestorsOf(listInfo, directory, media.device ? StringList{} : chain);
    media.groups.push_back(OwnGroup(listInfo, line, chain, media.ancestors));
    if (media.device) {
        return media;
    }
    for (const std::size_t device : devices.UsedBy(line.index)) {
        MediaGroup group;
        group.device = devices.Name(device);
        group.searchPath = DevicePath(directory, group.device, chain);
        // UsedBy gives positions in the device table, not listing indexes; NameIndex turns one
        // into the name line that ListedRomsOf needs.
        for (ListedRom& listed : ListedRomsOf(listInfo, devices.NameIndex(device))) {
            group.roms.push_back({std::move(listed), true});
        }
        if (!group.roms.empty()) {
            media.groups.push_back(std::move(group));
        }
    }
    return media;
}

}  // namespace sw
