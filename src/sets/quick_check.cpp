// The quick set check: a ROM counts as found when an entry of one of the block's zips has its
// CRC-32 and size (a bad dump: its name and size), read from the zip directories alone. A file
// is extracted only to try whether a too-long entry becomes the ROM when cut to length.

#include "folders/housekeeping.h"
#include "folders/io_error.h"
#include "sets/scratch_files.h"
#include "sets/set_checks.h"

namespace sw {

namespace {

// Whether zip-list line `z` is the ROM `e` by the quick check's rules. A name match with a
// longer entry is decided by a trial extraction; `e` and `z` share the ROM-line layout.
bool Matches(CheckEnv& env, const RomLine& e, const RomLine& z) {
    if (e.IsBadDump()) {
        if (z.name != e.name || z.size < e.size) {
            return false;
        }
        return z.size == e.size || ExtractAndFixRom(env, e.name, e.size, e.crc);
    }
    if (z.size > e.size && z.name == e.name) {
        return ExtractAndFixRom(env, e.name, e.size, e.crc);
    }
    return z.size == e.size && z.crc == e.crc;
}

// Appends to `found` each expected ROM that some entry of the zip list matches, once per zip.
void MatchZip(CheckEnv& env, const RomList& expected, const RomList& zipList, RomList& found) {
    for (const RomLine& e : expected) {
        for (const RomLine& z : zipList) {
            if (Matches(env, e, z)) {
                found.push_back(e);
                break;
            }
        }
    }
}

// Reads the listing of the set's zip in `folder` into the zip component, with the status text;
// false when the folder holds no such zip. The zip is opened under its exact name straight
// away, which spares nearly every zip a separate look-up; only when that yields no listing is
// the folder searched without regard to case (a damaged zip is then read a second time).
bool OpenSetZip(CheckEnv& env, const std::string& folder, const std::string& zipName) {
    env.zip.SetZipFilename(folder + zipName);
    if (!env.zip.ZipFilename().empty()) {
        env.reporter.Status("verifying " + zipName);
        return true;
    }
    const std::string path = env.finder.Find(folder, zipName);
    if (path.empty()) {
        env.reporter.Status("skipping " + zipName);
        return false;
    }
    env.reporter.Status("verifying " + zipName);
    env.zip.SetZipFilename(path);
    return true;
}

}  // namespace

RomList GetZipList(const ZipComponent& zip) {
    RomList list;
    list.reserve(zip.ZipContents().size());
    for (const ZipDirEntry& entry : zip.ZipContents()) {
        if (!IsFolderEntry(entry.FileName)) {
            list.push_back(
                RomLine{entry.CRC32, entry.UncompressedSize, LastNameComponent(entry.FileName)});
        }
    }
    return list;
}

bool ExtractAndFixRom(CheckEnv& env, const std::string& name, std::uint64_t size,
                      std::uint32_t crc) {
    // The name becomes a path in TempDir: one that could leave it is never extracted.
    if (!IsSafeName(name)) {
        env.zip.FSpecArgs.clear();
        return false;
    }
    // The listing is copied: nothing here may depend on the component keeping it unchanged.
    const std::vector<ZipDirEntry> entries = env.zip.ZipContents();
    const std::string file = env.tempDir + name;
    bool result = false;
    env.zip.FSpecArgs.clear();
    for (const ZipDirEntry& entry : entries) {
        if (IsFolderEntry(entry.FileName) || LastNameComponent(entry.FileName) != name) {
            continue;
        }
        env.zip.FSpecArgs = {entry.FileName};
        ForceFolder(env.tempDir);
        // A leftover of a broken-off run would not be overwritten and be tested instead.
        ClearLooseFiles(env.tempDir);
        env.zip.ExtrBaseDir = env.tempDir;
        env.zip.Extract();
        if (IsRegularFile(file) && FixRomLength(file, size, crc, env.reporter)) {
            result = true;
        }
        KillFile(file);
    }
    env.zip.FSpecArgs.clear();
    return result;
}

RomList QuickCheckSet(CheckEnv& env, const Block& block) {
    const RomList expected =
        ExpectedRomList(env, block, env.settings.scanMerged ? RomChoice::OwnOnly : RomChoice::All);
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
            if (OpenSetZip(env, folder, zipName)) {
                MatchZip(env, expected, GetZipList(env.zip), found);
            }
        }
    }
    return found;
}

}  // namespace sw
