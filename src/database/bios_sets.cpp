/*
 * Keeps one role per name-line index: the BIOS set it runs on, or a mark that it is one itself.
 * Add overwrites a role with that mark and SetUser never replaces one, so the mark wins in either
 * order. Holds answers from the hash sets that Add fills.
 */
#include "database/bios_sets.h"

#include <utility>

namespace sw {

std::size_t BiosSets::Add(std::string name, std::size_t nameIndex,
                          const std::vector<std::pair<std::uint32_t, std::string>>& roms,
                          bool isGame) {
    Set set;
    set.name = std::move(name);
    set.nameIndex = nameIndex;
    set.isGame = isGame;
    for (const auto& [crc, romName] : roms) {
        // 0 means no known CRC; storing it would match unrelated ROMs.
        if (crc != 0) {
            set.crcs.insert(crc);
        }
        set.names.insert(romName);
    }
    sets_.push_back(std::move(set));
    // A game gets no mark, so SetUser can still give it a BIOS set.
    if (isGame) {
        gamesTakenAsBios_.insert(nameIndex);
    } else {
        roles_[nameIndex] = kIsBios;
    }
    return sets_.size() - 1;
}

void BiosSets::SetUser(std::size_t setIndex, std::size_t bios) {
    roles_.try_emplace(setIndex, bios);
}

std::size_t BiosSets::BiosOf(std::size_t setIndex) const {
    const auto it = roles_.find(setIndex);
    return it == roles_.end() || it->second == kIsBios ? kNone : it->second;
}

bool BiosSets::IsBiosSet(std::size_t index) const {
    const auto it = roles_.find(index);
    return it != roles_.end() && it->second == kIsBios;
}

std::size_t BiosSets::Lookup(std::size_t index, bool& isBiosSet) const {
    const auto it = roles_.find(index);
    isBiosSet = it != roles_.end() && it->second == kIsBios;
    return it == roles_.end() || isBiosSet ? kNone : it->second;
}

bool BiosSets::Holds(std::size_t bios, std::uint32_t crc, const std::string& lowerName) const {
    const Set& set = sets_[bios];
    // A ROM with a known CRC is never matched by name.
    return crc != 0 ? set.crcs.contains(crc) : set.names.contains(lowerName);
}

void BiosSets::clear() {
    sets_.clear();
    roles_.clear();
    gamesTakenAsBios_.clear();
}

}  // namespace sw
