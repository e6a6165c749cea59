#include "output_audit_whole.h"

#include <algorithm>

namespace sw::support {

namespace {

std::string Joined(const std::vector<std::string>& names, const std::string& suffix) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name + suffix;
    return text;
}

bool DiskNeeded(const DatDisk& disk) {
    return !disk.sha1.empty() && disk.status != "nodump" && !disk.optional;
}

}  // namespace

// In FullSplit a set is whole in its own zip and folder alone: MAME looks along the whole
// search path, and in a folder that holds nothing else the set's own place is the one it finds.
std::vector<std::size_t> WholeSetCheck::Alone(std::vector<std::size_t> path,
                                              std::size_t set) const {
    if (plan_.Layout() != OutputLayout::FullSplit)
        return path;
    return {set};
}

std::vector<std::string> WholeSetCheck::ProblemsOf(std::size_t set) const {
    std::vector<std::string> problems;
    const AuditSet& each = sets_[set];
    const bool fullSplit = plan_.Layout() == OutputLayout::FullSplit;
    const std::vector<std::size_t> path = Alone(sets_.SearchPath(set), set);
    for (const DatRom& rom : each.block->roms)
        if (NeedsHere(set, rom))
            CheckRom(set, path, rom, "", problems);
    // A device alone is audited for its own ROMs; a machine for those of every device it uses.
    if ((plan_.Options().biosSets || fullSplit) && each.kind != SetKind::Device)
        for (std::size_t device : each.devices)
            for (const DatRom& rom : sets_[device].block->roms)
                CheckRom(set, Alone(sets_.DevicePath(device, set), set), rom,
                         " of device " + sets_[device].Name(), problems);
    if (!plan_.Options().noChds)
        for (const DatDisk& disk : each.block->disks)
            if (DiskNeeded(disk))
                CheckDisk(set, disk, problems);
    // A ROM listed twice is looked for twice, and found (or not) alike.
    problems.erase(std::unique(problems.begin(), problems.end()), problems.end());
    return problems;
}

// A ROM the set takes from its BIOS set is looked for here only when that set is rebuilt too.
bool WholeSetCheck::NeedsHere(std::size_t set, const DatRom& rom) const {
    if (rom.name.empty())
        return false;
    if (plan_.Layout() == OutputLayout::FullSplit)
        return true;  // every ROM the set lists is in its zip
    if (sets_.OldNeoGeoBiosRom(set, rom))
        return false;
    return !sets_.FromBios(set, rom) || plan_.BiosRebuilt(set);
}

std::vector<std::string> WholeSetCheck::Names(const std::vector<std::size_t>& path) const {
    std::vector<std::string> names;
    for (std::size_t set : path)
        names.push_back(sets_[set].Name());
    return names;
}

void WholeSetCheck::CheckRom(std::size_t set, const std::vector<std::size_t>& path,
                             const DatRom& rom, const std::string& of,
                             std::vector<std::string>& problems) const {
    const bool needed = !rom.optional && (rom.crc != 0 || plan_.Options().badDumpsMustExist);
    const std::vector<std::string> names = Names(path);
    const auto hit = lookup_.FindRom(names, rom);
    const std::string lead = sets_[set].Name() + ": not reported missing, but MAME ";
    const std::string what = rom.name + of + " (" + Describe(rom) + ")";
    if (!hit || hit->entry->dirSize == 0) {
        if (needed)
            problems.push_back(lead + "finds no " + what + " in " + Joined(names, ".zip"));
        return;
    }
    const ZipEntryRead& entry = *hit->entry;
    const std::string taken = lead + "takes " + hit->zip + ": " + entry.stored;
    if (entry.dirSize != rom.size || (rom.crc != 0 && entry.dirCrc != rom.crc))
        problems.push_back(taken + " (" + Describe(entry.dirCrc, entry.dirSize) + ") for " + what);
    else if (entry.faulty)
        problems.push_back(taken + ", whose bytes do not read back right, for " + what);
}

// The disk is looked for under its own name, then under the name of each disk up the chain
// that has its SHA-1.
void WholeSetCheck::CheckDisk(std::size_t set, const DatDisk& disk,
                              std::vector<std::string>& problems) const {
    const std::vector<std::size_t> path = sets_.SearchPath(set);
    std::vector<std::string> names{disk.name};
    for (std::size_t i = 1; i < path.size(); ++i)
        for (const DatDisk& other : sets_[path[i]].block->disks)
            if (other.sha1 == disk.sha1 &&
                std::find(names.begin(), names.end(), other.name) == names.end())
                names.push_back(other.name);
    const std::vector<std::string> folders = Names(Alone(path, set));
    const auto hit = lookup_.FindChd(folders, names);
    const std::string lead = sets_[set].Name() + ": not reported missing, but MAME ";
    const std::string what = disk.name + ".chd (sha1 " + disk.sha1 + ")";
    if (!hit)
        problems.push_back(lead + "finds no " + what + " in " + Joined(folders, "/"));
    else if (hit->sha1 != disk.sha1)
        problems.push_back(lead + "takes " + hit->file + " (sha1 " + hit->sha1 + ") for " + what);
}

}  // namespace sw::support
