#pragma once

// A software item as MAME audits it (audit_software): its ROMs on the item's search path, its
// disks on that path and in its list's folder, and "not found" only when nothing of it is found.

#include <string>
#include <string_view>

#include "database/set_media.h"
#include "database/software_lists.h"
#include "sets/audit.h"
#include "sets/file_view.h"

namespace sw {

// Where MAME looks for an item's files (make_software_searchpath): LIST/ITEM, then LIST/PARENT
// up its cloneof chain, then ITEM and each PARENT at the top of the source folders. Each item
// once, whatever loops the cloneofs make; a parent the list lacks ends the chain.
StringList SoftwareSearchPath(const SoftwareList& list, const SoftwareItem& item);

// What MAME audits for the item: one group of its ROMs and disks on its search path, its disks
// also in the list's folder, each disk with the other names of the same SHA-1 that the item
// and its parents give, nearest first.
SetMedia SoftwareMediaOf(const SoftwareList& list, const SoftwareItem& item);

// The source folders as an item's search path meets them: "LIST/ITEM" is ITEM in the view of
// the list's folders (SOURCE/LIST/), any other name a set of the view of the source folders.
class SoftwareView : public FileView {
  public:
    SoftwareView(std::string list, FileView& listFolders, FileView& sourceFolders)
        : prefix_(std::move(list) + "/"),
          listFolders_(listFolders),
          sourceFolders_(sourceFolders) {}

    std::optional<ViewFile> OpenRom(std::string_view set, const RomLine& rom) override;
    std::optional<ViewChd> OpenChd(std::string_view set, std::string_view diskName) override;

  private:
    std::string prefix_;
    FileView& listFolders_;
    FileView& sourceFolders_;
};

// The audit of one item: the verdict MAME's -verifysoftlist gives it.
SetVerdict AuditSoftware(const SetMedia& media, FileView& view, const AuditRules& rules);

}  // namespace sw
