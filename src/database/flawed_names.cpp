/*
 * Classifies flawed set names, cuts converted blocks whose trimmed name clashes with another set,
 * and words the warning about them. DropTakenTrimmedBlocks works on a converted text with CR LF
 * line ends: it collects the names of the blocks that were not trimmed, removes the clashing
 * trimmed ones and sets `taken` in their flaw records. FlawedNamesWarning reads that mark, so it
 * has to run afterwards for its text to match what became of each set.
 */
#include "database/flawed_names.h"

#include <algorithm>

#include "base/text.h"
#include "database/listing_text.h"

namespace sw {

// The order of the tests decides the class. Line breaks and tabs are themselves below 0x20, so
// they must be tested before the general control character test. A name with a tab in front and a
// space at its end is Tab, not EndBlanks.
NameFlaw FlawOf(std::string_view name, bool lineBreak) {
    if (lineBreak || name.find_first_of("\r\n") != std::string_view::npos) {
        return NameFlaw::LineBreak;
    }
    if (name.find('\t') != std::string_view::npos) {
        return NameFlaw::Tab;
    }
    const bool control = std::any_of(name.begin(), name.end(), [](char c) {
        // Where plain char is signed, the bytes of UTF-8 letters are negative and would count as
        // below 0x20 without this cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
    if (control) {
        return NameFlaw::ControlCharacter;
    }
    const bool blanks = !name.empty() && (name.front() == ' ' || name.back() == ' ');
    return blanks ? NameFlaw::EndBlanks : NameFlaw::None;
}

namespace {

constexpr std::string_view kNameKey = "\tname ";

// The name on the name line of the block that begins at `begin` of a converted text (its first
// line "game (" or the like, then "\tname NAME"), or "" when the line is not there.
std::string_view BlockName(std::string_view text, std::size_t begin) {
    const std::size_t firstEnd = text.find("\r\n", begin);
    if (firstEnd == std::string_view::npos ||
        text.compare(firstEnd + 2, kNameKey.size(), kNameKey) != 0) {
        return {};
    }
    const std::size_t from = firstEnd + 2 + kNameKey.size();
    const std::size_t end = std::min(text.find("\r\n", from), text.size());
    return text.substr(from, end - from);
}

bool IsBlockStart(std::string_view line) {
    return line == "game (" || line == "resource (" || line == "device (";
}

// The names of the blocks of `text` outside the trimmed ones.
std::unordered_set<std::string> UntrimmedNames(std::string_view text,
                                               const std::vector<TrimmedBlock>& blocks) {
    std::unordered_set<std::string> names;
    auto trimmed = blocks.begin();
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find("\r\n", at), text.size());
        // Lines and blocks advance together in one pass, which needs `blocks` in text order. A
        // block's end is exclusive: a line that starts right at it is already outside the block.
        while (trimmed != blocks.end() && trimmed->end <= at) {
            ++trimmed;
        }
        const bool inTrimmed = trimmed != blocks.end() && trimmed->begin <= at;
        if (!inTrimmed && IsBlockStart(text.substr(at, end - at))) {
            names.emplace(BlockName(text, at));
        }
        at = end + 2;
    }
    return names;
}

// "begins with a blank", "ends with a blank" or both.
std::string WhereBlanksStand(std::string_view name) {
    // The name must not be empty, since front() and back() are undefined then. A tab at an end
    // counts as a blank here, though FlawOf by itself classes such a name as Tab.
    const bool front = name.front() == ' ' || name.front() == '\t';
    const bool back = name.back() == ' ' || name.back() == '\t';
    return front && back ? "begins and ends with a blank"
           : front       ? "begins with a blank"
                         : "ends with a blank";
}

std::string Quoted(std::string_view name) {
    std::string text;
    AppendListingQuoted(text, name);
    return text;
}

// What is wrong with the name and what became of the set, after "the set name NAME ".
std::string FlawText(const FlawedSetName& flaw) {
    switch (flaw.flaw) {
        case NameFlaw::EndBlanks: {
            const std::string trimmed = Quoted(TrimBlanks(flaw.name));
            return WhereBlanksStand(flaw.name) +
                   (flaw.taken ? ", and another set is named " + trimmed + "; this one is left out"
                               : "; the set is read as " + trimmed);
        }
        case NameFlaw::Tab:
            return "holds a tab; the set is left out";
        case NameFlaw::LineBreak:
            return "holds a line break; the set is left out";
        case NameFlaw::ControlCharacter:
        case NameFlaw::None:
            break;
    }
    return "holds a control character; the set is left out";
}

}  // namespace

void DropTakenTrimmedBlocks(std::string& text, const std::vector<TrimmedBlock>& blocks,
                            std::vector<FlawedSetName>& flaws,
                            const std::unordered_set<std::string>& otherNames) {
    if (blocks.empty()) {
        return;
    }
    std::unordered_set<std::string> names = UntrimmedNames(text, blocks);
    names.insert(otherNames.begin(), otherNames.end());
    std::string kept;
    kept.reserve(text.size());
    std::size_t from = 0;
    for (const TrimmedBlock& block : blocks) {
        // The insertion fails when an untrimmed block, `otherNames` or an earlier trimmed block
        // already holds the name. With an untrimmed "a" and trimmed blocks "a", "b", "b", only the
        // first "b" stays.
        if (names.emplace(BlockName(text, block.begin)).second) {
            continue;  // the name is this block's
        }
        flaws[block.flaw].taken = true;
        // Copies the stretch between the last cut and this block. Blocks out of text order would
        // make this length wrap round.
        kept.append(text, from, block.begin - from);
        from = block.end;
    }
    // Each cut moves `from` to the end of the removed block, so 0 means that nothing was cut and
    // `text` can stay as it is.
    if (from == 0) {
        return;
    }
    kept.append(text, from, std::string::npos);
    text = std::move(kept);
}

std::string FlawedNamesWarning(const std::string& resPath,
                               const std::vector<FlawedSetName>& flaws) {
    std::string text;
    const std::size_t named = std::min(flaws.size(), kFlawsNamed);
    for (std::size_t i = 0; i < named; ++i) {
        const FlawedSetName& flaw = flaws[i];
        // A lone CR parts the entries, with none before the first; without flaws the result is an
        // empty string.
        text += (text.empty() ? "\"" : "\r\"") + resPath + "\", line " + std::to_string(flaw.line) +
                ": the set name " + Quoted(flaw.name) + " " + FlawText(flaw) + ".";
    }
    if (flaws.size() > named) {
        text += "\r(and " + std::to_string(flaws.size() - named) +
                " more sets with blanks at the ends of their names, tabs or line breaks)";
    }
    return text;
}

}  // namespace sw
