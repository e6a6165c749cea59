#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "base/file_writer.h"
#include "base/memory_budget.h"
#include "base/result.h"
#include "zip/whole_inflater.h"
#include "zip/zip_writer.h"

struct zip;  // libzip's archive handle (zip_t)

namespace sw {

// The Method of an entry whose data the directory does not place (a zip64 field missing).
constexpr std::uint16_t kPlaceUnknown = 0xFFFF;

// One entry of a zip's central directory.
struct ZipDirEntry {
    std::string FileName;  // stored name; a folder entry ends in "/"
    std::uint32_t CRC32 = 0;
    std::uint64_t UncompressedSize = 0;
    // Where and how its data is stored, for reading it straight from the directory.
    std::uint64_t CompressedSize = 0;
    std::uint64_t HeaderOffset = 0;  // of its local header
    std::uint16_t Method = 0;        // 0 stored, 8 deflated, 93 Zstandard, others through the zip
                                     // library; kPlaceUnknown when only the library can find it
    std::uint16_t Flags = 0;         // general-purpose flags (bit 0: encrypted)
};

// What an extraction of one entry came to. `Damaged` is the source zip's fault (its data cannot
// be read or fails its CRC check); `WriteFailed` is the fault of the folder written into (no
// space, no permission, a failing disk). `cause` says why in words.
enum class ExtractStatus { Ok, Damaged, WriteFailed };
struct ExtractResult {
    ExtractStatus status = ExtractStatus::Ok;
    std::string cause;
    bool ok() const { return status == ExtractStatus::Ok; }
};

// The program's zip component: lists a zip's central directory, reads its entries into files or
// in memory, and writes zips of files at a compression level. Each call returns its result or
// why it failed; nothing is shown. Source zips are opened read-only and never changed.
class ZipComponent {
  public:
    ZipComponent();
    ~ZipComponent();
    ZipComponent(const ZipComponent&) = delete;
    ZipComponent& operator=(const ZipComponent&) = delete;

    // Reads the central directory of the zip at `path`, which becomes the current zip: true,
    // and Entries() lists it; false when nothing is at `path`; a Failure when something is
    // there but gives no listing: not a regular file (a FIFO, a folder, ...: it is not opened,
    // and nothing waits), no permission, a read error, not a zip, a damaged directory.
    // Whatever was current before is closed. With `listed`, the caller's listing of the folder
    // gives `path` as a regular file: it is opened without a look at the path first
    // (OpenListedFileForReading), which leaves one fstat, the directory's reads and the close.
    Result<bool> Open(const std::string& path, bool listed = false);
    // Forgets the current zip.
    void Close();

    // The current zip's path and directory entries; "" and none when no zip is current.
    const std::string& Path() const { return path_; }
    const std::vector<ZipDirEntry>& Entries() const { return contents_; }
    // The current zip's size when it was opened; 0 when no zip is current.
    std::uint64_t Size() const;
    // What the look at the current zip's open descriptor gave (its device, inode, times...);
    // null when no zip is current.
    const struct stat* OpenedInfo() const;
    // Syncs the current zip's data to the disk (as SyncFile does): 0, or the errno of the
    // failure (EBADF when no zip is current).
    int SyncToDisk() const;
    // Reads exactly `size` bytes of the current zip at `offset`, from the bytes its open read
    // already where they hold them; false when they are not all there or cannot be read.
    bool ReadBytes(unsigned char* data, std::size_t size, std::uint64_t offset) const;

    // Extracts entry `index` of the current zip into a new file `target`, which must not exist
    // (it is never overwritten, nor a link followed): an entry of `length` bytes or fewer whole,
    // its CRC-32 checked; of a longer one only the first `length` bytes (its CRC-32, which
    // covers all of it, is then not checked), and one with fewer bytes than its directory says
    // is `Damaged`. A damaged entry or a failed write leaves no file behind.
    ExtractResult ExtractLeadingTo(std::size_t index, const std::string& target,
                                   std::uint64_t length);

    // As ExtractLeadingTo, but into `bytes` in memory (emptied first) rather than a file: a
    // deflated entry read whole is inflated straight into them. `bytes` grows to the length
    // read; room for that is the caller's to find.
    ExtractResult ExtractLeadingInto(std::size_t index, std::uint64_t length,
                                     std::vector<unsigned char>& bytes);

    // Reads entry `index` in memory to its end, where its CRC-32 is checked: `Damaged` when its
    // data cannot be read, has another size than its directory says, or fails the check. With
    // `storedCrc`, an entry that passes and whose stored bytes were all read (stored or
    // deflated) also gives the CRC-32 of those bytes, its CompressedSize of them.
    ExtractResult Verify(std::size_t index, std::optional<std::uint32_t>* storedCrc = nullptr);
    // How many entries Verify has been asked to read through so far, by every ZipComponent of
    // the process.
    static std::uint64_t Verifications();

    // Why entry `index` cannot be read at all, "" when it can be tried: it is encrypted, or
    // compressed in a way that is not supported (named). Reading it gives `Damaged` with
    // this cause.
    std::string UnreadableCause(std::size_t index) const;
    // Where the stored data of entry `index` of the current zip lies, for copying it as it is:
    // stored or deflated, not encrypted, its local header found and its data within the zip.
    // Nothing when it is none of these.
    std::optional<CopiedStream> StreamOf(std::size_t index);

    // Reads entry `index` in memory to its end, as Verify does, and gives the CRC-32 and the
    // size computed from its bytes.
    ExtractResult DataCrc(std::size_t index, std::uint32_t& crc, std::uint64_t& size);

    // The CRC-32 of the first `length` bytes of entry `index`, read in memory; an entry with
    // fewer bytes is `Damaged`.
    ExtractResult LeadingCrc(std::size_t index, std::uint64_t length, std::uint32_t& crc);

    // Writes the zip `zipPath` anew with each entry's bytes under its name, in order, at `level`
    // (0 stores, 1-9 deflate); a zip already there is replaced, never added to. The zip is
    // written to a new file beside it through the FileWriter, synced to the disk and renamed
    // over `zipPath` (the folder is the caller's to sync), so a failure leaves no part of it.
    // Every file named must exist; with no entries nothing is written. Each entry is dated
    // 1980-01-01 00:00, so the same files give the same zip. The current zip is closed first, and a
    // zip that is current is never written. A Failure carries the errno of the system call that
    // failed (0 when libzip gave none); a write called off (SetCancel) throws Cancellation.
    Result<void> Write(const std::string& zipPath, std::vector<ZipWriteEntry> entries, int level);
    // As above, written as `settings` say (the level, TorrentZip: see ZipWriter), and what went
    // into it told in `layout` when given.
    Result<void> Write(const std::string& zipPath, std::vector<ZipWriteEntry> entries,
                       const ZipWriteSettings& settings, WrittenZipLayout* layout = nullptr);

    // Called now and then during long extractions and compressions, so that a window can
    // handle pending input.
    void SetProgress(std::function<void()> onProgress) { onProgress_ = std::move(onProgress); }
    // Looked at between the pieces of long extractions and compressions: once it is cancelled,
    // the extraction or the write in hand throws Cancellation, leaving no file of it behind.
    void SetCancel(const CancelToken* cancel) { cancel_ = cancel; }

    // The writer that extractions and written zips go through; the file system's own unless a
    // test sets one.
    void SetFileWriter(const FileWriter& writer) { writer_ = &writer; }

    // The budget that the buffers growing with the entries take their room of: the directory
    // of the current zip, the buffers of entries inflated whole (larger ones stream when it has
    // too little room left), the written zips' buffers (see ZipWriter::SetMemoryBudget). None
    // (null, the default) bounds nothing.
    void SetMemoryBudget(MemoryBudget* budget);

  private:
    struct Archive;
    void Progress() const;
    bool Cancelled() const { return IsCancelled(cancel_); }
    bool OpenForExtraction();
    bool SameEntry(std::size_t index) const;
    template <typename Consume>
    ExtractResult ReadEntry(std::size_t index, Consume consume,
                            std::optional<std::uint32_t>* storedCrc = nullptr);
    ExtractResult LocateData(const ZipDirEntry& entry, std::uint64_t& start) const;
    static bool InflatesWhole(const ZipDirEntry& entry);
    ExtractResult InflateWhole(const ZipDirEntry& entry, std::uint64_t offset,
                               const unsigned char*& data, std::uint32_t* storedSum = nullptr);
    bool InflateWholeInto(std::size_t index, std::vector<unsigned char>& bytes,
                          ExtractResult& result);
    void ChargeDirectory();
    template <typename Consume>
    ExtractResult ReadStraight(std::size_t index, Consume& consume,
                               std::optional<std::uint32_t>* storedCrc = nullptr);
    template <typename Consume>
    ExtractResult ReadThroughLibrary(std::size_t index, Consume& consume);

    std::string path_;
    std::vector<ZipDirEntry> contents_;
    std::unique_ptr<Archive> archive_;
    std::function<void()> onProgress_;
    const CancelToken* cancel_ = nullptr;
    const FileWriter* writer_ = &SystemFileWriter();
    ZipWriter zipWriter_;                 // writes the output zips
    std::vector<unsigned char> scratch_;  // reused by each listing: the current zip's tail
    std::vector<char> chunk_;             // reused by each extraction
    std::vector<unsigned char> input_;    // compressed bytes, reused likewise
    WholeInflater inflater_;              // inflates the entries held whole in memory
    MemoryBudget* budget_ = nullptr;
    MemoryCharge directoryRoom_;  // what the current zip's directory holds of the budget
};

// Why an entry cannot be read at all, "" when it can be tried (see UnreadableCause): told by
// its directory entry alone.
std::string UnreadableCauseOf(const ZipDirEntry& entry);

// The last component of a stored name (what follows the last "/" or "\"), in lower case.
std::string LastNameComponent(const std::string& storedName);

// A stored name of a folder entry (ends in "/" or "\").
bool IsFolderEntry(const std::string& storedName);

}  // namespace sw
