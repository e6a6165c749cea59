/*
 * Turns the audit's verdicts on a block's sets into plain table rows. SetRowsOf builds one row per
 * set: it takes names from the listing, converts ROM and disk findings into files, and then has
 * LackingOf sum up those files in a short text. Longer strings that files refer to are stored in
 * the row through Hold, and the file keeps what Hold returned, so a file's fields can only be read
 * together with its own row. The status and the files must therefore be filled in before the
 * summary is made.
 */
#include "sets/set_rows.h"

#include <algorithm>

#include "database/set_block.h"

namespace sw {

namespace {

SetStatus StatusOf(const CheckEnv& env, const AuditedSet& set) {
    switch (set.verdict.state) {
        case SetState::Missing:
            return SetStatus::Missing;
        case SetState::Incomplete:
            return SetStatus::Incomplete;
        case SetState::Complete:
            break;
    }
    // A set whose own files are all good still counts as incomplete when a source it depends on is
    // recorded as lacking.
    return LackingSourcesOf(env, set.line) != nullptr ? SetStatus::Incomplete : SetStatus::Complete;
}

// `damaged` matters only for a file of the wrong length or content, where it takes precedence over
// both. A good, unneeded or missing file keeps its status whatever the flag says.
FileStatus StatusOf(FileState state, bool damaged) {
    switch (state) {
        case FileState::Good:
            return FileStatus::Good;
        case FileState::NotNeeded:
            return FileStatus::NotNeeded;
        case FileState::Missing:
            return FileStatus::Missing;
        case FileState::WrongLength:
            return damaged ? FileStatus::Damaged : FileStatus::WrongLength;
        case FileState::WrongFile:
            break;
    }
    return damaged ? FileStatus::Damaged : FileStatus::WrongFile;
}

// A planned or committed zip is named by its file name alone: it lies in New ROMs/.
std::string PlaceText(const std::string& place) {
    // The test is for a slash: "abc.zip" becomes "New ROMs/abc.zip", while "roms/abc.zip" stays as
    // it is.
    return place.find('/') == std::string::npos ? "New ROMs/" + place : place;
}

SetFile RomFileOf(const CheckEnv& env, const AuditedSet& set, const RomFinding& finding,
                  const GatheredRoms* gathered, SetRow& row) {
    const RomLine& rom = finding.rom->listed.rom;
    SetFile file;
    file.name = rom.name;
    file.size = rom.size;
    file.crc = rom.crc;
    file.device = row.Hold(finding.device);
    // A ROM of a device is never marked as a BIOS ROM too, so LackingOf names one source for it.
    file.bios = finding.device.empty() && env.bios.HoldsRomOf(set.line.index, rom.crc, rom.name);
    const bool damaged = finding.file && finding.file->damaged;
    file.status = StatusOf(finding.state, damaged);
    if (finding.file) {
        const ViewFile& found = *finding.file;
        file.place = row.Hold(PlaceText(found.place));
        file.loose = found.entry.empty();
        // The entry name is kept only when it differs from the ROM's name, that is, when the bytes
        // were found under another name.
        if (found.entry != rom.name) {
            file.entry = found.entry;
        }
        file.foundCrc = found.crc;
        file.foundSize = found.size;
        // Only a zip of this block's plan holds bytes gathered for it.
        const bool planned = found.place.find('/') == std::string::npos;
        if (gathered != nullptr && planned && finding.state == FileState::Good) {
            // A null result leaves `from` unset: the ROM was not taken from elsewhere.
            if (const std::string* where = gathered->Elsewhere(rom)) {
                file.from = row.Hold(*where);
            }
        }
    }
    return file;
}

SetFile DiskFileOf(const DiskFinding& finding, SetRow& row) {
    SetFile file;
    file.disk = true;
    file.name = finding.disk->disk.name;
    file.sha1 = row.Hold(finding.disk->disk.sha1);
    // Disk findings carry no damage flag here, so a disk is never shown as Damaged.
    file.status = StatusOf(finding.state, false);
    if (finding.file) {
        file.place = row.Hold(PlaceText(finding.file->path));
        file.foundSha1 = row.Hold(finding.file->sha1);
    }
    return file;
}

// Keeps the order of first appearance, so ten ROMs lacking from one device give a single "needs
// device" part.
void AddOnce(std::vector<std::string>& parts, std::string part) {
    if (std::find(parts.begin(), parts.end(), part) == parts.end()) {
        parts.push_back(std::move(part));
    }
}

// The listing's description without the quotes CMPro text puts round it.
std::string Unquoted(std::string_view text) {
    // The length test keeps a lone quote character from counting as both the opening and the
    // closing one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    return std::string(text);
}

std::string CountText(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "3 ROMs (1 wrong)", "disk", "needs BIOS neogeo", "needs device qsound_hle", joined.
std::string LackingOf(const CheckEnv& env, const AuditedSet& set, const SetRow& row) {
    // Each lacking file is counted under one heading: disk, device, BIOS or the set's own ROMs,
    // tested in that order. Two missing ROMs and one of the wrong length give roms = 3 and wrong =
    // 1, hence "3 ROMs (1 wrong)". ROMs of a device or BIOS add the name of their source instead
    // of a count.
    std::size_t roms = 0, wrong = 0, disks = 0;
    std::vector<std::string> needs;
    const std::size_t bios = env.bios.BiosOf(set.line.index);
    for (const SetFile& file : row.files) {
        const bool lacks = file.status != FileStatus::Good && file.status != FileStatus::NotNeeded;
        if (!lacks) {
            continue;
        }
        if (file.disk) {
            ++disks;
        } else if (file.device != 0) {
            // Zero stands for no device here, so the value Hold gave for the device name decides
            // the branch.
            AddOnce(needs, "needs device " + row.Text(file.device));
        } else if (file.bios && bios != BiosSets::kNone) {
            // Without a BIOS set to name, the ROM falls through and is counted with the set's own.
            AddOnce(needs, "needs BIOS " + env.bios.Name(bios));
        } else {
            ++roms;
            wrong += file.status != FileStatus::Missing ? 1 : 0;
        }
    }
    // These lines can be the only reason a set is incomplete: its files may all be good, and the
    // counts above then stay at zero.
    if (const StringList* lacking = LackingSourcesOf(env, set.line)) {
        // "(needs device X: not in the game database)", "(not rebuilt: ...)"
        for (const std::string& line : *lacking) {
            const bool framed = line.size() >= 2 && line.front() == '(' && line.back() == ')';
            AddOnce(needs, framed ? line.substr(1, line.size() - 2) : line);
        }
    }
    std::vector<std::string> parts;
    if (roms > 0) {
        parts.push_back(CountText(roms, "ROM", "ROMs") +
                        (wrong > 0 ? " (" + std::to_string(wrong) + " wrong)" : ""));
    }
    if (disks > 0) {
        parts.push_back(disks == 1 ? std::string("disk") : CountText(disks, "disk", "disks"));
    }
    parts.insert(parts.end(), needs.begin(), needs.end());
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

}  // namespace

std::vector<SetRow> SetRowsOf(const CheckEnv& env, const std::vector<AuditedSet>& sets,
                              const GatheredRoms* gathered) {
    std::vector<SetRow> rows;
    rows.reserve(sets.size());
    for (const AuditedSet& set : sets) {
        SetRow row;
        const SetBlock block = ReadSetBlock(env.listInfo, set.line.index);
        row.name = std::string(TrimBlanks(set.line.name));
        // The cloneof parent wins over romof when the listing has both; with neither, the parent
        // is empty.
        row.parent = std::string(block.hasCloneof ? block.cloneof
                                 : block.hasRomof ? block.romof
                                                  : std::string_view());
        row.description = Unquoted(block.description);
        row.neoGeo = env.settings.neoGeoPass;
        row.status = StatusOf(env, set);
        row.files.reserve(set.verdict.roms.size() + set.verdict.disks.size());
        for (const RomFinding& finding : set.verdict.roms) {
            row.files.push_back(RomFileOf(env, set, finding, gathered, row));
        }
        for (const DiskFinding& finding : set.verdict.disks) {
            row.files.push_back(DiskFileOf(finding, row));
        }
        // LackingOf reads row.files and the texts held in the row, so this has to come after both
        // loops.
        row.lacking = row.status == SetStatus::Complete ? "" : LackingOf(env, set, row);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace sw
