#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "database/flawed_names.h"

namespace sw {

// CMPro-style DAT text as other programs write it: lines indented with spaces, quoted names,
// a "clrmamepro ( ... )" header, "rom ( ... )" spread over several lines, several blanks or
// TABs between words, a UTF-8 byte order mark. The resource-file filter reads MAME's own
// -listinfo layout only (a TAB, a key, one space, the value); such text is first rewritten
// into that layout.

// True when `text` shows a layout other than MAME's own -listinfo (and the filtered resource
// file) that the filter would misread, so that it must go through NormaliseCmproText first: a
// byte order mark, a line indented with spaces, a quoted set name, a header block, a block's
// first line with more after its "(", a rom block over several lines, blanks or TABs between
// words where MAME writes one space, or a name, romof or cloneof line whose value ends with a
// blank or holds a TAB. One pass over the lines; false for every file
// MAME's -listinfo writes (and for lines the filter merely drops), so those load as before.
bool NeedsCmproNormalising(std::string_view text);

// Reads `text` as CMPro DAT text (words, "quoted strings" with backslash escapes, and blocks in
// parentheses) and writes each "game" (or "machine") and "resource" block in MAME's own
// layout, each line followed by CR LF:
//
//   game (
//   \tname SET
//   \tdescription "TITLE"
//   \tromof PARENT
//   \tcloneof PARENT
//   \tdevice_ref DEVICE
//   \trom ( name FILE merge FILE size BYTES crc CRC )
//   \tdisk ( name NAME sha1 SHA1 merge NAME status STATUS optional yes )
//   )
//
// A quoted string runs on over a line break (read as one blank) up to its closing quote,
// unless the next line begins an entry of its own ("rom (", "name ", a ")" or an empty line):
// then its quote was left open and it ends with its line. A parent name loses the blanks at
// its ends.
//
// An unquoted set name whose key is the first word of its line is all the rest of that line, as
// in MAME's layout (unless the rest holds a parenthesis or a quote); blanks at its end, TABs
// too, are blanks at the name's end. A set name with blanks at its ends is read without them
// ("SWAT Police " is the set "SWAT Police"), unless another set has that name (then the set is
// left out); one that holds a TAB, a line break (a quoted name run on over one) or another
// control character leaves the set out. `reading`, when given, receives each such name with its
// line, and the line of the set block the text ends inside (a listing cut short).
//
// A ROM or disk name holding blanks or quotes is written in double quotes, as the XML converter
// writes it; a disk's "flags nodump" becomes "status nodump". Other blocks (the "clrmamepro" or
// "emulator" header) and other keys are left out. A set without a name, or whose name or parent
// cannot stand on a name line (see IsListingSetName), is left out; so is a ROM without a name or a
// decimal size. A "nodump" ROM, or one without a CRC, gets crc 00000000. Returns the number of sets
// written; `out` is empty when none was.
struct CmproReading {
    std::vector<FlawedSetName> flawedNames;
    std::size_t unfinishedLine = 0;  // 0 when every set block is closed
};
std::size_t NormaliseCmproText(std::string_view text, std::string& out,
                               CmproReading* reading = nullptr);

}  // namespace sw
