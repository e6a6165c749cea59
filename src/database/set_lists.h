#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/list_info.h"
#include "run/window.h"

namespace sw {

// One line of a work list: the head mark ("*" in column 1 of a block's first line), the set
// name (columns 2-9, padded to 8, never cut) and the ListInfo index of the set's name line.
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

// The game database: ListInfo and the two work lists built from it, with the size of the
// resource file as it was when they were built.
struct Database {
    ListInfo listInfo;
    SetList classicSets;
    SetList neoGeoSets;
    std::int64_t resFileSize = 0;

    void Clear() {
        listInfo.clear();
        classicSets.clear();
        neoGeoSets.clear();
    }
};

// Builds ClassicSets and NeoGeoSets from ListInfo (both are emptied first).
void BuildSetLists(const ListInfo& listInfo, SetList& classicSets, SetList& neoGeoSets);

enum class InitializeResult { Ready, NoGames };

// Loads the resource file and builds both work lists when ListInfo is empty; otherwise keeps
// them. When no line of the file was kept, shows "No games were found in the resource file."
// (error box, OK) after clearing the status line, and returns NoGames. `error` receives a
// failure to rewrite the resource file.
InitializeResult InitializeLists(Database& db, const std::string& resPath, Window& window,
                                 std::string* error = nullptr);

// Takes the block at the head of the work list off it: the first line's head mark is cleared
// and it and the member lines that follow it, up to the next head line, are moved into the
// result. `head` is the position of the work list's first line still in use; taking a block
// costs O(block).
Block TakeBlock(SetList& workList, std::size_t& head);

}  // namespace sw
