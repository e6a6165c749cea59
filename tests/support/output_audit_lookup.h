#pragma once

// Where MAME's audit (-verifyroms, 0.251) finds a ROM or a disk in "New ROMs" when that folder
// is its rompath: the file it takes, right or wrong, along a search path of set names.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dat_reader.h"
#include "output_audit_files.h"

namespace sw::support {

// A set or file name that names a file of the folder, never one above it.
bool UsableName(const std::string& name);

class MameLookup {
  public:
    // `folders`: the rompath, New ROMs first; `zips`: the zips MAME opens there, the first of
    // each name, that could be opened, by set name (the file name without ".zip", in its exact
    // case).
    MameLookup(std::vector<std::string> folders, const std::map<std::string, ZipRead>& zips);

    struct RomHit {
        std::string zip;
        const ZipEntryRead* entry = nullptr;
    };
    // The entry MAME takes for the ROM: in the zip of each set of `path` in turn, the first
    // entry (in directory order) of the ROM's CRC-32 and name, else of its CRC-32 under a name
    // ending in "/NAME", else of its CRC-32, else of its name, else of a name ending in
    // "/NAME"; names in any letter case, a ROM without a known CRC by its name alone. None when
    // no zip of the path holds one.
    std::optional<RomHit> FindRom(const std::vector<std::string>& path, const DatRom& rom) const;

    struct ChdHit {
        std::string file;  // "SET/NAME.chd"
        std::string sha1;
    };
    // The CHD MAME opens for a disk: for each name of `names` in turn, the first file
    // SET/NAME.chd of the sets of `path`, each looked for in every folder in turn; when that
    // file is no CHD, the next name is tried. `file` names it relative to the first folder
    // only when it lies there; else it is the file's path.
    std::optional<ChdHit> FindChd(const std::vector<std::string>& path,
                                  const std::vector<std::string>& names) const;

  private:
    // The CHD of the first file SET/NAME.chd of the sets of `path`; none when there is no such
    // file or the first is no CHD.
    std::optional<ChdHit> FindChdNamed(const std::vector<std::string>& path,
                                       const std::string& name) const;

    std::vector<std::string> folders_;
    const std::map<std::string, ZipRead>& zips_;
};

}  // namespace sw::support
