// The incomplete-set check: a set lacks a ROM when no found ROM has its CRC-32 and size (for a
// ROM without a known CRC, when bad dumps must exist: its name and size).

#include <unordered_map>
#include <unordered_set>

#include "sets/set_checks.h"

namespace sw {

namespace {

// The found ROMs, looked up by CRC-32 and size, and by size and name.
struct FoundIndex {
    std::unordered_set<CrcSize, CrcSizeHash> byCrcSize;
    std::unordered_set<std::string> bySizeName;

    static std::string SizeName(const RomLine& rom) {
        return std::to_string(rom.size) + ' ' + rom.name;
    }

    explicit FoundIndex(const RomList& found) {
        for (const RomLine& rom : found) {
            byCrcSize.insert({rom.crc, rom.size});
            bySizeName.insert(SizeName(rom));
        }
    }

    bool Present(const RomLine& rom, bool badDumpsMustExist) const {
        return (rom.IsBadDump() && !badDumpsMustExist) || Found(rom);
    }

    // The ROM itself was found (a bad dump by its size and name), whether it is needed or not.
    bool Found(const RomLine& rom) const {
        return rom.IsBadDump() ? bySizeName.contains(SizeName(rom))
                               : byCrcSize.contains({rom.crc, rom.size});
    }
};

RomChoice ChoiceFor(const RunSettings& settings) {
    const bool all = settings.outputMode == OutputMode::Split ||
                     (settings.outputMode == OutputMode::ScanOnly && !settings.scanMerged);
    return all ? RomChoice::All : RomChoice::OwnOnly;
}

// A rebuild writes a set's ROMs into one zip under their names: a ROM whose name the set already
// gives to other bytes cannot be held there, so the set cannot be complete.
class ZipNames {
  public:
    explicit ZipNames(bool rebuild) : rebuild_(rebuild) {}
    bool Holds(const RomLine& rom) {
        if (!rebuild_) {
            return true;
        }
        auto [it, isNew] = byName_.try_emplace(rom.name, rom);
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

}  // namespace

void CheckForIncompleteSets(const CheckEnv& env, const Block& block, const RomList& foundRoms,
                            MissingRecord& missing) {
    const RunSettings& settings = env.settings;
    const FoundIndex index(foundRoms);
    const RomChoice choice = ChoiceFor(settings);
    const bool rebuild = settings.outputMode != OutputMode::ScanOnly;
    for (const SetLine& line : block) {
        MissingSet set{line, {}};
        bool complete = true;
        ZipNames names(rebuild);
        for (const RomLine& rom :
             GetRomList(env.listInfo, env.bios, line, choice, settings.neoGeoPass)) {
            set.anythingFound = set.anythingFound || index.Found(rom);
            if (names.Holds(rom) && index.Present(rom, settings.badDumpsMustExist)) {
                continue;
            }
            complete = false;
            if (settings.saveMissingList) {
                set.roms.push_back(rom);
            } else if (set.anythingFound) {
                break;  // incomplete, and nothing more to record
            }
        }
        if (!complete) {
            missing.sets.push_back(std::move(set));
        }
    }
}

void RecordMissingBlock(const CheckEnv& env, const Block& block, MissingRecord& missing) {
    const RunSettings& settings = env.settings;
    for (const SetLine& line : block) {
        if (!HoldsRomLines(env.listInfo, line.index)) {
            continue;
        }
        MissingSet set{line, {}};
        if (settings.saveMissingList) {
            for (const RomLine& rom : GetRomList(env.listInfo, env.bios, line, ChoiceFor(settings),
                                                 settings.neoGeoPass)) {
                if (settings.badDumpsMustExist || !rom.IsBadDump()) {
                    set.roms.push_back(rom);
                }
            }
        }
        missing.sets.push_back(std::move(set));
    }
}

}  // namespace sw
