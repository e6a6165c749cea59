#pragma once

// The sets of a run as the front ends show them, one row per set checked: what the run's audit
// found of each ROM and disk, in plain values (no pointers into the run's database), so that the
// table outlives the run that made it.

#include <cstdint>
#include <string>
#include <vector>

namespace sw {

// The audit's verdict on a set.
enum class SetStatus : std::uint8_t { Complete, Incomplete, Missing };

// How one ROM or disk stands, as the audit found it.
enum class FileStatus : std::uint8_t {
    Good,         // found with the right bytes
    NotNeeded,    // not found, but the set runs without it (optional, or never dumped)
    Missing,      // not found
    WrongLength,  // a file under its name of another length
    WrongFile,    // a file under its name with other bytes
    Damaged,      // a file whose bytes do not have the CRC-32 its zip gives
};

// One ROM or disk of a set. Texts that many files of a set share (the zip, a device's name) are
// held once in the row's `texts` and named here by their place there; 0 is no text.
struct SetFile {
    std::string name;             // the ROM's name, or the disk's name without ".chd"
    std::string entry;            // the zip entry MAME opens for it, when its name is not `name`
    std::uint64_t size = 0;       // the listing's
    std::uint64_t foundSize = 0;  // what MAME opens: its size
    std::uint32_t crc = 0;        // the listing's (0: no good dump known)
    std::uint32_t foundCrc = 0;   // what MAME opens: its CRC-32
    std::uint16_t place = 0;      // the zip, loose file or CHD MAME opens for it
    std::uint16_t device = 0;     // the device whose ROM it is; 0 for the set's own
    std::uint16_t from = 0;       // a rebuild: where its bytes were taken, when not from the
                                  // set's own zips ("from elsewhere")
    std::uint16_t sha1 = 0;       // a disk: the listing's SHA-1
    std::uint16_t foundSha1 = 0;  // a disk: the SHA-1 of the CHD found
    FileStatus status = FileStatus::Missing;
    bool disk = false;
    bool loose = false;  // what MAME opens is a loose file, not a zip entry
    bool bios = false;   // a ROM the set takes from its BIOS set
};

struct SetRow {
    std::string name, parent, description;
    bool neoGeo = false;  // of the NeoGeo pass
    SetStatus status = SetStatus::Complete;
    // What keeps it from being complete, in short: "3 ROMs", "disk", "needs BIOS neogeo",
    // "needs device qsound_hle", joined by ", "; "" for a complete set.
    std::string lacking;
    std::vector<SetFile> files;  // its ROMs (its devices' too), then its disks
    std::vector<std::string> texts{std::string()};

    const std::string& Text(std::uint16_t at) const { return texts[at < texts.size() ? at : 0]; }
    // The place of `text` in `texts`, added when new.
    std::uint16_t Hold(const std::string& text);
};

// The rows of a run, in the order the run checked the sets (each pass in work-list order).
struct SetTable {
    std::vector<SetRow> rows;
    // A rebuild's: the good files lie in the zips it wrote to New ROMs.
    bool rebuild = false;
};

inline std::uint16_t SetRow::Hold(const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    for (std::size_t i = 1; i < texts.size(); ++i) {
        if (texts[i] == text) {
            return static_cast<std::uint16_t>(i);
        }
    }
    if (texts.size() >= 0xFFFF) {
        return 0;  // never for a real set: a set of 65,535 zips
    }
    texts.push_back(text);
    return static_cast<std::uint16_t>(texts.size() - 1);
}

}  // namespace sw
