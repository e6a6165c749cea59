#include "database/bios_links.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/name_table.h"
#include "database/rom_lists.h"
#include "database/set_names.h"

namespace sw {

namespace {

// The ROMs of a set as BiosSets takes them: CRC and lower-case name.
std::vector<std::pair<std::uint32_t, std::string>> BiosRoms(const ListInfo& listInfo,
                                                            std::string_view name,
                                                            std::size_t index) {
    std::vector<std::pair<std::uint32_t, std::string>> roms;
    const SetLine line{true, std::string(name), index};
    for (RomLine& rom : GetRomList(listInfo, BiosSets(), line, RomChoice::All, false)) {
        roms.emplace_back(rom.crc, std::move(rom.name));
    }
    return roms;
}

// In a listing that gives cloneof, the games that a romof without cloneof names are BIOS sets
// to the sets that name them (MAME 0.78 writes the Namco C76 BIOS namcoc76 as a game, and
// tekken names it by romof alone): they are added as BIOS sets that are games too.
void AddGamesNamedAsBios(const ListInfo& listInfo, const ScanResult& scan, NameTable& biosOf,
                         NameTable& gameOf, BiosSets& bios) {
    for (const ScannedGame& game : scan.games) {
        if (!game.hasRomof || game.hasCloneof || biosOf.Find(PaddedKey(game.romof)) != nullptr) {
            continue;
        }
        const std::size_t* named = gameOf.Find(PaddedKey(game.romof));
        if (named == nullptr || &scan.games[*named] == &game) {
            continue;
        }
        const ScannedGame& target = scan.games[*named];
        biosOf.FindOrAdd(PaddedKey(target.name), bios.size());
        bios.Add(std::string(target.name), target.index,
                 BiosRoms(listInfo, target.name, target.index), true);
    }
}

}  // namespace

void FindBiosSets(const ListInfo& listInfo, const ScanResult& scan, BiosSets& bios) {
    bios.clear();
    NameTable biosOf(scan.bios.size() + scan.games.size());
    for (const ScannedBios& set : scan.bios) {
        std::size_t& number = biosOf.FindOrAdd(PaddedKey(set.name), bios.size());
        if (number == bios.size()) {
            bios.Add(std::string(set.name), set.index, BiosRoms(listInfo, set.name, set.index));
        }
    }
    NameTable gameOf(scan.games.size());
    for (std::size_t i = 0; i < scan.games.size(); ++i) {
        gameOf.FindOrAdd(PaddedKey(scan.games[i].name), i);
    }
    if (scan.cloneofListing) {
        AddGamesNamedAsBios(listInfo, scan, biosOf, gameOf, bios);
    }
    if (bios.empty()) {
        return;
    }
    // A romof chain is a parent and its clone, rarely longer; the bound ends a loop of romofs.
    constexpr int kLongestChain = 64;
    for (const ScannedGame& game : scan.games) {
        const ScannedGame* at = &game;
        for (int step = 0; step < kLongestChain && (at->hasRomof || at->hasCloneof); ++step) {
            const bool byCloneof = scan.cloneofListing && at->hasCloneof;
            const std::string_view next = byCloneof ? at->cloneof : at->romof;
            const std::size_t* number = biosOf.Find(PaddedKey(next));
            // A game named as a BIOS by some set stays the parent of its own clones.
            if (number != nullptr && !(byCloneof && bios.IsGame(*number))) {
                bios.SetUser(game.index, *number);
                break;
            }
            const std::size_t* parent = gameOf.Find(PaddedKey(next));
            if ((scan.cloneofListing && !byCloneof) || parent == nullptr ||
                &scan.games[*parent] == at) {
                break;
            }
            at = &scan.games[*parent];
        }
    }
}

}  // namespace sw
