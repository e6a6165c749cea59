#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sw {

// An ordered list of text lines.
using StringList = std::vector<std::string>;

// The text followed by as many spaces as make it `width` characters long; never cut.
std::string PadString(std::string_view text, std::size_t width);

char LowerAscii(char c);
std::string LowerAscii(std::string_view text);

// Byte comparison with ASCII A-Z taken as a-z, nothing else folded, no locale.
// Negative, zero or positive like strcmp.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);

// The count in decimal with a comma before each group of three digits: "1,234,567".
std::string WithThousands(std::uint64_t count);

// Removes characters with codes 0-32 at both ends.
std::string_view TrimBlanks(std::string_view text);

// A set or ROM name that may become a file name: not empty, not "." or "..", and without
// "/", "\" or NUL.
bool IsSafeName(std::string_view name);

// Splits a text into lines: a line ends at CR LF, at LF or at a lone CR. A last line without
// a line end counts; an empty text gives no lines.
std::vector<std::string_view> SplitLines(std::string_view text);

}  // namespace sw
