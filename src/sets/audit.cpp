// The audit of one set, by MAME's rule: each file is the first that MAME opens on the file's
// search path, and the set's verdict is MAME's summary of what it found.

#include "sets/audit.h"

#include "base/text.h"

namespace sw {

namespace {

// The counts MAME's "not found" test looks at: the files needed and those found, and how many
// of each the set shares with its parent, BIOS or devices.
struct Counts {
    std::size_t required = 0, found = 0, sharedRequired = 0, sharedFound = 0, parentFound = 0;

    void NoteNeed(bool needed, bool shared) {
        required += needed ? 1 : 0;
        sharedRequired += needed && shared ? 1 : 0;
    }
    void NoteFound(bool shared, bool ofNearestParent) {
        ++found;
        sharedFound += shared ? 1 : 0;
        parentFound += ofNearestParent ? 1 : 0;
    }
};

// Whose file a file found is, as MAME asks it of every file found: one of a device's own ROMs
// (for a device's ROM) or one of an ancestor's, and whether that makes it a file of the nearest
// parent (for a device's own ROM: whether the set has no parent at all).
struct Owner {
    bool known = false;
    bool nearestParent = false;
};

Owner OwnerOfHolder(int holder) {
    return Owner{holder >= 0, holder == 0};
}

// For a device's ROM MAME looks at the device's own ROMs first (those of the file's bytes, then
// those never dumped of the ROM's name and the file's size, which come after the ancestors').
Owner OwnerOf(const SetMedia& media, const MediaGroup& group, const AuditRom& audited,
              const ViewFile& file) {
    const std::string& name = audited.listed.rom.name;
    bool ownUndumped = false;
    if (!group.device.empty()) {
        for (const AuditRom& own : group.roms) {
            const RomLine& rom = own.listed.rom;
            if (rom.size != file.size) {
                continue;
            }
            if (!own.listed.NoDump() && rom.crc == file.crc) {
                return Owner{true, media.ancestors.empty()};
            }
            ownUndumped = ownUndumped || (own.listed.NoDump() && rom.name == name);
        }
    }
    const int holder = media.ancestors.RomHolder(CrcSize{file.crc, file.size}, name);
    if (holder < 0 && ownUndumped) {
        return Owner{true, media.ancestors.empty()};
    }
    return OwnerOfHolder(holder);
}

std::optional<ViewFile> OpenOnPath(FileView& view, const StringList& path, const RomLine& rom) {
    for (const std::string& set : path) {
        if (std::optional<ViewFile> file = view.OpenRom(set, rom)) {
            return file;
        }
    }
    return std::nullopt;
}

FileState RomStateOf(const ListedRom& listed, const std::optional<ViewFile>& file,
                     const AuditRules& rules) {
    // MAME takes an empty file for none at all.
    if (!file || (file->size == 0 && listed.rom.size != 0)) {
        if (listed.NoDump()) {
            return rules.badDumpsMustExist ? FileState::Missing : FileState::NotNeeded;
        }
        return listed.optional ? FileState::NotNeeded : FileState::Missing;
    }
    if (file->size != listed.rom.size) {
        return FileState::WrongLength;
    }
    if (file->damaged || (!listed.NoDump() && file->crc != listed.rom.crc)) {
        return FileState::WrongFile;
    }
    return FileState::Good;
}

bool IsFound(FileState state) {
    return state == FileState::Good || state == FileState::WrongLength ||
           state == FileState::WrongFile;
}

std::optional<ViewChd> OpenChdOnPath(FileView& view, const StringList& path, std::size_t from,
                                     const std::string& name) {
    for (std::size_t i = from; i < path.size(); ++i) {
        if (std::optional<ViewChd> chd = view.OpenChd(path[i], name)) {
            return chd;
        }
    }
    return std::nullopt;
}

// The CHD MAME opens for a disk: NAME.chd in the folder of each set of the chain; else each of
// the disk's other names (see AuditDisk), then, for each set above it, a disk of that set with
// another name and the same SHA-1, under that name, in the folder of each set of the chain.
std::optional<ViewChd> FindChd(FileView& view, const StringList& chain, const AuditDisk& audited,
                               const SetDirectory& directory, const ListInfo& listInfo) {
    const DiskLine& disk = audited.disk;
    if (std::optional<ViewChd> chd = OpenChdOnPath(view, chain, 0, disk.name)) {
        return chd;
    }
    if (disk.sha1.empty()) {
        return std::nullopt;
    }
    for (const std::string& other : audited.otherNames) {
        if (std::optional<ViewChd> chd = OpenChdOnPath(view, chain, 0, other)) {
            return chd;
        }
    }
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const SetDirectory::Entry* entry = directory.Find(chain[i]);
        if (entry == nullptr) {
            continue;
        }
        for (const DiskLine& other : GetDiskList(listInfo, entry->index)) {
            if (other.name != disk.name && LowerAscii(other.sha1) == LowerAscii(disk.sha1)) {
                if (std::optional<ViewChd> chd = OpenChdOnPath(view, chain, 0, other.name)) {
                    return chd;
                }
            }
        }
    }
    return std::nullopt;
}

// A disk never dumped is not needed; one the listing gives no SHA-1 for, though dumped, can
// never be verified, and is never there as it should be. An optional disk need not be there,
// but a CHD of another disk in its place is wrong, as MAME takes it.
FileState DiskStateOf(const DiskLine& disk, const std::optional<ViewChd>& chd) {
    if (disk.status == "nodump") {
        return chd ? FileState::Good : FileState::NotNeeded;
    }
    if (!chd) {
        return disk.optional ? FileState::NotNeeded : FileState::Missing;
    }
    // A CHD whose header gives no SHA-1 (all zeros) matches no disk, as MAME compares them.
    const bool noSha1 = chd->sha1.find_first_not_of('0') == std::string::npos;
    return !disk.sha1.empty() && !noSha1 && chd->sha1 == LowerAscii(disk.sha1)
               ? FileState::Good
               : FileState::WrongFile;
}

void AuditRoms(const SetMedia& media, FileView& view, const AuditRules& rules, Counts& counts,
               SetVerdict& verdict) {
    for (const MediaGroup& group : media.groups) {
        for (const AuditRom& rom : group.roms) {
            RomFinding finding{&rom, group.device, FileState::Missing,
                               OpenOnPath(view, group.searchPath, rom.listed.rom)};
            finding.state = RomStateOf(rom.listed, finding.file, rules);
            counts.NoteNeed(!rom.listed.NoDump() && !rom.listed.optional, rom.shared);
            if (IsFound(finding.state)) {
                // A wrong file that is another ROM MAME knows of is no file of this set found.
                const Owner owner =
                    media.device ? Owner{} : OwnerOf(media, group, rom, *finding.file);
                if (finding.state == FileState::Good || !owner.known) {
                    counts.NoteFound(rom.shared, owner.nearestParent);
                }
            }
            verdict.roms.push_back(std::move(finding));
        }
    }
}

void AuditDisks(const SetMedia& media, FileView& view, const SetDirectory& directory,
                const ListInfo& listInfo, Counts& counts, SetVerdict& verdict) {
    const MediaGroup& own = media.groups.front();
    for (const AuditDisk& disk : own.disks) {
        const StringList& path = own.diskPath.empty() ? own.searchPath : own.diskPath;
        DiskFinding finding{&disk, FileState::Missing,
                            FindChd(view, path, disk, directory, listInfo)};
        finding.state = DiskStateOf(disk.disk, finding.file);
        counts.NoteNeed(disk.disk.IsNeeded(), disk.shared);
        if (IsFound(finding.state)) {
            // A CHD of an ancestor's disk in the place of another is no file of this set found.
            const Owner owner =
                media.device
                    ? Owner{}
                    : OwnerOfHolder(media.ancestors.DiskHolder(finding.file->sha1, disk.disk.name));
            if (finding.state == FileState::Good || !owner.known) {
                counts.NoteFound(disk.shared, owner.nearestParent);
            }
        }
        verdict.disks.push_back(std::move(finding));
    }
}

// MAME's "not found": nothing of the set's own was found. A device alone is not found when
// nothing of it is; a set when every file found is one it shares, unless it needs nothing of
// its own and something shared was found.
bool NotFound(const Counts& c, bool device) {
    if (device) {
        return c.found == 0 && c.required > 0;
    }
    return c.found == c.sharedFound && c.required > 0 &&
           (c.required != c.sharedRequired || c.parentFound == 0);
}

}  // namespace

bool Lacks(const RomFinding& finding) {
    return finding.state != FileState::Good && finding.state != FileState::NotNeeded;
}

bool Lacks(const DiskFinding& finding) {
    return finding.state != FileState::Good && finding.state != FileState::NotNeeded;
}

std::vector<DiskFinding> AuditSetDisks(const SetMedia& media, FileView& view,
                                       const SetDirectory& directory, const ListInfo& listInfo) {
    SetVerdict verdict;
    Counts counts;
    if (!media.groups.empty()) {
        AuditDisks(media, view, directory, listInfo, counts, verdict);
    }
    return std::move(verdict.disks);
}

SetVerdict AuditSet(const SetMedia& media, FileView& view, const AuditRules& rules,
                    const SetDirectory& directory, const ListInfo& listInfo) {
    SetVerdict verdict;
    Counts counts;
    AuditRoms(media, view, rules, counts, verdict);
    if (rules.checkChds && !media.groups.empty()) {
        AuditDisks(media, view, directory, listInfo, counts, verdict);
    }
    verdict.anythingFound = counts.found > 0;
    if (NotFound(counts, media.device)) {
        verdict.state = SetState::Missing;
        return verdict;
    }
    bool lacks = false;
    for (const RomFinding& finding : verdict.roms) {
        lacks = lacks || Lacks(finding);
    }
    for (const DiskFinding& finding : verdict.disks) {
        lacks = lacks || Lacks(finding);
    }
    verdict.state = lacks ? SetState::Incomplete : SetState::Complete;
    return verdict;
}

}  // namespace sw
