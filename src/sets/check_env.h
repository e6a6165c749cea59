#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "base/file_writer.h"
#include "base/reporter.h"
#include "base/run_settings.h"
#include "base/text.h"
#include "database/list_info.h"
#include "database/rom_lists.h"
#include "database/set_lists.h"
#include "folders/rom_paths.h"
#include "zip/zip_component.h"

namespace sw {

// The source zips and entries that a run found but could not read (no permission, damaged, not
// a zip, an entry that fails its CRC check), each once, in the order met: "cannot read "PATH":
// cause". Such a zip or entry counts as absent; the user is told at the end of the run.
class ReadWarnings {
  public:
    void Add(const std::string& path, const std::string& cause);
    // Adds a line as Lines() gives it (from another run's warnings).
    void AddLine(const std::string& line);
    const std::vector<std::string>& Lines() const { return lines_; }
    bool empty() const { return lines_.empty(); }
    void clear();

  private:
    std::vector<std::string> lines_;
    std::unordered_set<std::string> seen_;
};

// Everything a block's check and rebuild need, passed in; nothing else is shared.
struct CheckEnv {
    const ListInfo& listInfo;
    const BiosSets& bios;        // the BIOS sets of listInfo, whose ROMs no game's list holds
    const StringList& romPaths;  // source folders, each ending in "/"
    // The folder a full check extracts a zip into, ending in "/": the run's own, apart from
    // every set folder, so no extracted file can ever stand where a set folder belongs.
    std::string unzipDir;
    std::string newRomsDir;  // ends in "/"
    RunSettings settings;
    Reporter reporter;
    ZipComponent& zip;
    FileFinder& finder;
    ReadWarnings& warnings;
    // What the checks write their scratch files through.
    const FileWriter& writer = SystemFileWriter();
};

// A set that a check found missing or incomplete, with the ROM lines it lacks (listed only when
// the run is to save the missing ROMs).
struct MissingSet {
    SetLine line;
    RomList roms;
    friend bool operator==(const MissingSet&, const MissingSet&) = default;
};

// What the checks record of a block or a pass: its missing or incomplete sets, in order found.
struct MissingRecord {
    std::vector<MissingSet> sets;
};

}  // namespace sw
