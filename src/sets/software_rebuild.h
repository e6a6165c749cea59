#pragma once

// The rebuild of the software lists: each item whose files the source folders hold somewhere
// (the source index) is written into New ROMs/LIST/ in the run's layout, its CHDs placed
// beside it, as MAME will look for them there.

#include <atomic>
#include <cstddef>
#include <string>

#include "base/cancel.h"
#include "base/result.h"
#include "base/run_settings.h"
#include "base/text.h"
#include "base/threads.h"
#include "database/software_lists.h"
#include "sets/software_kept.h"
#include "sources/read_warnings.h"

namespace sw {

class SourceIndex;

struct SoftwareRebuildSettings {
    RunSettings settings;      // the layout, level and the rest of the run's
    StringList sourceFolders;  // each ending in "/"
    const SourceIndex* index = nullptr;
    std::string appDir;      // the program folder, ending in "/"
    std::string newRomsDir;  // below it, ending in "/"
    std::string scratchDir;  // the run's scratch folder for the lists, below it, ending in "/"
    unsigned workers = 1;
    ThreadStarter startThread = SystemThreads();
    const CancelToken* cancel = nullptr;
    std::atomic<std::size_t>* familiesDone = nullptr;
    // A rebuild of only what changed: the folder (ending in "/") whose LIST/ITEM.zip already as
    // the layout writes it is not written, and whose LIST/ITEM/NAME.chd the item takes is not
    // placed again; "" for a whole rebuild.
    std::string targetFolder;
};

// What the rebuild wrote: the zips and the CHDs placed; and, of only what changed, what it
// left in the target folder.
struct SoftwareRebuilt {
    std::size_t zips = 0;
    std::size_t chds = 0;
    std::size_t alreadyRight = 0;  // zips
    SoftwareKept kept;
};

// Empties New ROMs/LIST/ of each list in `lists` (the names of the lists of the hash folders):
// its zips, and the CHDs of its item folders; a machine's CHDs that lie in a folder of a list's
// name (New ROMs/LIST/NAME.chd) stay. A Failure names the file and the cause.
Result<void> EmptySoftwareFolders(const std::string& appDir, const std::string& newRomsDir,
                                  const StringList& lists);

// Writes every family (a parent with its clones) of `lists` whose items can be made whole from
// the source index: Split and Split with BIOS and devices, LIST/ITEM.zip with every ROM of the
// item; Merged Split, a clone's zip without the ROMs its written parent holds; Merged, one
// LIST/PARENT.zip with the ROMs of the family's whole items (a clone's ROM under CLONE/NAME
// where its parent has another of that name). An item is written only when every ROM it needs
// (and, with CHDs checked, every disk) is found; its CHDs go to LIST/ITEM/NAME.chd from where
// MAME finds them in the source folders. Each zip is written, read back and synced as a
// machine's is. With a target folder, a zip that stands there already right (IsAlreadyRight's
// rule) is not written but counted and kept. Throws IoError naming the file when one of the
// program's own files fails; Cancellation when called off. What cannot be read joins `warnings`.
SoftwareRebuilt RebuildSoftwareLists(const SoftwareLists& lists,
                                     const SoftwareRebuildSettings& settings,
                                     ReadWarnings& warnings);

// The number of families (an item without a parent in its list, with its clones) of the lists.
std::size_t SoftwareFamilyCount(const SoftwareLists& lists);

}  // namespace sw
