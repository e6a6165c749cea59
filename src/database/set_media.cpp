#include "database/set_media.h"

#include <algorithm>
#include <unordered_set>

#include "database/set_block.h"

namespace sw {

namespace {

// What tells one ROM from another for MAME's "shared" test: the CRC-32 and size of a dumped
// ROM, the name and size of one never dumped.
struct RomKey {
    std::uint32_t crc;
    std::uint64_t size;
    std::string name;
    friend bool operator==(const RomKey&, const RomKey&) = default;
};

struct RomKeyHash {
    std::size_t operator()(const RomKey& key) const {
        return std::hash<std::uint64_t>()(key.size * 0x9e3779b97f4a7c15ULL ^ key.crc) ^
               std::hash<std::string>()(key.name);
    }
};

RomKey KeyOf(const RomLine& rom) {
    return rom.IsBadDump() ? RomKey{0, rom.size, rom.name} : RomKey{rom.crc, rom.size, ""};
}

std::string DiskKeyOf(const DiskLine& disk) {
    return disk.sha1.empty() ? "name:" + disk.name : disk.sha1;
}

// What a set's own files are told from: the ROMs of the sets up its romof chain (their own
// ROM lists, not their devices'), by bytes and, for those never dumped, by name, and their
// disks.
struct Inherited {
    AncestorRoms generations;
    std::unordered_set<RomKey, RomKeyHash> roms;
    std::unordered_set<std::string> disks;
};

Inherited InheritedOf(const ListInfo& listInfo, const SetDirectory& directory,
                      const StringList& chain) {
    Inherited inherited;
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const SetDirectory::Entry* entry = directory.Find(chain[i]);
        std::unordered_set<CrcSize, CrcSizeHash> dumped;
        if (entry != nullptr) {
            for (const ListedRom& listed : ListedRomsOf(listInfo, entry->index)) {
                inherited.roms.insert(KeyOf(listed.rom));
                if (!listed.NoDump()) {
                    dumped.insert(CrcSize{listed.rom.crc, listed.rom.size});
                }
            }
            for (const DiskLine& disk : GetDiskList(listInfo, entry->index)) {
                inherited.disks.insert(DiskKeyOf(disk));
            }
        }
        inherited.generations.AddGeneration(std::move(dumped));
    }
    inherited.generations.DropRedundant();
    return inherited;
}

MediaGroup OwnGroup(const ListInfo& listInfo, const SetLine& line, const StringList& chain,
                    const Inherited& inherited) {
    MediaGroup group;
    group.searchPath = chain;
    for (ListedRom& listed : ListedRomsOf(listInfo, line.index)) {
        const bool shared = inherited.roms.contains(KeyOf(listed.rom));
        group.roms.push_back({std::move(listed), shared});
    }
    for (DiskLine& disk : GetDiskList(listInfo, line.index)) {
        const bool shared = inherited.disks.contains(DiskKeyOf(disk));
        group.disks.push_back({std::move(disk), shared});
    }
    return group;
}

// The path of a device: the device, the device its romof names, then the path of the set.
StringList DevicePath(const SetDirectory& directory, const std::string& device,
                      const StringList& setPath) {
    StringList path{device};
    const SetDirectory::Entry* entry = directory.Find(device);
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

void AncestorRoms::AddGeneration(std::unordered_set<CrcSize, CrcSizeHash> dumped) {
    generations_.push_back(std::move(dumped));
}

void AncestorRoms::DropRedundant() {
    std::size_t drop = 0;
    for (; drop < generations_.size(); ++drop) {
        const auto& nearest = generations_[drop];
        const bool heldFurtherUp =
            std::all_of(nearest.begin(), nearest.end(), [&](const CrcSize& bytes) {
                return std::any_of(generations_.begin() + static_cast<std::ptrdiff_t>(drop) + 1,
                                   generations_.end(),
                                   [&](const auto& later) { return later.contains(bytes); });
            });
        if (!heldFurtherUp) {
            break;
        }
    }
    generations_.erase(generations_.begin(),
                       generations_.begin() + static_cast<std::ptrdiff_t>(drop));
}

int AncestorRoms::Holder(const CrcSize& bytes) const {
    for (std::size_t i = generations_.size(); i-- > 0;) {
        if (generations_[i].contains(bytes)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void SetDirectory::Build(const ListInfo& listInfo) {
    byName_.clear();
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
    Inherited inherited = InheritedOf(listInfo, directory, media.device ? StringList{} : chain);
    media.groups.push_back(OwnGroup(listInfo, line, chain, inherited));
    media.ancestors = std::move(inherited.generations);
    if (media.device) {
        return media;
    }
    for (const std::size_t device : devices.UsedBy(line.index)) {
        MediaGroup group;
        group.device = devices.Name(device);
        group.searchPath = DevicePath(directory, group.device, chain);
        for (ListedRom& listed : ListedRomsOf(listInfo, devices.NameIndex(device))) {
            group.ownBytes.insert(CrcSize{listed.rom.crc, listed.rom.size});
            group.roms.push_back({std::move(listed), true});
        }
        if (!group.roms.empty()) {
            media.groups.push_back(std::move(group));
        }
    }
    return media;
}

}  // namespace sw
