#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "base/file_writer.h"
#include "base/memory_budget.h"
#include "base/regular_file.h"
#include "base/result.h"
#include "base/threads.h"

namespace sw {

// Where the compressed stream of an entry of another zip lies, with what its directory says of
// it: the bytes `compressedSize` from `dataOffset` on in the zip `zipPath`, stored (method 0) or
// deflated (8), whose data has the CRC-32 `crc` and `size` bytes.
struct CopiedStream {
    std::string zipPath;
    std::uint64_t dataOffset = 0;
    std::uint64_t compressedSize = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    // The file the stream was found in (see FileIdentity): a zip put in its place since is not
    // copied from.
    FileIdentity file = {};
    // The CRC-32 of the `compressedSize` stored bytes, when a check read every one of them and
    // found the data they give right. The writer then copies those bytes only: a stream whose
    // bytes have changed since fails the write. A read-back that finds them in the written zip
    // knows their data without inflating them again.
    std::optional<std::uint32_t> storedCrc = std::nullopt;
};

// One entry to write: its stored name (which may hold "/") and its bytes, either in memory
// (`bytes`, used when `path` is empty; the caller keeps them until the zip is written) or in the
// regular file `path`. `copy`, when given, is the same bytes already compressed in another zip:
// where the settings let it (KeepsStream), that stream is copied as it is, and the bytes are
// neither read nor compressed; when that zip can no longer be opened, or is no longer the file
// the stream was found in, the bytes are compressed as without a copy. An entry with a copy and
// neither bytes nor a file is that stream alone: it is written only by copying it, and the
// write fails when it cannot be. The stream is taken on trust, unless it comes with the CRC-32
// of its bytes (CopiedStream::storedCrc): the caller reads the zip back.
struct ZipWriteEntry {
    std::string name;
    std::string path = "";
    std::span<const unsigned char> bytes = {};
    std::optional<CopiedStream> copy = std::nullopt;
};

// How the zip is written.
struct ZipWriteSettings {
    int level = 5;  // 0 stores, 1-9 deflate
    // The TorrentZip rules: zlib at level 9 whatever `level` says, entries in the order of their
    // lower-cased names, one fixed date, no extra fields or attributes, and the archive comment
    // that holds the CRC-32 of the central directory.
    bool torrentZip = false;
    // An entry that comes with a copy (ZipWriteEntry::copy) takes that stream as it is when it is
    // deflated and `level` is 1-9, or stored and `level` is 0; never for TorrentZip.
    bool keepCompressed = false;
    // Sizes and offsets from this value on are written in Zip64 fields (the zip format's own
    // limit unless a test lowers it to see those fields written).
    std::uint64_t zip64From = 0xFFFFFFFFu;
    // Entries up to this size are deflated whole in memory (libdeflate, or zlib for TorrentZip);
    // larger ones stream through zlib, a piece at a time. One libdeflate call cannot be called
    // off, so the bound also bounds how long a Stop or Pause waits for a worker in the middle
    // of a ROM: 4 MB at level 9 is about a fifth of a second.
    std::size_t wholeInMemoryUpTo = std::size_t{4} << 20;
    // The zip is synced to the disk before it takes the target's place. Without, its writing
    // back is only started, and the caller syncs it (SyncFile) before anything counts on it:
    // the disk then writes while the caller goes on, reading the zip back say.
    bool syncBeforeRename = true;
    // How many threads beside the caller's may deflate this zip's entries. With any, the
    // entries given in memory that are deflated whole are deflated ahead, side by side, and
    // written in order: the same bytes as without.
    unsigned helpers = 0;
    // What starts the helpers.
    ThreadStarter startHelper = SystemThreads();
};

// One entry as the writer put it into a zip: its name; where its local header starts, and the
// bytes written there; then its stored bytes (compressed or not): how many, and their CRC-32 as
// they went to the file. `copied` when they are the stream of its CopiedStream, read from that
// zip as they were copied. `centralOffset` is where its header starts in the central directory.
struct WrittenZipEntry {
    std::string name;
    std::uint64_t headerOffset = 0;
    std::vector<unsigned char> localHeader;
    std::uint64_t storedSize = 0;
    std::uint32_t storedCrc = 0;
    bool copied = false;
    std::size_t centralOffset = 0;
};

// What the writer put into a zip, byte for byte: its entries, one after another from the start
// of the file, in the order written; then, from `directoryOffset` to the end of the file, the
// central directory and the end records (`directory`; the end records from `endOffset` on).
struct WrittenZipLayout {
    std::vector<WrittenZipEntry> entries;
    std::uint64_t directoryOffset = 0;
    std::vector<unsigned char> directory;
    std::size_t endOffset = 0;
};

// Whether an entry that comes with a copy of `method` (stored 0, deflated 8) goes in as that
// stream: the settings keep compressed data, and the stream is what the level would make of it
// (deflated at 1-9, stored at 0); never for TorrentZip.
bool KeepsStream(const ZipWriteSettings& settings, std::uint16_t method);

// The entry times written: 1980-01-01 00:00 for ordinary zips (the first day a zip records),
// 1996-12-24 23:32 for TorrentZip; as DOS time and date.
constexpr std::uint16_t kPlainDosTime = 0, kPlainDosDate = (0 << 9) | (1 << 5) | 1;
constexpr std::uint16_t kTorrentZipDosTime = 0xBC00, kTorrentZipDosDate = 0x2198;

// Writes zips of the program's own: local headers, the central directory and the end record,
// with Zip64 records for the sizes, offsets and counts that need them. A zip is written to a new
// file beside its target through the FileWriter, synced and renamed over the target (the folder
// is the caller's to sync; see ZipWriteSettings::syncBeforeRename); a failure leaves no part of
// it behind. Keeps its buffers and
// compressors from one zip to the next; one writer serves one thread.
class ZipWriter {
  public:
    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void SetFileWriter(const FileWriter& writer) { writer_ = &writer; }
    // Called now and then while a zip is written.
    void SetProgress(std::function<void()> onProgress) { onProgress_ = std::move(onProgress); }
    // Looked at now and then: once it is cancelled, the zip is not written (a Failure with
    // ECANCELED).
    void SetCancel(const CancelToken* cancel) { cancel_ = cancel; }
    // The budget that the buffers of entries deflated whole (and those deflated ahead) take
    // their room of; an entry it has no room for streams, a piece at a time. None (null)
    // bounds nothing.
    void SetMemoryBudget(MemoryBudget* budget) { budget_ = budget; }

    // Writes `zipPath` anew holding `entries` (in order, or in TorrentZip's order); once it is
    // written, `layout` (when given) tells what went into it. A Failure names the file that
    // could not be read or written and the cause, with its errno.
    Result<void> Write(const std::string& zipPath, std::vector<ZipWriteEntry> entries,
                       const ZipWriteSettings& settings, WrittenZipLayout* layout = nullptr);

  private:
    struct Engine;
    const FileWriter* writer_ = &SystemFileWriter();
    std::function<void()> onProgress_;
    const CancelToken* cancel_ = nullptr;
    MemoryBudget* budget_ = nullptr;
    std::unique_ptr<Engine> engine_;
};

// The order TorrentZip gives entries: by their names in lower case, byte by byte.
bool TorrentZipOrder(const std::string& a, const std::string& b);

}  // namespace sw
