// The quick set check: a ROM counts as found when an entry of one of the block's zips has its
// CRC-32 and size (a bad dump: its name and size), read from the zip directories alone. Only
// the leading bytes of a too-long entry of the ROM's name are read, in memory, to try whether
// it holds the ROM when cut to length.

#include "sets/set_checks.h"

#include "base/regular_file.h"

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

// The texts a check of one zip puts together, kept from zip to zip so that their storage is
// reused rather than allocated for each of thousands of zips.
struct ZipTexts {
    std::string path;
    std::string status;
};

void ShowStatus(CheckEnv& env, ZipTexts& texts, const char* what, const std::string& zipName) {
    texts.status.assign(what);
    texts.status += zipName;
    env.reporter.Status(texts.status);
}

// Reads the listing of the set's zip in `folder` into the zip component, with the status text;
// false when the folder holds no such zip, or one that cannot be read (named in the warnings).
// The zip is opened under its exact name straight away, which spares nearly every zip a
// separate look-up; only when there is no such file is the folder searched without regard to
// case.
bool OpenSetZip(CheckEnv& env, const std::string& folder, const std::string& zipName,
                ZipTexts& texts) {
    texts.path.assign(folder);
    texts.path += zipName;
    Result<bool> opened = env.zip.Open(texts.path);
    if (!opened.ok() && IsNotRegularFile(opened.failure())) {
        // A FIFO or a folder under the zip's name is no zip; a file of another case may be.
        env.warnings.Add(texts.path, opened.error());
        opened = false;
    }
    if (opened.ok() && !*opened) {
        const std::string path = env.finder.Find(folder, zipName);
        if (path.empty()) {
            ShowStatus(env, texts, "skipping ", zipName);
            return false;
        }
        texts.path = path;
        opened = env.zip.Open(path);
    }
    ShowStatus(env, texts, "verifying ", zipName);
    if (!opened.ok()) {
        env.warnings.Add(texts.path, opened.error());
        return false;
    }
    return *opened;
}

// Names each entry of the current zip that cannot be read at all, as the full check does when
// it tries.
void WarnOfUnreadableEntries(CheckEnv& env) {
    const std::vector<ZipDirEntry>& entries = env.zip.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (IsFolderEntry(entries[i].FileName)) {
            continue;
        }
        const std::string cause = env.zip.UnreadableCause(i);
        if (!cause.empty()) {
            env.warnings.Add(env.zip.Path(), "entry \"" + entries[i].FileName + "\": " + cause);
        }
    }
}

// The entry's file name without its folders, in lower case, as LastNameComponent gives it,
// written into `out`: the check reads thousands of entries and needs no string for each.
void AssignEntryName(std::string& out, const std::string& storedName) {
    std::size_t begin = storedName.size();
    while (begin > 0 && storedName[begin - 1] != '/' && storedName[begin - 1] != '\\') {
        --begin;
    }
    out.assign(storedName, begin);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

}  // namespace

RomList GetZipList(const ZipComponent& zip) {
    RomList list;
    list.reserve(zip.Entries().size());
    for (std::size_t i = 0; i < zip.Entries().size(); ++i) {
        const ZipDirEntry& entry = zip.Entries()[i];
        // What cannot be read (an unsupported method, encryption) the full check cannot take
        // either: its directory's CRC-32 does not make it a ROM.
        if (!IsFolderEntry(entry.FileName) && zip.UnreadableCause(i).empty()) {
            RomLine& rom = list.emplace_back();
            rom.crc = entry.CRC32;
            rom.size = entry.UncompressedSize;
            AssignEntryName(rom.name, entry.FileName);
        }
    }
    return list;
}

bool ExtractAndFixRom(CheckEnv& env, const std::string& name, std::uint64_t size,
                      std::uint32_t crc) {
    if (!IsSafeName(name)) {
        return false;
    }
    const std::vector<ZipDirEntry>& entries = env.zip.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (IsFolderEntry(entries[i].FileName) || LastNameComponent(entries[i].FileName) != name ||
            entries[i].UncompressedSize < size) {
            continue;
        }
        env.reporter.StatusWhileRunning("trying to fix " + name);
        std::uint32_t leading = 0;
        const ExtractResult result = env.zip.LeadingCrc(i, size, leading);
        if (!result.ok()) {
            env.warnings.Add(env.zip.Path(),
                             "entry \"" + entries[i].FileName + "\": " + result.cause);
        } else if (crc == 0 || leading == crc) {
            return true;
        }
    }
    return false;
}

RomList QuickCheckSet(CheckEnv& env, const Block& block) {
    const RomList expected =
        ExpectedRomList(env, block, env.settings.scanMerged ? RomChoice::OwnOnly : RomChoice::All);
    RomList found;
    found.reserve(expected.size());
    ZipTexts texts;
    for (const SetLine& line : block) {
        const std::string name(TrimBlanks(line.name));
        ThrowIfCancelled(env);
        env.reporter.Step();
        // A name that could lead out of a source folder is never looked for.
        if (!IsSafeName(name)) {
            continue;
        }
        const std::string zipName = name + ".zip";
        for (const std::string& folder : env.romPaths) {
            if (OpenSetZip(env, folder, zipName, texts)) {
                WarnOfUnreadableEntries(env);
                MatchZip(env, expected, GetZipList(env.zip), found);
            }
        }
    }
    return found;
}

}  // namespace sw
