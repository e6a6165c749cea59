#pragma once

// The check of the software lists: every item of every list audited by MAME's rule over the
// source folders, on the run's workers.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/cancel.h"
#include "base/text.h"
#include "base/threads.h"
#include "database/disks.h"
#include "database/rom_lists.h"
#include "database/software_lists.h"
#include "sets/audit.h"
#include "sets/software_kept.h"
#include "sets/software_view.h"
#include "sets/source_view.h"
#include "sources/read_warnings.h"

namespace sw {

// An item that MAME would not call good or best available: missing (nothing of it found) or
// incomplete, with the ROMs and disks it lacks.
struct LackingItem {
    std::uint32_t item = 0;  // in its list's items
    SetState state = SetState::Missing;
    bool anythingFound = false;
    RomList roms;
    DiskList disks;
    friend bool operator==(const LackingItem&, const LackingItem&) = default;
};

// What the check found of one list: its items that lack something, in list order.
struct SoftwareListCheck {
    const SoftwareList* list = nullptr;
    std::vector<LackingItem> lacking;
    std::size_t Complete() const { return list->items.size() - lacking.size(); }
};

struct SoftwareCheckSettings {
    StringList sourceFolders;  // each ending in "/"
    // A full check: each zip entry the audit takes is read through and must have its CRC-32.
    bool readData = false;
    AuditRules rules;
    unsigned workers = 1;
    ThreadStarter startThread = SystemThreads();
    // Once cancelled, the workers stop at the next item (and the result is not to be used).
    const CancelToken* cancel = nullptr;
    // What the check asks first of each source file it reads (null: none).
    ScanCache* cache = nullptr;
    // Counts the items checked, for the progress the caller shows.
    std::atomic<std::size_t>* itemsDone = nullptr;
    // After a rebuild of only what changed: what it left in the target folder, found there in
    // place of the source folders (null: none).
    const SoftwareKept* kept = nullptr;
};

// Audits every item of `lists` in the source folders, as MAME's -verifysoftlist does: each
// item's files on its search path (SOURCE/LIST/ITEM, SOURCE/LIST/PARENT, ..., then SOURCE/ITEM,
// SOURCE/PARENT, ... as a folder or a zip; CHDs also in SOURCE/LIST/). What cannot be read is
// added to `warnings`, in list and item order whatever the number of workers.
std::vector<SoftwareListCheck> CheckSoftwareLists(const SoftwareLists& lists,
                                                  const SoftwareCheckSettings& settings,
                                                  ReadWarnings& warnings);

// The source folders as the items of one list meet them (see SoftwareView): what one worker
// audits that list's items over.
class ListSources {
  public:
    ListSources(const std::string& list, const StringList& sourceFolders, ZipComponent& zip,
                FileFinder& finder, ReadWarnings& warnings, bool readData,
                const CancelToken* cancel, ScanCache* cache = nullptr,
                const SoftwareKept* kept = nullptr);
    FileView& View() { return view_; }

  private:
    StringList listFolders_, keptFolders_;
    SourceView sources_, inList_, inTarget_;
    KeptItemsView listView_;
    SoftwareView view_;
};

// What the item lacks by the verdict: the ROMs and disks whose findings keep it from being
// complete.
LackingItem LackingOf(std::uint32_t item, const SetVerdict& verdict);

}  // namespace sw
