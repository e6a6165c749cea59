#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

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
//   \tcloneof PARENT
//   \tdevice_ref DEVICE
//   \trom ( name FILE merge FILE size BYTES crc CRC )
//   \tdisk ( name NAME sha1 SHA1 merge NAME status STATUS optional yes )
//   )
//
// BIOS machines (isbios="yes", or runnable="no" as listings before 0.117 mark them) are written
// as -listinfo wrote them, as `resource (` blocks of the same lines; device machines
// (isdevice="yes") that have ROMs as `device (` blocks. A device without ROMs gets no block: a
// device_ref to it stands for the device_refs of that device, followed as deep as they go, so
// that a set names every device with ROMs it uses; a device_ref to a name the listing lacks is
// kept. A ROM that was never dumped, or has no CRC, gets crc 00000000. A disk line gives only
// the attributes the disk has (no sha1 for a disk never dumped). A ROM or disk name holding
// blanks, quotes or control characters is written in double quotes with C escapes, as DAT files
// of the text form do; the description always is.
//
// The parser streams (no document tree is built) and never reads anything but `xml`: external
// entities and external DTDs are not loaded. Entity references in names are read as the
// characters they stand for ("cops_&amp;_robbers" is the set cops_&_robbers). Blanks before
// the XML declaration are passed over. A "&" that starts no entity reference is read as the
// character, and the warning then names the line of the first one. A Failure gives the cause
// (with line and column) when the XML is otherwise not well formed, is truncated, or is not a
// listing.
struct ConvertedListing {
    std::string text;     // the lines
    std::string warning;  // a fault that was passed over, or ""
};
Result<ConvertedListing> ConvertXmlListing(std::string_view xml);

// How ConvertXmlFile went.
enum class XmlFileResult {
    Converted,       // `text` holds the lines
    Refused,         // not a well-formed listing: `error` says why, with line and column
    Unreadable,      // the file could not be read: `error` gives the cause
    NeedsWholeText,  // a bare "&": read the whole file and give it to ConvertXmlListing
};

// ConvertXmlListing for a file open on `fd`, of which `head` (its first bytes) has been read
// already: the file is parsed as it is read, a piece at a time, so a listing of hundreds of
// megabytes never stands in memory whole, only the lines made of it.
XmlFileResult ConvertXmlFile(int fd, std::string_view head, std::string& text, std::string& error);

// Reads one value of a rom line as ConvertXmlListing writes it, from the first byte of `text`:
// a word up to the next space (or the end), or a text in double quotes with its backslash
// escapes undone. `length` is set to the number of bytes taken. False for quotes left open.
bool ReadListingValue(std::string_view text, std::string& value, std::size_t& length);

// The pieces of the text form's lines, shared by the converters of XML and of CMPro text.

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
