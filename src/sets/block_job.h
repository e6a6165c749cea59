#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "base/cancel.h"
#include "base/reporter.h"
#include "base/result.h"
#include "base/run_settings.h"
#include "base/text.h"
#include "database/bios_sets.h"
#include "database/list_info.h"
#include "database/set_lists.h"
#include "folders/rom_paths.h"
#include "sets/block_run.h"
#include "sets/check_env.h"
#include "sources/read_warnings.h"

namespace sw {

// Where a run's blocks are checked and committed. Every folder ends in "/" and lies below the
// program folder `appDir`, through which scratch folders are removed without following links.
// A run that needs no scratch folder (a scan) makes none and removes none.
struct ScratchPlaces {
    std::string appDir, workDir, newRomsDir;
    bool used = true;
};

// What one block's check needs, made on the window's thread when the block is handed out, so
// that a worker reads nothing of the run that hands it out. The database is shared: nothing
// changes it while a run lasts.
struct BlockInput {
    Block block;
    std::size_t end = 0;  // the work-list position after the block
    const ListInfo* listInfo = nullptr;
    const BiosSets* bios = nullptr;
    const DeviceSets* devices = nullptr;
    const SetDirectory* directory = nullptr;
    // For a rebuild: the zips of the BIOS and device sets committed before the block was handed
    // out, and the names of the sets the run rebuilds.
    std::shared_ptr<const CommittedZips> committed;
    std::shared_ptr<const std::unordered_set<std::string>> rebuilt;
    // What the block's sets take from elsewhere, as the blocks committed before it found it.
    TakenFrom takenFrom;
    StringList sourceFolders;
    RunSettings settings;
    // For a rebuild of only what changed: the folder whose zips already right are not written
    // (CheckEnv::targetFolder); "" otherwise.
    std::string targetFolder;
    // The index of the source folders for a rebuild (null for a scan): the run's, which nothing
    // changes while the run lasts.
    const SourceIndex* sourceIndex = nullptr;
    // The run's scan cache, shared by every worker; none when null.
    ScanCache* scanCache = nullptr;
};

// What the check of one block came to: what it found, and its zips staged in its scratch folder
// until CommitBlock moves them into New ROMs.
struct CheckedBlock {
    std::string folder;  // its scratch folder, Temp/work/<n>/
    BlockOutcome outcome;
    ReadWarnings warnings;
};

// A block whose turn has come: its input, with what its check came to.
struct FinishedBlock : CheckedBlock {
    BlockInput input;
};

// What a worker is given with each block beside its input.
struct BlockRun {
    std::size_t number = 0;  // the block's number in the run, which names its scratch folder
    EventLog& log;           // what it shows, for the window's thread to show in turn
    const CancelToken& cancel;
    // How many other threads are idle now and may help write its zips.
    std::function<unsigned()> spareThreads = nullptr;
};

// A worker's job: checks one block. Each worker has its own, called on its thread alone.
using BlockJob = std::function<CheckedBlock(const BlockInput& input, const BlockRun& run)>;

// The job that checks blocks into their scratch folders, places.workDir + <number>/, the zips of
// a rebuild staged in its out/ folder: with a zip component and a file finder of its own, the
// listings of the source folders shared with the other workers' jobs (`listings`). A block whose
// check is called off ends cancelled and leaves no scratch folder.
BlockJob MakeBlockJob(const ScratchPlaces& places,
                      std::shared_ptr<FileFinder::SharedListings> listings);

// Removes a block's scratch folder, or a folder in it, through the program folder, never
// following a link put in its place; nothing when the run makes none (places.used).
Result<void> RemoveBlockFolder(const ScratchPlaces& places, const std::string& folder);

// Takes back a checked block that is not to be committed: its scratch folder goes. One that
// cannot be removed is named when the run removes its scratch folders.
void TakeBackBlock(const ScratchPlaces& places, const CheckedBlock& block);

}  // namespace sw
