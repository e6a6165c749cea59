#pragma once

#include <string>
#include <string_view>

namespace sw {

// True when the resource file holds XML (a MAME -listxml or a Logiqx DAT) rather than the
// -listinfo text: its first character after an optional UTF-8 byte order mark and blanks is '<'.
bool LooksLikeXml(std::string_view buffer);

// Turns an XML listing into the lines that the resource-file filter keeps, in file order, each
// followed by CR LF:
//
//   game (
//   \tname SET
//   \tdescription "TITLE"
//   \tromof PARENT
//   \trom ( name FILE merge FILE size BYTES crc CRC )
//   )
//
// BIOS machines (isbios="yes", or runnable="no" as listings before 0.117 mark them) are written
// as -listinfo wrote them, as `resource (` blocks of the same lines; devices are left out. A ROM
// that was never dumped, or has no CRC, gets crc 00000000; disks are not ROMs. A ROM name holding
// blanks, quotes or control characters is written in double quotes with C escapes, as DAT files of
// the text form do; the description always is.
//
// The parser streams (no document tree is built) and never reads anything but `xml`: external
// entities and external DTDs are not loaded. Returns false and sets `error` to the cause (with
// line and column) when the XML is not well formed, is truncated, or is not a listing.
bool ConvertXmlListing(std::string_view xml, std::string& text, std::string& error);

// Reads one value of a rom line as ConvertXmlListing writes it, from the first byte of `text`:
// a word up to the next space (or the end), or a text in double quotes with its backslash
// escapes undone. `length` is set to the number of bytes taken. False for quotes left open.
bool ReadListingValue(std::string_view text, std::string& value, std::size_t& length);

}  // namespace sw
