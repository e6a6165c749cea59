#pragma once

// The one verdict on a set: what MAME finds of all it needs, judged as MAME's own audit judges
// it. Every "complete" the program says comes from here.

#include <optional>
#include <string>
#include <vector>

#include "database/set_media.h"
#include "sets/file_view.h"

namespace sw {

enum class SetState {
    Complete,    // MAME calls it good or best available (or it needs no file at all)
    Incomplete,  // MAME calls it bad: some file it needs is missing or wrong
    Missing,     // MAME does not find it: nothing of its own was found
};

// How one ROM or disk stands.
enum class FileState {
    Good,         // found with the right bytes
    NotNeeded,    // not found, but the set runs without it (optional, or never dumped)
    Missing,      // not found
    WrongLength,  // a file under its name of another length
    WrongFile,    // a file under its name with other bytes (or a damaged one)
};

struct RomFinding {
    const AuditRom* rom = nullptr;
    std::string device;  // the device whose ROM it is; "" for the set's own
    FileState state = FileState::Missing;
    std::optional<ViewFile> file;  // what MAME opens for it, when anything
};

struct DiskFinding {
    const AuditDisk* disk = nullptr;
    FileState state = FileState::Missing;
    std::optional<ViewChd> file;
};

struct SetVerdict {
    SetState state = SetState::Complete;
    std::vector<RomFinding> roms;
    std::vector<DiskFinding> disks;
    // Some file of the set was found, its own or one it shares.
    bool anythingFound = false;
};

struct AuditRules {
    // ROMs without a known CRC must be there too.
    bool badDumpsMustExist = false;
    // The set's disks count (their CHDs are looked for).
    bool checkChds = true;
};

// Whether a finding keeps the set from being complete.
bool Lacks(const RomFinding& finding);
bool Lacks(const DiskFinding& finding);

// The disks of the set as the audit finds them (see AuditSet), without its ROMs.
std::vector<DiskFinding> AuditSetDisks(const SetMedia& media, FileView& view,
                                       const SetDirectory& directory, const ListInfo& listInfo);

// Audits the set: every ROM of every group on its search path, every disk of the set on its
// romof chain (then under the name of a disk up the chain with the same SHA-1), and the verdict
// as MAME's summary gives it. `media` must outlive the verdict, which points into it.
SetVerdict AuditSet(const SetMedia& media, FileView& view, const AuditRules& rules,
                    const SetDirectory& directory, const ListInfo& listInfo);

}  // namespace sw
