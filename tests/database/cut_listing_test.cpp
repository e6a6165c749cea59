// A listing cut short (a download that broke off) is refused whole: the error names the file
// and the line where the block it ends inside begins, and the file stays as it was. A cut
// between two blocks leaves a listing that is whole as far as it goes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "database/set_lists.h"
#include "files.h"
#include "support/test_data.h"

namespace sw {
namespace {

// A block of a fixture: from the first byte of its first line past the indentation to its last
// byte (the ")" of its last line, or the ">" of its end tag); `line` is its first line's, from
// 1; `set` tells a set from a header.
struct Block {
    std::size_t begin = 0;
    std::size_t last = 0;
    std::size_t line = 0;
    bool set = false;
};

// The blocks of a text whose blocks begin with a line for which `opens` is true and end with
// a line for which `closes` is.
template <typename Opens, typename Closes>
std::vector<Block> BlocksOf(std::string_view text, Opens opens, Closes closes) {
    std::vector<Block> blocks;
    std::size_t line = 1;
    for (std::size_t at = 0; at < text.size(); ++line) {
        const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        const std::string_view content = text.substr(at, end - at);
        if (opens(content)) {
            const bool header = content.find("clrmamepro") != std::string_view::npos ||
                                content.find("<header") != std::string_view::npos;
            blocks.push_back({at + content.find_first_not_of(" \t"), 0, line, !header});
        } else if (closes(content) && !blocks.empty()) {
            blocks.back().last = end - 1;
        }
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return blocks;
}

// The block that the text cut to its first `cut` bytes ends inside, or nullptr.
const Block* CutInside(const std::vector<Block>& blocks, std::size_t cut) {
    for (const Block& block : blocks) {
        if (block.begin < cut && cut <= block.last) {
            return &block;
        }
    }
    return nullptr;
}

std::size_t SetsBefore(const std::vector<Block>& blocks, std::size_t cut) {
    std::size_t sets = 0;
    for (const Block& block : blocks) {
        sets += block.set && block.last < cut ? 1 : 0;
    }
    return sets;
}

std::string CutShort(std::size_t line) {
    return "it ends inside the block that begins at line " + std::to_string(line) +
           " (the listing was cut short)";
}

struct Loaded {
    ListsState state = ListsState::NoGames;
    std::string message;
    std::size_t games = 0;
    std::size_t biosSets = 0;
};

Loaded LoadCut(const std::string& res, std::string_view cut) {
    test::WriteFile(res, cut);
    Database db;
    ListsOutcome lists = InitializeLists(db, res);
    return {lists.state, std::move(lists.message), db.groups[Group::Classic].games.size(),
            db.bios.size()};
}

// Every cut of the text forms: MAME's -listinfo layout (LF) and CMPro text of another program
// (a header, spaces, a rom block over several lines, CR LF).
TEST(CutListing, TextCutAnywhereInsideABlockNamesItsFirstLine) {
    const auto isSetStart = [](std::string_view line) {
        return line == "game (" || line == "resource (" || line.ends_with("clrmamepro (");
    };
    const auto isEnd = [](std::string_view line) { return line == ")"; };
    for (const char* file : {"short-listing.dat", "cmpro-other-layout.dat.gz"}) {
        SCOPED_TRACE(file);
        const std::string text = support::ReadGzipFile(support::TestDataFile(file));
        const std::vector<Block> blocks = BlocksOf(text, isSetStart, isEnd);
        ASSERT_GE(blocks.size(), 4u);
        support::TempFolder dir;
        const std::string res = dir.Path("Setwright.res");
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            SCOPED_TRACE(cut);
            const std::string_view part = std::string_view(text).substr(0, cut);
            const Loaded loaded = LoadCut(res, part);
            const Block* inside = CutInside(blocks, cut);
            if (inside != nullptr && inside->set) {
                ASSERT_EQ(loaded.state, ListsState::Unreadable);
                ASSERT_EQ(loaded.message, "Cannot read \"" + res + "\": " + CutShort(inside->line));
                ASSERT_EQ(test::ReadFile(res), part);  // left as it was
            } else if (SetsBefore(blocks, cut) == 0) {
                ASSERT_EQ(loaded.state, ListsState::NoGames) << loaded.message;
                ASSERT_EQ(test::ReadFile(res), part);
            } else {
                ASSERT_EQ(loaded.state, ListsState::Ready) << loaded.message;
                ASSERT_EQ(loaded.games + loaded.biosSets, SetsBefore(blocks, cut));
            }
        }
    }
}

// Every cut of an XML listing after its root element's start is inside that element, a header
// or a machine: each names the line of the innermost of them. A "<" alone may begin any markup:
// an element begins with the first letter of its name.
TEST(CutListing, XmlCutAnywhereNamesTheElementItEndsInside) {
    const std::string text = support::ReadGzipFile(support::TestDataFile("short-listing.xml"));
    const auto opens = [](std::string_view line) {
        return line.starts_with("\t<") && !line.starts_with("\t</") && !line.ends_with("/>");
    };
    const auto closes = [](std::string_view line) { return line.starts_with("\t</"); };
    std::vector<Block> blocks = BlocksOf(text, opens, closes);
    ASSERT_EQ(blocks.size(), 5u);  // the header, three games and the BIOS machine
    for (Block& block : blocks) {
        ++block.begin;
    }
    const std::size_t rootBegin = text.find("<datafile>") + 1;
    const std::size_t rootLast = text.rfind('>');
    support::TempFolder dir;
    const std::string res = dir.Path("Setwright.res");
    for (std::size_t cut = 1; cut <= rootLast; ++cut) {
        SCOPED_TRACE(cut);
        const std::string_view part = std::string_view(text).substr(0, cut);
        const Loaded loaded = LoadCut(res, part);
        ASSERT_EQ(loaded.state, ListsState::Unreadable);
        ASSERT_EQ(test::ReadFile(res), part);
        if (cut <= rootBegin) {
            continue;  // in the declaration: no element has begun
        }
        const Block* inside = CutInside(blocks, cut);
        const std::size_t line = inside != nullptr ? inside->line : 2;
        ASSERT_NE(loaded.message.find(" element that begins at line " + std::to_string(line) +
                                      " (the listing was cut short)"),
                  std::string::npos)
            << loaded.message;
        ASSERT_EQ(loaded.message.rfind("Cannot read \"" + res +
                                           "\" as an XML listing: it ends "
                                           "inside the ",
                                       0),
                  0u)
            << loaded.message;
    }
    EXPECT_EQ(LoadCut(res, text).state, ListsState::Ready);
}

// MAME's own listings, cut in the middle of a game: the message names the game's first line,
// the element's name and line for XML.
TEST(CutListing, RealListingsCutInAGame) {
    struct Case {
        const char* file;
        const char* element;  // "" for the text form
        std::string_view opener;
    };
    const Case cases[] = {
        {"mame-0.37b5.dat", "", "\ngame ("},
        {"mame-0.78.xml", "<game>", "\n\t<game "},
        {"mame-0.37b5-logiqx.xml", "<game>", "\n\t<game "},
    };
    support::TempFolder dir;
    const std::string res = dir.Path("Setwright.res");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string& text = support::DataFileText(c.file);
        const std::string_view cut = std::string_view(text).substr(0, text.size() / 2);
        const std::size_t opener = cut.rfind(c.opener);
        const std::size_t line = 2 + std::count(cut.begin(), cut.begin() + opener, '\n');
        const Loaded loaded = LoadCut(res, cut);
        EXPECT_EQ(loaded.state, ListsState::Unreadable);
        const std::string what =
            *c.element == '\0' ? "the block" : "the " + std::string(c.element) + " element";
        EXPECT_NE(loaded.message.find("it ends inside " + what + " that begins at line " +
                                      std::to_string(line) + " (the listing was cut short)"),
                  std::string::npos)
            << loaded.message;
        EXPECT_TRUE(test::ReadFile(res) == cut);
    }
}

}  // namespace
}  // namespace sw
