/*
 * Audits the sets of one block and turns what was found into warnings and records for the missing
 * report. BlockMedia first gathers what each set needs, AuditBlock then fills in the verdicts in
 * place, and RecordVerdicts reads them. The order matters, since a verdict not yet filled in reads
 * as Complete and would leave its set out of the record. The findings of a verdict point into the
 * media held beside it, so that media must stay alive and unchanged while the verdict is in use.
 */
#include "sets/block_audit.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "sets/expected_roms.h"

namespace sw {

namespace {

// `own` belongs to the caller so that the reference returned stays valid after this call. It is
// built only when the environment brings no directory.
const SetDirectory& DirectoryOf(const CheckEnv& env, SetDirectory& own) {
    if (env.directory != nullptr) {
        return *env.directory;
    }
    own.Build(env.listInfo);
    return own;
}

// The empty fallback is static because a reference to it is returned.
const DeviceSets& DevicesOf(const CheckEnv& env) {
    static const DeviceSets kNone;
    return env.devices != nullptr ? *env.devices : kNone;
}

void AddOnce(StringList& lines, std::string line) {
    if (std::find(lines.begin(), lines.end(), line) == lines.end()) {
        lines.push_back(std::move(line));
    }
}

// Needs a finding with a file. A lacking ROM whose state is not Missing has one, as the audit
// gives WrongLength and WrongFile only to files it opened.
std::string WrongFileLine(const RomFinding& finding) {
    const ViewFile& file = *finding.file;
    char facts[64];
    std::snprintf(facts, sizeof facts, "CRC-32 %08" PRIx32 ", %" PRIu64 " bytes", file.crc,
                  file.size);
    const std::string what = file.entry.empty()
                                 ? "\"" + file.place + "\""
                                 : "\"" + file.entry + "\" in \"" + file.place + "\"";
    // Damage is named ahead of the length, as a damaged file of another length has the state
    // WrongLength.
    const char* why = file.damaged                              ? "damaged"
                      : finding.state == FileState::WrongLength ? "wrong length"
                                                                : "wrong file";
    return "(" + std::string(why) + " for " + finding.rom->listed.rom.name + ": " + what + ", " +
           facts + ")";
}

// Whether the ROM is one the set takes from its BIOS set.
bool IsBiosRom(const CheckEnv& env, const SetLine& line, const RomLine& rom) {
    return env.bios.HoldsRomOf(line.index, rom.crc, rom.name);
}

void NoteLackingRom(const CheckEnv& env, const AuditedSet& set, const RomFinding& finding,
                    bool listOwn, MissingSet& record) {
    const RomLine& rom = finding.rom->listed.rom;
    // A device's ROM is kept under its device, once, and never reaches the set's own list. This is
    // done whatever saveMissingList says, and the line naming the device appears once however many
    // of its ROMs are lacking.
    if (!finding.device.empty()) {
        AddOnce(record.lacking, "(needs device " + finding.device + ": missing or incomplete)");
        RomList& roms = record.deviceRoms[finding.device];
        if (std::find(roms.begin(), roms.end(), rom) == roms.end()) {
            roms.push_back(rom);
        }
        return;
    }
    // A ROM of the BIOS set is listed whatever the ROM choice: MAME needs it, and a set's own
    // list names none of them.
    if (listOwn && finding.rom->listed.merged && !IsBiosRom(env, set.line, rom)) {
        return;
    }
    if (env.settings.saveMissingList) {
        record.roms.push_back(rom);
    }
    // A file that is there but wrong gets its line even when the ROM lists are not saved.
    if (finding.state != FileState::Missing) {
        record.lacking.push_back(WrongFileLine(finding));
    }
}

// Whether a lacking ROM of the set's own is one it does not share: then only those are listed
// when the run checks each set's own ROMs.
bool LacksOwnRom(const AuditedSet& set) {
    // Without this test, a set that lacks only shared ROMs would be recorded with none of them
    // listed. If it lacks two merged ROMs and none of its own, both are listed; if it lacks one of
    // its own as well, the merged ones are left out, except those of the BIOS set.
    return std::any_of(set.verdict.roms.begin(), set.verdict.roms.end(), [](const RomFinding& f) {
        return Lacks(f) && f.device.empty() && !f.rom->listed.merged;
    });
}

// Names the CHDs that hold another disk, and the disks that can never be verified.
void WarnOfDisks(const CheckEnv& env, const AuditedSet& set) {
    for (const DiskFinding& finding : set.verdict.disks) {
        const DiskLine& disk = finding.disk->disk;
        // Tested before the state, because a CHD found for a disk without a listed SHA-1 is also
        // WrongFile, and the other warning would then quote an empty SHA-1.
        if (disk.IsNeeded() && disk.sha1.empty()) {
            env.warnings.AddLine("set \"" + set.media.name + "\": the listing gives the disk \"" +
                                 disk.name + ".chd\" no SHA-1, so its CHD cannot be verified " +
                                 "and the set is not complete");
        } else if (finding.state == FileState::WrongFile) {
            const std::string listed = LowerAscii(disk.sha1);
            env.warnings.Add(finding.file->path,
                             "the CHD of set \"" + set.media.name +
                                 "\" holds another disk: its header's SHA-1 is " +
                                 finding.file->sha1 + ", the listing's " + listed);
        }
    }
}

}  // namespace

AuditRules AuditRulesOf(const RunSettings& settings) {
    // Both fields are bools set by position, so their order here must follow the declaration of
    // AuditRules.
    return AuditRules{settings.badDumpsMustExist, settings.checkChds};
}

std::vector<AuditedSet> BlockMedia(const CheckEnv& env, const Block& block) {
    SetDirectory own;
    const SetDirectory& directory = DirectoryOf(env, own);
    std::vector<AuditedSet> sets;
    sets.reserve(block.size());
    for (const SetLine& line : block) {
        sets.push_back({line, MediaOf(env.listInfo, directory, DevicesOf(env), line), {}});
    }
    return sets;
}

void AuditBlock(const CheckEnv& env, std::vector<AuditedSet>& sets, FileView& view,
                const std::function<void(const AuditedSet&)>& beforeEach) {
    SetDirectory own;
    const SetDirectory& directory = DirectoryOf(env, own);
    const AuditRules rules = AuditRulesOf(env.settings);
    for (AuditedSet& set : sets) {
        ThrowIfCancelled(env);
        // The callback may be empty, and calling an empty std::function throws. It runs before the
        // audit, so it sees the set without its new verdict.
        if (beforeEach) {
            beforeEach(set);
        }
        set.verdict = AuditSet(set.media, view, rules, directory, env.listInfo);
    }
}

MissingSet MissingSetOf(const CheckEnv& env, const AuditedSet& set) {
    // The flag is true for an Incomplete set and false for a Missing one.
    MissingSet record{set.line, {}, set.verdict.state == SetState::Incomplete, {}};
    const bool listOwn = ExpectedChoice(env.settings) == RomChoice::OwnOnly && LacksOwnRom(set);
    for (const RomFinding& finding : set.verdict.roms) {
        if (Lacks(finding)) {
            NoteLackingRom(env, set, finding, listOwn, record);
        }
    }
    for (const DiskFinding& finding : set.verdict.disks) {
        if (Lacks(finding) && env.settings.saveMissingList) {
            record.disks.push_back(finding.disk->disk);
        }
    }
    // These lines come after those of the audit, and one that is already in the record is not
    // repeated.
    if (const StringList* lacking = LackingSourcesOf(env, set.line)) {
        for (const std::string& line : *lacking) {
            AddOnce(record.lacking, line);
        }
    }
    return record;
}

void RecordVerdicts(const CheckEnv& env, const std::vector<AuditedSet>& sets,
                    MissingRecord& missing) {
    for (const AuditedSet& set : sets) {
        WarnOfDisks(env, set);
        // A set the audit calls Complete is recorded too when lacking sources are noted for it.
        if (set.verdict.state != SetState::Complete || LackingSourcesOf(env, set.line) != nullptr) {
            missing.sets.push_back(MissingSetOf(env, set));
        }
    }
}

}  // namespace sw
