#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "base/file_writer.h"
#include "base/reporter.h"
#include "base/text.h"
#include "database/list_info.h"
#include "database/rom_lists.h"
#include "database/set_lists.h"
#include "folders/io_error.h"
#include "folders/rom_paths.h"
#include "sets/read_warnings.h"
#include "zip/zip_component.h"

namespace sw {

class SourceIndex;

// The run settings that the checks and the writer read.
struct RunSettings {
    OutputMode outputMode = OutputMode::ScanOnly;
    bool quickScan = true;
    bool scanMerged = true;
    bool badDumpsMustExist = false;
    // The checks record the ROMs that each missing set lacks: for the report's list of missing
    // ROMs, or for the fixdat.
    bool saveMissingList = false;
    bool neoGeoPass = false;  // the pass in hand is the NeoGeo pass
    bool bothGroups = false;  // the run has a Classic and a NeoGeo pass
    int compressionLevel = 5;
};

// Everything a block's check and rebuild need, passed in; nothing else is shared.
struct CheckEnv {
    const ListInfo& listInfo;
    const BiosSets& bios;        // the BIOS sets of listInfo, whose ROMs no game's list holds
    const StringList& romPaths;  // source folders, each ending in "/"
    // The folder a full check extracts a zip into, ending in "/": the run's own, apart from
    // every set folder, so no extracted file can ever stand where a set folder belongs.
    std::string unzipDir;
    // The folder the block's zips are written to, ending in "/": the block's own staging
    // folder in a run, whose commit moves them into New ROMs.
    std::string newRomsDir;
    RunSettings settings;
    Reporter reporter;
    ZipComponent& zip;
    FileFinder& finder;
    ReadWarnings& warnings;
    // What the checks write their scratch files through.
    const FileWriter& writer = SystemFileWriter();
    // The program folder, ending in "/": unzipDir and the set folders lie below it, and are
    // opened from it without following links when they are emptied.
    std::string appDir = "";
    // Set when the block's outcome is no longer wanted (Stop, Pause, an earlier block failed):
    // the checks look at it between sets, zips and entries, and give up.
    const std::atomic<bool>* cancel = nullptr;
    // The index of everything in the source folders, for a rebuild: the full check takes from it
    // the ROMs that the block's own zips lack. Null for a scan, which judges each set by its own
    // and its parent's zips alone. Read only, shared by every worker.
    const SourceIndex* index = nullptr;
};

// Throws IoError when the block's check has been called off; what it had done is thrown away.
inline void ThrowIfCancelled(const CheckEnv& env) {
    if (env.cancel != nullptr && env.cancel->load(std::memory_order_relaxed)) {
        throw IoError("the check of the block was called off");
    }
}

// A set that a check found missing or incomplete, with the ROM lines it lacks (listed only when
// the run is to save the missing ROMs).
struct MissingSet {
    SetLine line;
    RomList roms;
    // Some ROM of the set was found (in its zips or its parent's): the set is incomplete, not
    // missing as a whole.
    bool anythingFound = false;
    friend bool operator==(const MissingSet&, const MissingSet&) = default;
};

// What the checks record of a block or a pass: its missing or incomplete sets, in order found.
struct MissingRecord {
    std::vector<MissingSet> sets;
};

}  // namespace sw
