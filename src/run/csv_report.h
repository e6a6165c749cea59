#pragma once

#include <string>
#include <string_view>

#include "base/set_table.h"
#include "base/text.h"

namespace sw {

// The report for spreadsheets: "Missing Games.csv" and "Missing ROMs.csv", comma-separated as
// RFC 4180 has it (each line ends in CR LF; a field that holds a comma, a double quote, CR or
// LF is quoted, its double quotes doubled), in UTF-8 (a text of the listing that is not UTF-8 is
// read as Latin-1).

// One field as a CSV line holds it.
std::string CsvField(std::string_view text);

// A heading line, then one line per set of the run: name, parent, description, status
// ("complete", "incomplete" or "missing", the audit's verdict) and the number of its ROMs and
// disks that are missing (or not the right ones).
StringList MissingGamesCsv(const SetTable& sets);

// A heading line, then one line per ROM or disk missing (or not the right one) of each set: the
// set, the ROM (a disk as NAME.chd), its size and CRC-32 in eight hex digits (a disk has
// neither).
StringList MissingRomsCsv(const SetTable& sets);

}  // namespace sw
