/*
 * Finds the block a listing breaks off in and words the message about it. The text is searched
 * backwards line by line, and the first closing or opening line met decides the result. Only when
 * an opener is met does a fresh LineCounter walk from the start to turn its offset into a line
 * number.
 */
#include "database/listing_end.h"

#include <algorithm>

namespace sw {

std::size_t LineCounter::LineOf(std::size_t offset) {
    for (const std::size_t end = std::min(offset, text_.size()); at_ < end; ++at_) {
        const char c = text_[at_];
        const bool crLf = c == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n';
        line_ += (c == '\n' || (c == '\r' && !crLf)) ? 1 : 0;
    }
    return line_;
}

namespace {

constexpr std::string_view kOpeners[] = {"game (", "machine (", "resource (", "device ("};

bool OpensBlock(std::string_view line) {
    return std::find(std::begin(kOpeners), std::end(kOpeners), line) != std::end(kOpeners);
}

// The start of a block's first line, cut before its end ("gam").
bool IsCutOpener(std::string_view line) {
    return !line.empty() &&
           std::any_of(std::begin(kOpeners), std::end(kOpeners),
                       [&](std::string_view opener) { return opener.starts_with(line); });
}

}  // namespace

std::size_t UnfinishedBlockLine(std::string_view text) {
    // From the end back: a listing that ends well ends with a ")" line, found at once.
    for (std::size_t end = text.size(); end > 0;) {
        const std::size_t lineEnd = text.find_last_of("\r\n", end - 1);
        const std::size_t begin = lineEnd == std::string_view::npos ? 0 : lineEnd + 1;
        const std::string_view line = text.substr(begin, end - begin);
        if (line == ")") {
            return 0;
        }
        // Only a last line without a line break can be a cut opener, since a break proves the line
        // was complete.
        if (OpensBlock(line) || (end == text.size() && IsCutOpener(line))) {
            return LineCounter(text).LineOf(begin);
        }
        end = lineEnd == std::string_view::npos ? 0 : lineEnd;
    }
    return 0;
}

std::string CutShortText(const std::string& what, std::size_t line) {
    return "it ends inside " + what + " that begins at line " + std::to_string(line) +
           " (the listing was cut short)";
}

}  // namespace sw
