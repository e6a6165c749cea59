#include "sets/expected_roms.h"

#include <unordered_map>
#include <utility>

#include "sets/rom_match.h"

namespace sw {

namespace {

// The entries of one machine's zip as they are added, by name.
class MachineZipBuilder {
  public:
    // Adds the ROM under its own name; false when that name holds other bytes already.
    bool Add(const RomLine& rom) { return AddAs(EntryNameOf(rom.name), rom); }

    // Adds an owner's ROM under its own name, or under "OWNER/NAME" when that is taken.
    void AddOwned(const std::string& owner, const RomLine& rom) {
        if (Add(rom)) {
            return;
        }
        if (!IsSafeName(owner) || !AddAs(EntryNameOf(owner) + "/" + EntryNameOf(rom.name), rom)) {
            zip_.fits = false;
        }
    }

    MachineZip Take() { return std::move(zip_); }

  private:
    bool AddAs(const std::string& name, const RomLine& rom) {
        auto [taken, isNew] = byName_.try_emplace(name, rom);
        if (isNew) {
            zip_.entries.push_back({name, rom});
            return true;
        }
        return taken->second.crc == rom.crc && taken->second.size == rom.size;
    }

    MachineZip zip_;
    std::unordered_map<std::string, RomLine> byName_;
};

// The ROMs the set lists that its Split zip leaves out: those it takes from its BIOS set (and,
// in the NeoGeo pass, the NeoGeo BIOS ROM names of the old listings), in listing order.
RomList BiosPartOf(const CheckEnv& env, const SetLine& line, const RomList& own) {
    std::unordered_map<std::string, std::size_t> kept;
    for (const RomLine& rom : own) {
        ++kept[rom.Render()];
    }
    RomList taken;
    for (const ListedRom& listed : ListedRomsOf(env.listInfo, line.index)) {
        const auto it = kept.find(listed.rom.Render());
        if (it != kept.end() && it->second > 0) {
            --it->second;
        } else {
            taken.push_back(listed.rom);
        }
    }
    return taken;
}

}  // namespace

RomChoice ExpectedChoice(const RunSettings& settings) {
    const bool all = settings.outputMode == OutputMode::Split ||
                     settings.outputMode == OutputMode::FullSplit ||
                     (settings.outputMode == OutputMode::ScanOnly && !settings.scanMerged);
    return all ? RomChoice::All : RomChoice::OwnOnly;
}

MachineZip MachineZipOf(const CheckEnv& env, const SetLine& line) {
    MachineZipBuilder zip;
    const RomList own = SetRomsOf(env, line, RomChoice::All);
    bool ownFit = true;
    for (const RomLine& rom : own) {
        ownFit = zip.Add(rom) && ownFit;
    }
    const std::size_t bios = env.bios.BiosOf(line.index);
    const std::string biosName = bios != BiosSets::kNone ? env.bios.Name(bios) : "";
    for (const RomLine& rom : BiosPartOf(env, line, own)) {
        zip.AddOwned(biosName, rom);
    }
    if (env.devices != nullptr && !env.devices->IsDeviceSet(line.index)) {
        for (const std::size_t device : env.devices->UsedBy(line.index)) {
            for (const ListedRom& listed :
                 ListedRomsOf(env.listInfo, env.devices->NameIndex(device))) {
                zip.AddOwned(env.devices->Name(device), listed.rom);
            }
        }
    }
    MachineZip result = zip.Take();
    result.fits = result.fits && ownFit;
    return result;
}

RomList ExpectedRomList(const CheckEnv& env, const Block& block, RomChoice choice) {
    RomList expected;
    for (const SetLine& line : block) {
        RomList roms;
        if (env.settings.outputMode == OutputMode::FullSplit) {
            for (MachineEntry& entry : MachineZipOf(env, line).entries) {
                roms.push_back(std::move(entry.rom));
            }
        } else {
            roms = SetRomsOf(env, line, &line == &block.front() ? RomChoice::All : choice);
        }
        // Merging into an empty list gives the list itself: the first set's list is taken over.
        if (expected.empty()) {
            expected = std::move(roms);
        } else {
            MergeInto(expected, roms);
        }
    }
    return expected;
}

}  // namespace sw
