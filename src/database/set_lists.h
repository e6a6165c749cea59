#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/bios_sets.h"
#include "database/list_info.h"

namespace sw {

// One line of a work list: the head mark ("*" in column 1 of a block's first line), the set
// name (columns 2-9, padded to 8, never cut) and the ListInfo index of the set's name line.
// The name is kept as the resource file writes it; it may be empty or unfit for a path (check
// IsSafeName before making a file name of it).
struct SetLine {
    bool head = false;
    std::string name;
    std::size_t index = 0;

    // The exact text: "*" or " ", PadString(name, 8), " ", the index in decimal.
    std::string Render() const;
    friend bool operator==(const SetLine&, const SetLine&) = default;
};

using SetList = std::vector<SetLine>;
using Block = std::vector<SetLine>;

// The game database: ListInfo, the BIOS sets and the work lists built from it, with the size of
// the resource file as it was when they were built.
struct Database {
    ListInfo listInfo;
    SetList classicSets;
    SetList neoGeoSets;
    BiosSets bios;
    // The BIOS sets that sets of each group run on, one block each, in name order: the blocks
    // a pass checks besides its games when BIOS sets are checked too.
    SetList classicBiosSets;
    SetList neoGeoBiosSets;
    std::int64_t resFileSize = 0;

    void Clear() {
        listInfo.clear();
        classicSets.clear();
        neoGeoSets.clear();
        bios.clear();
        classicBiosSets.clear();
        neoGeoBiosSets.clear();
    }
};

// Compares two set names as their fields padded to 8 compare in a work-list line: bytes with
// ASCII A-Z taken as a-z, the pad space before any other name character. Like strcmp.
int CompareSetNames(std::string_view a, std::string_view b);

// True when the two names, each padded to 8, are the same text (exact, case-sensitive).
bool SameSetName(std::string_view a, std::string_view b);

// Builds ClassicSets and NeoGeoSets from ListInfo (both are emptied first). A block is a parent
// and its clones: a set whose romof names a game is that game's clone; one whose romof names
// neogeo is a NeoGeo set, heading a NeoGeo block that all its clones (and theirs) join; one
// whose romof names another BIOS set (a `resource (` block) is a parent. The sets whose romof
// names a set that the file does not hold form one block, headed by the first of them. BIOS
// sets are in neither list.
void BuildSetLists(const ListInfo& listInfo, SetList& classicSets, SetList& neoGeoSets);

// The same for the database's ListInfo, and the BIOS sets with their users and the two lists of
// BIOS set blocks besides.
void BuildSetLists(Database& db);

// The work list of a pass: the group's blocks and, with `withBiosSets`, the blocks of the BIOS
// sets that the group's sets run on, each among the group's blocks in name order.
SetList PassWorkList(const Database& db, bool neoGeoPass, bool withBiosSets);

enum class ListsState { Ready, NoGames, Unreadable };

// How InitializeLists went, and what to tell the user of it.
struct ListsOutcome {
    ListsState state = ListsState::Ready;
    // NoGames: "No games were found in the resource file.", and, when the file is not empty,
    // that it is not a game database the program can read (the file is then left as it was).
    // Unreadable: the file could not be read (or an XML listing converted); this names the file
    // and the cause, the one message to show. Ready: a warning of the load (the file could not
    // be rewritten, the lines are loaded; a fault in the XML passed over), or "".
    std::string message;
};

// Loads the resource file and builds both work lists when ListInfo is empty; otherwise keeps
// them (Ready, no message). NoGames when no line of the file was kept. Shows nothing: the
// message is the caller's to show. The work list is the caller's to fill.
ListsOutcome InitializeLists(Database& db, const std::string& resPath);

// Takes the block at the head of the work list off it: the first line's head mark is cleared
// and it and the member lines that follow it, up to the next head line, are moved into the
// result. `head` is the position of the work list's first line still in use; taking a block
// costs O(block). When the last block has been taken, the work list is emptied and `head` is
// 0 again, so `workList.empty()` tells that the pass is over. An empty work list (or `head` at
// its end) gives an empty block.
Block TakeBlock(SetList& workList, std::size_t& head);

// The block that starts at `head`, as TakeBlock would take it, but copied: the work list stays
// whole (blocks checked ahead may have to be taken again), and `head` moves past the block.
Block BlockAt(const SetList& workList, std::size_t& head);

}  // namespace sw
