// The output set writer: zips the complete sets of a block, from the ROMs gathered in memory or
// in the set folder, into NewRomsDir in the chosen layout (Merged, Split, Merged Split, or Split
// with the BIOS and devices), and reads each zip back before it counts.

#include "sets/output_writer.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "base/file_system.h"
#include "folders/housekeeping.h"
#include "folders/io_error.h"
#include "sets/expected_roms.h"
#include "sets/rom_match.h"
#include "sets/scratch_files.h"
#include "sources/scan_cache.h"
#include "zip/zip_readback.h"

namespace sw {

namespace {

bool SameBytes(const RomLine& a, const RomLine& b) {
    return a.crc == b.crc && a.size == b.size;
}

// Plans the zips of one block, in the order they are to be written.
struct BlockWriter {
    const GatheredRoms& gathered;               // the bytes of the ROMs found
    std::unordered_set<std::size_t> leftOut{};  // the sets that get no zip
    // Every set gets the ROMs of it that were found, complete or not: the plan to audit what
    // each set lacks, never one to write.
    bool everyFoundRom = false;
    std::vector<PlannedZip> plan{};

    void Write(const std::string& zipSet, const std::vector<OutputEntry>& entries) {
        // A name that could lead out of NewRomsDir never becomes a zip.
        if (IsSafeName(zipSet) && !entries.empty()) {
            plan.push_back(PlannedZip{zipSet, entries});
        }
    }
};

// Writes the planned zips of one block; remembers each one it created, so that all of them can
// be taken back when a later one fails.
struct PlanWriter {
    CheckEnv& env;
    int level;
    std::vector<std::string> written;
    std::size_t zips = 0;  // the zips written, new or over an old one

    void Write(const std::string& zipSet, const std::vector<OutputEntry>& entries) {
        const std::string zipPath = env.stagingDir + zipSet + ".zip";
        const bool existed = PathExists(zipPath);
        try {
            ThrowIfCancelled(env);
            ZipRomFiles(env, zipSet + ".zip", entries, level);
        } catch (...) {  // a failure, or the block called off
            if (!existed) {
                RemoveFileQuietly(zipPath);
            }
            for (const std::string& path : written) {
                RemoveFileQuietly(path);
            }
            throw;
        }
        if (!existed && PathExists(zipPath)) {
            written.push_back(zipPath);
        }
        ++zips;
    }
};

// The entries of one zip, by entry name, as they are planned, each with its gathered bytes.
class ZipPlan {
  public:
    ZipPlan(const Presence& presence, const GatheredRoms& gathered, bool foundOnly)
        : presence_(presence), gathered_(gathered), foundOnly_(foundOnly) {}

    // Adds the ROM under `name`; false when the name is taken by a ROM with other bytes. A
    // second ROM with the same bytes and name is left out, and so is a bad dump that was not
    // found (a set is complete without it unless bad dumps must exist).
    bool Add(const std::string& name, const RomLine& rom, const std::string& set) {
        if (foundOnly_ && !presence_.Found(rom)) {
            return true;
        }
        auto [taken, isNew] = names_.try_emplace(name, rom);
        if (!isNew) {
            return SameBytes(taken->second, rom);
        }
        if (!rom.IsBadDump() || presence_.Found(rom)) {
            entries_.push_back(OutputEntry{gathered_.EntryFor(rom, name), rom, set});
        }
        return true;
    }
    const std::vector<OutputEntry>& Entries() const { return entries_; }

  private:
    const Presence& presence_;
    const GatheredRoms& gathered_;
    bool foundOnly_;
    std::unordered_map<std::string, RomLine> names_;
    std::vector<OutputEntry> entries_;
};

// Complete when its zip can hold every ROM line, and each is there as the set needs it.
bool Complete(const RomList& roms, const Presence& presence, bool badDumpsMustExist) {
    return OneZipHoldsAll(roms) && std::all_of(roms.begin(), roms.end(), [&](const RomLine& rom) {
               return presence.Satisfies(rom, badDumpsMustExist);
           });
}

// The ROMs a set's zip (or its part of a Merged one) holds: a clone leaves out those it shares
// with the block's first set only when that set is written whole, since MAME takes them from
// its zip; otherwise they would be nowhere, and the clone would not run.
RomChoice ChoiceFor(const SetLine& line, const Block& block, bool headWritten) {
    return &line != &block.front() && headWritten ? RomChoice::OwnOnly : RomChoice::All;
}

// One zip for the block: the parent's ROMs under their names, then each complete clone's own
// ROMs (with those it shares, when the parent is incomplete); a clone's ROM whose name the zip
// already gives to other bytes goes under "clone/name".
void WriteMerged(const CheckEnv& env, const Block& block, const Presence& found,
                 const std::string& currentSet, BlockWriter& writer) {
    ZipPlan plan(found, writer.gathered, writer.everyFoundRom);
    bool headWritten = false;
    for (const SetLine& line : block) {
        if (writer.leftOut.contains(line.index)) {
            continue;
        }
        const std::string set(TrimBlanks(line.name));
        const RomList own = SetRomsOf(env, line, ChoiceFor(line, block, headWritten));
        if (!writer.everyFoundRom && !Complete(own, found, env.settings.badDumpsMustExist)) {
            continue;
        }
        headWritten = headWritten || &line == &block.front();
        for (const RomLine& rom : own) {
            const std::string name = EntryNameOf(rom.name);
            if (!plan.Add(name, rom, set)) {
                plan.Add(set + "/" + name, rom, set);
            }
        }
    }
    writer.Write(currentSet, plan.Entries());
}

// A zip for each complete set: with every ROM it needs (Split), or a clone without those it
// shares with its parent (Merged Split, see ChoiceFor).
void WriteEachSet(const CheckEnv& env, const Block& block, const Presence& found,
                  bool splitFromParent, BlockWriter& writer) {
    bool headWritten = false;
    for (const SetLine& line : block) {
        if (writer.leftOut.contains(line.index)) {
            continue;
        }
        const RomList roms = SetRomsOf(
            env, line, splitFromParent ? ChoiceFor(line, block, headWritten) : RomChoice::All);
        if (roms.empty() ||
            (!writer.everyFoundRom && !Complete(roms, found, env.settings.badDumpsMustExist))) {
            continue;
        }
        headWritten = headWritten || &line == &block.front();
        const std::string set(TrimBlanks(line.name));
        ZipPlan plan(found, writer.gathered, writer.everyFoundRom);
        for (const RomLine& rom : roms) {
            plan.Add(EntryNameOf(rom.name), rom, set);
        }
        writer.Write(set, plan.Entries());
    }
}

// A zip for each complete set that holds everything its machine needs (see MachineZipOf).
void WriteEachMachine(const CheckEnv& env, const Block& block, const Presence& found,
                      BlockWriter& writer) {
    for (const SetLine& line : block) {
        if (writer.leftOut.contains(line.index)) {
            continue;
        }
        const MachineZip zip = MachineZipOf(env, line);
        const bool complete =
            zip.fits && std::all_of(zip.entries.begin(), zip.entries.end(), [&](const auto& e) {
                return found.Satisfies(e.rom, env.settings.badDumpsMustExist);
            });
        if (!writer.everyFoundRom && !complete) {
            continue;
        }
        const std::string set(TrimBlanks(line.name));
        ZipPlan plan(found, writer.gathered, writer.everyFoundRom);
        for (const MachineEntry& entry : zip.entries) {
            plan.Add(entry.name, entry.rom, set);
        }
        writer.Write(set, plan.Entries());
    }
}

// Why a zip could not be written: the system's cause when there was one, else the writer's
// own words (which name the source zip a stream could not be copied from).
std::string WriteFailureCause(const Result<void>& written) {
    if (written.errorNumber() != 0) {
        return std::strerror(written.errorNumber());
    }
    return written.error();
}

std::string Describe(std::uint32_t crc, std::uint64_t size) {
    char text[64];
    std::snprintf(text, sizeof text, "CRC-32 %08" PRIx32 " and %" PRIu64 " bytes", crc, size);
    return text;
}

// Whether the read-back knows the data of the entry that `stored` lists without inflating it:
// it is the stream of the entry's copy, which a check inflated and found right, and whose
// stored bytes the check, the writer's copy and the read-back (which compared the file with
// `written` before this) found to have one CRC-32; the directory read back gives the stream's
// place, method and sizes.
bool KnownStream(const OutputEntry& entry, const WrittenZipEntry& written,
                 const ZipDirEntry& stored) {
    const std::optional<CopiedStream>& copy = entry.zip.copy;
    return written.copied && copy && copy->storedCrc == written.storedCrc &&
           stored.HeaderOffset == written.headerOffset && stored.Method == copy->method &&
           stored.CompressedSize == copy->compressedSize && stored.CRC32 == copy->crc &&
           stored.UncompressedSize == copy->size;
}

// What is wrong with the ROM `entry` as the zip in hand holds it at `index`, "" when its data
// has the CRC-32 (known ROMs) and the size of its ROM line: a stream copied as it was checked
// (KnownStream) by its directory, every other entry inflated from the file.
std::string EntryMismatch(CheckEnv& env, std::size_t index, const OutputEntry& entry,
                          const WrittenZipEntry& written) {
    const std::string what = "ROM \"" + entry.rom.name + "\" of set \"" + entry.set + "\"";
    const ZipDirEntry& stored = env.zip.Entries()[index];
    std::uint32_t crc = stored.CRC32;
    std::uint64_t size = stored.UncompressedSize;
    if (!KnownStream(entry, written, stored)) {
        const ExtractResult read = env.zip.DataCrc(index, crc, size);
        if (!read.ok()) {
            return what + " cannot be read back: " + read.cause;
        }
    }
    const bool crcRight = entry.rom.IsBadDump() || crc == entry.rom.crc;
    if (!crcRight || size != entry.rom.size) {
        return what + " has " + Describe(crc, size) + " where its ROM line says " +
               Describe(entry.rom.crc, entry.rom.size);
    }
    return "";
}

// The words for what differs between the zip read back and what was written into it.
std::string DescribeDamage(const LayoutMismatch& damage, const std::vector<OutputEntry>& entries,
                           const WrittenZipLayout& layout) {
    if (damage.entry) {
        const std::string& name = layout.entries[*damage.entry].name;
        for (const OutputEntry& entry : entries) {
            if (entry.zip.name == name) {
                return "ROM \"" + entry.rom.name + "\" of set \"" + entry.set +
                       "\" cannot be read back: " + damage.what;
            }
        }
        return "its entry \"" + name + "\" cannot be read back: " + damage.what;
    }
    return damage.what;
}

// What is wrong with the zip just written, "" when the file holds every byte that `layout`
// says was written, and the entries its directory lists are those written, each under its name
// and with its ROM's data.
std::string ZipMismatch(CheckEnv& env, const std::string& zipPath,
                        const std::vector<OutputEntry>& entries, const WrittenZipLayout& layout) {
    const Result<bool> opened = env.zip.Open(zipPath);
    if (!opened.ok() || !*opened) {
        // A directory that does not read: which bytes differ tells which entry is hit.
        const LayoutMismatch damage = CompareWithLayout(zipPath, layout);
        if (!damage.ok()) {
            return DescribeDamage(damage, entries, layout);
        }
        return "it cannot be read back: " +
               (opened.ok() ? std::string("it is gone") : opened.error());
    }
    thread_local std::vector<unsigned char> buffer;  // reused by the read-backs of the thread
    const LayoutMismatch damage = CompareWithLayout(env.zip, layout, buffer);
    if (!damage.ok()) {
        return DescribeDamage(damage, entries, layout);
    }
    const std::vector<ZipDirEntry>& stored = env.zip.Entries();
    if (stored.size() != entries.size() || layout.entries.size() != entries.size()) {
        return "it holds " + std::to_string(stored.size()) + " entries where " +
               std::to_string(entries.size()) + " were written";
    }
    std::unordered_map<std::string, std::size_t> storedAt, writtenAt;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        storedAt.emplace(stored[i].FileName, i);
        writtenAt.emplace(layout.entries[i].name, i);
    }
    for (const OutputEntry& entry : entries) {
        const auto it = storedAt.find(entry.zip.name);
        const auto written = writtenAt.find(entry.zip.name);
        if (it == storedAt.end() || written == writtenAt.end()) {
            return "ROM \"" + entry.rom.name + "\" of set \"" + entry.set + "\" is not in it";
        }
        const std::string wrong =
            EntryMismatch(env, it->second, entry, layout.entries[written->second]);
        if (!wrong.empty()) {
            return wrong;
        }
    }
    return "";
}

}  // namespace

bool OneZipHoldsAll(const RomList& roms) {
    std::unordered_map<std::string, const RomLine*> byName;
    for (const RomLine& rom : roms) {
        auto [it, isNew] = byName.try_emplace(EntryNameOf(rom.name), &rom);
        if (!isNew && !SameBytes(*it->second, rom)) {
            return false;
        }
    }
    return true;
}

namespace {

// How the zips of the run are written at `level`.
ZipWriteSettings WriteSettingsOf(const CheckEnv& env, int level) {
    ZipWriteSettings settings;
    settings.level = level;
    settings.torrentZip = env.settings.torrentZip;
    settings.keepCompressed = env.settings.keepDeflated;
    // Synced once it has been read back, so that the disk writes it meanwhile; the block's
    // commit moves it into New ROMs only after that.
    settings.syncBeforeRename = false;
    settings.helpers = env.spareThreads ? env.spareThreads() : 0;
    return settings;
}

// After a failed write, the zips its streams were to be copied from are read again by the next
// run: a stream no longer what the scan cache says was checked fails every write until then.
void ForgetCopiedSources(CheckEnv& env, const std::vector<OutputEntry>& entries) {
    if (env.scanCache == nullptr) {
        return;
    }
    for (const OutputEntry& entry : entries) {
        if (entry.zip.copy) {
            env.scanCache->Forget(entry.zip.copy->zipPath);
        }
    }
}

}  // namespace

std::optional<CopiedStream> KeptStream(CheckEnv& env, std::size_t index) {
    std::optional<CopiedStream> stream = env.zip.StreamOf(index);
    if (!stream ||
        !KeepsStream(WriteSettingsOf(env, env.settings.compressionLevel), stream->method)) {
        return std::nullopt;
    }
    return stream;
}

void ZipRomFiles(CheckEnv& env, const std::string& zipName, const std::vector<OutputEntry>& entries,
                 int level) {
    MakeScratchFolder(env.appDir, env.stagingDir, env.writer);
    const std::string zipPath = env.stagingDir + zipName;
    std::vector<ZipWriteEntry> inputs;
    inputs.reserve(entries.size());
    for (const OutputEntry& entry : entries) {
        inputs.push_back(entry.zip);
    }
    env.reporter.StatusWhileRunning("zipping " + zipName);
    WrittenZipLayout layout;
    const Result<void> written =
        env.zip.Write(zipPath, std::move(inputs), WriteSettingsOf(env, level), &layout);
    if (!written.ok()) {
        ForgetCopiedSources(env, entries);
        throw IoError("Cannot write the zip \"" + zipPath + "\": " + WriteFailureCause(written));
    }
    const std::string mismatch = ZipMismatch(env, zipPath, entries, layout);
    // Synced through the read-back's own descriptor, once it is known to be right.
    const int notSynced = mismatch.empty() ? env.zip.SyncToDisk() : 0;
    env.zip.Close();
    if (!mismatch.empty()) {
        RemoveFileQuietly(zipPath);
        throw IoError("The zip \"" + zipPath + "\" came out wrong and was removed: " + mismatch +
                      ".");
    }
    if (notSynced != 0) {
        RemoveFileQuietly(zipPath);
        throw IoError("Cannot write the zip \"" + zipPath + "\": " + std::strerror(notSynced));
    }
}

std::vector<PlannedZip> PlanOutputSet(CheckEnv& env, const Block& block, const RomList& foundRoms,
                                      const GatheredRoms& gathered, const std::string& currentSet,
                                      const MissingRecord& incomplete, bool everyFoundRom) {
    BlockWriter writer{gathered};
    writer.everyFoundRom = everyFoundRom;
    for (const MissingSet& set : incomplete.sets) {
        writer.leftOut.insert(set.line.index);
    }
    const Presence found(foundRoms);
    switch (env.settings.outputMode) {
        case OutputMode::Merged:
            WriteMerged(env, block, found, currentSet, writer);
            break;
        case OutputMode::Split:
            WriteEachSet(env, block, found, false, writer);
            break;
        case OutputMode::MergedSplit:
            WriteEachSet(env, block, found, true, writer);
            break;
        case OutputMode::FullSplit:
            WriteEachMachine(env, block, found, writer);
            break;
        case OutputMode::ScanOnly:
            break;
    }
    return std::move(writer.plan);
}

WrittenZips WriteOutputSet(CheckEnv& env, const std::vector<PlannedZip>& plan, int level) {
    PlanWriter writer{env, level, {}};
    for (const PlannedZip& zip : plan) {
        writer.Write(zip.set, zip.entries);
    }
    return WrittenZips{writer.zips, std::move(writer.written)};
}

}  // namespace sw
