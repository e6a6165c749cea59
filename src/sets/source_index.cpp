/*
 * Builds a searchable index of the ROMs and CHDs in the source folders and answers lookups by
 * CRC-32, name or SHA-1. Build walks the folders, reads the files on several threads into one slot
 * each, and then joins the slots on a single thread in the walk's order, so thread timing does not
 * change the result. Places refer to files by number and to names by offset into one shared pool.
 * Finish sorts the places by CRC, then builds the name order as positions in that sorted table,
 * and sorts the CHDs; the Find methods rely on these orders.
 */
#include "sets/source_index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <tuple>

#include "zip/central_directory.h"
#include "zip/source_file.h"
#include "zip/zip_component.h"

namespace sw {

namespace {

// Bytes read at a time from a loose file whose CRC-32 is wanted.
constexpr std::size_t kReadChunk = 1 << 20;
// The name offset of a name the index does not keep (it holds a NUL byte).
constexpr std::uint32_t kNoName = 0xFFFFFFFF;

// What one file of the walk gave: its places, with name offsets into `names`, or why it
// could not be read.
struct FileResult {
    bool done = false;  // false: not reached before a stop
    std::string cause;  // not empty: the file could not be read
    std::uint64_t size = 0;
    std::vector<RomPlace> places;
    std::string names;  // NUL-terminated names of the places
    std::optional<ChdHeader> chd;
};

// Reads the files of the walk, one at a time; each worker has one, with buffers of its own.
class FileReader {
  public:
    // Keeps a reference to the sizes, which must outlive the reader and be sorted, as ReadLoose
    // searches them by halves.
    explicit FileReader(const std::vector<std::uint64_t>& romSizes) : romSizes_(romSizes) {}

    // `done` is set for a file that failed as well: `cause` tells that apart, while `done` left
    // false means no worker read the file.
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
    // The offset counts within this file's own names and is moved to the shared pool by AddPlaces.
    // "a.bin" then "b.bin" get 0 and 6, the NUL after each name included. A name with a NUL inside
    // would be cut short when read back, so it is not stored.
    static void AddName(FileResult& result, RomPlace& place, const std::string& name) {
        if (name.find('\0') != std::string::npos) {
            place.name = kNoName;
            return;
        }
        place.name = static_cast<std::uint32_t>(result.names.size());
        result.names += name;
        result.names += '\0';
    }

    void ReadZip(const std::string& path, FileResult& result) {
        const Result<SourceFile> file = OpenListedSourceFile(path);
        if (!file) {
            result.cause = file.error();
            return;
        }
        result.size = file.value().size();
        errno = 0;  // a failed read sets it; a zip that reads but does not parse leaves it 0
        if (!ReadCentralDirectory(file.value().fd(), file.value().size(), entries_, buffer_)) {
            result.cause =
                errno != 0 ? std::strerror(errno) : "not a zip file, or its directory is damaged";
            return;
        }
        result.places.reserve(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const ZipDirEntry& entry = entries_[i];
            if (IsFolderEntry(entry.FileName))
                continue;
            RomPlace place;
            // Size and CRC come from the zip's directory, so no entry is unpacked to index it.
            place.size = entry.UncompressedSize;
            place.crc = entry.CRC32;
            // The position in the whole directory, folder entries counted, and not the position
            // among the places: after one folder entry the first ROM has entry 1.
            place.entry = static_cast<std::uint32_t>(i);
            AddName(result, place, LastNameComponent(entry.FileName));
            result.places.push_back(place);
        }
    }

    // Gives no places, so a CHD can be found by its SHA-1 but not by CRC or name.
    void ReadChd(const std::string& path, FileResult& result) {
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
        result.chd = *header;
    }

    void ReadLoose(const std::string& path, FileResult& result) {
        // A file of no ROM's size is only looked at, never opened.
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            result.cause = std::strerror(errno);
            return;
        }
        // Opening a FIFO can block until something writes to it, so the file type is settled from
        // stat before any open.
        if (!S_ISREG(info.st_mode)) {
            result.cause = "not a regular file, so it is not opened";
            return;
        }
        result.size = static_cast<std::uint64_t>(info.st_size);
        // No cause is set here: a file of another size is still listed and counted in the index,
        // only without a place.
        if (!std::binary_search(romSizes_.begin(), romSizes_.end(), result.size))
            return;
        const Result<SourceFile> file = OpenListedSourceFile(path);
        if (!file) {
            result.cause = file.error();
            return;
        }
        // Taken again from the opened file, since it may have changed after stat; Crc measures
        // what it reads against this size.
        result.size = file.value().size();
        std::uint32_t crc = 0;
        if (!Crc(*file, crc, result.cause))
            return;
        RomPlace place;
        place.size = result.size;
        place.crc = crc;
        AddName(result, place, LastNameComponent(path));
        result.places.push_back(place);
    }

    bool Crc(const SourceFile& file, std::uint32_t& crc, std::string& cause) {
        chunk_.resize(kReadChunk);
        // With a null buffer zlib returns the starting value of a CRC-32.
        uLong value = crc32_z(0, Z_NULL, 0);
        std::uint64_t total = 0;
        for (;;) {
            const ssize_t got = ::read(file.fd(), chunk_.data(), chunk_.size());
            // A signal broke off the read before any byte came, so it is simply tried again.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                cause = std::strerror(errno);
                return false;
            }
            if (got == 0)
                break;
            value = crc32_z(value, chunk_.data(), static_cast<std::size_t>(got));
            total += static_cast<std::uint64_t>(got);
        }
        // A different total means that the CRC belongs to other bytes than the size the place
        // would carry, so the file is reported and not indexed.
        if (total != file.size()) {
            cause = "it changed while it was read (" + std::to_string(total) + " bytes, " +
                    std::to_string(file.size()) + " when it was opened)";
            return false;
        }
        // uLong can be 64 bits wide; the CRC fills only the low 32, so the cast loses nothing.
        crc = static_cast<std::uint32_t>(value);
        return true;
    }

    const std::vector<std::uint64_t>& romSizes_;
    // These buffers are reused from file to file to save allocations, which is why a reader must
    // not be shared between threads.
    std::vector<ZipDirEntry> entries_;
    std::vector<unsigned char> buffer_;
    std::vector<unsigned char> chunk_;
};

// 0 asks for one worker per hardware thread, and hardware_concurrency may itself give 0, hence the
// floor of 1. There are no more workers than files, but at least one: 8 asked for 3 files gives 3,
// and no files gives 1.
unsigned WorkerCount(unsigned asked, std::size_t files) {
    unsigned count = asked != 0 ? asked : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>(count, std::max<std::size_t>(files, 1)));
}

// Relaxed order is enough because the flag guards no other data; a null pointer means that no stop
// can be asked for.
bool StopAsked(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// Reads every file of the walk on `workers` threads, each taking the next file not yet taken;
// each result goes to the file's own slot, so the order of the results is the walk's.
std::vector<FileResult> ReadFiles(const std::vector<WalkedFile>& files,
                                  const std::vector<std::uint64_t>& romSizes, unsigned workers,
                                  const std::atomic<bool>* stop) {
    // Sized before the threads start and not resized after, so workers can write to different
    // slots without a lock.
    std::vector<FileResult> results(files.size());
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto work = [&] {
        // An exception that left a std::thread's function would end the program, so it is kept
        // here and thrown again by the calling thread after the join.
        try {
            FileReader reader(romSizes);
            for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
                // The index is already taken, but its slot stays not done, and the builder passes
                // over it.
                if (StopAsked(stop))
                    return;
                results[i] = reader.Read(files[i]);
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureMutex);
            failure = std::current_exception();
            // Makes the other workers' next fetch_add run past the end, so each stops after the
            // file it is reading.
            next = files.size();
        }
    };
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread does a worker's share itself.
    for (unsigned i = 1; i < workers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
    return results;
}

// File and entry break ties between equal CRC and size, so the order is fully determined although
// std::sort is not stable. FindByCrc depends on CRC and size coming first.
auto CrcKey(const RomPlace& p) {
    return std::tie(p.crc, p.size, p.file, p.entry);
}

// 16 bits of a name's FNV-1a hash: the bucket of the name order.
std::uint16_t NameHash(std::string_view name) {
    // Works on raw bytes, so letter case matters. The cast keeps a negative char from spreading
    // its sign bits, and the last step folds the high half into the low 16 bits.
    std::uint32_t hash = 2166136261u;
    for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return static_cast<std::uint16_t>(hash ^ hash >> 16);
}

// Sorts `items` by a 16-bit first key, `key(item)`, in one counting pass, then each run of
// one key by `less`. The keys used here (a CRC-32's high bits, a name's hash) spread the items
// evenly, so that the runs are short and the sort takes linear time.
template <typename T, typename Key, typename Less>
void BucketSort(std::vector<T>& items, Key key, Less less) {
    // Counts go one slot up, so that after the sums bucket b spans starts[b] to starts[b + 1].
    // Keys 2, 0, 2 give starts 0, 1, 1, 3: bucket 0 holds position 0, bucket 1 is empty, bucket 2
    // holds positions 1 and 2. Positions are 32 bits wide, so there must be fewer than 2^32 items.
    constexpr std::size_t kBuckets = 1 << 16;
    std::vector<std::uint32_t> starts(kBuckets + 1, 0);
    for (const T& item : items)
        ++starts[key(item) + 1u];
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    // A moving copy: `fill` advances as items are put down, while `starts` must stay as it is to
    // bound the runs sorted below.
    std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
    std::vector<T> sorted(items.size());
    for (T& item : items)
        sorted[fill[key(item)]++] = std::move(item);
    // The whole comes out in the order of `less` only if the key is the leading part of that
    // order, as a CRC's high bits are of CrcKey.
    for (std::size_t b = 0; b < kBuckets; ++b)
        std::sort(sorted.begin() + starts[b], sorted.begin() + starts[b + 1], less);
    items.swap(sorted);
}

}  // namespace

// Puts the results of the walk and of the reading together, in the walk's order.
class SourceIndexBuilder {
  public:
    SourceIndexBuilder(SourceIndex& index, ReadWarnings& warnings)
        : index_(index), warnings_(warnings) {}

    // Must run before the first Add, which empties the results. It counts only files that were
    // read without a cause, the ones Add will list.
    void Reserve(const std::vector<FileResult>& results) {
        std::size_t files = 0, places = 0, names = 0;
        for (const FileResult& result : results) {
            files += result.done && result.cause.empty();
            places += result.places.size();
            names += result.names.size();
        }
        index_.paths_.reserve(files);
        index_.sizes_.reserve(files);
        index_.kinds_.reserve(files);
        index_.places_.reserve(places);
        index_.names_.reserve(index_.names_.size() + names);
    }

    // Takes the file's path and its result.
    void Add(WalkedFile& file, FileResult& result) {
        if (!result.done)
            return;
        if (!result.cause.empty()) {
            warnings_.Add(file.path, result.cause);
            return;
        }
        // The file's number is its index in paths_, sizes_ and kinds_, which must therefore grow
        // together. Files with a warning get no number.
        const auto number = static_cast<std::uint32_t>(index_.paths_.size());
        index_.paths_.push_back(std::move(file.path));
        index_.sizes_.push_back(result.size);
        index_.kinds_.push_back(file.kind);
        if (file.kind == SourceFileKind::Zip)
            ++index_.zipCount_;
        if (file.kind == SourceFileKind::Loose)
            ++index_.looseFileCount_;
        if (result.chd)
            index_.chds_.push_back(
                {result.chd->sha1, number, result.chd->version, result.chd->logicalBytes});
        AddPlaces(number, result);
    }

    void Finish() {
        // CRC 0x12345678 goes to bucket 0x1234. This sort must come before SortByName, whose
        // result holds positions in places_ and would point at the wrong places after any later
        // reordering.
        BucketSort(
            index_.places_, [](const RomPlace& p) { return p.crc >> 16; },
            [](const RomPlace& a, const RomPlace& b) { return CrcKey(a) < CrcKey(b); });
        SortByName();
        std::sort(index_.chds_.begin(), index_.chds_.end(),
                  [](const ChdPlace& a, const ChdPlace& b) {
                      return std::tie(a.sha1, a.file) < std::tie(b.sha1, b.file);
                  });
        index_.places_.shrink_to_fit();
        index_.names_.shrink_to_fit();
        index_.paths_.shrink_to_fit();
        index_.sizes_.shrink_to_fit();
        index_.kinds_.shrink_to_fit();
    }

  private:
    void AddPlaces(std::uint32_t number, FileResult& result) {
        // Where this file's names begin in the pool. As the pool opens with one NUL, the first
        // file's base is 1, and a name at its offset 6 ends up at 7.
        const auto base = static_cast<std::uint32_t>(index_.names_.size());
        index_.names_ += result.names;
        for (RomPlace place : result.places) {
            place.file = number;
            // Offset 0 is that opening NUL, so NameOf gives an empty name for a place whose name
            // was not kept.
            place.name = place.name == kNoName ? 0 : base + place.name;
            if (place.IsZipEntry())
                ++index_.zipEntryCount_;
            index_.places_.push_back(place);
        }
        result = FileResult{};  // its memory goes now, not at the end of the build
    }

    // The name order: the places by their name's hash, each hash's in the CRC order.
    void SortByName() {
        const std::vector<RomPlace>& places = index_.places_;
        // Kept because each hash is needed twice, once to count the buckets and once to fill them.
        std::vector<std::uint16_t> hashes(places.size());
        for (std::size_t i = 0; i < places.size(); ++i)
            hashes[i] = NameHash(index_.NameOf(places[i]));
        std::vector<std::uint32_t>& starts = index_.nameStarts_;
        starts.assign(SourceIndex::kNameBuckets + 1, 0);
        for (std::uint16_t hash : hashes)
            ++starts[hash + 1u];
        std::partial_sum(starts.begin(), starts.end(), starts.begin());
        std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
        index_.byName_.resize(places.size());
        // Going through the places in their sorted order is what leaves each bucket in CRC order
        // without another sort.
        for (std::uint32_t at = 0; at < places.size(); ++at)
            index_.byName_[fill[hashes[at]]++] = at;
    }

    SourceIndex& index_;
    ReadWarnings& warnings_;
};

SourceIndex SourceIndex::Build(const SourceIndexOptions& options, ReadWarnings& warnings) {
    SourceWalk walk = WalkSourceFolders(options.sourceFolders, options.skipFolders, options.stop);
    // A sorted copy without repeats, as ReadLoose's binary search needs it; the caller's sizes may
    // come in any order.
    std::vector<std::uint64_t> romSizes = options.romSizes;
    std::sort(romSizes.begin(), romSizes.end());
    romSizes.erase(std::unique(romSizes.begin(), romSizes.end()), romSizes.end());
    std::vector<FileResult> results = ReadFiles(
        walk.files, romSizes, WorkerCount(options.workers, walk.files.size()), options.stop);

    SourceIndex index;
    index.names_.assign(1, '\0');
    SourceIndexBuilder builder(index, warnings);
    builder.Reserve(results);
    std::size_t nextWarning = 0;
    // Runs one step past the last file so that walk warnings that follow it are given too: with 2
    // files, a warning with beforeFile 2 comes out at i = 2, where no file is added. The others
    // come out just before the file they precede.
    for (std::size_t i = 0; i <= walk.files.size(); ++i) {
        for (; nextWarning < walk.warnings.size() && walk.warnings[nextWarning].beforeFile <= i;
             ++nextWarning)
            warnings.Add(walk.warnings[nextWarning].path, walk.warnings[nextWarning].cause);
        if (i < walk.files.size())
            builder.Add(walk.files[i], results[i]);
    }
    builder.Finish();
    // A stop asked for at any time up to here marks the index as not complete, even if every file
    // had been read by then.
    index.complete_ = !walk.stopped && !StopAsked(options.stop);
    return index;
}

// Gives the run of places with this CRC and size, in file and entry order, or an empty span. The
// span points into the index and is valid only while the index is.
std::span<const RomPlace> SourceIndex::FindByCrc(std::uint32_t crc, std::uint64_t size) const {
    struct Less {
        using Key = std::pair<std::uint32_t, std::uint64_t>;
        // equal_range compares place with key and key with place, so both overloads are needed,
        // and both must agree with the order CrcKey gave the places.
        bool operator()(const RomPlace& a, const Key& b) const {
            return std::tie(a.crc, a.size) < std::tie(b.first, b.second);
        }
        bool operator()(const Key& a, const RomPlace& b) const {
            return std::tie(a.first, a.second) < std::tie(b.crc, b.size);
        }
    };
    const auto [first, last] =
        std::equal_range(places_.begin(), places_.end(), std::make_pair(crc, size), Less{});
    return {first, last};
}

// Looks only in the bucket of the name's hash. The key is cut to its last component as the stored
// names were, so "x/a.bin" finds "a.bin".
std::vector<RomPlace> SourceIndex::FindByName(std::string_view name, std::uint64_t size) const {
    const std::string key = LastNameComponent(std::string(name));
    std::vector<RomPlace> found;
    // An index that did not go through Finish has no buckets, and reading nameStarts_ below would
    // run outside it.
    if (nameStarts_.empty())
        return found;
    const std::uint16_t hash = NameHash(key);
    for (std::uint32_t i = nameStarts_[hash]; i < nameStarts_[hash + 1u]; ++i) {
        const RomPlace& place = places_[byName_[i]];
        // Different names can share a 16-bit hash, so the name itself is compared, after the
        // cheaper test of the size.
        if (place.size == size && NameOf(place) == key)
            found.push_back(place);
    }
    // The bucket is in CRC order; callers get the matches in the walk's order instead.
    std::sort(found.begin(), found.end(), [](const RomPlace& a, const RomPlace& b) {
        return std::tie(a.file, a.entry) < std::tie(b.file, b.entry);
    });
    return found;
}

// Several files may hold the same CHD; they come in the walk's order, as Finish sorts equal SHA-1s
// by file number.
std::span<const ChdPlace> SourceIndex::FindChd(const Sha1& sha1) const {
    struct Less {
        bool operator()(const ChdPlace& a, const Sha1& b) const { return a.sha1 < b; }
        bool operator()(const Sha1& a, const ChdPlace& b) const { return a < b.sha1; }
    };
    const auto [first, last] = std::equal_range(chds_.begin(), chds_.end(), sha1, Less{});
    return {first, last};
}

// Reads from the offset up to the next NUL. The view points into the pool, so it must not outlive
// the index.
std::string_view SourceIndex::NameOf(const RomPlace& place) const {
    return std::string_view(names_.c_str() + place.name);
}

std::size_t SourceIndex::MemoryBytes() const {
    // Counts capacity and not size, since reserved room takes memory whether used or not.
    std::size_t bytes =
        paths_.capacity() * sizeof(std::string) + sizes_.capacity() * sizeof(std::uint64_t) +
        kinds_.capacity() * sizeof(SourceFileKind) + places_.capacity() * sizeof(RomPlace) +
        byName_.capacity() * sizeof(std::uint32_t) + names_.capacity() +
        chds_.capacity() * sizeof(ChdPlace);
    for (const std::string& path : paths_)
        if (path.capacity() > 15)  // longer than the string's own buffer
            bytes += path.capacity() + 1;
    return bytes;
}

}  // namespace sw
