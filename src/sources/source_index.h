#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.h"
#include "base/text.h"
#include "base/threads.h"
#include "sources/read_warnings.h"
#include "sources/scan_cache.h"
#include "sources/source_walk.h"
#include "zip/chd_header.h"

namespace sw {

// Where the bytes of a ROM may be taken from: an entry of a source zip, read by its index in
// the zip's central directory, or a whole loose file. 24 bytes, so that the places of a large
// collection stay small.
struct RomPlace {
    static constexpr std::uint32_t kWholeFile = 0xFFFFFFFF;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::uint32_t file = 0;            // the zip or the loose file (SourceIndex::FilePath)
    std::uint32_t entry = kWholeFile;  // the entry's index in the zip's directory
    std::uint32_t name = 0;            // where the index keeps its name (SourceIndex::NameOf)
    bool IsZipEntry() const { return entry != kWholeFile; }
};

// A CHD found in the source folders, with what its header says.
struct ChdPlace {
    Sha1 sha1{};
    std::uint32_t file = 0;  // SourceIndex::FilePath
    std::uint32_t version = 0;
    std::uint64_t logicalBytes = 0;
};

struct SourceIndexOptions {
    // The source folders, each searched with all its sub-folders (links followed).
    StringList sourceFolders;
    // Folders never searched wherever they are met (the program's own "New ROMs/" and
    // "Temp/"), known by the folder itself, however its path is spelt or reached.
    StringList skipFolders;
    // The sizes of the database's ROMs: a loose file of one of them has its CRC-32 read;
    // the others are listed with their size alone.
    std::vector<std::uint64_t> romSizes;
    // Threads that read the files, this one among them; 0 gives one per core this process may
    // run on. The index is the same for any count, and for any number the system grants.
    unsigned workers = 0;
    // What starts those threads; a thread it cannot start leaves its share to the others.
    ThreadStarter startThread = SystemThreads();
    // Once it is cancelled, the build stops at the next folder or file; the index then holds
    // what was read so far and says that it is not complete.
    const CancelToken* cancel = nullptr;
    // CHDs ("*.chd") are read for their header; without it they are passed over unread.
    bool readChds = true;
    // What the last runs read: a file it knows under its key is not read again, and what is
    // read goes into it. A complete walk forgets there every file below the source folders that
    // it did not meet. None when null.
    ScanCache* cache = nullptr;
};

// The index of everything in the source folders, for taking a ROM from wherever it lies: every
// zip's central directory (no zip is extracted), every loose file that is not a zip (its size,
// and its CRC-32 when some ROM has that size), and every CHD ("*.chd", its header's SHA-1).
// Folders are searched through symbolic links, each folder once; a link that leads back into
// a folder being searched is a loop, named in the warnings and not followed.
//
// Every file kept is one path (zips, loose files and CHDs alike); a place names its file by
// number. Every file or folder that cannot be read, and anything that is not a regular file
// (a FIFO named "x.zip" is never opened), is named in the warnings with its cause.
class SourceIndex {
  public:
    // Walks the folders and reads the files on `options.workers` threads. Warnings are added
    // in the order of the walk (folders by name), whatever the thread count.
    static SourceIndex Build(const SourceIndexOptions& options, ReadWarnings& warnings);

    // The places of the ROM of this CRC-32 and size, in the order of the walk (the source
    // folders in their order, each folder's names sorted; a zip's entries in its order): zip
    // entries, and loose files whose size was a ROM's.
    std::vector<RomPlace> FindByCrc(std::uint32_t crc, std::uint64_t size) const;
    // The places whose name is `name` (compared by its last component, without regard to case)
    // and whose size is `size`, in the order of the walk: what a ROM with no good dump is known
    // by.
    std::vector<RomPlace> FindByName(std::string_view name, std::uint64_t size) const;
    // The CHDs whose header gives this SHA-1, in the order of the walk.
    std::span<const ChdPlace> FindChd(const Sha1& sha1) const;

    // A file of the index by its number (files are numbered in the order of the walk): its path,
    // and its size when it was read.
    const std::string& FilePath(std::uint32_t file) const { return paths_[file]; }
    std::uint64_t FileSize(std::uint32_t file) const { return sizes_[file]; }
    std::size_t FileCount() const { return paths_.size(); }
    // The lower-cased last component of a place's stored name ("Roms/A.BIN" gives "a.bin"); ""
    // for a name that holds a NUL byte.
    std::string_view NameOf(const RomPlace& place) const;

    // What was indexed: zips read, their file entries, loose files (with and without CRC-32),
    // CHDs read.
    std::size_t ZipCount() const { return zipCount_; }
    std::size_t ZipEntryCount() const { return zipEntryCount_; }
    std::size_t LooseFileCount() const { return looseFileCount_; }
    std::size_t ChdCount() const { return chds_.size(); }
    // False when the build was stopped before its end.
    bool Complete() const { return complete_; }
    // The bytes the index holds on the heap, roughly.
    std::size_t MemoryBytes() const;

  private:
    friend class SourceIndexBuilder;
    std::vector<std::string> paths_;
    std::vector<std::uint64_t> sizes_;
    // The places of the positions of places_ by a 16-bit key (a CRC-32's high bits, a name's
    // hash): the positions of key k are order[starts[k]] to order[starts[k + 1] - 1], in
    // increasing order. Linear to build, and a lookup reads one short bucket.
    struct Buckets {
        static constexpr std::size_t kCount = 1 << 16;
        std::vector<std::uint32_t> order;
        std::vector<std::uint32_t> starts;
        void Fill(const std::vector<std::uint16_t>& keys);
        std::size_t Bytes() const { return (order.capacity() + starts.capacity()) * 4; }
    };
    template <typename Match>
    std::vector<RomPlace> Scan(const Buckets& buckets, std::uint16_t key, Match match) const;

    std::vector<RomPlace> places_;  // in the order of the walk
    Buckets byCrc_;
    Buckets byName_;
    std::string names_;           // NUL-terminated names; offset 0 is ""
    std::vector<ChdPlace> chds_;  // by SHA-1, file
    std::size_t zipCount_ = 0;
    std::size_t zipEntryCount_ = 0;
    std::size_t looseFileCount_ = 0;
    bool complete_ = true;
};

}  // namespace sw
