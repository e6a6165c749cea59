// The output set writer: zips the complete sets of a block from SetTempDir into NewRomsDir in
// the chosen layout (Merged, Split or Merged Split), and reads each zip back before it counts.

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "base/file_system.h"
#include "folders/housekeeping.h"
#include "folders/io_error.h"
#include "sets/scratch_files.h"
#include "sets/set_checks.h"

namespace sw {

namespace {

bool SameBytes(const RomLine& a, const RomLine& b) {
    return a.crc == b.crc && a.size == b.size;
}

// Writes the zips of one block; remembers each one it created, so that all of them can be
// taken back when a later one fails.
struct BlockWriter {
    CheckEnv& env;
    const std::string& setDir;
    int level;
    std::vector<std::string> written;
    std::size_t zips = 0;  // the zips written, new or over an old one

    void Write(const std::string& zipSet, const std::vector<OutputEntry>& entries) {
        // A name that could lead out of NewRomsDir never becomes a zip.
        if (!IsSafeName(zipSet) || entries.empty()) {
            return;
        }
        const std::string zipPath = env.newRomsDir + zipSet + ".zip";
        const bool existed = PathExists(zipPath);
        try {
            ZipRomFiles(env, zipSet + ".zip", setDir, entries, level);
        } catch (const IoError&) {
            if (!existed) {
                KillFile(zipPath);
            }
            for (const std::string& path : written) {
                KillFile(path);
            }
            throw;
        }
        if (!existed && PathExists(zipPath)) {
            written.push_back(zipPath);
        }
        ++zips;
    }
};

// The entries of one zip, by entry name, as they are planned.
class ZipPlan {
  public:
    ZipPlan(const std::string& setDir) : setDir_(setDir) {}

    // Adds the ROM under `name`; false when the name is taken by a ROM with other bytes. A
    // second ROM with the same bytes and name is left out, and so is a bad dump that was not
    // found (a set is complete without it unless bad dumps must exist).
    bool Add(const std::string& name, const RomLine& rom, const std::string& set) {
        auto [taken, isNew] = names_.try_emplace(name, rom);
        if (!isNew) {
            return SameBytes(taken->second, rom);
        }
        if (!rom.IsBadDump() || PathExists(setDir_ + "/" + ScratchName(rom))) {
            entries_.push_back(OutputEntry{name, rom, set});
        }
        return true;
    }
    const std::vector<OutputEntry>& Entries() const { return entries_; }

  private:
    const std::string& setDir_;
    std::unordered_map<std::string, RomLine> names_;
    std::vector<OutputEntry> entries_;
};

// Complete when its zip can hold every ROM line, and each stands whole in `found` or is a bad
// dump that need not exist.
bool Complete(const RomList& roms, const RomList& found, bool badDumpsMustExist) {
    if (!OneZipHoldsAll(roms)) {
        return false;
    }
    const RomList missing = SubtractLists(roms, found);
    return std::none_of(missing.begin(), missing.end(),
                        [&](const RomLine& rom) { return badDumpsMustExist || !rom.IsBadDump(); });
}

// One zip for the block: the parent's ROMs under their names, then each complete clone's own
// ROMs; a clone's ROM whose name the zip already gives to other bytes goes under "clone/name".
void WriteMerged(CheckEnv& env, const Block& block, const RomList& found,
                 const std::string& currentSet, const std::string& setDir, BlockWriter& writer) {
    ZipPlan plan(setDir);
    for (const SetLine& line : block) {
        const std::string set(TrimBlanks(line.name));
        const RomList own =
            GetRomList(env.listInfo, env.bios, line, RomChoice::OwnOnly, env.settings.neoGeoPass);
        if (!Complete(own, found, env.settings.badDumpsMustExist)) {
            continue;
        }
        for (const RomLine& rom : own) {
            if (!plan.Add(rom.name, rom, set)) {
                plan.Add(set + "/" + rom.name, rom, set);
            }
        }
    }
    writer.Write(currentSet, plan.Entries());
}

void WriteEachSet(CheckEnv& env, const Block& block, const RomList& found, RomChoice choice,
                  const std::string& setDir, BlockWriter& writer) {
    for (const SetLine& line : block) {
        const RomList roms =
            GetRomList(env.listInfo, env.bios, line, choice, env.settings.neoGeoPass);
        if (roms.empty() || !Complete(roms, found, env.settings.badDumpsMustExist)) {
            continue;
        }
        const std::string set(TrimBlanks(line.name));
        ZipPlan plan(setDir);
        for (const RomLine& rom : roms) {
            plan.Add(rom.name, rom, set);
        }
        writer.Write(set, plan.Entries());
    }
}

// Why a zip could not be written: the system's cause when there was one.
std::string WriteFailureCause(const Result<void>& written) {
    if (written.errorNumber() != 0) {
        return std::strerror(written.errorNumber());
    }
    return "the zip library could not write it (" + written.error() + ")";
}

std::string Describe(std::uint32_t crc, std::uint64_t size) {
    char text[64];
    std::snprintf(text, sizeof text, "CRC-32 %08" PRIx32 " and %" PRIu64 " bytes", crc, size);
    return text;
}

// What is wrong with the zip just written, "" when each entry has the name, the CRC-32 (known
// ROMs) and the size of its ROM line, as its directory records them: the CRC-32 there is the
// one the zip library computed from the bytes it stored.
std::string ZipMismatch(CheckEnv& env, const std::string& zipPath,
                        const std::vector<OutputEntry>& entries) {
    const Result<bool> opened = env.zip.Open(zipPath);
    if (!opened.ok() || !*opened) {
        return "it cannot be read back: " +
               (opened.ok() ? std::string("it is gone") : opened.error());
    }
    const std::vector<ZipDirEntry>& stored = env.zip.Entries();
    for (const OutputEntry& entry : entries) {
        const auto it = std::find_if(stored.begin(), stored.end(), [&](const ZipDirEntry& e) {
            return e.FileName == entry.name;
        });
        const std::string what = "ROM \"" + entry.rom.name + "\" of set \"" + entry.set + "\"";
        if (it == stored.end()) {
            return what + " is not in it";
        }
        const bool crcRight = entry.rom.IsBadDump() || it->CRC32 == entry.rom.crc;
        if (!crcRight || it->UncompressedSize != entry.rom.size) {
            return what + " has " + Describe(it->CRC32, it->UncompressedSize) + " where its " +
                   "ROM line says " + Describe(entry.rom.crc, entry.rom.size);
        }
    }
    if (stored.size() != entries.size()) {
        return "it holds " + std::to_string(stored.size()) + " entries where " +
               std::to_string(entries.size()) + " were written";
    }
    return "";
}

}  // namespace

bool OneZipHoldsAll(const RomList& roms) {
    std::unordered_map<std::string, const RomLine*> byName;
    for (const RomLine& rom : roms) {
        auto [it, isNew] = byName.try_emplace(rom.name, &rom);
        if (!isNew && !SameBytes(*it->second, rom)) {
            return false;
        }
    }
    return true;
}

void ZipRomFiles(CheckEnv& env, const std::string& zipName, const std::string& folder,
                 const std::vector<OutputEntry>& entries, int level) {
    ForceFolder(env.newRomsDir, env.writer);
    const std::string zipPath = env.newRomsDir + zipName;
    std::vector<ZipInput> inputs;
    for (const OutputEntry& entry : entries) {
        inputs.push_back({folder + "/" + ScratchName(entry.rom), entry.name});
    }
    env.reporter.StatusWhileRunning("zipping " + zipName);
    const Result<void> written = env.zip.Write(zipPath, inputs, level);
    if (!written.ok()) {
        throw IoError("Cannot write the zip \"" + zipPath + "\": " + WriteFailureCause(written));
    }
    const std::string mismatch = ZipMismatch(env, zipPath, entries);
    env.zip.Close();
    if (!mismatch.empty()) {
        KillFile(zipPath);
        throw IoError("The zip \"" + zipPath + "\" came out wrong and was removed: " + mismatch +
                      ".");
    }
}

WrittenZips WriteOutputSet(CheckEnv& env, const Block& block, const std::string& setTempDir,
                           const RomList& foundRoms, const std::string& currentSet, int level) {
    BlockWriter writer{env, setTempDir, level, {}};
    switch (env.settings.outputMode) {
        case OutputMode::Merged:
            WriteMerged(env, block, foundRoms, currentSet, setTempDir, writer);
            break;
        case OutputMode::Split:
            WriteEachSet(env, block, foundRoms, RomChoice::All, setTempDir, writer);
            break;
        case OutputMode::MergedSplit:
            WriteEachSet(env, block, foundRoms, RomChoice::OwnOnly, setTempDir, writer);
            break;
        case OutputMode::ScanOnly:
            break;
    }
    return WrittenZips{writer.zips, std::move(writer.written)};
}

}  // namespace sw
