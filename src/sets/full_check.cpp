// The full set check: the entries of every zip of the block's sets that the zip directory says
// could be one of the block's ROMs (MatchRom) are read, as far as those ROMs need, and checked.
// In a rebuild the ROMs found are gathered for the writer: in memory while the block's bound
// allows, else extracted into the unzip folder and moved into the set folder.

#include "sets/full_check.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "base/file_system.h"
#include "base/regular_file.h"
#include "folders/durable_copy.h"
#include "folders/io_error.h"
#include "sets/expected_roms.h"
#include "sets/index_gather.h"
#include "sets/kept_check.h"
#include "sets/output_writer.h"
#include "sets/rom_match.h"
#include "sets/scratch_files.h"
#include "zip/crc32.h"

namespace sw {

namespace {

// A file entry of the zip in hand, with what reading it gave.
struct Extracted {
    std::size_t index;   // its place in the zip's directory
    std::string name;    // the lower-cased last component of its stored name, for status texts
    EntryFacts facts;    // what its directory says
    bool wanted;         // it may be one of the block's ROMs
    std::uint64_t need;  // how many of its leading bytes those ROMs need
    bool present;        // those bytes were read (the whole entry: and passed its CRC check)
    std::string file;    // the file they were extracted to; "" when read in memory
    RomBytes bytes;      // what a rebuild read of it in memory; null when in the file or a scan
    bool cut = false;    // a ROM may be its leading part
    // The stream the writer copies as it is, for a rebuild that takes the entry whole: its
    // bytes were checked where they lie, and are neither held nor extracted.
    std::optional<CopiedStream> kept = std::nullopt;
    // CRC-32 of leading parts already computed, by length.
    std::unordered_map<std::uint64_t, std::uint32_t> leadingCrcs = {};
};

// An expected ROM that an entry matches by its directory.
struct Candidate {
    const RomLine* rom;
    std::size_t entry;  // index into the zip's extracted entries
    RomMatch match;
};

// A ROM to gather: the whole of an extracted entry, or its first `length` bytes.
struct Gather {
    RomLine rom;
    std::string key;     // GatheredRoms::KeyOf(rom)
    std::size_t source;  // index into the zip's extracted entries
    std::uint64_t length;
    bool whole;
    bool replace;  // a bad dump of the same set line is there already: this one takes its place
};

// What the whole block has gathered so far: each ROM's key with the set line that gathered it.
struct BlockState {
    std::unordered_map<std::string, std::size_t> owners;
    std::size_t setLine = 0;
    GatheredRoms* gathered = nullptr;  // a rebuild's ROMs (null for a scan)
    SetFolder* setFolder = nullptr;    // where those not held in memory go (null for a scan)
};

// Everything the pass over one zip works with.
class ZipPass {
  public:
    ZipPass(CheckEnv& env, const std::string& zipPath, BlockState& block, RomList& found)
        : env_(env),
          zipPath_(zipPath),
          block_(block),
          found_(found),
          // A scan keeps no files: each entry is read in memory and checked, nothing written.
          inMemory_(env.settings.outputMode == OutputMode::ScanOnly) {}

    void Run(const RomList& expected) {
        if (!List()) {
            return;
        }
        const std::vector<Candidate> candidates = Candidates(expected);
        Extract();
        for (const Candidate& c : candidates) {
            if (entries_[c.entry].present &&
                (c.match != RomMatch::LeadingPart || LeadingPartIs(*c.rom, c.entry))) {
                Plan(*c.rom, c.entry);
            }
        }
        Produce();
    }

  private:
    // Lists the zip's file entries. False when the zip gives nothing.
    bool List() {
        const Result<bool> opened = env_.zip.Open(zipPath_);
        if (!opened.ok()) {
            env_.warnings.Add(zipPath_, opened.error());
            return false;
        }
        if (!*opened) {
            return false;
        }
        const std::vector<ZipDirEntry>& contents = env_.zip.Entries();
        for (std::size_t i = 0; i < contents.size(); ++i) {
            const ZipDirEntry& entry = contents[i];
            if (!IsFolderEntry(entry.FileName)) {
                entries_.push_back(
                    Extracted{i, LastNameComponent(entry.FileName),
                              EntryFacts{entry.CRC32, entry.UncompressedSize, entry.FileName},
                              false, 0, false, "", nullptr, false, std::nullopt});
            }
        }
        return true;
    }

    // Every pair of an expected ROM and an entry that its directory says may be that ROM, in the
    // order of the expected list; notes for each entry how many of its bytes they need.
    std::vector<Candidate> Candidates(const RomList& expected) {
        std::vector<Candidate> candidates;
        for (const RomLine& rom : expected) {
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                Extracted& z = entries_[i];
                const RomMatch match = MatchRom(rom, z.facts);
                if (match != RomMatch::None) {
                    candidates.push_back(Candidate{&rom, i, match});
                    const std::uint64_t need = BytesNeeded(rom, match, z.facts);
                    z.wanted = true;
                    z.need = std::max(z.need, need);
                    z.cut = z.cut || need < z.facts.size;
                }
            }
        }
        return candidates;
    }

    // Reads the entries that may be ROMs of the block, no further than their ROMs need: in
    // memory, or each into a file named after its place in the directory, never after its
    // stored name.
    void Extract() {
        for (Extracted& z : entries_) {
            if (z.wanted) {
                ThrowIfCancelled(env_);
                z.present = ReadEntry(z);
            } else if (const std::string cause = env_.zip.UnreadableCause(z.index);
                       !cause.empty()) {
                // Named as the quick check names it, though no ROM was looked for in it.
                env_.warnings.Add(
                    zipPath_, "entry \"" + env_.zip.Entries()[z.index].FileName + "\": " + cause);
            }
        }
    }

    // Reads what the entry's ROMs need of it: in memory for a scan, where a leading part is
    // read only when a ROM is tried against it. A rebuild that takes it whole as the stream the
    // writer copies only checks it (inflated into nothing); one that needs its bytes reads them
    // in memory while the block's bound allows, else into a file of the unzip folder. False
    // when it is damaged (named in the warnings).
    bool ReadEntry(Extracted& z) {
        const std::string& storedName = env_.zip.Entries()[z.index].FileName;
        const bool whole = z.need >= z.facts.size;
        if (inMemory_ && !whole) {
            return true;
        }
        if (!inMemory_ && whole && !z.cut) {
            z.kept = KeptStream(env_, z.index);
        }
        const std::uint64_t length = std::min(z.need, z.facts.size);
        if (!inMemory_ && !z.kept) {
            if (auto bytes = block_.gathered->NewBytes(length)) {
                return ReadIntoMemory(z, storedName, std::move(bytes));
            }
        }
        if (!inMemory_ && !z.kept) {
            if (!unzipReady_) {
                ClearLooseFiles(env_.appDir, env_.unzipDir);
                unzipReady_ = true;
            }
            z.file = env_.unzipDir + std::to_string(z.index);
        }
        // A kept stream's check also takes the CRC-32 of its stored bytes, which the writer
        // and the read-back hold the copy to (or that of the check of an earlier run).
        const ExtractResult result = z.kept ? CheckKeptStream(env_, z.index, *z.kept)
                                     : inMemory_
                                         ? env_.zip.Verify(z.index)
                                         : env_.zip.ExtractLeadingTo(z.index, z.file, z.need);
        if (result.status == ExtractStatus::WriteFailed) {
            throw IoError("Cannot extract \"" + storedName + "\" of \"" + zipPath_ + "\" to \"" +
                          z.file + "\": " + result.cause);
        }
        if (result.status == ExtractStatus::Damaged) {
            env_.warnings.Add(zipPath_, "entry \"" + storedName + "\": " + result.cause);
            z.file.clear();
            z.kept.reset();
            return false;
        }
        return true;
    }

    // Reads what a rebuild needs of the entry into `bytes`, whose room the block's bound holds.
    bool ReadIntoMemory(Extracted& z, const std::string& storedName,
                        std::shared_ptr<std::vector<unsigned char>> bytes) {
        const ExtractResult result = env_.zip.ExtractLeadingInto(z.index, z.need, *bytes);
        if (result.status == ExtractStatus::WriteFailed) {
            throw IoError("Cannot read \"" + storedName + "\" of \"" + zipPath_ +
                          "\": " + result.cause);
        }
        if (result.status == ExtractStatus::Damaged) {
            env_.warnings.Add(zipPath_, "entry \"" + storedName + "\": " + result.cause);
            return false;
        }
        z.bytes = std::move(bytes);
        return true;
    }

    // Whether the leading part of the entry holds the ROM (LeadingPartHolds). Shows "trying to
    // fix NAME", as the repair of an over-long ROM does.
    bool LeadingPartIs(const RomLine& rom, std::size_t i) {
        Extracted& z = entries_[i];
        env_.reporter.StatusWhileRunning("trying to fix " + z.name);
        auto known = z.leadingCrcs.find(rom.size);
        if (known == z.leadingCrcs.end()) {
            std::uint32_t sum = 0;
            if (inMemory_) {
                const ExtractResult result = env_.zip.LeadingCrc(z.index, rom.size, sum);
                if (!result.ok()) {
                    env_.warnings.Add(zipPath_, "entry \"" + env_.zip.Entries()[z.index].FileName +
                                                    "\": " + result.cause);
                    return false;
                }
            } else if (z.bytes != nullptr) {
                if (z.bytes->size() < rom.size) {
                    return false;
                }
                sum = Crc32(0, z.bytes->data(), static_cast<std::size_t>(rom.size));
            } else if (!LeadingFileCrc(z.file, rom.size, sum)) {
                return false;
            }
            known = z.leadingCrcs.emplace(rom.size, sum).first;
        }
        return LeadingPartHolds(rom, known->second);
    }

    // Notes that the ROM `e` is found in entry `i`. What was gathered first for the ROM's bytes
    // stays, except that a later bad dump of the same set line replaces the earlier one.
    void Plan(const RomLine& e, std::size_t i) {
        found_.push_back(e);
        if (inMemory_) {
            return;
        }
        std::string key = GatheredRoms::KeyOf(e);
        const bool whole = entries_[i].facts.size == e.size;
        auto [owner, isNew] = block_.owners.try_emplace(key, block_.setLine);
        if (!isNew && !(e.IsBadDump() && owner->second == block_.setLine)) {
            return;
        }
        for (Gather& planned : gathers_) {
            if (planned.key == key) {
                planned = Gather{e, std::move(key), i, e.size, whole, planned.replace};
                return;
            }
        }
        gathers_.push_back(Gather{e, std::move(key), i, e.size, whole, !isNew});
    }

    // Hands the planned ROMs to the writer's store: one read in memory as the bytes it shares
    // with every ROM cut from the same entry, one in a file into a new file of the set folder,
    // where the last use of an extracted file takes the file itself (cut first when only its
    // leading part is wanted) and every earlier use copies.
    void Produce() {
        if (inMemory_) {
            return;
        }
        std::unordered_map<std::size_t, std::size_t> usesLeft;
        for (const Gather& g : gathers_) {
            ++usesLeft[g.source];
        }
        for (const Gather& g : gathers_) {
            const Extracted& source = entries_[g.source];
            if (g.replace) {
                RemoveGatheredFile(g.rom);
            }
            if (source.kept) {
                block_.gathered->Streamed(g.rom, *source.kept);
                continue;
            }
            std::optional<CopiedStream> stream = StreamOf(g);
            if (source.bytes != nullptr) {
                block_.gathered->Hold(g.rom, source.bytes, g.length, std::move(stream));
                continue;
            }
            const std::string target = block_.setFolder->NewFile();
            if (--usesLeft[g.source] > 0) {
                CopyLeading(source.file, target, g.length);
            } else {
                if (!g.whole) {
                    CutFile(source.file, g.length);
                }
                if (!MoveNoReplace(source.file, target)) {
                    throw IoError("Cannot move a file to \"" + target + "\": File exists");
                }
            }
            block_.gathered->InFile(g.rom, target, std::move(stream));
        }
        if (unzipReady_) {
            ClearLooseFiles(env_.appDir, env_.unzipDir);
        }
    }

    // Removes the file of what was gathered for the ROM before, when it lies in one.
    void RemoveGatheredFile(const RomLine& rom) {
        const GatheredRom* earlier = block_.gathered->Find(rom);
        if (earlier != nullptr && !earlier->path.empty()) {
            RemoveFile(earlier->path);
        }
    }

    // Copies the first `length` bytes of the extracted file into the set folder's new file.
    void CopyLeading(const std::string& file, const std::string& target, std::uint64_t length) {
        const Result<void> copied =
            CopyFileDurably({.path = file, .length = length, .links = LinkRule::NoFollow},
                            {.name = target}, {.sync = false, .writer = &env_.writer});
        if (!copied) {
            throw IoError(copied.error());
        }
    }

    // Where the stream of a ROM gathered whole lies; a cut one has none to copy.
    std::optional<CopiedStream> StreamOf(const Gather& g) {
        return g.whole ? env_.zip.StreamOf(entries_[g.source].index) : std::nullopt;
    }

    CheckEnv& env_;
    const std::string& zipPath_;
    BlockState& block_;
    RomList& found_;
    bool inMemory_;
    bool unzipReady_ = false;  // the unzip folder was cleared for this zip's files
    std::vector<Extracted> entries_;
    std::vector<Gather> gathers_;
};

// Names in the warnings what stands under the zip's own name when it is no regular file (a
// FIFO, a folder): the finder passes over it, and the set would be missing without a word.
void WarnIfNoFile(CheckEnv& env, const std::string& path) {
    if (!PathExists(path)) {
        return;
    }
    const Result<RegularFile> file = OpenRegularFileForReading(path);
    if (!file.ok() && IsNotRegularFile(file.failure())) {
        env.warnings.Add(path, file.error());
    }
}

}  // namespace

RomList UnzipAndCheckSet(CheckEnv& env, const Block& block, const std::string& setTempDir,
                         GatheredRoms* gathered, std::size_t* fromElsewhere) {
    const RomList expected = ExpectedRomList(env, block, ExpectedChoice(env.settings));
    const bool scan = env.settings.outputMode == OutputMode::ScanOnly;
    const std::string verb = scan ? "testing " : "unzipping ";
    GatheredRoms inFiles;  // every ROM in its file, when the caller keeps no store
    SetFolder setFolder(env.appDir, setTempDir);
    RomList found;
    BlockState state;
    if (!scan) {
        state.gathered = gathered != nullptr ? gathered : &inFiles;
        state.setFolder = &setFolder;
    }
    for (const SetLine& line : block) {
        const std::string name(TrimBlanks(line.name));
        ThrowIfCancelled(env);
        env.reporter.Step();
        // A name that could lead out of a source folder is never looked for.
        if (IsSafeName(name)) {
            const std::string zipName = name + ".zip";
            for (const std::string& folder : env.sourceFolders) {
                const std::string path = env.finder.Find(folder, zipName);
                const std::string exact = folder + zipName;
                if (path != exact) {
                    WarnIfNoFile(env, exact);
                }
                if (path.empty()) {
                    env.reporter.StatusWhileRunning("skipping " + zipName);
                    continue;
                }
                env.reporter.StatusWhileRunning(verb + zipName);
                ZipPass(env, path, state, found).Run(expected);
            }
        }
        ++state.setLine;
    }
    // A scan judges each set as MAME will load it: by its own and its parent's zips alone.
    if (!scan) {
        const std::size_t taken = GatherFromIndex(env, expected, found, *state.gathered, setFolder);
        if (fromElsewhere != nullptr) {
            *fromElsewhere = taken;
        }
    }
    return found;
}

}  // namespace sw
