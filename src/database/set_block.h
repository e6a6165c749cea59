#pragma once

#include <cstddef>
#include <string_view>

#include "database/list_info.h"

namespace sw {

// The text of a ListInfo line from the 0-based position `from` (past its field's key) to its end.
inline std::string_view LineFrom(std::string_view line, std::size_t from) {
    return from < line.size() ? line.substr(from) : std::string_view();
}

// What the lines of a set's block say of the set besides its ROMs and disks: the texts of its
// name line and of its first romof, cloneof and description lines, each after its key and as
// the line writes it (a description keeps its quotes), and whether it names devices. The views
// refer into ListInfo.
struct SetBlock {
    std::string_view name;
    std::string_view romof;
    std::string_view cloneof;
    std::string_view description;
    bool hasRomof = false;
    bool hasCloneof = false;
    bool hasDescription = false;
    bool hasDeviceRefs = false;
    // The line of the block's closing ")", or ListInfo's size for a block left open.
    std::size_t end = 0;
};

// Reads the block whose name line is at `nameIndex`, up to its ")". A name line that is itself
// the ")" closes a block that holds nothing; the block after it is not read.
SetBlock ReadSetBlock(const ListInfo& listInfo, std::size_t nameIndex);

}  // namespace sw
