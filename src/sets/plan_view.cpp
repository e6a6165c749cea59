/*
 * Answers lookups for a set's ROMs and CHDs from what is planned, before it is written. Each
 * lookup first drops a set that SeeAlone hides, then passes a set the run does not rebuild on to
 * the source view, and otherwise searches the block's planned zips and, for a set not among them,
 * the committed ones.
 */
#include "sets/plan_view.h"

#include "base/text.h"
#include "sets/rom_match.h"

namespace sw {

PlanView::PlanView(const std::vector<PlannedZip>& plan, const CommittedZips* committed,
                   const std::unordered_set<std::string>* rebuilt, FileView& sources)
    : committed_(committed), rebuilt_(rebuilt), sources_(sources) {
    for (const PlannedZip& zip : plan) {
        // The key is made even for a zip without entries, so such a set counts as planned and
        // ZipOf does not go on to the committed zips.
        std::vector<Entry>& entries = planned_[zip.set];
        for (const OutputEntry& entry : zip.entries) {
            entries.push_back({entry.zip.name, entry.rom});
        }
    }
}

void PlanView::AddChd(const std::string& target, const FoundChd& chd) {
    // The first CHD added for a target stays; a later one for the same target is ignored.
    chds_.try_emplace(target, ViewChd{chd.path, LowerAscii(chd.disk.sha1)});
}

bool PlanView::Rebuilt(const std::string& set) const {
    return rebuilt_ == nullptr || rebuilt_->contains(set);
}

const std::vector<PlanView::Entry>* PlanView::ZipOf(const std::string& set) const {
    if (const auto it = planned_.find(set); it != planned_.end()) {
        return &it->second;
    }
    if (committed_ == nullptr) {
        return nullptr;
    }
    const auto it = committed_->find(set);
    if (it == committed_->end()) {
        return nullptr;
    }
    // Entries are built at the first lookup and kept; a rehash of the map does not move them, so
    // pointers handed out earlier stay good.
    auto [known, isNew] = committedEntries_.try_emplace(set);
    if (isNew) {
        for (const RomLine& rom : it->second) {
            known->second.push_back({EntryNameOf(rom.name), rom});
        }
    }
    return &known->second;
}

std::optional<ViewFile> PlanView::OpenRom(std::string_view setName, const RomLine& rom) {
    const std::string set(setName);
    if (Hidden(set)) {
        return std::nullopt;
    }
    if (!Rebuilt(set)) {
        return sources_.OpenRom(setName, rom);
    }
    const std::vector<Entry>* zip = ZipOf(set);
    if (zip == nullptr) {
        return std::nullopt;
    }
    std::vector<EntryKey> keys;
    keys.reserve(zip->size());
    for (const Entry& e : *zip) {
        keys.push_back({e.name, e.rom.crc});
    }
    const std::size_t at = MameEntryChoice(keys, rom);
    // "No match" is the largest std::size_t, so this one bounds test covers it too.
    const Entry* chosen = at < zip->size() ? &(*zip)[at] : nullptr;
    if (chosen == nullptr) {
        return std::nullopt;
    }
    return ViewFile{set + ".zip", chosen->name, chosen->rom.crc, chosen->rom.size, false};
}

std::optional<ViewChd> PlanView::OpenChd(std::string_view setName, std::string_view diskName) {
    const std::string set(setName);
    if (Hidden(set)) {
        return std::nullopt;
    }
    if (!Rebuilt(set)) {
        return sources_.OpenChd(setName, diskName);
    }
    const auto it = chds_.find(set + "/" + std::string(diskName) + ".chd");
    if (it == chds_.end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace sw
