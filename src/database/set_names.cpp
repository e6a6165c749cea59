/*
 * Builds the text of a work-list line and compares names as they would stand in its padded field.
 * Ordering ignores ASCII case but SameSetName does not, so "ABC" and "abc" compare as 0 yet are
 * not the same name.
 */
#include "database/set_names.h"

#include <algorithm>
#include <string>

#include "base/text.h"
#include "database/set_line.h"

namespace sw {
std::string SetLine::Render() const {
    std::string text = head ? "*" : " ";
    text += PadString(name, kSetNameWidth);
    text += ' ';
    text += std::to_string(index);
    return text;
}

int CompareSetNames(std::string_view a, std::string_view b) {
    // The names as their fields hold them: padded with spaces to the width, never cut.
    const std::size_t paddedA = std::max(a.size(), kSetNameWidth);
    const std::size_t paddedB = std::max(b.size(), kSetNameWidth);
    const std::size_t common = std::min(paddedA, paddedB);
    for (std::size_t i = 0; i < common; ++i) {
        // Unsigned bytes keep characters above 127 after the ASCII ones, whether or not char is
        // signed.
        const auto ca = static_cast<unsigned char>(i < a.size() ? LowerAscii(a[i]) : ' ');
        const auto cb = static_cast<unsigned char>(i < b.size() ? LowerAscii(b[i]) : ' ');
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    return paddedA == paddedB ? 0 : (paddedA < paddedB ? -1 : 1);
}

bool SameSetName(std::string_view a, std::string_view b) {
    return PaddedKey(a) == PaddedKey(b);
}

}  // namespace sw
