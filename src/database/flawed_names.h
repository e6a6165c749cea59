#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace sw {

// What makes a set name, as a listing writes it, unfit to stand on a name line as it is.
enum class NameFlaw : std::uint8_t {
    None,
    EndBlanks,         // a space at its start or end: the set is read under the trimmed name
    Tab,               // a TAB anywhere in it: the set is left out
    LineBreak,         // a CR or LF in it: the set is left out
    ControlCharacter,  // another control character: the set is left out
};

// The flaw of `name`; a line break or TAB outweighs the others, the blanks at its ends count
// last. `lineBreak`: the reader has seen a line break in the name that it no longer holds (a
// quoted CMPro value read over two lines).
NameFlaw FlawOf(std::string_view name, bool lineBreak = false);

// A set that a converter of the listing read under another name, or left out, for its flaw.
struct FlawedSetName {
    std::size_t line = 0;  // the line of the listing file it stands on, from 1
    std::string name;      // as the listing writes it
    NameFlaw flaw = NameFlaw::None;
    // EndBlanks: another set of the listing has the trimmed name, so this one is left out too.
    bool taken = false;
    friend bool operator==(const FlawedSetName&, const FlawedSetName&) = default;
};

// A block that a converter wrote under a trimmed name (EndBlanks): the bytes of the block in
// the converted text, [begin, end), and its FlawedSetName.
struct TrimmedBlock {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t flaw = 0;  // the index in the list of FlawedSetName
};

// Once a listing is converted: a trimmed block whose name another set of `text` has (or one of
// `otherNames`, sets that wrote no block), or an earlier trimmed block took, is cut out of
// `text` and its flaw marked `taken`. A set written with a name as it is keeps it, wherever it
// stands. The blocks are in text order.
void DropTakenTrimmedBlocks(std::string& text, const std::vector<TrimmedBlock>& blocks,
                            std::vector<FlawedSetName>& flaws,
                            const std::unordered_set<std::string>& otherNames = {});

// The warning that names each flawed set name with its line of the listing at `resPath`, what
// is wrong with it and what became of the set, one line each (the first kFlawsNamed, then how
// many more); "" when there are none.
inline constexpr std::size_t kFlawsNamed = 10;
std::string FlawedNamesWarning(const std::string& resPath, const std::vector<FlawedSetName>& flaws);

}  // namespace sw
