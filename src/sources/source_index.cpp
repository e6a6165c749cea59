#include "sources/source_index.h"

#include "zip/crc32.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <numeric>
#include <optional>
#include <tuple>
#include <unordered_set>

#include "zip/central_directory.h"
#include "zip/chd_integrity.h"
#include "zip/source_file.h"
#include "zip/zip_component.h"

namespace sw {

namespace {

// Bytes read at a time from a loose file whose CRC-32 is wanted.
constexpr std::size_t kReadChunk = 1 << 20;
// The name offset of a name the index does not keep (it holds a NUL byte).
constexpr std::uint32_t kNoName = 0xFFFFFFFF;

// 16 bits of a name's FNV-1a hash: its bucket in the name lookup.
std::uint16_t NameHash(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return static_cast<std::uint16_t>(hash ^ hash >> 16);
}

// The bucket of a CRC-32 in the CRC lookup: its high bits, which spread evenly.
std::uint16_t CrcBucket(std::uint32_t crc) {
    return static_cast<std::uint16_t>(crc >> 16);
}

// What one file of the walk gave: its places, with name offsets into `names`, or why it
// could not be read.
struct FileResult {
    bool done = false;  // false: not reached before a stop
    std::string cause;  // not empty: the file could not be read
    std::uint64_t size = 0;
    std::vector<RomPlace> places;
    std::string names;                      // NUL-terminated names of the places
    std::vector<std::uint16_t> nameHashes;  // NameHash of each place's name
    std::optional<ChdHeader> chd;
};

// Reads the files of the walk, one at a time; each worker has one, with buffers of its own.
class FileReader {
  public:
    FileReader(const std::vector<std::uint64_t>& romSizes, ScanCache* cache)
        : romSizes_(romSizes), cache_(cache) {}

    FileResult Read(const WalkedFile& file) {
        FileResult result;
        switch (file.kind) {
            case SourceFileKind::Zip:
                ReadZip(file.path, result);
                break;
            case SourceFileKind::Chd:
                ReadChd(file.path, result);
                break;
            case SourceFileKind::Loose:
                ReadLoose(file.path, result);
                break;
        }
        result.done = true;
        return result;
    }

  private:
    static void AddName(FileResult& result, RomPlace& place, const std::string& name) {
        if (name.find('\0') != std::string::npos) {
            place.name = kNoName;
            result.nameHashes.push_back(NameHash(""));
            return;
        }
        result.nameHashes.push_back(NameHash(name));
        place.name = static_cast<std::uint32_t>(result.names.size());
        result.names += name;
        result.names += '\0';
    }

    // The key the cache knows a file by: one stat, when there is a cache.
    std::optional<FileKey> KeyForCache(const std::string& path) const {
        if (cache_ == nullptr)
            return std::nullopt;
        const FileLook look = LookAt(path);
        return look.state == FileLook::Regular ? std::optional<FileKey>(look.key) : std::nullopt;
    }

    static void TakeZip(const ZipRecord& zip, std::uint64_t size, FileResult& result) {
        if (!zip.failure.empty()) {
            result.cause = zip.failure;
            return;
        }
        result.size = size;
        result.places.reserve(zip.entries.size());
        for (const CachedEntry& entry : zip.entries) {
            RomPlace place;
            place.size = entry.size;
            place.crc = entry.crc;
            place.entry = entry.index;
            AddName(result, place, LastNameComponent(entry.name));
            result.places.push_back(place);
        }
    }

    void ReadZip(const std::string& path, FileResult& result) {
        const std::optional<FileKey> key = KeyForCache(path);
        if (const auto known = key ? cache_->FindZip(path, *key) : nullptr) {
            TakeZip(*known, key->size, result);
            return;
        }
        const Result<SourceFile> file = OpenListedSourceFile(path);
        if (!file) {
            result.cause = file.error();
            return;
        }
        result.size = file.value().size();
        errno = 0;  // a failed read sets it; a zip that reads but does not parse leaves it 0
        if (!ReadCentralDirectory(file.value().fd(), file.value().size(), entries_, buffer_)) {
            const int cause = errno;
            result.cause =
                cause != 0 ? std::strerror(cause) : "not a zip file, or its directory is damaged";
            if (key && cause == 0)
                cache_->PutZip(path, *key, ZipRecord{{}, result.cause});
            return;
        }
        if (key && key->size == result.size)
            cache_->PutZip(path, *key, ZipRecordOf(entries_));
        result.places.reserve(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const ZipDirEntry& entry = entries_[i];
            if (IsFolderEntry(entry.FileName))
                continue;
            RomPlace place;
            place.size = entry.UncompressedSize;
            place.crc = entry.CRC32;
            place.entry = static_cast<std::uint32_t>(i);
            AddName(result, place, LastNameComponent(entry.FileName));
            result.places.push_back(place);
        }
    }

    void ReadChd(const std::string& path, FileResult& result) {
        const std::optional<FileKey> key = KeyForCache(path);
        if (const std::optional<ChdRecord> known = key ? cache_->FindChd(path, *key) : std::nullopt;
            known && known->Passed(ChdCheck::Extent)) {
            result.size = key->size;
            result.chd = ChdHeader{};
            result.chd->sha1 = known->sha1;
            result.chd->version = known->version;
            result.chd->logicalBytes = known->logicalBytes;
            return;
        }
        const Result<SourceFile> file = OpenListedSourceFile(path);
        if (!file) {
            result.cause = file.error();
            return;
        }
        result.size = file.value().size();
        Result<ChdHeader> header = ReadChdHeader(file.value().fd());
        if (!header) {
            result.cause = header.error();
            return;
        }
        if (Result<void> whole = CheckChd(file.value().fd(), *header, ChdCheck::Extent); !whole) {
            result.cause = whole.error();
            return;
        }
        result.chd = *header;
        if (key && key->size == result.size)
            cache_->PutChd(path, *key,
                           {header->sha1, header->version, header->logicalBytes,
                            static_cast<std::uint8_t>(1 + static_cast<int>(ChdCheck::Extent))});
    }

    void ReadLoose(const std::string& path, FileResult& result) {
        // A file of no ROM's size is only looked at, never opened.
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            result.cause = std::strerror(errno);
            return;
        }
        if (!S_ISREG(info.st_mode)) {
            result.cause = "not a regular file, so it is not opened";
            return;
        }
        result.size = static_cast<std::uint64_t>(info.st_size);
        if (!std::binary_search(romSizes_.begin(), romSizes_.end(), result.size))
            return;
        const FileKey key = KeyOf(info);
        if (const std::optional<std::uint32_t> known =
                cache_ != nullptr ? cache_->FindLooseCrc(path, key) : std::nullopt) {
            AddLoose(result, path, *known);
            return;
        }
        const Result<SourceFile> file = OpenListedSourceFile(path);
        if (!file) {
            result.cause = file.error();
            return;
        }
        result.size = file.value().size();
        std::uint32_t crc = 0;
        if (!Crc(*file, crc, result.cause))
            return;
        if (cache_ != nullptr && key.size == result.size)
            cache_->PutLoose(path, key, crc);
        AddLoose(result, path, crc);
    }

    static void AddLoose(FileResult& result, const std::string& path, std::uint32_t crc) {
        RomPlace place;
        place.size = result.size;
        place.crc = crc;
        AddName(result, place, LastNameComponent(path));
        result.places.push_back(place);
    }

    bool Crc(const SourceFile& file, std::uint32_t& crc, std::string& cause) {
        chunk_.resize(kReadChunk);
        std::uint32_t value = 0;
        std::uint64_t total = 0;
        for (;;) {
            const ssize_t got = ::read(file.fd(), chunk_.data(), chunk_.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                cause = std::strerror(errno);
                return false;
            }
            if (got == 0)
                break;
            value = Crc32(value, chunk_.data(), static_cast<std::size_t>(got));
            total += static_cast<std::uint64_t>(got);
        }
        if (total != file.size()) {
            cause = "it changed while it was read (" + std::to_string(total) + " bytes, " +
                    std::to_string(file.size()) + " when it was opened)";
            return false;
        }
        crc = static_cast<std::uint32_t>(value);
        return true;
    }

    const std::vector<std::uint64_t>& romSizes_;
    ScanCache* cache_;
    std::vector<ZipDirEntry> entries_;
    std::vector<unsigned char> buffer_;
    std::vector<unsigned char> chunk_;
};

// The files of the walk and their results, taken by the readers while the walk goes on. The
// queues are deques: a file taken and its result slot stay where they are as files are added.
class FileQueue {
  public:
    // Files are handed over in batches of this many, and taken likewise, so that the walk and
    // the readers meet at the lock once per batch, not once per file.
    static constexpr std::size_t kBatch = 16;

    void Push(WalkedFile&& file) {
        pending_.push_back(std::move(file));
        if (pending_.size() >= kBatch)
            Flush();
    }

    // No more files come.
    void Close() {
        Flush();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

    // A reader or the walk failed: the readers stop at their next batch.
    void Fail(std::exception_ptr failure) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_)
                failure_ = std::move(failure);
            closed_ = true;
        }
        ready_.notify_all();
    }

    // The next files not yet taken (at most kBatch) and where their results go: [first, last)
    // of Files() and Results(); false when there are none and none will come.
    bool Take(std::size_t& first, std::size_t& last, const WalkedFile** files, FileResult** slots) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return next_ < files_.size() || closed_; });
        if (failure_ || next_ >= files_.size())
            return false;
        first = next_;
        last = std::min(files_.size(), next_ + kBatch);
        for (std::size_t i = first; i < last; ++i) {
            files[i - first] = &files_[i];
            slots[i - first] = &results_[i];
        }
        next_ = last;
        return true;
    }

    // After every reader is done.
    std::deque<WalkedFile>& Files() { return files_; }
    std::deque<FileResult>& Results() { return results_; }
    void RethrowFailure() const {
        if (failure_)
            std::rethrow_exception(failure_);
    }

  private:
    void Flush() {
        if (pending_.empty())
            return;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            for (WalkedFile& file : pending_) {
                files_.push_back(std::move(file));
                results_.emplace_back();
            }
        }
        pending_.clear();
        ready_.notify_all();
    }

    std::vector<WalkedFile> pending_;  // the walk's own, not yet handed over
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<WalkedFile> files_;
    std::deque<FileResult> results_;
    std::size_t next_ = 0;
    bool closed_ = false;
    std::exception_ptr failure_;
};

void ReadQueued(FileQueue& queue, const std::vector<std::uint64_t>& romSizes,
                const CancelToken* cancel, ScanCache* cache) {
    try {
        FileReader reader(romSizes, cache);
        const WalkedFile* files[FileQueue::kBatch];
        FileResult* slots[FileQueue::kBatch];
        std::size_t first = 0, last = 0;
        while (!IsCancelled(cancel) && queue.Take(first, last, files, slots)) {
            for (std::size_t i = 0; i < last - first && !IsCancelled(cancel); ++i)
                *slots[i] = reader.Read(*files[i]);
        }
    } catch (...) {
        queue.Fail(std::current_exception());
    }
}

unsigned WorkerCount(unsigned asked) {
    return asked != 0 ? asked : UsableCores();
}

// Walks the folders on this thread while up to `workers - 1` others read the files met, then
// reads with them what is left; every result is in its file's slot, so their order is the
// walk's, however many threads the system granted. With a cache, every file met goes into
// `met`, read or not.
SourceWalk WalkAndRead(const SourceIndexOptions& options,
                       const std::vector<std::uint64_t>& romSizes, FileQueue& queue,
                       std::unordered_set<std::string>& met) {
    ThreadGroup readers(options.startThread);
    readers.StartUpTo(WorkerCount(options.workers) - 1,
                      [&] { ReadQueued(queue, romSizes, options.cancel, options.cache); });
    SourceWalk walk;
    try {
        walk = WalkSourceFolders(options.sourceFolders, options.skipFolders, options.cancel,
                                 [&](WalkedFile&& file) {
                                     if (options.cache != nullptr)
                                         met.insert(file.path);
                                     if (options.readChds || file.kind != SourceFileKind::Chd)
                                         queue.Push(std::move(file));
                                 });
        queue.Close();
    } catch (...) {
        queue.Fail(std::current_exception());
    }
    ReadQueued(queue, romSizes, options.cancel, options.cache);
    readers.Join();
    queue.RethrowFailure();
    return walk;
}

}  // namespace

// Puts the results of the walk and of the reading together, in the walk's order.
class SourceIndexBuilder {
  public:
    SourceIndexBuilder(SourceIndex& index, ReadWarnings& warnings, unsigned workers,
                       const ThreadStarter& startThread)
        : index_(index), warnings_(warnings), workers_(workers), startThread_(startThread) {}

    // Takes the file's path and notes where its places go; a file that could not be read goes
    // to the warnings.
    void Add(WalkedFile& file, FileResult& result) {
        if (!result.done)
            return;
        if (!result.cause.empty()) {
            warnings_.Add(file.path, result.cause);
            return;
        }
        const auto number = static_cast<std::uint32_t>(index_.paths_.size());
        index_.paths_.push_back(std::move(file.path));
        index_.sizes_.push_back(result.size);
        if (file.kind == SourceFileKind::Zip) {
            ++index_.zipCount_;
            index_.zipEntryCount_ += result.places.size();
        }
        if (file.kind == SourceFileKind::Loose)
            ++index_.looseFileCount_;
        if (result.chd)
            index_.chds_.push_back(
                {result.chd->sha1, number, result.chd->version, result.chd->logicalBytes});
        copies_.push_back({&result, number, places_, names_});
        places_ += result.places.size();
        names_ += result.names.size();
    }

    // Copies the places and names of every file into the index, then fills the lookups.
    void Finish() {
        index_.places_.resize(places_);
        index_.names_.resize(1 + names_);
        crcKeys_.resize(places_);
        nameKeys_.resize(places_);
        OnWorkers(copies_.size(), [&](std::size_t i) { Copy(copies_[i]); });
        // With one worker, the lookups are filled one after the other on this thread.
        ThreadGroup byCrc(startThread_);
        const bool beside = workers_ > 1 && byCrc.Start([&] { index_.byCrc_.Fill(crcKeys_); });
        index_.byName_.Fill(nameKeys_);
        byCrc.Join();
        if (!beside)
            index_.byCrc_.Fill(crcKeys_);
        std::sort(index_.chds_.begin(), index_.chds_.end(),
                  [](const ChdPlace& a, const ChdPlace& b) {
                      return std::tie(a.sha1, a.file) < std::tie(b.sha1, b.file);
                  });
    }

  private:
    // Where one file's places and names go.
    struct Copy {
        FileResult* result;
        std::uint32_t file;
        std::size_t placesAt;
        std::size_t namesAt;  // after the leading NUL of names_
    };

    void Copy(const Copy& copy) {
        FileResult& result = *copy.result;
        const auto base = static_cast<std::uint32_t>(1 + copy.namesAt);
        std::copy(result.names.begin(), result.names.end(), index_.names_.begin() + base);
        std::copy(result.nameHashes.begin(), result.nameHashes.end(),
                  nameKeys_.begin() + copy.placesAt);
        for (std::size_t i = 0; i < result.places.size(); ++i) {
            RomPlace place = result.places[i];
            place.file = copy.file;
            place.name = place.name == kNoName ? 0 : base + place.name;
            crcKeys_[copy.placesAt + i] = CrcBucket(place.crc);
            index_.places_[copy.placesAt + i] = place;
        }
        result = FileResult{};  // its memory goes now, not at the end of the build
    }

    // Runs work(0) to work(count - 1) on this thread and the workers the system grants, each
    // taking the next not yet taken.
    template <typename Work>
    void OnWorkers(std::size_t count, Work work) {
        std::atomic<std::size_t> next{0};
        RunOnThreads(
            workers_,
            [&] {
                for (std::size_t i; (i = next.fetch_add(64)) < count;)
                    for (std::size_t j = i; j < std::min(count, i + 64); ++j)
                        work(j);
            },
            startThread_);
    }

    SourceIndex& index_;
    ReadWarnings& warnings_;
    unsigned workers_;
    const ThreadStarter& startThread_;
    std::vector<struct Copy> copies_;
    std::size_t places_ = 0;
    std::size_t names_ = 0;
    std::vector<std::uint16_t> crcKeys_;   // CrcBucket of each place, in the order of places_
    std::vector<std::uint16_t> nameKeys_;  // NameHash of each place's name, likewise
};

SourceIndex SourceIndex::Build(const SourceIndexOptions& options, ReadWarnings& warnings) {
    std::vector<std::uint64_t> romSizes = options.romSizes;
    std::sort(romSizes.begin(), romSizes.end());
    romSizes.erase(std::unique(romSizes.begin(), romSizes.end()), romSizes.end());
    FileQueue queue;
    std::unordered_set<std::string> met;
    const SourceWalk walk = WalkAndRead(options, romSizes, queue, met);
    std::deque<WalkedFile>& files = queue.Files();
    std::deque<FileResult>& results = queue.Results();

    SourceIndex index;
    index.names_.assign(1, '\0');
    SourceIndexBuilder builder(index, warnings, WorkerCount(options.workers), options.startThread);
    std::size_t nextWarning = 0;
    for (std::size_t i = 0; i <= files.size(); ++i) {
        for (; nextWarning < walk.warnings.size() && walk.warnings[nextWarning].beforeFile <= i;
             ++nextWarning)
            AddWalkWarning(warnings, walk.warnings[nextWarning]);
        if (i < files.size())
            builder.Add(files[i], results[i]);
    }
    builder.Finish();
    index.complete_ = !walk.stopped && !IsCancelled(options.cancel);
    if (options.cache != nullptr && index.complete_)
        options.cache->ForgetUnmetBelow(options.sourceFolders, met);
    return index;
}

void SourceIndex::Buckets::Fill(const std::vector<std::uint16_t>& keys) {
    starts.assign(kCount + 1, 0);
    for (std::uint16_t key : keys)
        ++starts[key + 1u];
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
    order.resize(keys.size());
    for (std::uint32_t at = 0; at < keys.size(); ++at)
        order[fill[keys[at]]++] = at;
}

template <typename Match>
std::vector<RomPlace> SourceIndex::Scan(const Buckets& buckets, std::uint16_t key,
                                        Match match) const {
    std::vector<RomPlace> found;
    if (buckets.starts.empty())
        return found;
    // Each bucket lists its places in the order of places_, which is the walk's.
    for (std::uint32_t i = buckets.starts[key]; i < buckets.starts[key + 1u]; ++i) {
        const RomPlace& place = places_[buckets.order[i]];
        if (match(place))
            found.push_back(place);
    }
    return found;
}

std::vector<RomPlace> SourceIndex::FindByCrc(std::uint32_t crc, std::uint64_t size) const {
    return Scan(byCrc_, CrcBucket(crc),
                [&](const RomPlace& p) { return p.crc == crc && p.size == size; });
}

std::vector<RomPlace> SourceIndex::FindByName(std::string_view name, std::uint64_t size) const {
    const std::string key = LastNameComponent(std::string(name));
    return Scan(byName_, NameHash(key),
                [&](const RomPlace& p) { return p.size == size && NameOf(p) == key; });
}

std::span<const ChdPlace> SourceIndex::FindChd(const Sha1& sha1) const {
    struct Less {
        bool operator()(const ChdPlace& a, const Sha1& b) const { return a.sha1 < b; }
        bool operator()(const Sha1& a, const ChdPlace& b) const { return a < b.sha1; }
    };
    const auto [first, last] = std::equal_range(chds_.begin(), chds_.end(), sha1, Less{});
    return {first, last};
}

std::string_view SourceIndex::NameOf(const RomPlace& place) const {
    return std::string_view(names_.c_str() + place.name);
}

std::size_t SourceIndex::MemoryBytes() const {
    std::size_t bytes = paths_.capacity() * sizeof(std::string) +
                        sizes_.capacity() * sizeof(std::uint64_t) +
                        places_.capacity() * sizeof(RomPlace) + byCrc_.Bytes() + byName_.Bytes() +
                        names_.capacity() + chds_.capacity() * sizeof(ChdPlace);
    for (const std::string& path : paths_)
        if (path.capacity() > 15)  // longer than the string's own buffer
            bytes += path.capacity() + 1;
    return bytes;
}

}  // namespace sw
