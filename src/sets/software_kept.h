#pragma once

// What a rebuild of only what changed leaves where it stands in the target folder for the
// software lists: the item zips already as the layout writes them, and the CHDs already at their
// place. The check after the rebuild finds these there, and everything else in New ROMs/.

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "sets/file_view.h"

namespace sw {

struct SoftwareKept {
    struct List {
        std::unordered_set<std::string> zips;  // ITEM of TARGET/LIST/ITEM.zip
        std::unordered_set<std::string> chds;  // ITEM/NAME of TARGET/LIST/ITEM/NAME.chd
    };
    std::string targetFolder;  // ends in "/"
    std::unordered_map<std::string, List> lists;

    const List* Of(const std::string& list) const;
    // Adds what `more` holds of `list`.
    void Add(const std::string& list, const List& more);
};

// One list's folders as the check after such a rebuild meets them: an item kept in the target
// is asked of `target` (TARGET/LIST/), any other of `written` (New ROMs/LIST/); a CHD likewise.
class KeptItemsView : public FileView {
  public:
    KeptItemsView(const SoftwareKept::List* kept, FileView& written, FileView& target)
        : kept_(kept), written_(written), target_(target) {}

    std::optional<ViewFile> OpenRom(std::string_view set, const RomLine& rom) override;
    std::optional<ViewChd> OpenChd(std::string_view set, std::string_view diskName) override;

  private:
    const SoftwareKept::List* kept_;
    FileView& written_;
    FileView& target_;
};

}  // namespace sw
