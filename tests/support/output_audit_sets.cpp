#include "output_audit_sets.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace sw::support {

namespace {

// A romof chain is a parent and its clone, rarely longer; the bound ends a loop of romofs.
constexpr int kLongestChain = 64;

bool IsNeoGeoBiosName(const std::string& name) {
    const std::string lower = LowerCase(name);
    return lower == "neo-geo.rom" || lower == "ng-sfix.rom" || lower == "ng-sm1.rom" ||
           lower == "ng-lo.rom";
}

}  // namespace

std::string Describe(std::uint32_t crc, std::uint64_t size) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", crc);
    return "crc " + std::string(text) + " size " + std::to_string(size);
}

std::string Describe(const DatRom& rom) {
    return rom.crc == 0 ? "no known crc, size " + std::to_string(rom.size)
                        : Describe(rom.crc, rom.size);
}

AuditSets::AuditSets(const DatFile& dat) {
    AddSets(dat.games);
    AddSets(dat.devices);
    const bool cloneofListing =
        std::any_of(dat.games.begin(), dat.games.end(),
                    [](const DatGame& game) { return !game.cloneof.empty(); });
    LinkRomofs();
    FindBiosSets(cloneofListing);
    FormBlocks(cloneofListing);
    FindDevices();
    MarkUsers();
}

std::size_t AuditSets::Find(const std::string& name) const {
    const auto it = byName_.find(name);
    return it == byName_.end() ? kNoSet : it->second;
}

void AuditSets::AddSets(const std::vector<DatGame>& blocks) {
    for (const DatGame& block : blocks) {
        if (block.name.empty() || !byName_.emplace(block.name, sets_.size()).second)
            continue;  // a set listed again: its first listing alone counts
        AuditSet set;
        set.block = &block;
        set.kind = block.resource ? SetKind::Bios : block.device ? SetKind::Device : SetKind::Game;
        sets_.push_back(std::move(set));
    }
}

void AuditSets::LinkRomofs() {
    for (std::size_t i = 0; i < sets_.size(); ++i) {
        const std::size_t romof = Find(sets_[i].block->romof);
        sets_[i].romof = romof == i ? kNoSet : romof;
    }
}

std::vector<std::size_t> AuditSets::SearchPath(std::size_t set) const {
    std::vector<std::size_t> path{set};
    for (std::size_t at = sets_[set].romof; at != kNoSet && path.size() < kLongestChain;
         at = sets_[at].romof) {
        if (std::find(path.begin(), path.end(), at) != path.end())
            break;
        path.push_back(at);
    }
    return path;
}

std::vector<std::size_t> AuditSets::DevicePath(std::size_t device, std::size_t set) const {
    std::vector<std::size_t> path{device};
    if (sets_[device].romof != kNoSet)
        path.push_back(sets_[device].romof);
    for (std::size_t each : SearchPath(set))
        path.push_back(each);
    return path;
}

// In a listing that gives cloneof, a romof without cloneof names a BIOS: a game named so is
// the BIOS of the sets that name it. The BIOS a game runs on is found up its parents.
void AuditSets::FindBiosSets(bool cloneofListing) {
    if (cloneofListing) {
        for (std::size_t i = 0; i < sets_.size(); ++i) {
            const DatGame& block = *sets_[i].block;
            const std::size_t named = Find(block.romof);
            if (sets_[i].kind == SetKind::Game && block.cloneof.empty() && named != kNoSet &&
                named != i && sets_[named].kind == SetKind::Game)
                sets_[named].takenAsBios = true;
        }
    }
    for (std::size_t i = 0; i < sets_.size(); ++i)
        if (sets_[i].kind == SetKind::Game)
            sets_[i].bios = BiosByChain(i, cloneofListing);
}

std::size_t AuditSets::BiosByChain(std::size_t set, bool cloneofListing) const {
    std::size_t at = set;
    for (int step = 0; step < kLongestChain; ++step) {
        const DatGame& block = *sets_[at].block;
        const bool byCloneof = cloneofListing && !block.cloneof.empty();
        const std::size_t next = Find(byCloneof ? block.cloneof : block.romof);
        if (next == kNoSet || next == at)
            return kNoSet;
        const AuditSet& named = sets_[next];
        // A game named as a BIOS by some set stays the parent of its own clones.
        if (named.kind == SetKind::Bios || (named.takenAsBios && !byCloneof))
            return next;
        if (named.kind != SetKind::Game || (cloneofListing && !byCloneof))
            return kNoSet;
        at = next;
    }
    return kNoSet;
}

// A block is a parent and its clones: the sets whose parent (cloneof in a listing that gives
// cloneof, else romof) names the same set, headed by that set when it is among them, else by
// the first of them by name. A parent that is a BIOS set makes no block; a set whose romof
// names neogeo heads a NeoGeo block that its clones, and theirs, join.
void AuditSets::FormBlocks(bool cloneofListing) {
    std::map<std::string, std::vector<std::size_t>> byParent;
    for (std::size_t i = 0; i < sets_.size(); ++i) {
        AuditSet& set = sets_[i];
        if (set.kind != SetKind::Game) {
            set.head = i;
            continue;
        }
        const DatGame& block = *set.block;
        if (block.romof == "neogeo") {
            set.head = i;
            set.neoGeo = true;
            continue;
        }
        const std::string& parent = cloneofListing ? block.cloneof : block.romof;
        const std::size_t named = Find(parent);
        const bool ownParent =
            parent.empty() || (named != kNoSet && sets_[named].kind == SetKind::Bios);
        byParent[ownParent ? block.name : parent].push_back(i);
    }
    AttachNeoGeoClones(byParent);
    for (auto& [parent, members] : byParent) {
        std::sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
            const std::string nameA = LowerCase(sets_[a].Name()),
                              nameB = LowerCase(sets_[b].Name());
            return nameA != nameB ? nameA < nameB : a < b;
        });
        const auto own = std::find_if(members.begin(), members.end(),
                                      [&](std::size_t m) { return sets_[m].Name() == parent; });
        if (own != members.end())
            std::rotate(members.begin(), own, own + 1);
        for (std::size_t member : members)
            sets_[member].head = members.front();
        sets_[members.front()].members = members;
    }
    for (std::size_t i = 0; i < sets_.size(); ++i)
        if (sets_[i].kind != SetKind::Game)
            sets_[i].members = {i};
}

void AuditSets::AttachNeoGeoClones(std::map<std::string, std::vector<std::size_t>>& byParent) {
    for (std::size_t head = 0; head < sets_.size(); ++head) {
        if (!sets_[head].neoGeo)
            continue;
        std::vector<std::size_t> members{head};
        for (std::size_t at = 0; at < members.size(); ++at) {
            const auto clones = byParent.find(sets_[members[at]].Name());
            if (clones == byParent.end())
                continue;
            for (std::size_t clone : clones->second) {
                sets_[clone].head = head;
                sets_[clone].neoGeo = true;
                members.push_back(clone);
            }
            byParent.erase(clones);
        }
        sets_[head].members = std::move(members);
    }
}

// The device sets each set uses: those its device_ref lines name, then theirs, each once.
void AuditSets::FindDevices() {
    for (std::size_t i = 0; i < sets_.size(); ++i) {
        std::vector<std::size_t> found;
        std::vector<std::size_t> pending{i};
        while (!pending.empty()) {
            const std::size_t at = pending.back();
            pending.pop_back();
            for (const std::string& name : sets_[at].block->deviceRefs) {
                const std::size_t device = Find(name);
                if (device == kNoSet || device == i || sets_[device].kind != SetKind::Device ||
                    std::find(found.begin(), found.end(), device) != found.end())
                    continue;
                found.push_back(device);
                pending.push_back(device);
            }
        }
        sets_[i].devices = std::move(found);
    }
}

// The BIOS and device sets that each group's games use, through the BIOS sets they run on too.
// A listing without any romof rebuilds every BIOS set with the Classic games, and one without
// games every device set.
void AuditSets::MarkUsers() {
    const auto mark = [&](std::size_t set, bool neoGeo) {
        (neoGeo ? sets_[set].usedByNeoGeo : sets_[set].usedByClassic) = true;
        for (std::size_t device : sets_[set].devices)
            (neoGeo ? sets_[device].usedByNeoGeo : sets_[device].usedByClassic) = true;
    };
    bool anyRomof = false;
    bool anyGame = false;
    for (const AuditSet& set : sets_) {
        if (set.kind != SetKind::Game)
            continue;
        anyGame = true;
        anyRomof = anyRomof || !set.block->romof.empty();
        for (std::size_t device : set.devices)
            mark(device, set.neoGeo);
        if (set.bios != kNoSet)
            mark(set.bios, set.neoGeo);
    }
    for (std::size_t i = 0; i < sets_.size(); ++i)
        if ((sets_[i].kind == SetKind::Bios && !anyRomof) ||
            (sets_[i].kind == SetKind::Device && !anyGame))
            mark(i, false);
}

bool AuditSets::OldNeoGeoBiosRom(std::size_t set, const DatRom& rom) const {
    return sets_[set].kind == SetKind::Game && sets_[set].neoGeo && IsNeoGeoBiosName(rom.name);
}

bool AuditSets::FromBios(std::size_t set, const DatRom& rom) const {
    const AuditSet& game = sets_[set];
    if (game.kind != SetKind::Game)
        return false;
    if (OldNeoGeoBiosRom(set, rom))
        return true;
    if (game.bios == kNoSet)
        return false;
    const std::vector<DatRom>& own = sets_[game.bios].block->roms;
    return std::any_of(own.begin(), own.end(), [&](const DatRom& bios) {
        return rom.crc != 0 ? bios.crc == rom.crc : LowerCase(bios.name) == LowerCase(rom.name);
    });
}

std::vector<const DatRom*> AuditSets::ZipRoms(std::size_t set, bool ownOnly) const {
    std::vector<const DatRom*> roms;
    for (const DatRom& rom : sets_[set].block->roms)
        if (!rom.name.empty() && (!ownOnly || rom.merge.empty()) && !FromBios(set, rom))
            roms.push_back(&rom);
    return roms;
}

}  // namespace sw::support
