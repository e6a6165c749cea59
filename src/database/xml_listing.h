#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "database/flawed_names.h"
#include "database/listing_text.h"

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
// character, and the warning then names the line of the first one. A set name with blanks at
// its ends names the set without them, unless another set has that name (then the set is left
// out); a set name holding a TAB (&#9;), a line break (&#10;) or another control character
// leaves the set out; each is in `flawedNames` with the line of its element. A Failure gives
// the cause (with line and column) when the XML is otherwise not well formed or is not a
// listing; for XML that ends inside an element (a listing cut short), the cause names the
// line where the machine element it ends in begins (the root element's, between machines).
struct ConvertedListing {
    std::string text;     // the lines
    std::string warning;  // a fault that was passed over, or ""
    std::vector<FlawedSetName> flawedNames;
};
Result<ConvertedListing> ConvertXmlListing(std::string_view xml);

// How ConvertXmlFile went.
enum class XmlFileResult {
    Converted,       // `converted` holds the lines
    Refused,         // not a well-formed listing: `error` says why, with line and column
    Unreadable,      // the file could not be read: `error` gives the cause
    NeedsWholeText,  // a bare "&": read the whole file and give it to ConvertXmlListing
};

// ConvertXmlListing for a file open on `fd`, of which `head` (its first bytes) has been read
// already: the file is parsed as it is read, a piece at a time, so a listing of hundreds of
// megabytes never stands in memory whole, only the lines made of it.
XmlFileResult ConvertXmlFile(int fd, std::string_view head, ConvertedListing& converted,
                             std::string& error);

}  // namespace sw
