// The full set check: the entries of every zip of the block's sets that could be one of the
// block's ROMs are extracted into the unzip folder, matched against the ROMs of all sets of the
// block by the CRC-32 and size of the zip directory, and the ROMs found are gathered in the set
// folder, each under its ScratchName.

#include <unordered_map>
#include <unordered_set>

#include "folders/io_error.h"
#include "sets/scratch_files.h"
#include "sets/set_checks.h"

namespace sw {

namespace {

// A file entry of the zip in hand, with what reading it gave.
struct Extracted {
    RomLine entry;      // directory CRC-32, uncompressed size, lower-cased last name component
    std::size_t index;  // its place in the zip's directory
    bool present;       // its data was read whole and passed its CRC check
    std::string file;   // the file it was extracted to; "" for a scan, which reads in memory
    // CRC-32 of leading parts already computed, by length.
    std::unordered_map<std::uint64_t, std::uint32_t> leadingCrcs = {};
};

// A ROM to put into the set folder: the whole of an extracted file, or its first `length`.
struct Gather {
    std::string target;  // below the set folder
    std::size_t source;  // index into the zip's extracted entries
    std::uint64_t length;
    bool whole;
    bool replace;  // a bad dump of the same set line is there already: this one takes its place
};

// What the whole block has gathered so far: each target with the set line that gathered it.
struct BlockState {
    std::unordered_map<std::string, std::size_t> owners;
    std::size_t setLine = 0;
};

// The ROM names and the CRC-32 and size pairs of the expected list: an entry that matches
// neither can be no ROM of the block and is not extracted.
class Candidates {
  public:
    explicit Candidates(const RomList& expected) {
        for (const RomLine& rom : expected) {
            names_.insert(rom.name);
            if (!rom.IsBadDump()) {
                crcSizes_.insert({rom.crc, rom.size});
            }
        }
    }
    bool Wanted(const RomLine& entry) const {
        return names_.contains(entry.name) || crcSizes_.contains({entry.crc, entry.size});
    }

  private:
    std::unordered_set<std::string> names_;
    std::unordered_set<CrcSize, CrcSizeHash> crcSizes_;
};

// Everything the pass over one zip works with.
class ZipPass {
  public:
    ZipPass(CheckEnv& env, const std::string& zipPath, const std::string& setDir, BlockState& block,
            RomList& found)
        : env_(env),
          zipPath_(zipPath),
          setDir_(setDir),
          block_(block),
          found_(found),
          // A scan keeps no files: each entry is read in memory and checked, nothing written.
          inMemory_(env.settings.outputMode == OutputMode::ScanOnly) {}

    void Run(const RomList& expected, const Candidates& candidates) {
        if (!Extract(candidates)) {
            return;
        }
        for (const RomLine& e : expected) {
            // A ROM name that is not fit for a path is never gathered.
            if (!IsSafeName(e.name)) {
                continue;
            }
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                if (!entries_[i].present) {
                    continue;
                }
                if (e.IsBadDump()) {
                    BadDump(e, i);
                } else {
                    KnownCrc(e, i);
                }
            }
        }
        Produce();
    }

  private:
    // Extracts the entries that may be ROMs of the block, each into a file named after its
    // place in the directory, never after its stored name. False when the zip gives nothing.
    bool Extract(const Candidates& candidates) {
        const Result<bool> opened = env_.zip.Open(zipPath_);
        if (!opened.ok()) {
            env_.warnings.Add(zipPath_, opened.error());
            return false;
        }
        if (!*opened) {
            return false;
        }
        if (!inMemory_) {
            ForceFolder(env_.unzipDir, env_.writer);
            ClearLooseFiles(env_.unzipDir);
        }
        const std::vector<ZipDirEntry>& contents = env_.zip.Entries();
        for (std::size_t i = 0; i < contents.size(); ++i) {
            if (IsFolderEntry(contents[i].FileName)) {
                continue;
            }
            Extracted z{RomLine{contents[i].CRC32, contents[i].UncompressedSize,
                                LastNameComponent(contents[i].FileName)},
                        i, false, ""};
            if (candidates.Wanted(z.entry)) {
                z.present = ReadEntry(i, contents[i].FileName, z.file);
            }
            entries_.push_back(std::move(z));
        }
        return true;
    }

    // Reads the entry whole: into a file of the unzip folder, or in memory for a scan. False
    // when it is damaged (named in the warnings).
    bool ReadEntry(std::size_t index, const std::string& storedName, std::string& file) {
        if (!inMemory_) {
            file = env_.unzipDir + std::to_string(index);
        }
        const ExtractResult result =
            inMemory_ ? env_.zip.Verify(index) : env_.zip.ExtractTo(index, file);
        if (result.status == ExtractStatus::WriteFailed) {
            throw IoError("Cannot extract \"" + storedName + "\" of \"" + zipPath_ + "\" to \"" +
                          file + "\": " + result.cause);
        }
        if (result.status == ExtractStatus::Damaged) {
            env_.warnings.Add(zipPath_, "entry \"" + storedName + "\": " + result.cause);
            file.clear();
            return false;
        }
        return true;
    }

    // Whether the first `length` bytes of the extracted entry have the CRC-32 `crc` (any CRC for
    // a bad dump). Shows "trying to fix NAME", as the repair of an over-long ROM does.
    bool LeadingPartIs(std::size_t i, std::uint64_t length, std::uint32_t crc) {
        Extracted& z = entries_[i];
        env_.reporter.StatusWhileRunning("trying to fix " + z.entry.name);
        if (crc == 0) {
            return true;
        }
        auto known = z.leadingCrcs.find(length);
        if (known == z.leadingCrcs.end()) {
            std::uint32_t sum = 0;
            if (inMemory_ ? !env_.zip.LeadingCrc(z.index, length, sum).ok()
                          : !LeadingFileCrc(z.file, length, sum)) {
                return false;
            }
            known = z.leadingCrcs.emplace(length, sum).first;
        }
        return known->second == crc;
    }

    // Rule A: a bad dump is found by name and size; a longer entry is cut to length.
    void BadDump(const RomLine& e, std::size_t i) {
        const RomLine& z = entries_[i].entry;
        if (z.name != e.name || z.size < e.size) {
            return;
        }
        if (z.size == e.size || LeadingPartIs(i, e.size, 0)) {
            Plan(e, i);
        }
    }

    // Rule B: any other ROM is found by CRC-32 and size, under its own name or another one; an
    // entry of its name that is too long holds it when its leading part has its CRC-32.
    void KnownCrc(const RomLine& e, std::size_t i) {
        const RomLine& z = entries_[i].entry;
        if (z.name == e.name && z.size > e.size) {
            if (LeadingPartIs(i, e.size, e.crc)) {
                Plan(e, i);
            }
            return;
        }
        if (z.size == e.size && z.crc == e.crc) {
            Plan(e, i);
        }
    }

    // Notes that the ROM `e` is found in entry `i`. The file gathered first for a target stays,
    // except that a later bad dump of the same set line replaces the earlier one.
    void Plan(const RomLine& e, std::size_t i) {
        found_.push_back(e);
        if (inMemory_) {
            return;
        }
        const std::string target = ScratchName(e);
        const bool whole = entries_[i].entry.size == e.size;
        auto [owner, isNew] = block_.owners.try_emplace(target, block_.setLine);
        if (!isNew && !(e.IsBadDump() && owner->second == block_.setLine)) {
            return;
        }
        for (Gather& planned : gathers_) {
            if (planned.target == target) {
                planned = Gather{target, i, e.size, whole, planned.replace};
                return;
            }
        }
        gathers_.push_back(Gather{target, i, e.size, whole, !isNew});
    }

    // Puts the planned files into the set folder. The last use of an extracted file takes the
    // file itself (cut first when only its leading part is wanted); every earlier use copies.
    void Produce() {
        if (inMemory_) {
            return;
        }
        std::unordered_map<std::size_t, std::size_t> usesLeft;
        for (const Gather& g : gathers_) {
            ++usesLeft[g.source];
        }
        for (const Gather& g : gathers_) {
            const std::string target = setDir_ + "/" + g.target;
            const std::string& file = entries_[g.source].file;
            const std::size_t slash = g.target.find('/');
            if (slash != std::string::npos) {
                ForceFolder(setDir_ + "/" + g.target.substr(0, slash), env_.writer);
            }
            if (g.replace) {
                RemoveFile(target);
            }
            if (--usesLeft[g.source] > 0) {
                CopyLeadingBytes(file, target, g.length, env_.writer);
                continue;
            }
            if (!g.whole) {
                CutFile(file, g.length);
            }
            if (!MoveNoReplace(file, target)) {
                throw IoError("Cannot move a file to \"" + target + "\": File exists");
            }
        }
        ClearLooseFiles(env_.unzipDir);
    }

    CheckEnv& env_;
    const std::string& zipPath_;
    const std::string& setDir_;
    BlockState& block_;
    RomList& found_;
    bool inMemory_;
    std::vector<Extracted> entries_;
    std::vector<Gather> gathers_;
};

}  // namespace

RomList UnzipAndCheckSet(CheckEnv& env, const Block& block, const std::string& setTempDir) {
    const bool split = env.settings.outputMode == OutputMode::Split;
    const RomList expected =
        ExpectedRomList(env, block, split ? RomChoice::All : RomChoice::OwnOnly);
    const std::string verb =
        env.settings.outputMode == OutputMode::ScanOnly ? "testing " : "unzipping ";
    const Candidates candidates(expected);
    MakeFreshFolder(setTempDir);
    RomList found;
    BlockState state;
    for (const SetLine& line : block) {
        const std::string name(TrimBlanks(line.name));
        env.reporter.Step();
        // A name that could lead out of a source folder is never looked for.
        if (IsSafeName(name)) {
            const std::string zipName = name + ".zip";
            for (const std::string& folder : env.romPaths) {
                const std::string path = env.finder.Find(folder, zipName);
                if (path.empty()) {
                    env.reporter.StatusWhileRunning("skipping " + zipName);
                    continue;
                }
                env.reporter.StatusWhileRunning(verb + zipName);
                ZipPass(env, path, setTempDir, state, found).Run(expected, candidates);
            }
        }
        ++state.setLine;
    }
    return found;
}

}  // namespace sw
