// The scan cache's records, their lookups from many threads, and the file they are kept in.
//
// The file: a header of kHeaderSize bytes (the magic, the format's number, the program's
// version, the length and CRC-32 of what follows, the number of records), then the records,
// each "varint length of the rest | varint path length | path | key (5 x 8 bytes) | day of last
// use (2 bytes) | kind (1 byte) | body". A zip's body is its failure text and its entries, each
// "name | CRC-32 | size | index after the previous one | method | flags | verified", where
// verified is 0 (not), 1 (verified) or 2 (verified, the CRC-32 of its compressed bytes next); a
// loose file's its CRC-32; a CHD's its SHA-1, version, size and the check it passed. Numbers are
// little-endian; lengths, sizes and small numbers are LEB128 varints.

#include "sources/scan_cache.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/atomic_write.h"
#include "base/regular_file.h"
#include "setwright_version.h"
#include "zip/crc32.h"

namespace sw {

namespace {

constexpr char kMagic[8] = {'S', 'W', 'S', 'C', 'A', 'C', 'H', 'E'};
// Raised whenever the records' layout changes.
constexpr std::uint32_t kFormat = 2;
constexpr std::size_t kVersionBytes = 16;
// 44 bytes: the format's number stands at 8, the version at 12, the payload's length at 28, its
// CRC-32 at 36 and the record count at 40. Load reads by these offsets, and Save must write in the
// same order.
constexpr std::size_t kHeaderSize = 8 + 4 + kVersionBytes + 8 + 4 + 4;
constexpr std::size_t kKeyBytes = 40;
// Larger than any cache of a real collection; a file claiming more is not read.
constexpr std::uint64_t kMaxPayload = std::uint64_t{1} << 31;
constexpr std::int64_t kDayNs = 86'400'000'000'000;
// A record unused this many days goes; one used has its day of use written anew only once it
// is this old, so that a run that reads nothing new writes nothing.
constexpr int kKeepDays = 365;
// Changed compares with ">", so a use 14 days after the stamp asks for no save and one after 15
// does. A save made for another reason restamps each used record whatever its age.
constexpr int kRestampDays = 14;

class Writer {
  public:
    explicit Writer(std::string& out) : out_(out) {}
    // Seven bits a byte, lowest first, the high bit set while more follow: 300 becomes AC 02. Zero
    // still takes one byte.
    void Varint(std::uint64_t value) {
        while (value >= 0x80) {
            out_ += static_cast<char>(value | 0x80);
            value >>= 7;
        }
        out_ += static_cast<char>(value);
    }
    // The width comes from the argument's type unless given, so changing a field's type changes
    // the file's layout. Shifting makes the bytes little-endian on any machine, and a negative
    // time keeps its bits through the unsigned cast.
    template <typename T>
    void Fixed(T value, std::size_t bytes = sizeof(T)) {
        const auto bits = static_cast<std::uint64_t>(value);
        for (std::size_t i = 0; i < bytes; ++i)
            out_ += static_cast<char>(bits >> (8 * i));
    }
    void Text(std::string_view text) {
        Varint(text.size());
        out_ += text;
    }
    void Bytes(const void* data, std::size_t size) {
        out_.append(static_cast<const char*>(data), size);
    }

  private:
    std::string& out_;
};

// Reads what Writer wrote, never past `end`; once anything is out of bounds, ok() is false and
// every further read gives zeros.
class Reader {
  public:
    // `at` must not lie beyond the end of `bytes`, for Has subtracts it from the size. The bytes
    // are only viewed and must outlive the reader.
    Reader(std::string_view bytes, std::size_t at = 0) : bytes_(bytes), at_(at) {}
    bool ok() const { return ok_; }
    std::size_t at() const { return at_; }
    std::uint64_t Varint() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (!Has(1))
                return 0;
            const auto byte = static_cast<unsigned char>(bytes_[at_++]);
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0)
                return value;
        }
        // Ten bytes have all said that more follow: no 64-bit number is that long, so this is
        // damage.
        ok_ = false;
        return 0;
    }
    std::uint64_t Fixed(std::size_t bytes) {
        if (!Has(bytes))
            return 0;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[at_ + i]))
                     << (8 * i);
        at_ += bytes;
        return value;
    }
    // The result views the reader's bytes and copies nothing. A caller that keeps the text longer
    // than those bytes must copy it.
    std::string_view Text() {
        const std::uint64_t size = Varint();
        if (!Has(size))
            return {};
        const std::string_view text = bytes_.substr(at_, size);
        at_ += size;
        return text;
    }
    // Out of bounds, `data` is left as it was and the position stays, so the caller must ask ok()
    // before it uses what it got.
    void Bytes(void* data, std::size_t size) {
        if (Has(size))
            std::memcpy(data, bytes_.data() + at_, size);
        at_ += ok_ ? size : 0;
    }

  private:
    // The size is compared with what is left rather than added to the position, since a damaged
    // length near 2^64 would wrap the sum round and pass. Once false, ok_ stays false.
    bool Has(std::uint64_t size) {
        ok_ = ok_ && size <= bytes_.size() - at_;
        return ok_;
    }
    std::string_view bytes_;
    std::size_t at_;
    bool ok_ = true;
};

std::int64_t Nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// ReadKey takes the fields in this same order, and their 40 bytes together must stay kKeyBytes, by
// which DayOf and Save step over the key to the day.
void WriteKey(Writer& out, const FileKey& key) {
    out.Fixed(key.device);
    out.Fixed(key.inode);
    out.Fixed(key.size);
    out.Fixed(key.modifiedNs);
    out.Fixed(key.changedNs);
}

FileKey ReadKey(Reader& in) {
    FileKey key;
    key.device = in.Fixed(8);
    key.inode = in.Fixed(8);
    key.size = in.Fixed(8);
    key.modifiedNs = static_cast<std::int64_t>(in.Fixed(8));
    key.changedNs = static_cast<std::int64_t>(in.Fixed(8));
    return key;
}

void WriteZip(Writer& out, const ZipRecord& zip) {
    out.Text(zip.failure);
    out.Varint(zip.entries.size());
    std::uint64_t next = 0;
    for (const CachedEntry& entry : zip.entries) {
        out.Text(entry.name);
        out.Fixed(entry.crc);
        out.Varint(entry.size);
        // Stored as the gap after the previous entry: indexes 0, 2, 3 (1 being a folder) are
        // written as 0, 1, 0, so each usually takes one byte.
        out.Varint(entry.index - next);  // entries come in directory order
        out.Varint(entry.method);
        out.Varint(entry.flags);
        out.Fixed<std::uint8_t>(!entry.verified ? 0 : entry.storedCrc ? 2 : 1);
        if (entry.verified && entry.storedCrc)
            out.Fixed(*entry.storedCrc);
        // Widened first, so that the index 0xFFFFFFFF plus one does not wrap to 0.
        next = std::uint64_t{entry.index} + 1;
    }
}

// False when the body does not read; `zip` may then be partly filled and must be thrown away, as
// FindLoaded does.
bool ReadZip(Reader& in, ZipRecord& zip) {
    zip.failure = in.Text();
    const std::uint64_t count = in.Varint();
    // Each entry takes at least 9 bytes: a count beyond what is left is damage, not a size.
    if (!in.ok() || count > (std::uint64_t{1} << 32))
        return false;
    // At most 65536 entries are reserved ahead, so a wrong count cannot claim much memory; a
    // longer list grows as its entries are really read.
    zip.entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1 << 16)));
    std::uint64_t next = 0;
    for (std::uint64_t i = 0; i < count && in.ok(); ++i) {
        CachedEntry entry;
        entry.name = in.Text();
        entry.crc = static_cast<std::uint32_t>(in.Fixed(4));
        entry.size = in.Varint();
        const std::uint64_t index = next + in.Varint();
        entry.method = static_cast<std::uint16_t>(in.Varint());
        entry.flags = static_cast<std::uint16_t>(in.Varint());
        const std::uint64_t verified = in.Fixed(1);
        // The index is summed in 64 bits and checked before it is cut to 32, or a damaged gap
        // could come out as the index of another entry.
        if (index > 0xFFFFFFFFu || verified > 2)
            return false;
        if (verified == 2)
            entry.storedCrc = static_cast<std::uint32_t>(in.Fixed(4));
        entry.index = static_cast<std::uint32_t>(index);
        entry.verified = verified != 0;
        next = index + 1;
        zip.entries.push_back(std::move(entry));
    }
    return in.ok();
}

// Padded with zeros or cut to exactly 16 bytes, so that Load can compare the whole field. Versions
// that agree in their first 16 characters count as the same.
std::string ProgramVersion() {
    std::string version(SETWRIGHT_VERSION);
    version.resize(kVersionBytes, '\0');
    return version;
}

// The text up to the first zero; a version that fills the whole field has none, and the minimum
// then takes all 16 bytes.
std::string VersionText(std::string_view stored) {
    return std::string(stored.substr(0, std::min(stored.find('\0'), stored.size())));
}

}  // namespace

// A file replaced by another usually shows in the inode, one rewritten in place in its size or
// times. The change time also catches a rewrite after which the modification time was set back.
FileKey KeyOf(const struct stat& info) {
    return FileKey{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                   static_cast<std::uint64_t>(info.st_size), Nanoseconds(info.st_mtim),
                   Nanoseconds(info.st_ctim)};
}

// stat follows links, so the key is that of the file a link leads to. ENOTDIR, where a part of the
// path is a plain file, also means nothing is there; another error, such as a folder without
// permission, gives Other, so that no record is dropped for it.
FileLook LookAt(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const bool nothing = errno == ENOENT || errno == ENOTDIR;
        return {nothing ? FileLook::Nothing : FileLook::Other, {}};
    }
    return {S_ISREG(info.st_mode) ? FileLook::Regular : FileLook::Other, KeyOf(info)};
}

ZipRecord ZipRecordOf(const std::vector<ZipDirEntry>& entries) {
    ZipRecord record;
    record.entries.reserve(entries.size());
    // Folder entries are left out but still counted: `i` stays the position in the zip's own
    // directory, by which the entry is later read and marked verified. With a folder at 0, the
    // first file keeps index 1.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ZipDirEntry& entry = entries[i];
        if (IsFolderEntry(entry.FileName))
            continue;
        record.entries.push_back({entry.FileName, entry.UncompressedSize, entry.CRC32,
                                  static_cast<std::uint32_t>(i), entry.Method, entry.Flags, false,
                                  std::nullopt});
    }
    return record;
}

// Fills the five fields the cache keeps of a directory entry and leaves the others at their
// defaults, so the result does not suffice to find the entry's data in the zip.
ZipDirEntry DirEntryOf(const CachedEntry& entry) {
    ZipDirEntry dir;
    dir.FileName = entry.name;
    dir.CRC32 = entry.crc;
    dir.UncompressedSize = entry.size;
    dir.Method = entry.method;
    dir.Flags = entry.flags;
    return dir;
}

// The wall clock, not a monotonic one, because its value is compared with file times in Settled
// and turned into calendar days in Today.
ScanCache::Clock ScanCache::SystemClock() {
    return [] {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return Nanoseconds(now);
    };
}

ScanCache::ScanCache(Clock clock) : clock_(std::move(clock)) {}

// --- Loading --------------------------------------------------------------------------------

// Reads a saved cache into a ScanCache: checks its header and CRC-32, and notes where each
// record lies; the records themselves are parsed when they are looked up.
class ScanCacheLoader {
  public:
    // Keeps a reference to `path`, so the loader must not outlive the string it was given.
    ScanCacheLoader(ScanCache& cache, const std::string& path) : cache_(cache), path_(path) {}

    // "" when it was loaded, or was not there; else why it was left unused.
    std::string Load() {
        Result<RegularFile> file = OpenRegularFileForReading(path_);
        if (!file)
            return IsNothingThere(file.failure()) ? "" : file.error();
        const int fd = file.value().fd.get();
        const std::uint64_t size = file.value().size;
        if (size == 0)
            return Damaged("it is empty");
        // A file shorter than a header is still read as far as it goes, so that a short file of
        // another kind is told as not a scan cache, and only one that begins with the magic as cut
        // short.
        std::string header(std::min<std::uint64_t>(size, kHeaderSize), '\0');
        if (!ReadAll(fd, header.data(), header.size(), 0))
            return Damaged(std::strerror(errno));
        if (header.size() < sizeof kMagic || header.compare(0, 8, std::string_view(kMagic, 8)) != 0)
            return "it is not a scan cache of this program";
        if (size < kHeaderSize)
            return Damaged("it is cut short");
        Reader in(header, 8);
        const std::uint64_t format = in.Fixed(4);
        const std::string version = VersionText(std::string_view(header).substr(12, kVersionBytes));
        in = Reader(header, 12 + kVersionBytes);
        const std::uint64_t payload = in.Fixed(8);
        const auto crc = static_cast<std::uint32_t>(in.Fixed(4));
        const std::uint64_t records = in.Fixed(4);
        // Asked before the length and the CRC-32, so that a cache of another version is told as
        // such and not as damaged.
        if (format != kFormat || header.compare(12, kVersionBytes, ProgramVersion()) != 0)
            return "it was written by another version of Setwright (" + version + ")";
        // Both checks come before the resize: the memory taken is bounded by the file's real size
        // and by kMaxPayload, not by what the header claims.
        if (payload > kMaxPayload || payload != size - kHeaderSize)
            return Damaged("its length is not the one its header gives");
        cache_.blob_.resize(payload);
        if (!ReadAll(fd, cache_.blob_.data(), payload, kHeaderSize))
            return Damaged(std::strerror(errno));
        // Covers the whole payload once, here; the lookups later parse single records without a
        // checksum of their own.
        if (Crc32(0, cache_.blob_.data(), cache_.blob_.size()) != crc)
            return Damaged("its CRC-32 is wrong");
        return ReadSlots(records) ? "" : Damaged("a record does not read");
    }

  private:
    static std::string Damaged(const std::string& why) { return "it is damaged (" + why + ")"; }

    // Reads exactly `size` bytes, going on after a short read or an interrupted one. False leaves
    // the cause in errno, which Load puts into words.
    static bool ReadAll(int fd, char* data, std::uint64_t size, std::uint64_t offset) {
        while (size > 0) {
            const ssize_t got = ::pread(fd, data, size, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                // An early end of the file sets no errno of its own, so one is given here for the
                // message.
                errno = got == 0 ? EIO : errno;
                return false;
            }
            data += got;
            size -= static_cast<std::uint64_t>(got);
            offset += static_cast<std::uint64_t>(got);
        }
        return true;
    }

    // Notes each record's place; every record must lie whole in the file, once per path, and
    // the last one end where the file does.
    bool ReadSlots(std::uint64_t count) {
        // Positions kept in the slots count from the start of this blob, so blob_ must not change
        // once the slots are made. An empty payload with a count of 0 passes and gives no slots.
        const std::string_view blob = cache_.blob_;
        // No record takes fewer than 45 bytes: two lengths, the key, the day and the kind. A
        // payload of 450 bytes can thus hold at most 10, and a larger count is refused before
        // anything is reserved for it.
        if (count > blob.size() / (2 + kKeyBytes + 3))
            return false;
        cache_.slots_.reserve(count);
        cache_.loadedAt_.reserve(count);
        Reader in(blob);
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t length = in.Varint();
            const std::size_t begin = in.at();
            if (!in.ok() || length > blob.size() - begin)
                return false;
            // The view ends where this record does, so a wrong path length cannot run into the
            // next record; it begins at the blob's start, so that at() gives places in the whole
            // blob.
            Reader record(blob.substr(0, begin + length), begin);
            const std::string_view path = record.Text();
            const std::size_t keyAt = record.at();
            // After the path there must be room for key, day and kind, which lets DayOf and Save
            // reach the day without a check. The subtraction cannot wrap, as ok() has been asked
            // first.
            if (!record.ok() || path.empty() || length - (keyAt - begin) < kKeyBytes + 3)
                return false;
            const ScanCache::Slot slot{path, begin, begin + length, keyAt};
            // The index emplaced is the one the push below gives the slot. A path met twice
            // refuses the whole file, since either record could be the outdated one.
            if (!cache_.loadedAt_.emplace(path, cache_.slots_.size()).second)
                return false;
            cache_.slots_.push_back(slot);
            in = Reader(blob, begin + length);
        }
        if (in.at() != blob.size())
            return false;
        // make_unique sets every flag to false. Plain arrays serve because atomics cannot be
        // moved, as a growing vector would need; their size is fixed from here on.
        cache_.used_ = std::make_unique<std::atomic<bool>[]>(cache_.slots_.size());
        cache_.replaced_ = std::make_unique<std::atomic<bool>[]>(cache_.slots_.size());
        return true;
    }

    ScanCache& cache_;
    const std::string& path_;
};

std::unique_ptr<ScanCache> ScanCache::Load(const std::string& path, ReadWarnings& warnings,
                                           Clock clock) {
    auto cache = std::make_unique<ScanCache>(std::move(clock));
    // A missing file gives no cause and so an empty cache without a warning.
    if (const std::string cause = ScanCacheLoader(*cache, path).Load(); !cause.empty()) {
        // The failed loader may have filled some slots already, so a new cache is returned rather
        // than that one. With loadedWhole_ false, Changed asks for a save even if the run records
        // nothing, and the unusable file is replaced.
        auto empty = std::make_unique<ScanCache>(std::move(cache->clock_));
        empty->loadedWhole_ = false;
        warnings.Add(path, cause + ": every file is read again, and the cache written anew");
        return empty;
    }
    return cache;
}

// --- Lookups ------------------------------------------------------------------------------------

std::optional<std::size_t> ScanCache::LoadedOnly(const std::string& path, bool& unknown) const {
    // Gives the slot when the loaded record still stands. `unknown` is set when the path was not
    // loaded and this run has put nothing at all, so no record can exist. With neither, the caller
    // must take the lock and look in fresh_. No lock is needed here because loadedAt_ does not
    // change after loading.
    const auto at = loadedAt_.find(path);
    unknown = at == loadedAt_.end() && freshPaths_.load(std::memory_order_acquire) == 0;
    if (at == loadedAt_.end() || replaced_[at->second].load(std::memory_order_acquire))
        return std::nullopt;
    return at->second;
}

// Must be called with the lock held and after fresh_ has been changed: a thread that sees the flag
// or the count goes to fresh_ and must find the entry there. Forgotten paths count too, and as
// nothing is erased from fresh_, the count never falls.
void ScanCache::NoteFresh(const std::string& path) {
    if (const auto at = loadedAt_.find(path); at != loadedAt_.end())
        replaced_[at->second].store(true, std::memory_order_release);
    freshPaths_.store(fresh_.size(), std::memory_order_release);
}

bool ScanCache::Holds(const std::string& path) const {
    // The loaded records first, read without the lock: a path among them is worth the look
    // (a record of this run may say it is gone; the look then finds that too).
    if (loadedAt_.contains(path))
        return true;
    if (freshPaths_.load(std::memory_order_acquire) == 0)
        return false;
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto fresh = fresh_.find(path);
    return fresh != fresh_.end() && fresh->second.has_value();
}

std::optional<ScanCache::Record> ScanCache::Find(const std::string& path, const FileKey& key,
                                                 Kind kind) const {
    // Most lookups are of files this run has put nothing of: read without the lock, which every
    // worker would otherwise take for every file.
    bool unknown = false;
    // The optional is asked whether it holds a value, so slot 0 counts as found.
    if (LoadedOnly(path, unknown) || unknown) {
        std::optional<Record> loaded = unknown ? std::nullopt : FindLoaded(path, key, kind);
        if (loaded)
            ++hits_;
        return loaded;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (const auto fresh = fresh_.find(path); fresh != fresh_.end()) {
            // An entry of this run decides alone, even when it is empty or its key or kind
            // differs: falling back to the loaded record would bring back what Put or Forget has
            // replaced.
            if (!fresh->second || fresh->second->key != key || fresh->second->kind != kind)
                return std::nullopt;
            ++hits_;
            return fresh->second;
        }
    }
    std::optional<Record> loaded = FindLoaded(path, key, kind);
    if (loaded)
        ++hits_;
    return loaded;
}

// A record of the loaded file: read only, so any thread may parse it at any time.
std::optional<ScanCache::Record> ScanCache::FindLoaded(const std::string& path, const FileKey& key,
                                                       Kind kind) const {
    const auto at = loadedAt_.find(path);
    if (at == loadedAt_.end())
        return std::nullopt;
    const Slot& slot = slots_[at->second];
    // Starts at the key, as the path is already known to match, and cannot read past this record's
    // end.
    Reader in(std::string_view(blob_).substr(0, slot.end), slot.keyAt);
    Record record;
    record.key = ReadKey(in);
    in.Fixed(2);  // the day of its last use
    record.kind = static_cast<Kind>(in.Fixed(1));
    // Compared before the body is parsed, so a changed file costs no parsing of its entry list.
    if (record.key != key || record.kind != kind)
        return std::nullopt;
    switch (kind) {
        case Kind::Zip: {
            auto zip = std::make_shared<ZipRecord>();
            if (!ReadZip(in, *zip))
                return std::nullopt;
            record.zip = std::move(zip);
            break;
        }
        case Kind::Loose:
            record.crc = static_cast<std::uint32_t>(in.Fixed(4));
            break;
        case Kind::Chd:
            in.Bytes(record.chd.sha1.data(), record.chd.sha1.size());
            record.chd.version = static_cast<std::uint32_t>(in.Fixed(4));
            record.chd.logicalBytes = in.Fixed(8);
            record.chd.passed = static_cast<std::uint8_t>(in.Fixed(1));
            break;
    }
    if (!in.ok() || in.at() != slot.end)
        return std::nullopt;
    // Set only once the whole record has been read, so one that does not parse is left to age and
    // go. Relaxed order is enough: the flag guards no other data.
    used_[at->second].store(true, std::memory_order_relaxed);
    return record;
}

// The record is shared and constant: a caller may go on reading it while another thread replaces
// it, since MarkVerified changes a copy.
std::shared_ptr<const ZipRecord> ScanCache::FindZip(const std::string& path,
                                                    const FileKey& key) const {
    std::optional<Record> record = Find(path, key, Kind::Zip);
    return record ? record->zip : nullptr;
}

std::optional<std::uint32_t> ScanCache::FindLooseCrc(const std::string& path,
                                                     const FileKey& key) const {
    const std::optional<Record> record = Find(path, key, Kind::Loose);
    return record ? std::optional<std::uint32_t>(record->crc) : std::nullopt;
}

std::optional<ChdRecord> ScanCache::FindChd(const std::string& path, const FileKey& key) const {
    const std::optional<Record> record = Find(path, key, Kind::Chd);
    return record ? std::optional<ChdRecord>(record->chd) : std::nullopt;
}

// --- New records ------------------------------------------------------------------------------

bool ScanCache::Settled(const FileKey& key) const {
    // The newer of the two times must lie at least kSettleNs back. A file written just now can be
    // written again at the same size within one tick of its times, and its key would then stand
    // for other bytes. A time in the future is unsettled too.
    return std::max(key.modifiedNs, key.changedNs) <= clock_() - kSettleNs;
}

void ScanCache::Put(const std::string& path, Record record) {
    // Worked out before `record` is moved from below, and before the lock, which then covers only
    // the change itself.
    const bool settled = Settled(record.key);
    const std::lock_guard<std::mutex> lock(mutex_);
    // Unsettled, what was known of the path is dropped all the same: it is of another file.
    fresh_[path] = settled ? std::optional<Record>(std::move(record)) : std::nullopt;
    // Under the same lock as the change to fresh_, so that no lookup sees the flag without the new
    // entry.
    NoteFresh(path);
    puts_ += settled ? 1 : 0;
}

void ScanCache::PutZip(const std::string& path, const FileKey& key, ZipRecord zip) {
    Record record{key, Kind::Zip, std::make_shared<const ZipRecord>(std::move(zip)), 0, {}};
    Put(path, std::move(record));
}

void ScanCache::PutLoose(const std::string& path, const FileKey& key, std::uint32_t crc) {
    Put(path, Record{key, Kind::Loose, nullptr, crc, {}});
}

void ScanCache::PutChd(const std::string& path, const FileKey& key, const ChdRecord& chd) {
    Put(path, Record{key, Kind::Chd, nullptr, 0, chd});
}

void ScanCache::MarkVerified(const std::string& path, const FileKey& key, std::uint32_t index,
                             std::optional<std::uint32_t> storedCrc) {
    // Held from the lookup to the store: two threads marking different entries of one zip would
    // otherwise each copy the old record, and the later store would lose the other's mark.
    const std::lock_guard<std::mutex> lock(mutex_);
    // An entry of this run goes first even when empty, so a mark does not bring a forgotten zip
    // back. A key that no longer matches drops the mark without a word.
    std::optional<Record> record;
    if (const auto fresh = fresh_.find(path); fresh != fresh_.end())
        record = fresh->second;
    else
        record = FindLoaded(path, key, Kind::Zip);
    if (!record || record->key != key || record->kind != Kind::Zip)
        return;
    // `index` is the place in the zip's directory, which differs from the place in this list once
    // a folder entry was left out, so the entry is searched for.
    const auto marked = std::find_if(record->zip->entries.begin(), record->zip->entries.end(),
                                     [&](const CachedEntry& e) { return e.index == index; });
    if (marked == record->zip->entries.end() ||
        (marked->verified && (!storedCrc || marked->storedCrc == storedCrc)))
        return;  // nothing new
    // Copied, because callers of FindZip may still be reading the old record.
    auto zip = std::make_shared<ZipRecord>(*record->zip);
    CachedEntry& entry =
        zip->entries[static_cast<std::size_t>(marked - record->zip->entries.begin())];
    entry.verified = true;
    // A check that gives no CRC-32 of the compressed bytes keeps the one already known.
    entry.storedCrc = storedCrc ? storedCrc : entry.storedCrc;
    record->zip = std::move(zip);
    // Stored without Put's test of age: the record was settled when it was first put or loaded,
    // and its key has not changed.
    fresh_[path] = std::move(record);
    NoteFresh(path);
}

void ScanCache::Forget(const std::string& path) {
    // A path known to neither needs no lock: a missing zip of every set a collection lacks.
    if (!loadedAt_.contains(path) && freshPaths_.load(std::memory_order_acquire) == 0)
        return;
    const std::lock_guard<std::mutex> lock(mutex_);
    // The entry is emptied, not erased: an erased one would let Save copy the loaded record again.
    // The flag and the count were set when it was made, so they need no update.
    if (const auto fresh = fresh_.find(path); fresh != fresh_.end())
        fresh->second = std::nullopt;
    else if (loadedAt_.contains(path)) {
        // Only a loaded path needs an empty entry to hide its record; for any other path there is
        // nothing to hide.
        fresh_.emplace(path, std::nullopt);
        NoteFresh(path);
    }
}

void ScanCache::ForgetUnmetBelow(const StringList& folders,
                                 const std::unordered_set<std::string>& met) {
    // Each folder gets its closing slash, so that "/roms" does not also cover "/roms2/a.zip". An
    // empty name is passed over, as it would become "/" and cover every absolute path.
    StringList walked;
    for (const std::string& folder : folders)
        if (!folder.empty())
            walked.push_back(folder.ends_with('/') ? folder : folder + "/");
    // A path outside the walked folders is not unmet: this run did not look there, so its record
    // stays.
    const auto unmet = [&](std::string_view path) {
        return std::any_of(walked.begin(), walked.end(),
                           [&](const std::string& f) { return path.starts_with(f); }) &&
               !met.contains(std::string(path));
    };
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [path, record] : fresh_)
        if (record && unmet(path))
            record.reset();
    // try_emplace leaves an entry of this run alone; the loop above has dealt with it. NoteFresh
    // is called only for those newly hidden.
    for (const Slot& slot : slots_)
        if (unmet(slot.path) && fresh_.try_emplace(std::string(slot.path), std::nullopt).second)
            NoteFresh(std::string(slot.path));
}

// --- Saving ----------------------------------------------------------------------------------

std::uint16_t ScanCache::Today() const {
    // Days since 1970, held within the two bytes the file gives them; a clock set before 1970
    // gives day 0.
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(clock_() / kDayNs, 0, 0xFFFF));
}

std::uint16_t ScanCache::DayOf(const Slot& slot) const {
    Reader in(blob_, slot.keyAt + kKeyBytes);
    return static_cast<std::uint16_t>(in.Fixed(2));
}

// A loaded record that this run did not replace is kept while it was used within the year.
bool ScanCache::KeepsLoaded(std::size_t slot, std::uint16_t today) const {
    // Reads fresh_, so the caller must hold the lock. Any entry there, even an empty one, stands
    // in the loaded record's place.
    if (fresh_.contains(std::string(slots_[slot].path)))
        return false;
    // A record stamped on day 20000 is kept through day 20365 and goes on day 20366 unless used.
    // The difference is a signed int, so a stamp later than today, after the clock was set back,
    // is kept.
    return used_[slot].load(std::memory_order_relaxed) || today - DayOf(slots_[slot]) <= kKeepDays;
}

bool ScanCache::Changed() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Empty entries count as well: a record that was forgotten must also leave the file.
    if (!loadedWhole_ || !fresh_.empty())
        return true;
    const std::uint16_t today = Today();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const bool used = used_[i].load(std::memory_order_relaxed);
        if (!KeepsLoaded(i, today) || (used && today - DayOf(slots_[i]) > kRestampDays))
            return true;
    }
    return false;
}

Result<void> ScanCache::Save(const std::string& path) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::uint16_t today = Today();
    // Room for the header, which is filled in last, since the length, the CRC-32 and the count are
    // known only then.
    std::string file(kHeaderSize, '\0');
    file.reserve(kHeaderSize + blob_.size() + fresh_.size() * 400);
    std::uint32_t records = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (!KeepsLoaded(i, today))
            continue;
        const Slot& slot = slots_[i];
        // slot.begin lies after the record's length, so the length is written anew before the
        // copied bytes.
        Writer(file).Varint(slot.end - slot.begin);
        // Where the day will stand in the new file, worked out before the append moves the end.
        // For the first record, with a one-byte length, a path of 10 bytes puts it at 45 + 1 + 10
        // + 40 = 96.
        const std::size_t start = file.size() + (slot.keyAt + kKeyBytes - slot.begin);
        file.append(blob_, slot.begin, slot.end - slot.begin);
        // Only the day is changed, low byte first as Fixed writes it. A record not used is copied
        // with its old day, so its age goes on counting between runs.
        if (used_[i].load(std::memory_order_relaxed)) {
            file[start] = static_cast<char>(today);
            file[start + 1] = static_cast<char>(today >> 8);
        }
        ++records;
    }
    std::string body;
    for (const auto& [name, record] : fresh_) {
        // A forgotten path is simply not written.
        if (!record)
            continue;
        body.clear();
        Writer out(body);
        out.Text(name);
        WriteKey(out, record->key);
        out.Fixed(today);
        out.Fixed(static_cast<std::uint8_t>(record->kind));
        // The bodies must match, field for field and width for width, what FindLoaded reads;
        // another layout needs kFormat raised.
        switch (record->kind) {
            case Kind::Zip:
                WriteZip(out, *record->zip);
                break;
            case Kind::Loose:
                out.Fixed(record->crc);
                break;
            case Kind::Chd:
                out.Bytes(record->chd.sha1.data(), record->chd.sha1.size());
                out.Fixed(record->chd.version);
                out.Fixed(record->chd.logicalBytes);
                out.Fixed(record->chd.passed);
                break;
        }
        // The record is built apart first because its length goes before it.
        Writer(file).Varint(body.size());
        file += body;
        ++records;
    }
    std::string header;
    Writer out(header);
    out.Bytes(kMagic, sizeof kMagic);
    out.Fixed(kFormat);
    header += ProgramVersion();
    out.Fixed<std::uint64_t>(file.size() - kHeaderSize);
    out.Fixed(Crc32(0, file.data() + kHeaderSize, file.size() - kHeaderSize));
    out.Fixed(records);
    // The header must come to exactly kHeaderSize bytes: any other length would shift the records
    // away from where Load looks for them.
    file.replace(0, kHeaderSize, header);
    // What is held in memory stays as it was, so Changed still answers true after a save that was
    // needed.
    return WriteFileAtomically(path, file);
}

// Counts the records a save would start from, before old ones go. With three loaded, one of them
// replaced, one forgotten, and one new path, that is 1 untouched and 2 of this run: 3.
std::size_t ScanCache::RecordCount() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::size_t count = 0;
    for (const Slot& slot : slots_)
        count += fresh_.contains(std::string(slot.path)) ? 0 : 1;
    for (const auto& [name, record] : fresh_)
        count += record ? 1 : 0;
    return count;
}

}  // namespace sw
