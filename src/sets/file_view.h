#pragma once

// What the audit sees of the files: the source folders as they lie (a scan), or the zips a
// rebuild plans to write. It asks one question per place on a search path, as MAME opens files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database/rom_lists.h"

namespace sw {

// The file MAME would open for a ROM: a zip entry or a loose file.
struct ViewFile {
    std::string place;  // the zip's (or the loose file's) path, or the planned zip's name
    std::string entry;  // the entry's stored name; "" for a loose file
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    // Its bytes were read and do not have the CRC-32 its directory gives (a full check).
    bool damaged = false;
};

// The CHD MAME would open for a disk.
struct ViewChd {
    std::string path;
    std::string sha1;  // its header's SHA-1, 40 lower-case hex digits
};

class FileView {
  public:
    virtual ~FileView() = default;
    // The file that MAME opens for `rom` among the files of set `set` (one entry of a search
    // path), over every source folder in turn: the loose file SET/NAME, else in SET.zip the
    // entry of the ROM's name and CRC-32, else one of its CRC-32, else one of its name. A ROM
    // with no known CRC is looked for by name alone. None when nothing stands there.
    virtual std::optional<ViewFile> OpenRom(std::string_view set, const RomLine& rom) = 0;
    // The CHD SET/NAME.chd that MAME opens for a disk, over every source folder in turn.
    virtual std::optional<ViewChd> OpenChd(std::string_view set, std::string_view diskName) = 0;
};

}  // namespace sw
