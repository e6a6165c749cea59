#pragma once

// The sets of a game database as the output auditor sees them: every game, BIOS and device set
// by name, with its romof chain (where MAME looks for its files), the block it is rebuilt in (a
// parent and its clones), the BIOS set it runs on and the device sets it uses. Read from the
// support reader's DatFile alone.

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "dat_reader.h"

namespace sw::support {

constexpr std::size_t kNoSet = static_cast<std::size_t>(-1);

enum class SetKind { Game, Bios, Device };

// How a problem names bytes: "crc 4d4d4d4d size 1024"; a ROM without a known CRC as "no known
// crc, size 512".
std::string Describe(std::uint32_t crc, std::uint64_t size);
std::string Describe(const DatRom& rom);

struct AuditSet {
    const DatGame* block = nullptr;
    SetKind kind = SetKind::Game;
    std::size_t romof = kNoSet;  // the set its romof names, of any kind
    // Games: the head of the block it is rebuilt in (itself for a parent) and whether that
    // block is a NeoGeo one. BIOS and device sets are blocks of their own.
    std::size_t head = kNoSet;
    bool neoGeo = false;
    std::size_t bios = kNoSet;  // games: the BIOS set it runs on, if any
    bool takenAsBios = false;   // a game that others name as their BIOS (MAME 0.78's namcoc76)
    std::vector<std::size_t> devices;  // the device sets it uses, devices of devices included
    std::vector<std::size_t> members;  // heads: the block, the head first
    // BIOS and device sets: used by a game of the Classic group / of the NeoGeo group (or by a
    // BIOS set such a game runs on).
    bool usedByClassic = false;
    bool usedByNeoGeo = false;

    const std::string& Name() const { return block->name; }
};

class AuditSets {
  public:
    explicit AuditSets(const DatFile& dat);

    std::size_t size() const { return sets_.size(); }
    const AuditSet& operator[](std::size_t set) const { return sets_[set]; }
    // The set of that exact name (the first listing of a name), or kNoSet.
    std::size_t Find(const std::string& name) const;

    // Where MAME looks for the set's files: the set, then up its romof chain.
    std::vector<std::size_t> SearchPath(std::size_t set) const;
    // Where MAME looks for the ROMs of `device` used by `set`: the device, its romof device,
    // then the set's search path.
    std::vector<std::size_t> DevicePath(std::size_t device, std::size_t set) const;

    // In a NeoGeo block, one of the four NeoGeo BIOS ROM names of the old listings: no game of
    // the block holds or needs it.
    bool OldNeoGeoBiosRom(std::size_t set, const DatRom& rom) const;
    // The ROM is one that the game takes from its BIOS set: by CRC, or by name for a ROM
    // without one. In a NeoGeo block also the four NeoGeo BIOS ROM names of the old listings.
    bool FromBios(std::size_t set, const DatRom& rom) const;
    // The ROMs a zip of the set holds: every ROM line (with `ownOnly`, only those without a
    // merge) but those it takes from its BIOS set. A BIOS or device set keeps them all.
    std::vector<const DatRom*> ZipRoms(std::size_t set, bool ownOnly) const;

  private:
    void AddSets(const std::vector<DatGame>& blocks);
    void LinkRomofs();
    void FindBiosSets(bool cloneofListing);
    std::size_t BiosByChain(std::size_t set, bool cloneofListing) const;
    void FormBlocks(bool cloneofListing);
    void AttachNeoGeoClones(std::map<std::string, std::vector<std::size_t>>& byParent);
    void FindDevices();
    void MarkUsers();

    std::vector<AuditSet> sets_;
    std::unordered_map<std::string, std::size_t> byName_;
};

}  // namespace sw::support
