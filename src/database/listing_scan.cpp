#include "database/listing_scan.h"

#include "database/name_table.h"
#include "database/set_block.h"
#include "database/set_names.h"

namespace sw {

namespace {

// Keeps the first listing of each game name: a later one is noted in `result.repeated` and
// left out, so that no set is checked or written twice. Games without a name name nothing to
// repeat: they all stay (and are never written).
void DropRepeatedGames(ScanResult& result) {
    NameTable first(result.games.size());
    std::size_t kept = 0;
    for (const ScannedGame& game : result.games) {
        const std::string_view key = PaddedKey(game.name);
        const std::size_t at = key.empty() ? kept : first.FindOrAdd(key, kept);
        if (at != kept) {
            result.repeated.push_back({std::string(game.name), game.index, result.games[at].index});
            continue;
        }
        result.games[kept++] = game;
    }
    result.games.resize(kept);
}

// The name of the set that heads the block of `game`: its cloneof in a listing that gives
// cloneof (a romof without cloneof names a BIOS or device, never a parent), else its romof;
// its own name without either, or when the parent named is a BIOS set.
std::string_view ParentKey(const ScannedGame& game, bool cloneofListing, NameTable& biosNames) {
    const bool named = cloneofListing ? game.hasCloneof : game.hasRomof;
    const std::string_view parent = cloneofListing ? game.cloneof : game.romof;
    const bool ownParent = !named || biosNames.Find(PaddedKey(parent)) != nullptr;
    return ownParent ? game.name : parent;
}

}  // namespace

ScanResult ScanGames(const ListInfo& listInfo) {
    ScanResult result;
    for (std::size_t i = 0; i + 1 < listInfo.size(); ++i) {
        const LineKind kind = listInfo.Kind(i);
        if (kind != LineKind::GameStart && kind != LineKind::ResourceStart &&
            kind != LineKind::DeviceStart) {
            continue;
        }
        const std::size_t nameIndex = i + 1;
        const SetBlock block = ReadSetBlock(listInfo, nameIndex);
        if (kind == LineKind::GameStart) {
            result.games.push_back({block.name, block.romof, block.hasRomof, nameIndex,
                                    block.cloneof, block.hasCloneof, block.hasDeviceRefs});
            result.cloneofListing = result.cloneofListing || block.hasCloneof;
            result.anyRomof = result.anyRomof || block.hasRomof;
        } else if (listInfo[nameIndex].starts_with("\tname ") && !block.name.empty()) {
            (kind == LineKind::ResourceStart ? result.bios : result.devices)
                .push_back({block.name, nameIndex, block.hasDeviceRefs});
        }
        i = block.end;  // the walk goes on after the block's ")"
    }
    DropRepeatedGames(result);
    // A romof that names a BIOS set other than neogeo makes no parent: the set is its own.
    NameTable biosNames(result.bios.size());
    for (const ScannedBios& bios : result.bios) {
        biosNames.FindOrAdd(PaddedKey(bios.name), 0);
    }
    result.setIndex.reserve(result.games.size());
    for (const ScannedGame& game : result.games) {
        if (game.hasRomof && game.romof == "neogeo") {
            result.neoGeoSets.push_back({true, std::string(game.name), game.index});
            continue;
        }
        result.setIndex.push_back({std::string(ParentKey(game, result.cloneofListing, biosNames)),
                                   std::string(game.name), game.index});
    }
    return result;
}

}  // namespace sw
