#include "sets/source_view.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/file_system.h"
#include "base/regular_file.h"
#include "sets/rom_match.h"
#include "zip/chd_header.h"
#include "zip/crc32.h"

namespace sw {

namespace {

// The CRC-32 of the whole file, or the cause it could not be read.
Result<std::uint32_t> WholeFileCrc(const RegularFile& file) {
    std::vector<unsigned char> buffer(1 << 20);
    std::uint32_t sum = 0;
    for (;;) {
        const ssize_t got = read(file.fd.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return Failure{std::strerror(errno), errno};
        }
        if (got == 0) {
            return sum;
        }
        sum = Crc32(sum, buffer.data(), static_cast<std::size_t>(got));
    }
}

}  // namespace

SourceView::SourceView(const StringList& folders, ZipComponent& zip, FileFinder& finder,
                       ReadWarnings& warnings, bool readData, ChdCheck chdCheck,
                       const CancelToken* cancel, ScanCache* cache)
    : folders_(folders),
      zip_(zip),
      finder_(finder),
      warnings_(warnings),
      readData_(readData),
      chdCheck_(chdCheck),
      cancel_(cancel),
      cache_(cache) {}

// The key the cache knows the file at `path` by, with one stat; none without a cache, or when
// anything but a regular file (or nothing) stands there, which the reader tells itself.
std::optional<FileKey> SourceView::KeyForCache(const std::string& path, bool& nothingThere) {
    nothingThere = false;
    if (cache_ == nullptr) {
        return std::nullopt;
    }
    const FileLook look = LookAt(path);
    if (look.state == FileLook::Nothing) {
        nothingThere = true;
        cache_->Forget(path);
    }
    return look.state == FileLook::Regular ? std::optional<FileKey>(look.key) : std::nullopt;
}

std::optional<ViewFile> SourceView::OpenRom(std::string_view set, const RomLine& rom) {
    const std::string name(set);
    // A name that could lead out of a source folder is never looked for.
    if (!IsSafeName(name)) {
        return std::nullopt;
    }
    for (const std::string& folder : folders_) {
        if (IsSafeName(rom.name) && HasSetFolder(folder, name)) {
            if (std::optional<ViewFile> loose = LooseFile(folder + name + "/" + rom.name)) {
                return loose;
            }
        }
        if (std::optional<ViewFile> entry = FromZip(folder + name + ".zip", name, rom)) {
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<ViewChd> SourceView::OpenChd(std::string_view set, std::string_view diskName) {
    const std::string name(set);
    const std::string disk(diskName);
    if (!IsSafeName(name) || !IsSafeName(disk)) {
        return std::nullopt;
    }
    for (const std::string& folder : folders_) {
        const std::string path = folder + name + "/" + disk + ".chd";
        auto [known, isNew] = chds_.try_emplace(path);
        // No CHD stands in a set folder that is surely not there.
        if (isNew && HasSetFolder(folder, name)) {
            known->second = ReadChd(path, name);
        }
        if (known->second) {
            return known->second;
        }
    }
    return std::nullopt;
}

std::optional<ViewChd> SourceView::ReadChd(const std::string& path, const std::string& set) {
    bool nothingThere = false;
    const std::optional<FileKey> key = KeyForCache(path, nothingThere);
    if (nothingThere) {
        return std::nullopt;
    }
    if (key) {
        if (const std::optional<ChdRecord> known = cache_->FindChd(path, *key);
            known && known->Passed(chdCheck_)) {
            return ViewChd{path, Sha1ToHex(known->sha1)};
        }
    }
    const Result<RegularFile> file = OpenRegularFileForReading(path);
    if (!file.ok()) {
        if (!IsNothingThere(file.failure())) {
            warnings_.Add(path, "the CHD of set \"" + set + "\" cannot be opened: " + file.error());
        }
        return std::nullopt;
    }
    const Result<ChdHeader> header = ReadChdHeader(file.value().fd.get());
    if (!header.ok()) {
        warnings_.Add(path, "not a CHD of set \"" + set + "\": " + header.error());
        return std::nullopt;
    }
    const Result<void> whole = CheckChd(file.value().fd.get(), header.value(), chdCheck_);
    if (!whole.ok()) {
        warnings_.Add(path, "set \"" + set + "\": " + whole.error());
        return std::nullopt;
    }
    if (key) {
        const ChdHeader& chd = header.value();
        cache_->PutChd(path, *key,
                       {chd.sha1, chd.version, chd.logicalBytes,
                        static_cast<std::uint8_t>(1 + static_cast<int>(chdCheck_))});
    }
    return ViewChd{path, header.value().Sha1Hex()};
}

// Whether loose files of the set may stand in its folder `set` of `folder`: as the folder's
// listing says, read once for all its sets, rather than one failed open per ROM of each set
// kept as a zip; where the listing cannot tell (a link, say), one look per set folder. Only a
// folder that is surely not there (or not a folder) is passed over; any other answer leaves it
// to each file's own open.
bool SourceView::HasSetFolder(const std::string& folder, const std::string& set) {
    const std::string setFolder = folder + set + "/";
    auto [known, isNew] = setFolders_.try_emplace(setFolder, true);
    if (isNew) {
        switch (finder_.KindOf(folder, set)) {
            case FileFinder::ListedKind::Nothing:
            case FileFinder::ListedKind::File:
                known->second = false;
                break;
            case FileFinder::ListedKind::Folder:
                break;
            case FileFinder::ListedKind::LookAtIt: {
                struct stat info {};
                if (::stat(setFolder.c_str(), &info) == 0)
                    known->second = S_ISDIR(info.st_mode);
                else
                    known->second = errno != ENOENT && errno != ENOTDIR;
            }
        }
    }
    return known->second;
}

std::optional<ViewFile> SourceView::LooseFile(const std::string& path) {
    auto [known, isNew] = looseFiles_.try_emplace(path);
    if (!isNew) {
        return known->second;
    }
    bool nothingThere = false;
    const std::optional<FileKey> key = KeyForCache(path, nothingThere);
    if (nothingThere) {
        return std::nullopt;
    }
    if (key) {
        if (const std::optional<std::uint32_t> crc = cache_->FindLooseCrc(path, *key)) {
            known->second = ViewFile{path, "", *crc, key->size, false};
            return known->second;
        }
    }
    const Result<RegularFile> file = OpenRegularFileForReading(path);
    if (!file.ok()) {
        if (!IsNothingThere(file.failure()) && PathExists(path)) {
            warnings_.Add(path, file.error());
        }
        return std::nullopt;
    }
    const Result<std::uint32_t> crc = WholeFileCrc(file.value());
    if (!crc.ok()) {
        warnings_.Add(path, crc.error());
        return std::nullopt;
    }
    known->second = ViewFile{path, "", crc.value(), file.value().size, false};
    if (key && key->size == file.value().size) {
        cache_->PutLoose(path, *key, crc.value());
    }
    return known->second;
}

void SourceView::NoteOtherCase(const std::string& folder, const std::string& zipName) {
    const std::string found = finder_.FindOtherCase(folder, zipName);
    if (!found.empty() && found != folder + zipName) {
        otherCase_.insert(found);
    }
}

const SourceView::Zip& SourceView::ZipAt(const std::string& path, const std::string& set) {
    auto [known, isNew] = zips_.try_emplace(path);
    Zip& zip = known->second;
    if (!isNew) {
        return zip;
    }
    const std::string folder = path.substr(0, path.size() - set.size() - 4);
    // The folder's listing tells a missing zip, and a zip to open with no look at its path
    // first; where it cannot tell, the cache's look or the open tells a missing zip apart.
    const FileFinder::ListedKind kind = finder_.KindOf(folder, set + ".zip");
    if (kind == FileFinder::ListedKind::Nothing) {
        if (cache_ != nullptr) {
            cache_->Forget(path);
        }
        NoteOtherCase(folder, set + ".zip");
        return zip;
    }
    if (ZipFromCache(path, set, zip)) {
        return zip;
    }
    const Result<bool> opened = zip_.Open(path, kind == FileFinder::ListedKind::File);
    if (!opened.ok() && PathExists(path)) {
        warnings_.Add(path, opened.error());
        // A directory that does not read is the zip's own fault; a cause of the system's may
        // pass.
        if (cache_ != nullptr && opened.failure().errorNumber == 0) {
            bool nothingThere = false;
            if (!zip.key) {
                zip.key = KeyForCache(path, nothingThere);
            }
            if (zip.key) {
                cache_->PutZip(path, *zip.key, ZipRecord{{}, opened.error()});
            }
        }
        return zip;
    }
    if (!opened.ok() || !*opened) {  // a name too long for the system is not there either
        NoteOtherCase(folder, set + ".zip");
        return zip;
    }
    if (cache_ != nullptr && !zip.key) {
        zip.key = KeyOf(*zip_.OpenedInfo());  // the file read, as its descriptor gives it
    }
    ZipRecord record = ZipRecordOf(zip_.Entries());
    TakeEntries(path, record, zip);
    if (zip.key) {
        cache_->PutZip(path, *zip.key, std::move(record));
    }
    return zip;
}

// The zip as the cache knows it, when it knows it under its key (or knows it is not there);
// false when it must be read (its key then taken, unless the cache holds nothing of it).
bool SourceView::ZipFromCache(const std::string& path, const std::string& set, Zip& zip) {
    // Of a zip the cache holds nothing, the key comes from the open: no look at it before.
    if (cache_ != nullptr && !cache_->Holds(path)) {
        return false;
    }
    bool nothingThere = false;
    zip.key = KeyForCache(path, nothingThere);
    if (nothingThere) {
        NoteOtherCase(path.substr(0, path.size() - set.size() - 4), set + ".zip");
        return true;
    }
    const std::shared_ptr<const ZipRecord> record =
        zip.key ? cache_->FindZip(path, *zip.key) : nullptr;
    if (record == nullptr) {
        return false;
    }
    if (!record->failure.empty()) {
        warnings_.Add(path, record->failure);
        return true;
    }
    TakeEntries(path, *record, zip);
    for (const CachedEntry& entry : record->entries) {
        if (entry.verified) {
            zip.verified.emplace(entry.index, true);
        }
    }
    return true;
}

// The zip's file entries, those that cannot be read at all named in the warnings.
void SourceView::TakeEntries(const std::string& path, const ZipRecord& record, Zip& zip) {
    zip.present = true;
    for (const CachedEntry& entry : record.entries) {
        const std::string cause = UnreadableCauseOf(DirEntryOf(entry));
        if (!cause.empty()) {
            warnings_.Add(path, "entry \"" + entry.name + "\": " + cause);
        }
        zip.entries.push_back({entry.name, entry.crc, entry.size, entry.index, !cause.empty()});
    }
    // The keys view the names the zip holds, once they stay where they are.
    for (const Entry& e : zip.entries) {
        zip.keys.push_back({e.name, e.crc});
    }
}

bool SourceView::HasZip(const std::string& set) {
    if (!IsSafeName(set)) {
        return false;
    }
    return std::any_of(folders_.begin(), folders_.end(), [&](const std::string& folder) {
        return ZipAt(folder + set + ".zip", set).present;
    });
}

std::optional<ViewFile> SourceView::FromZip(const std::string& path, const std::string& set,
                                            const RomLine& rom) {
    const Zip& zip = ZipAt(path, set);
    if (!zip.present) {
        return std::nullopt;
    }
    const std::size_t at = MameEntryChoice(zip.keys, rom);
    const Entry* chosen = at < zip.entries.size() ? &zip.entries[at] : nullptr;
    if (chosen == nullptr) {
        return std::nullopt;
    }
    ViewFile file{path, chosen->name, chosen->crc, chosen->size, chosen->unreadable};
    // Only a file that would pass is worth reading: a wrong one is wrong either way.
    if (readData_ && !file.damaged && file.size == rom.size &&
        (rom.IsBadDump() || file.crc == rom.crc)) {
        file.damaged = !Verified(path, zips_[path], *chosen);
    }
    return file;
}

bool SourceView::Verified(const std::string& path, Zip& zip, const Entry& entry) {
    const auto known = zip.verified.find(entry.index);
    if (known != zip.verified.end()) {
        return known->second;
    }
    ThrowIfCancelled(cancel_);
    bool good = false;
    const bool open = zip_.Path() == path || [&] {
        const Result<bool> opened = zip_.Open(path);
        return opened.ok() && *opened;
    }();
    if (open) {
        // With the CRC-32 of its compressed bytes for the cache, so that a rebuild that copies
        // the stream as it is need not inflate it again.
        std::optional<std::uint32_t> storedCrc;
        const ExtractResult result = zip_.Verify(entry.index, zip.key ? &storedCrc : nullptr);
        good = result.ok();
        if (!good) {
            warnings_.Add(path, "entry \"" + entry.name + "\": " + result.cause);
        } else if (zip.key) {
            cache_->MarkVerified(path, *zip.key, static_cast<std::uint32_t>(entry.index),
                                 storedCrc);
        }
    }
    zip.verified.emplace(entry.index, good);
    return good;
}

}  // namespace sw
