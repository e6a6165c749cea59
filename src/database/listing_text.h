#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sw {

// The pieces of the text form's lines, shared by the converters of XML and of CMPro text, and
// read back by the fixdat.

// A blank of the text form and of XML: space, tab, CR or LF.
inline bool IsListingBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A hex digit, in either case.
inline bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Reads one value of a rom line as the converters write it, from the first byte of `text`:
// a word up to the next space (or the end), or a text in double quotes with its backslash
// escapes undone. `length` is set to the number of bytes taken. False for quotes left open.
bool ReadListingValue(std::string_view text, std::string& value, std::size_t& length);

// Double quotes around the text, with backslash escapes as MAME's -listinfo wrote them, so that
// a line break in a name or title can never start a new line of the listing.
void AppendListingQuoted(std::string& out, std::string_view text);

// A ROM name or merge name: as it is when it is one plain word, else quoted.
void AppendListingValue(std::string& out, std::string_view name);

// Eight lower-case hex digits; a CRC that is missing or malformed counts as unknown (00000000).
void AppendListingCrc(std::string& out, std::string_view crc);

// True for digits only (a ROM size), not empty.
bool IsDecimalText(std::string_view text);

// A set or parent name that a name line ("\tname " and the rest of the line) can hold and
// read back the same: not empty, no control characters, no blank at either end, no quote at
// the start. Blanks inside are kept ("Sonic (Japan)"): whether the name may become a file
// name is IsSafeName's to decide.
bool IsListingSetName(std::string_view name);

}  // namespace sw
