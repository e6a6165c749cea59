/*
 * Turns a game database text into a cut-down copy of it and a ROM folder of zips and CHDs that fit
 * that copy. Builder parses the text, chooses sets, writes their blocks into the result's resource
 * text, then writes each set's files by the wanted layout, leaving out a share of them on request.
 * Sizes and CRCs pass through one function on their way to both the text and the zips, which keeps
 * the two in step. What is left out is drawn from hashes of names and the seed, so a run can be
 * repeated exactly, and it is recorded in the result for the caller to compare with.
 */
#include "collection.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace sw::support {

namespace {

// The splitmix64 finalizer. HashText needs it because its last multiplication barely carries the
// final characters into the high bits, and Chosen draws from the high bits.
std::uint64_t Mix(std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Xors in each byte, then multiplies. Taking the characters as unsigned gives bytes above 0x7F the
// same hash whether or not the platform's char is signed.
std::uint64_t HashText(const std::string& text, std::uint64_t seed) {
    std::uint64_t h = 1469598103934665603ull ^ seed;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return Mix(h);
}

// A choice that depends only on the seed and the key, so the same options give the same
// collection.
bool Chosen(double fraction, const std::string& key, std::uint64_t seed) {
    // Fractions of zero or less pick nothing, without hashing.
    if (fraction <= 0.0)
        return false;
    // The top 53 bits divided by 2^53 give a draw from 0 up to but not including 1, exact in a
    // double. A fraction of 0.25 picks the keys that draw below 0.25, and 1.0 picks all. Raising
    // the fraction under the same seed keeps every key that was already picked.
    return static_cast<double>(HashText(key, seed) >> 11) / 9007199254740992.0 < fraction;
}

// Folds ASCII letters only, independent of the locale; used to compare entry names without regard
// to case.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A name that can be a file name in the ROM folder (the builder must not write outside it).
bool SafeFileName(const std::string& name) {
    // The explicit length of 3 makes the NUL one of the refused characters; without it the list
    // would end before the NUL.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// Good for one Build, which moves the result out. The lists of DatGame and DatRom pointers passed
// between the methods point into dat_, so dat_ must not change after the constructor.
class Builder {
  public:
    Builder(const std::string& datText, const std::string& romDir, const CollectionOptions& options)
        : dat_(ReadDat(datText)), romDir_(romDir), options_(options) {
        // When a name occurs twice, emplace keeps the first block. The map must be complete before
        // the next loop, because Root looks parents up in it and a parent may stand later in the
        // text.
        for (std::size_t i = 0; i < dat_.games.size(); ++i)
            byName_.emplace(dat_.games[i].name, i);
        for (std::size_t i = 0; i < dat_.games.size(); ++i)
            root_.push_back(Root(i));
        for (std::size_t i = 0; i < dat_.devices.size(); ++i)
            deviceByName_.emplace(dat_.devices[i].name, i);
    }

    Collection Build() {
        MakeFolders(romDir_);
        // The loop below adds one record to result_.sets for each chosen index, in the same order,
        // so that position i means the same set in both when the files are written.
        std::vector<std::size_t> chosen = ChooseSets();
        std::unordered_set<std::size_t> chosenSet(chosen.begin(), chosen.end());
        for (std::size_t index : chosen) {
            const DatGame& game = dat_.games[index];
            CollectionSet set;
            set.name = game.name;
            set.parent = game.romof;
            for (const DatRom& rom : game.roms)
                set.roms.push_back(Capped(rom));
            result_.sets.push_back(std::move(set));
        }
        // The BIOS sets come before the devices because UsedDevices also follows the devices that
        // the BIOS sets refer to.
        const std::vector<const DatGame*> bios = BiosSets(chosen);
        const std::vector<const DatGame*> devices =
            options_.includeDevices ? UsedDevices(chosen, bios) : std::vector<const DatGame*>{};
        WriteResourceText(chosen, bios, devices);
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            WriteSetZip(chosen[i], chosenSet, result_.sets[i]);
            if (options_.makeChd)
                WriteSetChds(chosen[i], result_.sets[i]);
        }
        if (options_.includeResources) {
            // BIOS zips hold all their ROMs, device zips only their own. Both lists are in the
            // resource text whether or not these zips are written.
            WriteResourceZips(bios, false);
            WriteResourceZips(devices, true);
            for (const DatGame* set : bios)
                if (options_.makeChd)
                    WriteChds(*set, *set, nullptr);
        }
        return std::move(result_);
    }

  private:
    const DatGame* Find(const std::string& name) const {
        auto it = byName_.find(name);
        return it == byName_.end() ? nullptr : &dat_.games[it->second];
    }

    // The family's parent: follow romof through game blocks (not resource blocks).
    std::size_t Root(std::size_t index) const {
        // The bound of 16 steps ends a loop of romof names, such as two games naming each other. A
        // clone of a parent whose romof is a BIOS set stops at that parent, since a resource block
        // is never taken as root.
        for (int guard = 0; guard < 16; ++guard) {
            const DatGame* parent = Find(dat_.games[index].romof);
            if (parent == nullptr || parent->resource || parent == &dat_.games[index])
                break;
            index = static_cast<std::size_t>(parent - dat_.games.data());
        }
        return index;
    }

    std::vector<std::size_t> ChooseSets() const {
        std::vector<std::size_t> chosen;
        // Sets asked for by name are taken as given, in the caller's order and without adding
        // their families. An unknown name, or a resource block, throws before any zip is written.
        if (!options_.sets.empty()) {
            for (const std::string& name : options_.sets) {
                const DatGame* game = Find(name);
                if (game == nullptr || game->resource)
                    throw std::runtime_error("no game named " + name + " in the database");
                chosen.push_back(static_cast<std::size_t>(game - dat_.games.data()));
            }
            return chosen;
        }
        std::unordered_map<std::size_t, std::vector<std::size_t>> families;
        // Keeps the families in the order in which they first appear, which the unordered map
        // would lose.
        std::vector<std::size_t> rootOrder;
        for (std::size_t i = 0; i < dat_.games.size(); ++i) {
            if (dat_.games[i].resource)
                continue;
            std::size_t root = root_[i];
            auto [it, added] = families.try_emplace(root);
            if (added)
                rootOrder.push_back(root);
            it->second.push_back(i);
        }
        for (std::size_t root : rootOrder) {
            // The limit is tested between families, so a family is never split and the count may
            // pass it: with maxSets 3 and families of 2 and 4 sets, both are taken, 6 in all. Zero
            // means no limit.
            if (options_.maxSets != 0 && chosen.size() >= options_.maxSets)
                break;
            for (std::size_t member : families[root])
                chosen.push_back(member);
        }
        // Back to file order, since members of different families can be interleaved in the
        // listing.
        std::sort(chosen.begin(), chosen.end());
        return chosen;
    }

    // The size and CRC that the collection uses for a ROM. Both the resource text and the zips
    // must take them from here, or the files would no longer match their listing.
    Rom Capped(const DatRom& rom) const {
        Rom capped{rom.name, rom.size, rom.crc};
        if (options_.sizeCap != 0)
            capped.size = std::min(rom.size, options_.sizeCap);
        // A few bytes cannot reach every CRC-32 (one byte has only 256 values), so the CRC is
        // fitted to the size after the cap. A CRC of zero marks a bad dump and stays zero, as the
        // zip writers test for it.
        if (capped.crc != 0)
            capped.crc = ForgeableCrc(capped.crc, capped.size);
        return capped;
    }

    // Edits the original line in place of composing a new one, so its other fields stay as they
    // were. With a sizeCap of 512, "size 2048" becomes "size 512", and the CRC is touched only if
    // Capped changed it.
    std::string RewrittenRomLine(const DatRom& rom) const {
        std::string line = dat_.lines[rom.line];
        Rom capped = Capped(rom);
        ValueSpan crc = FindRomValue(line, "crc");
        ValueSpan size = FindRomValue(line, "size");
        // Replace the later value first so the earlier span stays valid.
        std::vector<std::pair<ValueSpan, std::string>> edits;
        if (crc.at != std::string::npos && capped.crc != rom.crc) {
            char text[9];
            std::snprintf(text, sizeof text, "%08x", capped.crc);
            edits.emplace_back(crc, text);
        }
        if (size.at != std::string::npos && capped.size != rom.size)
            edits.emplace_back(size, std::to_string(capped.size));
        // Sorted by position, last first, so neither field is assumed to come before the other.
        std::sort(edits.begin(), edits.end(),
                  [](const auto& a, const auto& b) { return a.first.at > b.first.at; });
        for (const auto& [span, text] : edits)
            line.replace(span.at, span.length, text);
        return line;
    }

    void AppendBlock(const DatGame& game) {
        std::unordered_map<std::size_t, const DatRom*> romAt;
        for (const DatRom& rom : game.roms)
            romAt.emplace(rom.line, &rom);
        // endLine is one past the block's last line. Lines that are not ROM lines are copied
        // unchanged.
        for (std::size_t i = game.firstLine; i < game.endLine; ++i) {
            auto it = romAt.find(i);
            result_.resourceText +=
                it == romAt.end() ? dat_.lines[i] : RewrittenRomLine(*it->second);
            result_.resourceText += '\n';
        }
    }

    // The resource blocks (BIOS sets) that the chosen games take ROMs from, in file order.
    std::vector<const DatGame*> BiosSets(const std::vector<std::size_t>& chosen) const {
        // Only the direct romof of each chosen game is looked at. A clone contributes its parent's
        // name, which the resource test below drops, so a BIOS set is found through the games that
        // name it themselves.
        std::unordered_set<std::string> biosNames;
        for (std::size_t index : chosen)
            biosNames.insert(dat_.games[index].romof);
        std::vector<const DatGame*> bios;
        for (const DatGame& game : dat_.games)
            if (game.resource && biosNames.count(game.name) != 0)
                bios.push_back(&game);
        return bios;
    }

    // The device blocks that the chosen games and their BIOS sets use, devices of devices and
    // the romof device of each included, in file order.
    std::vector<const DatGame*> UsedDevices(const std::vector<std::size_t>& chosen,
                                            const std::vector<const DatGame*>& bios) {
        std::vector<bool> used(dat_.devices.size(), false);
        std::vector<std::size_t> pending;
        // Marks a device before queueing it, so each is handled once and devices that refer to
        // each other cannot loop forever. Names that are no device are ignored.
        auto use = [&](const std::string& name) {
            auto it = deviceByName_.find(name);
            if (it != deviceByName_.end() && !used[it->second]) {
                used[it->second] = true;
                pending.push_back(it->second);
            }
        };
        for (std::size_t index : chosen)
            for (const std::string& ref : dat_.games[index].deviceRefs)
                use(ref);
        for (const DatGame* game : bios)
            for (const std::string& ref : game->deviceRefs)
                use(ref);
        while (!pending.empty()) {
            const DatGame& device = dat_.devices[pending.back()];
            pending.pop_back();
            use(device.romof);
            for (const std::string& ref : device.deviceRefs)
                use(ref);
        }
        std::vector<const DatGame*> devices;
        // Walking the marks by index, not the queue, gives file order.
        for (std::size_t i = 0; i < used.size(); ++i)
            if (used[i]) {
                devices.push_back(&dat_.devices[i]);
                result_.devices.push_back(dat_.devices[i].name);
            }
        return devices;
    }

    void WriteResourceText(const std::vector<std::size_t>& chosen,
                           const std::vector<const DatGame*>& bios,
                           const std::vector<const DatGame*>& devices) {
        // Resource blocks (BIOS sets) that chosen games take ROMs from come first, as in
        // MAME's listing; the loader drops them but the ROM lines of the games refer to them.
        // The device blocks come last, as the program's filtered file holds them.
        for (const DatGame* game : bios)
            AppendBlock(*game);
        for (std::size_t index : chosen)
            AppendBlock(dat_.games[index]);
        for (const DatGame* device : devices)
            AppendBlock(*device);
    }

    // The ROMs that go into the zip of the set at `index`, by layout.
    std::vector<const DatRom*> RomsForZip(std::size_t index,
                                          const std::unordered_set<std::size_t>& chosen) const {
        std::vector<const DatRom*> roms;
        // A ROM with a merge name is held by the parent or BIOS set, so it is not the set's own.
        // For alpha with a.rom and b.rom, and alphaj with a merged a.rom and d.rom, SplitOwn gives
        // alphaj d.rom, Full gives it a.rom and d.rom, and Merged puts a.rom, b.rom and d.rom in
        // alpha's zip.
        auto addOwn = [&](const DatGame& game) {
            for (const DatRom& rom : game.roms)
                if (rom.merge.empty())
                    roms.push_back(&rom);
        };
        switch (options_.layout) {
            case SourceLayout::SplitOwn:
                addOwn(dat_.games[index]);
                break;
            case SourceLayout::Full:
                for (const DatRom& rom : dat_.games[index].roms)
                    roms.push_back(&rom);
                break;
            case SourceLayout::Merged:
                // The clone's empty list makes WriteSetZip return without a zip, so its zipWritten
                // is not set.
                if (root_[index] != index)
                    break;  // clones live in their parent's zip
                addOwn(dat_.games[index]);
                for (std::size_t i = index + 1; i < dat_.games.size(); ++i)
                    if (chosen.count(i) != 0 && root_[i] == index)
                        addOwn(dat_.games[i]);
                break;
        }
        return roms;
    }

    // Expects a ROM that has been through Capped, so the bytes are made for the size and CRC that
    // the resource text states.
    ZipEntry RomFile(const Rom& rom) const {
        if (!options_.compressible)
            return RomEntry(rom);
        return ZipEntry{rom.name, ForgeCompressibleRomData(rom.crc, rom.size, DefaultSeed(rom))};
    }

    void WriteSetZip(std::size_t index, const std::unordered_set<std::size_t>& chosen,
                     CollectionSet& set) {
        const DatGame& game = dat_.games[index];
        if (!SafeFileName(game.name))
            return;  // never a path out of the ROM folder
        // WriteSetChds draws with the same key, so a set left out here loses its own CHDs too.
        if (Chosen(options_.missingSetFraction, "set:" + game.name, options_.seed))
            return;
        std::vector<ZipEntry> entries;
        std::unordered_set<std::string> names;
        for (const DatRom* rom : RomsForZip(index, chosen)) {
            Rom capped = Capped(*rom);
            // The name is claimed before the tests below, so the first ROM of a name decides: a
            // later one is dropped even if the first is then skipped or left out.
            if (!names.insert(Lower(rom->name)).second)
                continue;  // one entry per name
            if (capped.crc == 0 && !options_.includeBadDumps)
                continue;
            if (Chosen(options_.missingRomFraction, game.name + "/" + rom->name, options_.seed)) {
                // In Merged, a clone's ROM is recorded with the parent, whose zip lacks it. Bad
                // dumps skipped above are not recorded.
                set.left.push_back(capped);
                continue;
            }
            if (capped.crc == 0) {
                entries.push_back(BadDumpEntry(rom->name, capped.size, HashText(rom->name, 3)));
            } else {
                entries.push_back(RomFile(capped));
                // The extra bytes follow the ROM's data, making the entry longer than its listed
                // size. They are not counted in romBytes.
                if (Chosen(options_.overlongFraction, "long:" + game.name + "/" + rom->name,
                           options_.seed)) {
                    std::uint64_t tail = HashText(rom->name, 5);
                    entries.back().data += options_.compressible
                                               ? CompressibleBytes(options_.overlongExtra, tail)
                                               : RandomBytes(options_.overlongExtra, tail);
                }
            }
            result_.romBytes += capped.size;
        }
        if (entries.empty())
            return;
        std::string path = romDir_ + "/" + game.name + ".zip";
        WriteZip(path, entries, options_.level);
        result_.zips.push_back(path);
        set.zipWritten = true;
    }

    // A zip for each BIOS or device set: with `ownOnly` its own ROMs (a device's romof device,
    // which is included, has the rest), else all, each once (a BIOS lists a ROM once for each
    // BIOS option it is in).
    void WriteResourceZips(const std::vector<const DatGame*>& sets, bool ownOnly) {
        for (const DatGame* game : sets) {
            if (!SafeFileName(game->name))
                continue;
            std::vector<Rom> roms;
            std::unordered_set<std::string> names;
            // No share is left out here. The name is claimed last, so unlike in WriteSetZip a bad
            // dump does not block a later good ROM of the same name.
            for (const DatRom& rom : game->roms)
                if ((!ownOnly || rom.merge.empty()) && Capped(rom).crc != 0 &&
                    names.insert(Lower(rom.name)).second)
                    roms.push_back(Capped(rom));
            if (roms.empty())
                continue;
            std::string path = romDir_ + "/" + game->name + ".zip";
            WriteRomZip(path, roms, options_.level);
            result_.zips.push_back(path);
        }
    }

    // The CHDs of the set's own disks, in the folder MAME looks in first for them.
    void WriteSetChds(std::size_t index, CollectionSet& set) {
        const DatGame& game = dat_.games[index];
        if (Chosen(options_.missingSetFraction, "set:" + game.name, options_.seed))
            return;
        // In Merged, a clone's CHDs go into the folder of its family's parent, though the draws
        // still use the clone's name.
        const DatGame& owner =
            options_.layout == SourceLayout::Merged ? dat_.games[root_[index]] : game;
        WriteChds(game, owner, &set.disksLeft);
    }

    // The CHDs of `game`'s disks in `owner`'s folder: its own (all of them in Full), each that
    // has a SHA-1 and was dumped; with `left`, missingRomFraction of them are left out, by name.
    void WriteChds(const DatGame& game, const DatGame& owner, std::vector<std::string>* left) {
        for (const DatDisk& disk : game.disks) {
            const bool own = disk.merge.empty() || options_.layout == SourceLayout::Full;
            if (!own || disk.sha1.empty() || disk.status == "nodump" || !SafeFileName(owner.name) ||
                !SafeFileName(disk.name + ".chd"))
                continue;
            // BIOS sets pass no list, so none of their disks are left out.
            if (left != nullptr && Chosen(options_.missingRomFraction,
                                          "disk:" + game.name + "/" + disk.name, options_.seed)) {
                left->push_back(disk.name);
                continue;
            }
            // Made only when a CHD is about to be written, so a set without one gets no empty
            // folder.
            MakeFolders(romDir_ + "/" + owner.name);
            std::string path = romDir_ + "/" + owner.name + "/" + disk.name + ".chd";
            WriteFile(path, options_.makeChd(disk.sha1));
            result_.chds.push_back(path);
        }
    }

    DatFile dat_;
    std::string romDir_;
    // A reference, so the caller's options must outlive the Builder.
    const CollectionOptions& options_;
    std::unordered_map<std::string, std::size_t> byName_;
    std::vector<std::size_t> root_;                              // each game's family parent
    std::unordered_map<std::string, std::size_t> deviceByName_;  // into dat_.devices
    Collection result_;
};

}  // namespace

Collection BuildCollection(const std::string& datText, const std::string& romDir,
                           const CollectionOptions& options) {
    return Builder(datText, romDir, options).Build();
}

Collection BuildProgramFolder(const std::string& datPath, const std::string& home,
                              const CollectionOptions& options) {
    // The database is read whole before anything is written, so datPath may even be the
    // Setwright.res that is replaced below.
    std::string text = ReadFile(datPath);
    MakeFolders(home);
    Collection collection = BuildCollection(text, home + "/roms", options);
    // Written last: if building the collection throws, no new resource file is left behind.
    WriteFile(home + "/Setwright.res", collection.resourceText);
    return collection;
}

}  // namespace sw::support
