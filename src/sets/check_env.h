#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/cancel.h"
#include "base/file_writer.h"
#include "base/memory_budget.h"
#include "base/reporter.h"
#include "base/run_settings.h"
#include "base/text.h"
#include "database/disks.h"
#include "database/list_info.h"
#include "database/rom_lists.h"
#include "database/set_lists.h"
#include "database/set_media.h"
#include "folders/io_error.h"
#include "folders/rom_paths.h"
#include "sources/read_warnings.h"
#include "sources/scan_cache.h"
#include "zip/zip_component.h"

namespace sw {

class SourceIndex;

// What the run knows, before a block is checked, of what its sets take from elsewhere.
struct TakenFrom {
    // By name-line index: the BIOS and device sets the set takes ROMs from that this run found
    // missing or incomplete, each as "BIOS set NAME" or "device NAME". Such a set is incomplete.
    std::unordered_map<std::size_t, StringList> lacking;

    const StringList* LackingOf(std::size_t index) const {
        const auto it = lacking.find(index);
        return it == lacking.end() ? nullptr : &it->second;
    }
};

// The entries of the zips a run has committed so far, by set name: what a later block's sets
// find of their BIOS and device sets in New ROMs.
using CommittedZips = std::unordered_map<std::string, std::vector<RomLine>>;

// How a CHD is placed into a staging folder by a hard link: linkat(2) of `from` to `name` in the
// folder open at `folderFd`, unless a test stands in another (one that fails with EXDEV, as
// across file systems).
using LinkFunction = std::function<int(const char* from, int folderFd, const char* name)>;
LinkFunction SystemLink();

// What one worker may hold at once of the buffers that grow with the ROMs it reads (see
// MemoryBudget), and how much of that the ROMs a block gathers for the writer may take; the rest
// is for the buffers that entries are inflated and deflated whole in.
constexpr std::uint64_t kWorkerMemory = std::uint64_t{64} << 20;
constexpr std::uint64_t kGatheredMemory = std::uint64_t{40} << 20;

// Everything a block's check and rebuild need, passed in; nothing else is shared.
struct CheckEnv {
    const ListInfo& listInfo;
    const BiosSets& bios;             // the BIOS sets of listInfo, whose ROMs no game's list holds
    const StringList& sourceFolders;  // each ending in "/"
    // The folder a full check extracts a zip into, ending in "/": the run's own, apart from
    // every set folder, so no extracted file can ever stand where a set folder belongs.
    std::string unzipDir;
    // The folder the block's zips and CHDs are written to, ending in "/": the block's own
    // staging folder in a run, whose commit moves them into New ROMs.
    std::string stagingDir;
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
    const CancelToken* cancel = nullptr;
    // The device sets of listInfo, whose ROMs no user's list holds; none when null.
    const DeviceSets* devices = nullptr;
    // Every set of listInfo by name, for the audit's search paths; none when null.
    const SetDirectory* directory = nullptr;
    // What the block's sets take from elsewhere; nothing lacking when null.
    const TakenFrom* takenFrom = nullptr;
    // For a rebuild: the zips committed before this block, and the names of the sets the run
    // rebuilds (a set it does not is looked for in the source folders); every set when null.
    const CommittedZips* committed = nullptr;
    const std::unordered_set<std::string>* rebuilt = nullptr;
    // For a rebuild of only what changed: the folder whose zips and CHDs already stand as the
    // run would write them are written no more (see already_right.h), ending in "/"; "" for a
    // rebuild that writes every zip.
    std::string targetFolder = "";
    // What places a found CHD into the staging folder.
    LinkFunction link = SystemLink();
    // The index of everything in the source folders, for a rebuild: the full check takes from it
    // the ROMs that the block's own zips lack. Null for a scan, which judges each set by its own
    // and its parent's zips alone. Read only, shared by every worker.
    const SourceIndex* sourceIndex = nullptr;
    // How many threads are idle now and may help deflate a zip's entries (the run's workers
    // that wait for a block); none when not given.
    std::function<unsigned()> spareThreads = nullptr;
    // What the last runs read of the source files, shared by every worker: a file it knows
    // under its key is not read again, and what is read goes into it. None when null.
    ScanCache* scanCache = nullptr;
    // The cache's record of the zip whose kept streams are in hand, taken once for all of them
    // (CheckKeptStream): the zip's path and the key of its open, and the record (null when the
    // cache holds none).
    struct KeptRecord {
        std::string path;
        FileKey key;
        std::shared_ptr<const ZipRecord> record;
    };
    std::optional<KeptRecord> keptRecord = std::nullopt;
    // The worker's memory budget (kWorkerMemory), which `zip` takes its buffers' room of too;
    // none (null) bounds only the ROMs gathered, by kGatheredMemory.
    MemoryBudget* memory = nullptr;
};

// The ROMs of the set that the check compares and the rebuild writes (GetRomList, with the
// run's device sets).
inline RomList SetRomsOf(const CheckEnv& env, const SetLine& line, RomChoice choice) {
    return GetRomList(env.listInfo, env.bios, line, choice, env.settings.neoGeoPass);
}

// The BIOS and device sets that the set takes from and this run found lacking; null when none.
inline const StringList* LackingSourcesOf(const CheckEnv& env, const SetLine& line) {
    return env.takenFrom != nullptr ? env.takenFrom->LackingOf(line.index) : nullptr;
}

// Throws Cancellation when the block's check has been called off; what it had done is thrown
// away.
inline void ThrowIfCancelled(const CheckEnv& env) {
    ThrowIfCancelled(env.cancel);
}

// A set that a check found missing or incomplete, with the ROM lines it lacks (listed only when
// the run is to save the missing ROMs).
struct MissingSet {
    SetLine line;
    RomList roms;
    // Some ROM of the set was found (in its zips or its parent's): the set is incomplete, not
    // missing as a whole.
    bool anythingFound = false;
    // The BIOS and device sets it takes ROMs from that are missing or incomplete (see TakenFrom):
    // named in place of their ROMs.
    StringList lacking;
    // The needed disks whose CHD was not found (listed only when the run saves the missing
    // ROMs).
    DiskList disks{};
    // The ROMs it lacks of each device it uses, by device name (for the fixdat, which names the
    // device's lacking ROMs where the run does not list the device itself).
    std::map<std::string, RomList> deviceRoms{};
    friend bool operator==(const MissingSet&, const MissingSet&) = default;
};

// What the checks record of a block or a pass: its missing or incomplete sets, in order found.
struct MissingRecord {
    std::vector<MissingSet> sets;
};

}  // namespace sw
