#pragma once

#include <cstddef>
#include <string>
#include <vector>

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

}  // namespace sw
