// A zip compared with what the layout would write there, from its directory.

#include "sets/already_right.h"

#include <algorithm>
#include <unordered_map>

#include "base/regular_file.h"
#include "zip/torrent_zip_check.h"

namespace sw {

namespace {

// The size must agree in either case; only the CRC-32 is waived, for a ROM whose listing has none
// to compare with.
bool EntryHolds(const ZipDirEntry& entry, const RomLine& rom) {
    return entry.UncompressedSize == rom.size && (rom.IsBadDump() || entry.CRC32 == rom.crc);
}

// Whether the zip's entries are `wanted`, each name once and nothing else.
bool HoldsExactly(const ZipComponent& zip, const std::vector<WantedEntry>& wanted) {
    const std::vector<ZipDirEntry>& entries = zip.Entries();
    // Equal counts, together with the distinct names checked below, are what let the search at the
    // end look only for wanted entries: once each is found, no room is left for an extra one. This
    // rests on `wanted` giving each name once.
    if (entries.size() != wanted.size()) {
        return false;
    }
    std::unordered_map<std::string, std::size_t> byName;
    byName.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // emplace reports false for a name already in the map, so a zip that stores one name twice
        // is refused even when both copies hold the right bytes.
        if (IsFolderEntry(entries[i].FileName) || !zip.UnreadableCause(i).empty() ||
            !byName.emplace(entries[i].FileName, i).second) {
            return false;
        }
    }
    return std::all_of(wanted.begin(), wanted.end(), [&](const WantedEntry& want) {
        const auto found = byName.find(want.name);
        return found != byName.end() && EntryHolds(entries[found->second], want.rom);
    });
}

// A file that cannot be opened here counts as not being in TorrentZip form, so CompareZip then
// answers NotTorrentZip, not Unreadable.
bool IsTorrentZipFile(const std::string& path) {
    const Result<RegularFile> file = OpenRegularFileForReading(path);
    return file.ok() && IsTorrentZip(file.value().fd.get(), file.value().size);
}

}  // namespace

ZipMatch CompareZip(ZipComponent& zip, const std::string& path,
                    const std::vector<WantedEntry>& wanted, bool torrentZip) {
    const Result<bool> opened = zip.Open(path);
    if (!opened.ok()) {
        return ZipMatch::Unreadable;
    }
    if (!*opened) {
        return ZipMatch::Absent;
    }
    if (!HoldsExactly(zip, wanted)) {
        return ZipMatch::OtherEntries;
    }
    // Asked last, as the file is opened again for it: a zip with other entries is reported as
    // OtherEntries whatever its form.
    if (torrentZip && !IsTorrentZipFile(path)) {
        return ZipMatch::NotTorrentZip;
    }
    return ZipMatch::Right;
}

std::vector<WantedEntry> WantedEntriesOf(const PlannedZip& planned) {
    std::vector<WantedEntry> wanted;
    wanted.reserve(planned.entries.size());
    for (const OutputEntry& entry : planned.entries) {
        // The name compared is the one the output entry is stored under, which is kept apart from
        // the ROM's listed name.
        wanted.push_back({entry.zip.name, entry.rom});
    }
    return wanted;
}

bool IsAlreadyRight(CheckEnv& env, const std::string& folder, const PlannedZip& planned) {
    return CompareZip(env.zip, folder + planned.set + ".zip", WantedEntriesOf(planned),
                      env.settings.torrentZip) == ZipMatch::Right;
}

}  // namespace sw
