/*
 * Answers, per set index, what a rebuild may write and what it must have written. The constructor
 * turns the reported names into flags, and the predicates build on one another: Rebuilt looks at
 * the options, Written adds the flags, Required adds the checked group. SlotsOfZip and ChdTargets
 * list the permitted contents and mark each item with whether its owner is written, so a caller
 * can tell an expected file from one left by a missing set. Nothing here touches the disk.
 */
#include "output_audit_layout.h"

namespace sw::support {

bool ParseOutputLayout(std::string_view text, OutputLayout& layout) {
    // The spellings come from OutputLayoutName, so reading and printing cannot drift apart. A new
    // layout must be added to this list as well as to that switch. On false, the caller's value is
    // left as it was.
    for (OutputLayout each : {OutputLayout::Merged, OutputLayout::Split, OutputLayout::MergedSplit,
                              OutputLayout::FullSplit})
        if (text == OutputLayoutName(each)) {
            layout = each;
            return true;
        }
    return false;
}

const char* OutputLayoutName(OutputLayout layout) {
    switch (layout) {
        case OutputLayout::Merged:
            return "merged";
        case OutputLayout::Split:
            return "split";
        case OutputLayout::MergedSplit:
            return "merged-split";
        case OutputLayout::FullSplit:
            return "full-split";
    }
    return "";
}

// The sets are held by reference and must outlive the plan, while the options are copied. Reported
// names that match no set have no effect.
LayoutPlan::LayoutPlan(const AuditSets& sets, OutputLayout layout, const AuditOptions& options,
                       const std::set<std::string>& reportedMissing)
    : sets_(sets), layout_(layout), options_(options), missing_(sets.size(), false) {
    for (std::size_t set = 0; set < sets.size(); ++set)
        missing_[set] = reportedMissing.count(sets[set].Name()) != 0;
}

bool LayoutPlan::ReportedMissing(std::size_t set) const {
    return missing_[set];
}

bool LayoutPlan::Rebuilt(std::size_t set) const {
    const AuditSet& each = sets_[set];
    return each.kind == SetKind::Game ||
           (options_.biosSets && (each.usedByClassic || each.usedByNeoGeo));
}

bool LayoutPlan::Written(std::size_t set) const {
    return Rebuilt(set) && !missing_[set];
}

// A BIOS or device set used by both groups counts even without the neoGeo option, because its
// Classic use is enough.
bool LayoutPlan::UsedByCheckedGroup(std::size_t set) const {
    const AuditSet& each = sets_[set];
    if (each.kind == SetKind::Game)
        return !each.neoGeo || options_.neoGeo;
    return each.usedByClassic || (each.usedByNeoGeo && options_.neoGeo);
}

bool LayoutPlan::Required(std::size_t set) const {
    return Written(set) && UsedByCheckedGroup(set);
}

// A set without a BIOS set gives false in every layout, FullSplit included.
bool LayoutPlan::BiosRebuilt(std::size_t set) const {
    const std::size_t bios = sets_[set].bios;
    return bios != kNoSet && (sets_[bios].kind == SetKind::Game || options_.biosSets ||
                              layout_ == OutputLayout::FullSplit);
}

std::string LayoutPlan::ZipFault(std::size_t set) const {
    const AuditSet& each = sets_[set];
    const char* what = each.kind == SetKind::Bios ? "a BIOS set" : "a device set";
    // The order of the tests matters: with biosSets off Rebuilt is false for every BIOS and device
    // set, so testing it first would blame a lack of users. Games pass both tests, so the wording
    // in `what` is never used for them.
    if (each.kind != SetKind::Game && !options_.biosSets)
        return std::string(what) + ", though BIOS and device sets were not checked";
    if (!Rebuilt(set))
        return std::string(what) + " that no game uses";
    if (layout_ == OutputLayout::Merged && each.head != set)
        return each.Name() + " is a clone of " + sets_[each.head].Name() +
               "; in Merged its ROMs belong in " + sets_[each.head].Name() + ".zip";
    return "";
}

bool LayoutPlan::HeadWritten(std::size_t head) const {
    // A Merged zip counts its head written even without ROMs of its own; a zip of each set
    // is written only for a set with ROMs to hold.
    return Written(head) &&
           (layout_ == OutputLayout::Merged || !sets_.ZipRoms(head, false).empty());
}

// For example, in Merged Split a clone of a parent reported missing gives false here, so its zip
// is expected to hold the shared ROMs too. A head is never reduced, nor is any set in Split or
// FullSplit.
bool LayoutPlan::OwnOnly(std::size_t set) const {
    const AuditSet& each = sets_[set];
    return (layout_ == OutputLayout::Merged || layout_ == OutputLayout::MergedSplit) &&
           each.kind == SetKind::Game && each.head != set && HeadWritten(each.head);
}

// Every ROM the set lists, each ROM it takes from its BIOS set marked as the BIOS set's, then
// the ROMs of each device it uses.
std::vector<Slot> LayoutPlan::MachineSlots(std::size_t set) const {
    std::vector<Slot> slots;
    // Device ROMs carry the flag and owner of the set that uses them, not of the device; only
    // `from` names the device. A ROM reached in two ways gets two slots, as nothing is merged
    // here.
    const bool written = Written(set);
    for (const DatRom& rom : sets_[set].block->roms)
        if (!rom.name.empty())
            slots.push_back(
                {&rom, set, written, sets_.FromBios(set, rom) ? sets_[set].bios : kNoSet});
    for (std::size_t device : sets_[set].devices)
        for (const DatRom& rom : sets_[device].block->roms)
            if (!rom.name.empty())
                slots.push_back({&rom, set, written, device});
    return slots;
}

std::vector<Slot> LayoutPlan::SlotsOfZip(std::size_t set) const {
    if (layout_ == OutputLayout::FullSplit && sets_[set].kind != SetKind::Device)
        return MachineSlots(set);
    std::vector<std::size_t> owners{set};
    if (layout_ == OutputLayout::Merged)
        owners = sets_[set].members;
    std::vector<Slot> slots;
    // OwnOnly and Written are asked per owner, so a Merged zip can mix slots of written and
    // unwritten clones.
    for (std::size_t owner : owners)
        for (const DatRom* rom : sets_.ZipRoms(owner, OwnOnly(owner)))
            slots.push_back({rom, owner, Written(owner)});
    return slots;
}

std::map<std::string, std::vector<ChdSlot>> LayoutPlan::ChdTargets() const {
    // Several sets can claim one path, such as a parent and the clones sharing its disk, so each
    // path keeps a list of claims.
    std::map<std::string, std::vector<ChdSlot>> targets;
    if (options_.noChds)
        return targets;
    for (std::size_t set = 0; set < sets_.size(); ++set) {
        const AuditSet& each = sets_[set];
        if (!Rebuilt(set))
            continue;
        for (const DatDisk& disk : each.block->disks) {
            if (disk.sha1.empty())
                continue;
            // Unlike the ROMs in OwnOnly, a shared disk goes to the head's folder whether or not
            // the head is written. A clone b of a with disk x merged as y gives "a/y.chd" here,
            // but "b/x.chd" in Split or when the disk has no merge name.
            const bool withHead =
                (layout_ == OutputLayout::Merged || layout_ == OutputLayout::MergedSplit) &&
                each.kind == SetKind::Game && each.head != set && !disk.merge.empty();
            const std::string place = withHead ? sets_[each.head].Name() + "/" + disk.merge
                                               : each.Name() + "/" + disk.name;
            targets[place + ".chd"].push_back({disk.sha1, set, Written(set)});
        }
    }
    return targets;
}

}  // namespace sw::support
