/*
 * Unites the kept names of each list, and sends a lookup to the target folder's view when the
 * exact name is kept, to the written one otherwise or when `kept` is null.
 */
#include "sets/software_kept.h"

namespace sw {

const SoftwareKept::List* SoftwareKept::Of(const std::string& list) const {
    const auto found = lists.find(list);
    return found == lists.end() ? nullptr : &found->second;
}

void SoftwareKept::Add(const std::string& list, const List& more) {
    // Returning before operator[] makes an entry means that Of still gives nullptr for a list of
    // which nothing was kept.
    if (more.zips.empty() && more.chds.empty()) {
        return;
    }
    List& into = lists[list];
    into.zips.insert(more.zips.begin(), more.zips.end());
    into.chds.insert(more.chds.begin(), more.chds.end());
}

std::optional<ViewFile> KeptItemsView::OpenRom(std::string_view set, const RomLine& rom) {
    if (kept_ != nullptr && kept_->zips.contains(std::string(set))) {
        return target_.OpenRom(set, rom);
    }
    return written_.OpenRom(set, rom);
}

std::optional<ViewChd> KeptItemsView::OpenChd(std::string_view set, std::string_view diskName) {
    if (kept_ != nullptr && kept_->chds.contains(std::string(set) + "/" + std::string(diskName))) {
        return target_.OpenChd(set, diskName);
    }
    return written_.OpenChd(set, diskName);
}

}  // namespace sw
