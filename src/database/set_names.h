#pragma once

#include <cstddef>
#include <string_view>

namespace sw {

// The width of a work-list line's name field: shorter names are padded to it with spaces,
// longer ones are never cut.
inline constexpr std::size_t kSetNameWidth = 8;

// Compares two set names as their fields padded to 8 compare in a work-list line: bytes with
// ASCII A-Z taken as a-z, the pad space before any other name character. Like strcmp.
int CompareSetNames(std::string_view a, std::string_view b);

// True when the two names, each padded to 8, are the same text (exact, case-sensitive).
bool SameSetName(std::string_view a, std::string_view b);

// The one form of a name that two names share exactly when their padded texts are equal:
// a name that fits the field loses the trailing spaces that padding would add anyway.
inline std::string_view PaddedKey(std::string_view name) {
    if (name.size() > kSetNameWidth) {
        return name;
    }
    while (!name.empty() && name.back() == ' ') {
        name.remove_suffix(1);
    }
    return name;
}

}  // namespace sw
