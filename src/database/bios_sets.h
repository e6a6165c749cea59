#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sw {

// The BIOS sets of the game database (its `resource (` blocks: NeoGeo, PlayChoice-10, ST-V, ...)
// with the ROMs each holds, and for every set that runs on one, which one. A set runs on the
// BIOS set that its romof names, or that the romof of its parent (and so on up) names. In a
// listing that gives cloneof, a romof without cloneof names a BIOS even where the listing
// writes that BIOS as a game (MAME 0.78's namcoc76): such a game is added as a BIOS set that is
// a game too (IsGame), still checked as a set of its own.
//
// A set lists the ROMs it takes from its BIOS set among its own, but they are the BIOS set's:
// GetRomList leaves them out. A ROM is the BIOS set's when its CRC-32 (for a ROM without a known
// CRC: its name) is that of one of the BIOS set's ROMs. GetRomList asks this of every ROM of
// every set, so both lookups are hash sets made once, when the database is built.
class BiosSets {
  public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // Adds a BIOS set: its name, the ListInfo index of its name line and its ROMs (CRC and
    // lower-case name each); `isGame` for a game that others take as their BIOS. Returns its
    // number.
    std::size_t Add(std::string name, std::size_t nameIndex,
                    const std::vector<std::pair<std::uint32_t, std::string>>& roms,
                    bool isGame = false);
    // Notes that the set whose name line is at `setIndex` runs on BIOS set `bios`.
    void SetUser(std::size_t setIndex, std::size_t bios);

    std::size_t size() const { return sets_.size(); }
    bool empty() const { return sets_.empty(); }
    const std::string& Name(std::size_t bios) const { return sets_[bios].name; }
    std::size_t NameIndex(std::size_t bios) const { return sets_[bios].nameIndex; }
    // True for a game that others take as their BIOS: no `resource (` block, no BIOS block of
    // the work lists, and IsBiosSet is false for its name line.
    bool IsGame(std::size_t bios) const { return sets_[bios].isGame; }
    // True when the name line at `index` is a game's that others take as their BIOS.
    bool IsGameTakenAsBios(std::size_t index) const { return gamesTakenAsBios_.contains(index); }

    // The BIOS set that the set whose name line is at `setIndex` runs on, or kNone (also for a
    // BIOS set itself).
    std::size_t BiosOf(std::size_t setIndex) const;
    // True when the name line at `index` is a BIOS set's.
    bool IsBiosSet(std::size_t index) const;
    // Both of the above in one lookup: BiosOf(index), with `isBiosSet` set as IsBiosSet gives.
    std::size_t Lookup(std::size_t index, bool& isBiosSet) const;
    // True when the ROM is one of the BIOS set's: by CRC, or by its lower-case name when it has
    // no known CRC (0).
    bool Holds(std::size_t bios, std::uint32_t crc, const std::string& lowerName) const;
    // True when the ROM is one of the BIOS set that the set whose name line is at `setIndex`
    // runs on (Holds, for BiosOf(setIndex)); false for a set that runs on none.
    bool HoldsRomOf(std::size_t setIndex, std::uint32_t crc, const std::string& name) const {
        const std::size_t bios = BiosOf(setIndex);
        return bios != kNone && Holds(bios, crc, name);
    }

    void clear();

  private:
    struct Set {
        std::string name;
        std::size_t nameIndex = 0;
        bool isGame = false;
        std::unordered_set<std::uint32_t> crcs;
        std::unordered_set<std::string> names;
    };
    static constexpr std::size_t kIsBios = static_cast<std::size_t>(-2);

    std::vector<Set> sets_;
    // By name-line index: the BIOS set a set runs on, or kIsBios for a BIOS set's own line.
    std::unordered_map<std::size_t, std::size_t> roles_;
    std::unordered_set<std::size_t> gamesTakenAsBios_;
};

}  // namespace sw
