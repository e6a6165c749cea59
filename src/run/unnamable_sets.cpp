// The sets whose zips cannot be named on the file system of New ROMs/.

#include "run/unnamable_sets.h"

namespace sw {

namespace {

// A name of exactly `limit` bytes still fits. The size is in bytes, not characters, so a character
// stored in several bytes counts as several.
bool TooLong(const std::string& zip, std::size_t limit) {
    return zip.size() > limit;
}

// The extension counts towards the limit: with a limit of 255 bytes, a trimmed set name may have
// at most 251.
std::string ZipNameOf(const SetLine& line) {
    return std::string(TrimBlanks(line.name)) + ".zip";
}

// "its zip's name would be N bytes", or the same of the zip of its family in Merged.
std::string WhatIsTooLong(const UnnamableSet& set) {
    const std::string bytes = std::to_string(set.zip.size()) + " bytes";
    if (set.zip == set.set + ".zip") {
        return "its zip's name would be " + bytes;
    }
    return "the name of its family's zip \"" + set.zip + "\" would be " + bytes;
}

}  // namespace

std::vector<UnnamableSet> UnnamableSetsOf(const Block& block, OutputMode layout,
                                          std::size_t limit) {
    std::vector<UnnamableSet> sets;
    // The empty block must be ruled out before front() is called on it below.
    if (layout == OutputMode::ScanOnly || block.empty()) {
        return sets;
    }
    const std::string head = ZipNameOf(block.front());
    for (const SetLine& line : block) {
        const std::string own = ZipNameOf(line);
        // A set's own name is judged first, so that a clone whose own zip name is too long is
        // reported under it even in Merged. With a limit of 255, a clone of 12 bytes under a head
        // of 260 is reported with the head's zip; a clone of 260 under a head of 12, with its own.
        const std::string& zip = TooLong(own, limit) || layout != OutputMode::Merged ? own : head;
        if (TooLong(zip, limit)) {
            sets.push_back({std::string(TrimBlanks(line.name)), zip, limit});
        }
    }
    return sets;
}

std::string UnnamableSetLine(const UnnamableSet& set) {
    return "(not rebuilt: " + WhatIsTooLong(set) + ", over the " + std::to_string(set.limit) +
           " bytes the file system takes for a file name)";
}

std::string UnnamableSetsWarning(const std::vector<UnnamableSet>& sets) {
    if (sets.empty()) {
        return "";
    }
    std::string text = sets.size() == 1 ? "A set is left out of the rebuild: the name of its zip is"
                                        : std::to_string(sets.size()) +
                                              " sets are left out of the rebuild: the names of "
                                              "their zips are";
    // One limit is quoted for the whole list, the first set's, so the sets passed in must all have
    // been judged against the same one.
    text += " longer than the " + std::to_string(sets.front().limit) +
            " bytes that the file system of New ROMs/ takes for a file name. The report lists " +
            (sets.size() == 1 ? "it" : "them") + " as not rebuilt.";
    for (std::size_t i = 0; i < sets.size() && i < kUnnamableNamed; ++i) {
        text += "\rset \"" + sets[i].set + "\": " + WhatIsTooLong(sets[i]);
    }
    // With 12 sets, the loop names 10 and this line says "... and 2 more".
    if (sets.size() > kUnnamableNamed) {
        text += "\r... and " + std::to_string(sets.size() - kUnnamableNamed) + " more";
    }
    return text;
}

}  // namespace sw
