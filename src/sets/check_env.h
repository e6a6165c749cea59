#pragma once

#include <string>

#include "database/list_info.h"
#include "database/rom_lists.h"
#include "database/set_lists.h"
#include "database/text.h"
#include "folders/rom_paths.h"
#include "run/window.h"
#include "zip/zip_component.h"

namespace sw {

// The run settings that the checks and the writer read.
struct RunSettings {
    OutputMode outputMode = OutputMode::ScanOnly;
    bool quickScan = true;
    bool scanMerged = true;
    bool badDumpsMustExist = false;
    bool saveMissingList = false;
    bool neoGeoPass = false;
};

// Everything a block's check and rebuild need, passed in; nothing else is shared.
struct CheckEnv {
    const ListInfo& listInfo;
    const StringList& romPaths;  // source folders, each ending in "/"
    std::string tempDir;         // ends in "/"
    std::string newRomsDir;      // ends in "/"
    RunSettings settings;
    Reporter reporter;
    ZipComponent& zip;
    FileFinder& finder;
    // The folder made current again after a scratch folder was cleaned (DeleteFolder); empty
    // leaves the current folder as it is.
    std::string appDir = {};
};

// What the incomplete-set check records.
struct MissingRecord {
    SetList missingSets;     // block lines of the missing or incomplete sets, in order found
    StringList missingRoms;  // "[name]", the missing ROM lines, "" per set
};

}  // namespace sw
