#pragma once

#include <string>
#include <vector>

#include "base/text.h"
#include "database/set_lists.h"
#include "run/missing_report.h"

namespace sw {

// The header of a fixdat.
struct FixdatHeader {
    std::string name = "Missing Games";
    std::string description;
    std::string version;  // e.g. "20240131-142500"
    std::string date;     // e.g. "2024-01-31"
};

// The header of a fixdat written now (local time).
FixdatHeader FixdatHeaderNow();

// "Missing Games.dat": a Logiqx XML DAT of the sets that the report lists as missing or
// incomplete (with `ownedOnly`, only those of which something was found), each with its
// description, its romof and (when the romof names a game) its cloneof, the devices it uses
// (device_ref), and only the ROMs and disks it lacks, each with what its listing line gives
// of it: merge, size, CRC-32 (a ROM without a known CRC as status="nodump"), SHA-1, MD5, a bad
// dump's status, optional. A BIOS set is marked isbios="yes", a device set isdevice="yes". The
// sets that a listed set names (up its romof chain, and the devices it uses) are written too:
// with no ROMs (a set without ROMs needs no file, so it is never missing), or, for a BIOS or
// device set the report does not list, with the ROMs of it that the listed sets lack. Read as a
// database over the same folders, the DAT then gives the same verdicts and report lines.
// Each line is given without its line end.
StringList MissingFixdat(const std::vector<PassReport>& passes, bool ownedOnly, const Database& db,
                         const FixdatHeader& header);

// Text made fit for XML character data and attribute values: "&", "<", ">", '"' and "'" as
// entity references; bytes that are not UTF-8 read as Latin-1; control characters that XML 1.0
// cannot hold left out.
std::string XmlEscaped(std::string_view text);

}  // namespace sw
