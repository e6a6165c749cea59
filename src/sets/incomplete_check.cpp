// The incomplete-set check: a set lacks a ROM that the check did not find (Presence: a bad dump
// only when bad dumps must exist).

#include "sets/incomplete_check.h"

#include <algorithm>
#include <unordered_map>

#include "database/set_needs.h"
#include "sets/expected_roms.h"
#include "sets/rom_match.h"

namespace sw {

namespace {

// A rebuild writes a set's ROMs into one zip under their names: a ROM whose name the set already
// gives to other bytes cannot be held there, so the set cannot be complete.
class ZipNames {
  public:
    explicit ZipNames(bool rebuild) : rebuild_(rebuild) {}
    bool Holds(const RomLine& rom) {
        if (!rebuild_) {
            return true;
        }
        auto [it, isNew] = byName_.try_emplace(EntryNameOf(rom.name), rom);
        return isNew || (it->second.crc == rom.crc && it->second.size == rom.size);
    }

  private:
    bool rebuild_;
    std::unordered_map<std::string, RomLine> byName_;
};

// A set that takes ROMs from a BIOS or device set the run found lacking is incomplete: the
// lacking sets are named in place of their ROMs.
bool NoteLackingSources(const CheckEnv& env, const SetLine& line, MissingSet& set) {
    const StringList* lacking = LackingSourcesOf(env, line);
    if (lacking == nullptr) {
        return false;
    }
    set.lacking = *lacking;
    return true;
}

// A set with no file of its own to check (NeedsNoFileOfItsOwn), worked out here on the worker
// rather than for every block on the thread that hands them out.
bool NeedsNoFile(const CheckEnv& env, const SetLine& line) {
    const OwnFileRules rules{env.settings.badDumpsMustExist, env.settings.checkChds};
    return NeedsNoFileOfItsOwn(env.listInfo, env.bios, line, env.settings.neoGeoPass, rules);
}

// Adds the disks of the set whose CHD was not found; false when there is one.
bool AddMissingDisks(const CheckEnv& env, const FoundChds& foundChds, MissingSet& set) {
    bool complete = true;
    for (const DiskLine& disk : DisksToCheck(env, set.line)) {
        if (HoldsChd(foundChds, set.line.index, disk)) {
            set.anythingFound = true;
            continue;
        }
        complete = false;
        if (env.settings.saveMissingList) {
            set.disks.push_back(disk);
        }
    }
    return complete;
}

}  // namespace

void CheckForIncompleteSets(const CheckEnv& env, const Block& block, const RomList& foundRoms,
                            MissingRecord& missing, const FoundChds& foundChds) {
    const RunSettings& settings = env.settings;
    const Presence presence(foundRoms);
    const RomChoice choice = ExpectedChoice(settings);
    const bool rebuild = settings.outputMode != OutputMode::ScanOnly;
    for (const SetLine& line : block) {
        MissingSet set{line, {}, false, {}};
        bool complete = true;
        ZipNames names(rebuild);
        for (const RomLine& rom : SetRomsOf(env, line, choice)) {
            set.anythingFound = set.anythingFound || presence.Found(rom);
            if (names.Holds(rom) && presence.Satisfies(rom, settings.badDumpsMustExist)) {
                continue;
            }
            complete = false;
            if (settings.saveMissingList) {
                set.roms.push_back(rom);
            } else if (set.anythingFound) {
                break;  // incomplete, and nothing more to record
            }
        }
        const bool lacking = NoteLackingSources(env, line, set);
        if (!AddMissingDisks(env, foundChds, set) || lacking) {
            complete = false;
        }
        if (!complete) {
            missing.sets.push_back(std::move(set));
        }
    }
}

void RecordMissingBlock(const CheckEnv& env, const Block& block, MissingRecord& missing) {
    const RunSettings& settings = env.settings;
    for (const SetLine& line : block) {
        MissingSet set{line, {}, false, {}};
        const bool lacking = NoteLackingSources(env, line, set);
        if (NeedsNoFile(env, line) && !lacking) {
            continue;  // nothing of its own to find, and what it takes from is there
        }
        if (settings.saveMissingList) {
            set.disks = DisksToCheck(env, line);
        }
        if (settings.saveMissingList) {
            for (const RomLine& rom : SetRomsOf(env, line, ExpectedChoice(settings))) {
                if (settings.badDumpsMustExist || !rom.IsBadDump()) {
                    set.roms.push_back(rom);
                }
            }
        }
        missing.sets.push_back(std::move(set));
    }
}

}  // namespace sw
