// The incomplete-set check: a set lacks a ROM that the check did not find (Presence: a bad dump
// only when bad dumps must exist).

#include "sets/incomplete_check.h"

#include <unordered_map>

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

// True when the set's block in the database holds a rom line: a set without any needs no file,
// so it is never missing (an entry that only names a parent or a BIOS for the sets that follow it).
bool HoldsRomLines(const ListInfo& listInfo, std::size_t nameIndex) {
    for (std::size_t i = nameIndex; i < listInfo.size(); ++i) {
        const LineKind kind = listInfo.Kind(i);
        if (kind == LineKind::Rom) {
            return true;
        }
        if (kind == LineKind::BlockEnd) {
            break;
        }
    }
    return false;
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
        MissingSet set{line, {}};
        bool complete = true;
        ZipNames names(rebuild);
        for (const RomLine& rom :
             GetRomList(env.listInfo, env.bios, line, choice, settings.neoGeoPass)) {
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
        if (!AddMissingDisks(env, foundChds, set)) {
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
        const DiskList disks = DisksToCheck(env, line);
        if (!HoldsRomLines(env.listInfo, line.index) && disks.empty()) {
            continue;
        }
        MissingSet set{line, {}};
        if (settings.saveMissingList) {
            set.disks = disks;
        }
        if (settings.saveMissingList) {
            for (const RomLine& rom : GetRomList(env.listInfo, env.bios, line,
                                                 ExpectedChoice(settings), settings.neoGeoPass)) {
                if (settings.badDumpsMustExist || !rom.IsBadDump()) {
                    set.roms.push_back(rom);
                }
            }
        }
        missing.sets.push_back(std::move(set));
    }
}

}  // namespace sw
