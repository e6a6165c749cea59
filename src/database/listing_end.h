#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sw {

// Where a listing that broke off (a download cut short) shows it: its text ends inside a block.

// The lines of a text, counted as far as they are asked for: a line ends at CR LF, at LF or at
// a lone CR.
class LineCounter {
  public:
    explicit LineCounter(std::string_view text) : text_(text) {}
    // The line, from 1, of the byte at `offset`; the offsets asked for must not decrease.
    std::size_t LineOf(std::size_t offset);

  private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

// The line, from 1, of the first line of the block that the text in MAME's -listinfo layout
// ends inside: its last "game (", "machine (", "resource (" or "device (" line, when no ")"
// line follows it, or its last line when that is the start of one cut short ("gam"). 0 when
// the text ends after a block's ")" (or holds no block).
std::size_t UnfinishedBlockLine(std::string_view text);

// The cause told for a listing that ends inside `what` ("the block", "the <machine>
// element"), which begins at `line`.
std::string CutShortText(const std::string& what, std::size_t line);

}  // namespace sw
