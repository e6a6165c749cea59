#pragma once

// The scan cache, "Setwright.cache" in the program folder: what reading each source file gave
// (a zip's directory, a loose file's CRC-32, a CHD's header and checks), kept from one run to
// the next under the file's key, so that a file that has not changed is not read again.

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/result.h"
#include "base/text.h"
#include "sources/read_warnings.h"
#include "zip/chd_header.h"
#include "zip/chd_integrity.h"
#include "zip/zip_component.h"

namespace sw {

// Which file stands at a path, as stat(2) tells it. A record is used only for a file of the
// same key: a file replaced, written or truncated since has another. The change time is what
// tells a file rewritten in place with its old modification time put back; only root, with the
// clock set back, can keep all five.
struct FileKey {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0, changedNs = 0;
    friend bool operator==(const FileKey&, const FileKey&) = default;
};

FileKey KeyOf(const struct stat& info);

// What one stat of a path found: a regular file (with its key), nothing (ENOENT, ENOTDIR), or
// anything else (another kind of file, or a cause the reader itself must name).
struct FileLook {
    enum State { Regular, Nothing, Other } state = Other;
    FileKey key;
};
FileLook LookAt(const std::string& path);

// One file entry of a zip's central directory, as the readers take it.
struct CachedEntry {
    std::string name;  // as stored
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::uint32_t index = 0;  // its place in the directory (folder entries counted)
    std::uint16_t method = 0, flags = 0;
    // A full check read its data through and found the CRC-32 its directory gives.
    bool verified = false;
    // Of a verified entry stored or deflated, the CRC-32 of its compressed bytes as that check
    // read them: a copy of the stream whose bytes give it again copies what was checked.
    std::optional<std::uint32_t> storedCrc = std::nullopt;
    friend bool operator==(const CachedEntry&, const CachedEntry&) = default;
};

// What reading a zip's directory gave: its file entries in directory order (folder entries
// left out), or why it is not a zip ("" when it is).
struct ZipRecord {
    std::vector<CachedEntry> entries;
    std::string failure;
    friend bool operator==(const ZipRecord&, const ZipRecord&) = default;
};

// The record of a directory read whole.
ZipRecord ZipRecordOf(const std::vector<ZipDirEntry>& entries);
// The directory entry a cached one stands for, as far as the readers look at it (name, CRC-32,
// size, method, flags): what UnreadableCauseOf asks.
ZipDirEntry DirEntryOf(const CachedEntry& entry);

// What reading a CHD gave: its header's SHA-1, version and size, and the strongest check it
// passed.
struct ChdRecord {
    Sha1 sha1{};
    std::uint32_t version = 0;
    std::uint64_t logicalBytes = 0;
    std::uint8_t passed = 0;  // 0: none; 1 + the strongest ChdCheck it passed
    bool Passed(ChdCheck check) const { return passed > static_cast<std::uint8_t>(check); }
    friend bool operator==(const ChdRecord&, const ChdRecord&) = default;
};

// The records of the last runs, read once when the run starts and shared by every thread that
// reads files: lookups may come from any thread at once, and so may new records, which go into
// a table of their own behind a lock. Written back whole (atomically) when the run ends.
class ScanCache {
  public:
    // The time now, in nanoseconds since 1970 (the clock the file system dates files by).
    using Clock = std::function<std::int64_t()>;
    static Clock SystemClock();
    // A file changed less than this before it was read is not recorded: a change made within
    // the same tick of the file system's clock would leave its key as it was.
    static constexpr std::int64_t kSettleNs = 2'000'000'000;

    explicit ScanCache(Clock clock = SystemClock());
    ScanCache(const ScanCache&) = delete;
    ScanCache& operator=(const ScanCache&) = delete;

    // The cache saved at `path`. None there gives an empty cache; one that cannot be read, is
    // damaged, or was written by another program or another version of this one is left unused,
    // with one warning, and written anew by Save.
    static std::unique_ptr<ScanCache> Load(const std::string& path, ReadWarnings& warnings,
                                           Clock clock = SystemClock());

    // The record of the file at `path` made under `key`; none when there is none, it is of
    // another kind, or it was made under another key.
    std::shared_ptr<const ZipRecord> FindZip(const std::string& path, const FileKey& key) const;
    std::optional<std::uint32_t> FindLooseCrc(const std::string& path, const FileKey& key) const;
    std::optional<ChdRecord> FindChd(const std::string& path, const FileKey& key) const;

    // Whether it holds a record of the path at all, of any key: when not, nothing it could say
    // is worth a look at the file before it is read.
    bool Holds(const std::string& path) const;

    // Records what reading the file under `key` gave, in place of what was known of the path.
    // A file changed less than kSettleNs ago (or dated in the future) is not recorded.
    void PutZip(const std::string& path, const FileKey& key, ZipRecord record);
    void PutLoose(const std::string& path, const FileKey& key, std::uint32_t crc);
    void PutChd(const std::string& path, const FileKey& key, const ChdRecord& record);
    // Entry `index` of the zip recorded under `key` was read through and has its CRC-32; its
    // compressed bytes have the CRC-32 `storedCrc`, when that was taken.
    void MarkVerified(const std::string& path, const FileKey& key, std::uint32_t index,
                      std::optional<std::uint32_t> storedCrc = std::nullopt);
    // Nothing stands at `path` now.
    void Forget(const std::string& path);
    // A complete walk of `folders` met the files `met` below them: the records of every other
    // file below them go.
    void ForgetUnmetBelow(const StringList& folders, const std::unordered_set<std::string>& met);

    // True when Save would write something else than the file it was loaded from.
    bool Changed() const;
    // Writes the records atomically to `path`: those of this run, those loaded that are still
    // good and were used in the last year. A Failure names the cause.
    Result<void> Save(const std::string& path) const;

    // How many records it holds (loaded and new, those forgotten left out).
    std::size_t RecordCount() const;
    // How many lookups found a record, and how many files were read and recorded, so far.
    std::size_t Hits() const { return hits_.load(); }
    std::size_t Puts() const { return puts_.load(); }

  private:
    enum class Kind : std::uint8_t { Zip = 1, Loose = 2, Chd = 3 };
    struct Record {
        FileKey key;
        Kind kind = Kind::Zip;
        std::shared_ptr<const ZipRecord> zip;
        std::uint32_t crc = 0;
        ChdRecord chd;
    };
    // A record of the loaded file, where its bytes lie in `blob_`.
    struct Slot {
        std::string_view path;
        std::size_t begin = 0, end = 0;  // the whole record
        std::size_t keyAt = 0;           // its key, day and kind follow
    };
    friend class ScanCacheLoader;

    std::optional<Record> Find(const std::string& path, const FileKey& key, Kind kind) const;
    std::optional<Record> FindLoaded(const std::string& path, const FileKey& key, Kind kind) const;
    bool Settled(const FileKey& key) const;
    // What a lookup of `path` finds without the lock: the slot of its loaded record while this
    // run has put nothing of it, or that it is unknown to both (`unknown`).
    std::optional<std::size_t> LoadedOnly(const std::string& path, bool& unknown) const;
    // With the lock held: `fresh_` now holds `path`.
    void NoteFresh(const std::string& path);
    void Put(const std::string& path, Record record);
    std::uint16_t Today() const;
    std::uint16_t DayOf(const Slot& slot) const;
    bool KeepsLoaded(std::size_t slot, std::uint16_t today) const;

    Clock clock_;
    bool loadedWhole_ = true;  // false: the file was there but left unused
    std::string blob_;         // the loaded file's records
    std::vector<Slot> slots_;
    std::unordered_map<std::string_view, std::size_t> loadedAt_;  // path: its slot
    std::unique_ptr<std::atomic<bool>[]> used_;                   // by slot: looked up this run
    // By slot: `fresh_` holds its path, so that its loaded record no longer counts. A lookup of
    // a loaded path that is not so takes no lock.
    std::unique_ptr<std::atomic<bool>[]> replaced_;
    mutable std::mutex mutex_;
    // This run's records by path; none: the file is gone.
    std::unordered_map<std::string, std::optional<Record>> fresh_;
    // How many paths `fresh_` holds: while none, a path the loaded file does not hold is known
    // to be unknown without the lock.
    std::atomic<std::size_t> freshPaths_{0};
    mutable std::atomic<std::size_t> hits_{0};
    std::atomic<std::size_t> puts_{0};
};

}  // namespace sw
