#include "sets/software_view.h"

#include <algorithm>

namespace sw {

namespace {

// The item and its parents up the cloneof chain, nearest first, each once.
std::vector<const SoftwareItem*> ChainOf(const SoftwareList& list, const SoftwareItem& item) {
    std::vector<const SoftwareItem*> chain;
    for (const SoftwareItem* at = &item; at != nullptr;
         at = at->cloneof.empty() ? nullptr : list.Find(at->cloneof)) {
        if (std::find(chain.begin(), chain.end(), at) != chain.end()) {
            break;
        }
        chain.push_back(at);
    }
    return chain;
}

// The names of the other disks with the SHA-1 of `disk`, as MAME walks them: the disks of the
// item itself, then of each parent, in list order.
StringList OtherNames(const std::vector<const SoftwareItem*>& chain, const DiskLine& disk) {
    StringList names;
    for (const SoftwareItem* item : chain) {
        for (const SoftwareDisk& other : item->disks) {
            if (other.disk.name != disk.name && other.disk.sha1 == disk.sha1 &&
                std::find(names.begin(), names.end(), other.disk.name) == names.end()) {
                names.push_back(other.disk.name);
            }
        }
    }
    return names;
}

}  // namespace

StringList SoftwareSearchPath(const SoftwareList& list, const SoftwareItem& item) {
    const std::vector<const SoftwareItem*> chain = ChainOf(list, item);
    StringList path;
    for (const SoftwareItem* at : chain) {
        path.push_back(list.name + "/" + at->name);
    }
    for (const SoftwareItem* at : chain) {
        path.push_back(at->name);
    }
    return path;
}

SetMedia SoftwareMediaOf(const SoftwareList& list, const SoftwareItem& item) {
    SetMedia media;
    media.name = list.name + ":" + item.name;
    media.device = true;  // audited alone: not found only when nothing of it is found
    MediaGroup group;
    group.searchPath = SoftwareSearchPath(list, item);
    for (const SoftwareRom& rom : item.roms) {
        ListedRom listed;
        listed.rom = rom.rom;
        group.roms.push_back({std::move(listed), false});
    }
    if (!item.disks.empty()) {
        const std::vector<const SoftwareItem*> chain = ChainOf(list, item);
        group.diskPath = group.searchPath;
        group.diskPath.push_back(list.name);  // loose CHDs in the list's own folder
        for (const SoftwareDisk& disk : item.disks) {
            group.disks.push_back({disk.disk, false, OtherNames(chain, disk.disk)});
        }
    }
    media.groups.push_back(std::move(group));
    return media;
}

std::optional<ViewFile> SoftwareView::OpenRom(std::string_view set, const RomLine& rom) {
    if (set.starts_with(prefix_)) {
        return listFolders_.OpenRom(set.substr(prefix_.size()), rom);
    }
    return sourceFolders_.OpenRom(set, rom);
}

std::optional<ViewChd> SoftwareView::OpenChd(std::string_view set, std::string_view diskName) {
    if (set.starts_with(prefix_)) {
        return listFolders_.OpenChd(set.substr(prefix_.size()), diskName);
    }
    return sourceFolders_.OpenChd(set, diskName);
}

SetVerdict AuditSoftware(const SetMedia& media, FileView& view, const AuditRules& rules) {
    static const SetDirectory kNoSets;
    static const ListInfo kNoListing;
    return AuditSet(media, view, rules, kNoSets, kNoListing);
}

}  // namespace sw
