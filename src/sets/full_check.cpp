// The full set check: every zip of the block's sets is extracted flat into TempDir, its files
// are matched against the ROMs of all sets of the block by the CRC-32 and size of the zip
// directory, and the ROMs found are gathered under their own names in SetTempDir.

#include <sys/stat.h>

#include <unordered_map>

#include "folders/housekeeping.h"
#include "folders/io_error.h"
#include "sets/scratch_files.h"
#include "sets/set_checks.h"

namespace sw {

namespace {

// A file entry of the zip in hand, with what its extraction left in TempDir.
struct Extracted {
    RomLine entry;     // directory CRC-32, uncompressed size, lower-cased last name component
    bool present;      // the extraction produced TempDir + name for this entry
    bool cut = false;  // the file was cut to a ROM's length: it no longer is the entry
};

// The file entries of the current zip, each marked present when its file is in TempDir. Two
// entries with one last name share one file; the extraction never overwrites, so the file is
// the first such entry that could be extracted, which is told by its size.
std::vector<Extracted> ExtractedEntries(const CheckEnv& env) {
    std::vector<Extracted> result;
    std::unordered_map<std::string, std::int64_t> fileSizes;  // -1: no such file
    std::unordered_map<std::string, bool> claimed;
    for (const RomLine& entry : GetZipList(env.zip)) {
        auto [it, inserted] = fileSizes.try_emplace(entry.name, -1);
        if (inserted && IsSafeName(entry.name)) {
            struct stat info;
            const std::string path = env.tempDir + entry.name;
            if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                it->second = info.st_size;
            }
        }
        bool present = false;
        if (it->second >= 0 && !claimed[entry.name] &&
            static_cast<std::uint64_t>(it->second) == entry.size) {
            present = claimed[entry.name] = true;
        }
        result.push_back(Extracted{entry, present});
    }
    return result;
}

bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Everything the pass over one zip works with.
struct ZipPass {
    CheckEnv& env;
    const std::string& setDir;  // SetTempDir, no trailing "/"
    std::vector<Extracted>& entries;
    RomList& found;
    std::vector<std::string> moveList;

    std::string Temp(const std::string& name) const { return env.tempDir + name; }
    std::string Set(const std::string& name) const { return setDir + "/" + name; }
    std::string Holding() const { return setDir + "/00000000"; }

    // Rule A: a bad dump is found by name and size; a longer entry is cut to length.
    void BadDump(const RomLine& e, Extracted& z) {
        if (z.entry.name != e.name) {
            return;
        }
        if (z.entry.size == e.size && !z.cut) {
            ForceFolder(Holding());
            CopyReplacing(Temp(e.name), Holding() + "/" + e.name);
            found.push_back(e);
        } else if (z.entry.size > e.size &&
                   FixRomLength(Temp(e.name), e.size, e.crc, env.reporter)) {
            z.cut = true;
            moveList.push_back(e.name);
            found.push_back(e);
        }
    }

    // Rule B: any other ROM is found by CRC-32 and size, under its own name or another one.
    void KnownCrc(const RomLine& e, Extracted& z) {
        if (z.entry.name == e.name && z.entry.size > e.size) {
            if (FixRomLength(Temp(e.name), e.size, e.crc, env.reporter)) {
                z.cut = true;
                found.push_back(e);
                moveList.push_back(e.name);
            }
            return;
        }
        // A file cut for another ROM no longer has the entry's CRC-32 and size.
        if (z.entry.size != e.size || z.entry.crc != e.crc || z.cut) {
            return;
        }
        if (z.entry.name == e.name) {
            moveList.push_back(e.name);
            found.push_back(e);
        } else if (!Exists(Set(e.name))) {
            CopyReplacing(Temp(z.entry.name), Set(e.name));
            found.push_back(e);
        }
    }

    void Run(const RomList& expected) {
        for (const RomLine& e : expected) {
            // A ROM name that is not fit for a path is never gathered.
            if (!IsSafeName(e.name)) {
                continue;
            }
            for (Extracted& z : entries) {
                if (!z.present) {
                    continue;
                }
                if (e.IsBadDump()) {
                    BadDump(e, z);
                } else {
                    KnownCrc(e, z);
                }
            }
        }
        for (const std::string& name : moveList) {
            MoveNoReplace(Temp(name), Set(name));
        }
    }
};

// Moves the bad dumps gathered for one set line up into SetTempDir (unless a file of that name
// is there already) and removes the holding folder.
void EmptyHoldingFolder(const CheckEnv& env, const std::string& setDir) {
    const std::string holding = setDir + "/00000000";
    if (!IsFolder(holding)) {
        return;
    }
    for (const std::string& name : ListNonFolderEntries(holding)) {
        MoveNoReplace(holding + "/" + name, setDir + "/" + name);
    }
    ClearLooseFiles(holding);
    DeleteFolder(holding, env.appDir);
}

// Extracts one zip and gathers what it holds of the block's ROMs.
void CheckZip(CheckEnv& env, const std::string& zipPath, const std::string& setDir,
              const RomList& expected, RomList& found) {
    UnzipToFolder(env, zipPath, setDir);
    std::vector<Extracted> entries = ExtractedEntries(env);
    ZipPass pass{env, setDir, entries, found, {}};
    pass.Run(expected);
    ClearLooseFiles(env.tempDir);
}

}  // namespace

void UnzipToFolder(CheckEnv& env, const std::string& zipPath, const std::string& setTempDir) {
    env.zip.SetZipFilename(zipPath);
    if (!TryCreateFolder(env.tempDir)) {
        return;  // nothing can be extracted: the zip yields nothing
    }
    // The extraction never overwrites: a file left over by a broken-off run would be taken
    // for the entry of the same name (or stand where the set folder belongs).
    ClearLooseFiles(env.tempDir);
    TryCreateFolder(setTempDir);
    env.zip.FSpecArgs.clear();
    env.zip.ExtrBaseDir = env.tempDir;
    env.zip.Extract();
}

RomList UnzipAndCheckSet(CheckEnv& env, const Block& block, const std::string& setTempDir) {
    const bool split = env.settings.outputMode == OutputMode::Split;
    const RomList expected =
        ExpectedRomList(env, block, split ? RomChoice::All : RomChoice::OwnOnly);
    const std::string verb =
        env.settings.outputMode == OutputMode::ScanOnly ? "testing " : "unzipping ";
    RomList found;
    for (const SetLine& line : block) {
        const std::string name(TrimBlanks(line.name));
        env.reporter.Step();
        // A name that could lead out of a source folder is never looked for.
        if (!IsSafeName(name)) {
            continue;
        }
        const std::string zipName = name + ".zip";
        for (const std::string& folder : env.romPaths) {
            const std::string path = env.finder.Find(folder, zipName);
            if (path.empty()) {
                env.reporter.StatusWhileRunning("skipping " + zipName);
                continue;
            }
            env.reporter.StatusWhileRunning(verb + zipName);
            CheckZip(env, path, setTempDir, expected, found);
        }
        EmptyHoldingFolder(env, setTempDir);
    }
    return found;
}

}  // namespace sw
