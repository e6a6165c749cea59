// The quick set check: a ROM counts as found when an entry of one of the block's zips matches it
// (MatchRom), read from the zip directories alone. Only the leading bytes of an over-long entry
// of the ROM's name are read, in memory, to try whether it holds the ROM when cut to length.

#include "sets/quick_check.h"

#include "sets/expected_roms.h"
#include "sets/rom_match.h"

#include "base/regular_file.h"

namespace sw {

namespace {

// Whether an entry of the zip in hand matches the ROM. Only an over-long entry of the ROM's name
// is read, its leading part in memory; one that cannot be read is named in the read warnings.
bool ZipHolds(CheckEnv& env, const RomLine& rom) {
    const std::vector<ZipDirEntry>& entries = env.zip.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ZipDirEntry& entry = entries[i];
        // What cannot be read (an unsupported method, encryption) the full check cannot take
        // either: its directory's CRC-32 does not make it a ROM.
        if (IsFolderEntry(entry.FileName) || !env.zip.UnreadableCause(i).empty()) {
            continue;
        }
        const RomMatch match =
            MatchRom(rom, EntryFacts{entry.CRC32, entry.UncompressedSize, entry.FileName});
        if (match == RomMatch::Exact || match == RomMatch::NameAndSize) {
            return true;
        }
        if (match != RomMatch::LeadingPart) {
            continue;
        }
        env.reporter.StatusWhileRunning("trying to fix " + rom.name);
        std::uint32_t leading = 0;
        const ExtractResult result = env.zip.LeadingCrc(i, rom.size, leading);
        if (!result.ok()) {
            env.warnings.Add(env.zip.Path(), "entry \"" + entry.FileName + "\": " + result.cause);
        } else if (LeadingPartHolds(rom, leading)) {
            return true;
        }
    }
    return false;
}

// Appends to `found` each expected ROM that some entry of the zip in hand matches.
void MatchZip(CheckEnv& env, const RomList& expected, RomList& found) {
    for (const RomLine& rom : expected) {
        if (ZipHolds(env, rom)) {
            found.push_back(rom);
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

}  // namespace

RomList QuickCheckSet(CheckEnv& env, const Block& block) {
    const RomList expected = ExpectedRomList(env, block, ExpectedChoice(env.settings));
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
        for (const std::string& folder : env.sourceFolders) {
            if (OpenSetZip(env, folder, zipName, texts)) {
                WarnOfUnreadableEntries(env);
                MatchZip(env, expected, found);
            }
        }
    }
    return found;
}

}  // namespace sw
