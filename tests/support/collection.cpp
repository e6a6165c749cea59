/*
 * Turns the text of a game database into a folder of forged source zips and a resource text that
 * describes the same ROMs. Builder indexes the games by name and finds each one's family parent,
 * then Build picks the sets, records their ROMs, writes the resource text and last the zips.
 * Capped gives the size and CRC for all three outputs, which is what keeps them in agreement. The
 * random-looking omissions and over-long files come from hashes of names and the seed, not from a
 * running generator, so no choice depends on the order of the others.
 */
#include "collection.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace sw::support {

namespace {

// The splitmix64 mixing step: shifts and odd multipliers spread each input bit over the whole
// word. Chosen reads the high bits, so they must depend on all of the text.
std::uint64_t Mix(std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Folds the text in byte by byte, xor first and then multiply. The seed enters before the first
// byte, so another seed changes the result for the same text.
std::uint64_t HashText(const std::string& text, std::uint64_t seed) {
    std::uint64_t h = 1469598103934665603ull ^ seed;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return Mix(h);
}

// A choice that depends only on the seed and the key, so the same options give the same
// collection.
bool Chosen(double fraction, const std::string& key, std::uint64_t seed) {
    if (fraction <= 0.0)
        return false;
    // Dropping 11 bits leaves 53, which a double holds exactly, and dividing by 2^53 gives a value
    // from 0 up to but not including 1. A fraction of 1.0 thus takes every key, and 0.25 takes
    // those whose top two hash bits are zero.
    return static_cast<double>(HashText(key, seed) >> 11) / 9007199254740992.0 < fraction;
}

// Folds ASCII letters only, whatever the locale; other bytes pass unchanged. The result serves as
// a key for finding duplicates, while the zip keeps the name as the database spells it.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A name that can be a file name in the ROM folder (the builder must not write outside it).
bool SafeFileName(const std::string& name) {
    // The explicit length 3 makes the NUL byte one of the characters searched for; a plain literal
    // would end before it.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// Serves one build: Build moves the result out at its end. Pointers to games and ROMs are handed
// between the methods, so dat_ must not change after construction.
class Builder {
  public:
    Builder(const std::string& datText, const std::string& romDir, const CollectionOptions& options)
        : dat_(ReadDat(datText)), romDir_(romDir), options_(options) {
        // When a name occurs twice, emplace keeps the first block, and Find then returns that one.
        for (std::size_t i = 0; i < dat_.games.size(); ++i)
            byName_.emplace(dat_.games[i].name, i);
        // Needs byName_ complete, because a clone can come before its parent in the database.
        for (std::size_t i = 0; i < dat_.games.size(); ++i)
            root_.push_back(Root(i));
    }

    Collection Build() {
        MakeFolders(romDir_);
        std::vector<std::size_t> chosen = ChooseSets();
        std::unordered_set<std::size_t> chosenSet(chosen.begin(), chosen.end());
        // Fills result_.sets in step with chosen, so that entry i of both is the same set when
        // WriteSetZip records what it did.
        for (std::size_t index : chosen) {
            const DatGame& game = dat_.games[index];
            CollectionSet set;
            set.name = game.name;
            set.parent = game.romof;
            for (const DatRom& rom : game.roms)
                set.roms.push_back(Capped(rom));
            result_.sets.push_back(std::move(set));
        }
        WriteResourceText(chosen);
        for (std::size_t i = 0; i < chosen.size(); ++i)
            WriteSetZip(chosen[i], chosenSet, result_.sets[i]);
        if (options_.includeResources)
            WriteResourceZips(chosen);
        return std::move(result_);
    }

  private:
    const DatGame* Find(const std::string& name) const {
        auto it = byName_.find(name);
        return it == byName_.end() ? nullptr : &dat_.games[it->second];
    }

    // The family's parent: follow romof through game blocks (not resource blocks).
    std::size_t Root(std::size_t index) const {
        // The limit of 16 steps ends the walk when romof links form a ring. For alphaj with romof
        // alpha, the first step moves to alpha and the second finds no parent and stops. A game
        // whose romof is a resource block is its own root.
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
        // Named sets are taken in the order given, and maxSets does not apply to them. An unknown
        // name or a resource block throws before any zip is written.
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
        // Families are remembered in the order of their first member, as the unordered map has no
        // order to rely on.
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
            // Tested between families, not within one, so the total can pass maxSets: with a limit
            // of 3 and families of two, the second family still goes in whole and 4 sets result.
            if (options_.maxSets != 0 && chosen.size() >= options_.maxSets)
                break;
            for (std::size_t member : families[root])
                chosen.push_back(member);
        }
        // Members of different families can be interleaved in the database, so this restores file
        // order.
        std::sort(chosen.begin(), chosen.end());
        return chosen;
    }

    // With a cap of 512 a ROM of 2048 bytes becomes 512, and one of 100 stays 100. The CRC is
    // fitted after the size, because a file of fewer than 4 bytes has too few possible contents to
    // reach every CRC. A CRC of 0 marks a bad dump and is kept as it is.
    Rom Capped(const DatRom& rom) const {
        Rom capped{rom.name, rom.size, rom.crc};
        if (options_.sizeCap != 0)
            capped.size = std::min(rom.size, options_.sizeCap);
        if (capped.crc != 0)
            capped.crc = ForgeableCrc(capped.crc, capped.size);
        return capped;
    }

    // Edits only the values that changed, so the spacing and all other fields of the line stay as
    // they were.
    std::string RewrittenRomLine(const DatRom& rom) const {
        std::string line = dat_.lines[rom.line];
        Rom capped = Capped(rom);
        ValueSpan crc = FindRomValue(line, "crc");
        ValueSpan size = FindRomValue(line, "size");
        // Replace the later value first so the earlier span stays valid.
        std::vector<std::pair<ValueSpan, std::string>> edits;
        if (crc.at != std::string::npos && capped.crc != rom.crc) {
            char text[9];
            // Eight hex digits with leading zeros, plus the terminating NUL, fill the 9 bytes.
            std::snprintf(text, sizeof text, "%08x", capped.crc);
            edits.emplace_back(crc, text);
        }
        if (size.at != std::string::npos && capped.size != rom.size)
            edits.emplace_back(size, std::to_string(capped.size));
        // In "size 2048 crc b2b2b2b2", cutting the size to 512 removes one character and would
        // shift the CRC's position, so the CRC has to be replaced before it.
        std::sort(edits.begin(), edits.end(),
                  [](const auto& a, const auto& b) { return a.first.at > b.first.at; });
        for (const auto& [span, text] : edits)
            line.replace(span.at, span.length, text);
        return line;
    }

    // Copies the block's lines from firstLine up to but not including endLine, passing just the
    // ROM lines through RewrittenRomLine.
    void AppendBlock(const DatGame& game) {
        std::unordered_map<std::size_t, const DatRom*> romAt;
        for (const DatRom& rom : game.roms)
            romAt.emplace(rom.line, &rom);
        for (std::size_t i = game.firstLine; i < game.endLine; ++i) {
            auto it = romAt.find(i);
            result_.resourceText +=
                it == romAt.end() ? dat_.lines[i] : RewrittenRomLine(*it->second);
            result_.resourceText += '\n';
        }
    }

    void WriteResourceText(const std::vector<std::size_t>& chosen) {
        // Resource blocks (BIOS sets) that chosen games take ROMs from come first, as in
        // MAME's listing; the loader drops them but the ROM lines of the games refer to them.
        std::unordered_set<std::string> biosNames;
        // Ordinary parents' names land here too; the resource test below filters them out.
        for (std::size_t index : chosen)
            biosNames.insert(dat_.games[index].romof);
        for (const DatGame& game : dat_.games)
            if (game.resource && biosNames.count(game.name) != 0)
                AppendBlock(game);
        for (std::size_t index : chosen)
            AppendBlock(dat_.games[index]);
    }

    // The ROMs that go into the zip of the set at `index`, by layout.
    std::vector<const DatRom*> RomsForZip(std::size_t index,
                                          const std::unordered_set<std::size_t>& chosen) const {
        std::vector<const DatRom*> roms;
        auto addOwn = [&](const DatGame& game) {
            for (const DatRom& rom : game.roms)
                if (rom.merge.empty())
                    roms.push_back(&rom);
        };
        // Take alpha with a.rom and b.rom, and its clone alphaj with a merged a.rom and its own
        // d.rom. SplitOwn gives alphaj d.rom, Full gives it a.rom and d.rom, and Merged puts
        // a.rom, b.rom and d.rom into alpha's zip and leaves alphaj's list empty, so it gets no
        // zip.
        switch (options_.layout) {
            case SourceLayout::SplitOwn:
                addOwn(dat_.games[index]);
                break;
            case SourceLayout::Full:
                for (const DatRom& rom : dat_.games[index].roms)
                    roms.push_back(&rom);
                break;
            case SourceLayout::Merged:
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

    // Expects a ROM already passed through Capped. Both branches use the ROM's default seed, so
    // copies in different zips have the same bytes.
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
        // The "set:" prefix, like "long:" below, keeps this choice apart from the one that leaves
        // out single ROMs. A set dropped here records nothing in set.left.
        if (Chosen(options_.missingSetFraction, "set:" + game.name, options_.seed))
            return;
        std::vector<ZipEntry> entries;
        std::unordered_set<std::string> names;
        for (const DatRom* rom : RomsForZip(index, chosen)) {
            Rom capped = Capped(*rom);
            // The name is claimed before the tests below, so a later ROM of the same name can't
            // step in for one that is left out.
            if (!names.insert(Lower(rom->name)).second)
                continue;  // one entry per name
            if (capped.crc == 0 && !options_.includeBadDumps)
                continue;
            // The key holds the game's name, so a ROM shared by two sets can be missing from one
            // zip and present in the other.
            if (Chosen(options_.missingRomFraction, game.name + "/" + rom->name, options_.seed)) {
                set.left.push_back(capped);
                continue;
            }
            if (capped.crc == 0) {
                entries.push_back(BadDumpEntry(rom->name, capped.size, HashText(rom->name, 3)));
            } else {
                entries.push_back(RomFile(capped));
                if (Chosen(options_.overlongFraction, "long:" + game.name + "/" + rom->name,
                           options_.seed)) {
                    std::uint64_t tail = HashText(rom->name, 5);
                    entries.back().data += options_.compressible
                                               ? CompressibleBytes(options_.overlongExtra, tail)
                                               : RandomBytes(options_.overlongExtra, tail);
                }
            }
            // Counts the ROM's own bytes, without the over-long tail.
            result_.romBytes += capped.size;
        }
        // WriteZip would make an empty archive here; a set with nothing to store gets no file, and
        // zipWritten stays false.
        if (entries.empty())
            return;
        std::string path = romDir_ + "/" + game.name + ".zip";
        WriteZip(path, entries, options_.level);
        result_.zips.push_back(path);
        set.zipWritten = true;
    }

    // These zips ignore the missing and over-long fractions, leave out bad dumps whatever
    // includeBadDumps says, and don't add to romBytes.
    void WriteResourceZips(const std::vector<std::size_t>& chosen) {
        std::unordered_set<std::string> biosNames;
        for (std::size_t index : chosen)
            biosNames.insert(dat_.games[index].romof);
        for (const DatGame& game : dat_.games) {
            if (!game.resource || biosNames.count(game.name) == 0 || !SafeFileName(game.name))
                continue;
            std::vector<Rom> roms;
            std::unordered_set<std::string> names;
            for (const DatRom& rom : game.roms)
                // One entry per name: a BIOS lists a ROM once for each BIOS option it is in.
                if (Capped(rom).crc != 0 && names.insert(Lower(rom.name)).second)
                    roms.push_back(Capped(rom));
            if (roms.empty())
                continue;
            std::string path = romDir_ + "/" + game.name + ".zip";
            WriteRomZip(path, roms, options_.level);
            result_.zips.push_back(path);
        }
    }

    DatFile dat_;
    std::string romDir_;
    // A reference, so the caller's options must outlive the Builder.
    const CollectionOptions& options_;
    std::unordered_map<std::string, std::size_t> byName_;
    std::vector<std::size_t> root_;  // each game's family parent
    Collection result_;
};

}  // namespace

Collection BuildCollection(const std::string& datText, const std::string& romDir,
                           const CollectionOptions& options) {
    return Builder(datText, romDir, options).Build();
}

// The database is read before a folder is made, and the resource file is written last, so a build
// that throws doesn't write one.
Collection BuildProgramFolder(const std::string& datPath, const std::string& home,
                              const CollectionOptions& options) {
    std::string text = ReadFile(datPath);
    MakeFolders(home);
    Collection collection = BuildCollection(text, home + "/roms", options);
    WriteFile(home + "/Setwright.res", collection.resourceText);
    return collection;
}

}  // namespace sw::support
