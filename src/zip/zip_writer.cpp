// The program's own zip writer: each entry deflated whole in memory (libdeflate) or streamed
// through zlib, then the central directory and the end records, Zip64 where a field needs it.

#include "zip/zip_writer.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/copy_range.h"
#include "base/durable_file.h"
#include "base/regular_file.h"
#include "base/text.h"
#include "zip/central_directory.h"
#include "zip/entry_source.h"
#include "zip/zip_format.h"
#include "zip/zip_output_file.h"
#include "zip/zlib_deflate.h"

namespace sw {

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;
// Below this many bytes to deflate, a zip is not worth starting threads for.
constexpr std::uint64_t kWorthDeflatingAhead = std::uint64_t{1} << 20;
// Ordinary zips say they were made on Unix, with the mode a file of the user's own gets.
constexpr std::uint16_t kMadeOnUnix = 3 << 8;
// The Unix mode sits in the upper 16 bits: 0100644 is a regular file with rw-r--r--, which gives
// 0x81A40000.
constexpr std::uint32_t kUnixFileAttributes = 0100644u << 16;

// Low byte first on whatever machine this runs, as zip fields require. Put32 and Put64 build on
// it, so kLocalSignature 0x04034b50 comes out as the bytes 50 4B 03 04.
void Put16(std::vector<unsigned char>& out, std::uint16_t value) {
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void Put32(std::vector<unsigned char>& out, std::uint32_t value) {
    Put16(out, static_cast<std::uint16_t>(value));
    Put16(out, static_cast<std::uint16_t>(value >> 16));
}

void Put64(std::vector<unsigned char>& out, std::uint64_t value) {
    Put32(out, static_cast<std::uint32_t>(value));
    Put32(out, static_cast<std::uint32_t>(value >> 32));
}

void PutBytes(std::vector<unsigned char>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Reads errno before anything else, since building the message may allocate and change it. Call it
// straight after the failed system call, with no other call between.
Failure SystemFailure(const std::string& what) {
    const int cause = errno;
    return Failure{what + ": " + std::strerror(cause), cause};
}

// What one written entry needs in the central directory, with what a read-back of it needs:
// its local header as written, the CRC-32 of its stored bytes, whether they were copied.
struct WrittenEntry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0, size = 0, offset = 0;
    std::uint16_t method = kMethodStored;
    std::vector<unsigned char> localHeader = {};
    std::uint32_t storedCrc = 0;
    bool copied = false;
};

}  // namespace

// Compares the lowered characters as unsigned bytes, so bytes from 0x80 up sort after ASCII.
// Lowering matters for what lies between the two cases: "_" (0x5F) sorts before "Z", which counts
// as "z" (0x7A), though plain "Z" is 0x5A. Names that differ just in case are equal here.
bool TorrentZipOrder(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(LowerAscii(x)) <
               static_cast<unsigned char>(LowerAscii(y));
    });
}

// One zip being written: the entries one after another, then the directory and the end.
struct ZipWriter::Engine {
    std::vector<unsigned char> input, output, header;
    // What `input` and `output` hold of the memory budget, when they hold a whole entry.
    MemoryCharge inputRoom, outputRoom;
    // One slot for each level from 0 to 9, filled when that level is first used and freed with the
    // Engine.
    std::array<libdeflate_compressor*, 10> compressors{};

    // Lets go of the buffers of whole entries, so that they hold no room between zips.
    void Trim() {
        for (auto* buffer : {&input, &output}) {
            if (buffer->capacity() > kChunk)
                std::vector<unsigned char>().swap(*buffer);
        }
        inputRoom.Release();
        outputRoom.Release();
    }

    ~Engine() {
        for (libdeflate_compressor* compressor : compressors)
            if (compressor != nullptr)
                libdeflate_free_compressor(compressor);
    }
    // `level` must be from 0 to 9, as ZipJob::Level ensures. A failed allocation gives null and
    // leaves the slot empty, so the next call tries again.
    libdeflate_compressor* Compressor(int level) {
        if (compressors[level] == nullptr)
            compressors[level] = libdeflate_alloc_compressor(level);
        return compressors[level];
    }
};

namespace {

// The entries deflated ahead of their turn, from `from` to `end`: each one's deflated bytes by
// its place less `from` (none for those deflated in their turn), each holding its room of the
// memory budget until it is written.
struct DeflatedAhead {
    std::size_t from = 0, end = 0;
    std::vector<std::optional<std::vector<unsigned char>>> ready;
    std::vector<MemoryCharge> rooms;
    const std::vector<unsigned char>* Of(std::size_t i) const {
        return i - from < ready.size() && ready[i - from] ? &*ready[i - from] : nullptr;
    }
    void Written(std::size_t i) {
        if (i - from < ready.size()) {
            ready[i - from].reset();
            rooms[i - from].Release();
        }
    }
};

struct ZipJob {
    const ZipWriteSettings& settings;
    ZipOutputFile& out;
    std::vector<unsigned char>& input;
    std::vector<unsigned char>& output;
    std::vector<unsigned char>& header;
    const std::function<void()>& progress;
    const CancelToken* cancel;
    MemoryBudget* budget;
    MemoryCharge& inputRoom;  // what `input` and `output` hold of the budget
    MemoryCharge& outputRoom;
    std::function<libdeflate_compressor*(int)> compressor;
    std::vector<WrittenEntry> written = {};
    std::string sourcePath = "";  // the zip that streams are being copied from
    UniqueFd sourceFd{-1};
    FileIdentity sourceIdentity = {};

    int Level() const { return settings.torrentZip ? 9 : std::clamp(settings.level, 0, 9); }
    std::uint16_t Flags() const { return settings.torrentZip ? kFlagMaximumCompression : 0; }
    std::uint16_t Time() const { return settings.torrentZip ? kTorrentZipDosTime : kPlainDosTime; }
    std::uint16_t Date() const { return settings.torrentZip ? kTorrentZipDosDate : kPlainDosDate; }
    std::uint16_t MethodFor(std::uint64_t size) const {
        if (settings.torrentZip)
            return kMethodDeflated;
        return Level() == 0 || size == 0 ? kMethodStored : kMethodDeflated;
    }
    bool Big(std::uint64_t value) const { return value >= settings.zip64From; }
    // Whether the local header must carry Zip64 sizes: decided before the data is compressed,
    // so with room for what deflate may add to bytes it cannot shrink.
    bool LocalZip64(std::uint64_t size) const { return Big(size + (size >> 10) + 64); }
    std::uint16_t Needed(std::uint16_t method, bool zip64) const {
        return zip64 ? 45 : (method == kMethodDeflated || settings.torrentZip ? 20 : 10);
    }
    bool Cancelled() const { return IsCancelled(cancel); }
    void Progress() const {
        if (progress)
            progress();
    }

    void LocalHeader(const WrittenEntry& entry, bool zip64) {
        header.clear();
        Put32(header, kLocalHeaderSignature);
        Put16(header, Needed(entry.method, zip64));
        Put16(header, Flags());
        Put16(header, entry.method);
        Put16(header, Time());
        Put16(header, Date());
        Put32(header, entry.crc);
        Put32(header, zip64 ? kNoValue32 : static_cast<std::uint32_t>(entry.compressedSize));
        Put32(header, zip64 ? kNoValue32 : static_cast<std::uint32_t>(entry.size));
        Put16(header, static_cast<std::uint16_t>(entry.name.size()));
        Put16(header, zip64 ? 20 : 0);
        PutBytes(header, entry.name);
        if (zip64) {
            Put16(header, kZip64ExtraId);
            Put16(header, 16);
            Put64(header, entry.size);
            Put64(header, entry.compressedSize);
        }
    }

    // Reads errno, so it must be called directly after the write that failed.
    Result<void> WriteFailure() const {
        return SystemFailure("cannot write \"" + out.TempPath() + "\"");
    }

    // Whether the entry goes in as the stream it comes with (KeepsStream).
    bool Copies(const ZipWriteEntry& given) const {
        return given.copy && KeepsStream(settings, given.copy->method);
    }

    // Whether the entry is its copy alone, with no bytes of its own to compress.
    static bool StreamAlone(const ZipWriteEntry& given) {
        return given.copy && given.copy->size > 0 && given.path.empty() && given.bytes.empty();
    }

    // The most deflating `size` bytes whole can make: by libdeflate at the zip's level, or by
    // zlib where TorrentZip asks for its bytes.
    std::size_t DeflatedBound(std::size_t size) const {
        if (settings.torrentZip || size > 0x7FFFFFFF)
            return static_cast<std::size_t>(compressBound(static_cast<uLong>(size)));
        libdeflate_compressor* made = compressor(Level());
        return made != nullptr ? libdeflate_deflate_compress_bound(made, size) : size;
    }

    // Takes room in the memory budget for the buffers of an entry of `size` bytes written
    // whole: its bytes read into `input` when they come from a file, their deflated form in
    // `output` unless that was made ahead. False when the budget has not the room: the entry
    // then streams.
    bool RoomForWhole(const ZipWriteEntry& given, std::uint64_t size, std::uint16_t method,
                      bool deflatedAhead) {
        const std::size_t bytes = static_cast<std::size_t>(size);
        if (!given.path.empty() && !inputRoom.Reserve(budget, std::max(bytes, input.capacity())))
            return false;
        if (method != kMethodDeflated || deflatedAhead)
            return true;
        const std::size_t bound = DeflatedBound(bytes);
        if (!outputRoom.Reserve(budget, std::max(bound, output.capacity())))
            return false;
        output.reserve(bound);
        return true;
    }

    Result<void> AddEntry(const ZipWriteEntry& given,
                          const std::vector<unsigned char>* ready = nullptr) {
        if (given.name.size() > 0xFFFF)
            return Failure{"the entry name \"" + given.name.substr(0, 64) + "...\" is too long", 0};
        if (given.name.find('\0') != std::string::npos)
            return Failure{"the entry name \"" + given.name.substr(0, given.name.find('\0')) +
                               "\" holds a NUL byte",
                           0};
        WrittenEntry entry;
        entry.name = given.name;
        entry.offset = out.Offset();
        // A source zip that can no longer be opened, or was replaced, leaves the entry to be
        // compressed anew.
        if (Copies(given) && SourceZip(*given.copy)) {
            Result<void> copied = AddCopied(*given.copy, entry);
            if (!copied.ok())
                return copied;
            written.push_back(std::move(entry));
            Progress();
            return {};
        }
        if (StreamAlone(given))
            return Failure{"cannot copy the compressed data of \"" + given.name + "\" from \"" +
                               given.copy->zipPath + "\": " +
                               (Copies(given) ? "the zip is gone or has changed since it was read"
                                              : "the settings keep no such stream"),
                           0};
        Result<EntrySource> source = EntrySource::Of(given);
        if (!source.ok())
            return source.failure();
        entry.size = source.value().Size();
        entry.method = MethodFor(entry.size);
        const bool whole = entry.size <= settings.wholeInMemoryUpTo &&
                           RoomForWhole(given, entry.size, entry.method, ready != nullptr);
        const Result<void> added =
            whole ? AddWhole(source.value(), entry, ready) : AddStreamed(source.value(), entry);
        if (!added.ok())
            return added;
        written.push_back(std::move(entry));
        Progress();
        return {};
    }

    // The stream of another zip's entry, copied as it is after a header with its CRC-32 and
    // sizes, from the zip that SourceZip opened.
    Result<void> AddCopied(const CopiedStream& copy, WrittenEntry& entry) {
        entry.method = copy.method;
        entry.crc = copy.crc;
        entry.size = copy.size;
        entry.compressedSize = copy.compressedSize;
        const bool zip64 = LocalZip64(entry.size);
        if (!zip64 && Big(entry.compressedSize))
            return Failure{"the entry \"" + entry.name + "\" is too large to copy", 0};
        LocalHeader(entry, zip64);
        if (!out.Write(header))
            return WriteFailure();
        entry.localHeader = header;
        entry.copied = true;
        const RangeCopy copied = out.AppendFrom(sourceFd.get(), copy.dataOffset,
                                                copy.compressedSize, entry.storedCrc, [this] {
                                                    Progress();
                                                    return !Cancelled();
                                                });
        switch (copied.status) {
            case RangeCopy::Status::Done:
                if (copy.storedCrc && *copy.storedCrc != entry.storedCrc)
                    return Failure{"the compressed data of \"" + entry.name + "\" in \"" +
                                       copy.zipPath +
                                       "\" is no longer what was checked: the zip has changed "
                                       "since it was read",
                                   0};
                return {};
            case RangeCopy::Status::Stopped:
                return Failure{"the work was called off", ECANCELED};
            case RangeCopy::Status::WriteFailed:
                errno = copied.error;
                return WriteFailure();
            case RangeCopy::Status::SourceEnded:
            case RangeCopy::Status::ReadFailed:
                break;
        }
        const bool ended = copied.status == RangeCopy::Status::SourceEnded;
        return Failure{
            "cannot read the compressed data of \"" + entry.name + "\" from \"" + copy.zipPath +
                "\": " + (ended ? "the zip ends before it" : std::strerror(copied.error)),
            0};
    }

    // Opens the zip that a stream is copied from, kept open for the entries that follow from
    // it; false when it cannot be opened, or is no longer the file the stream was found in. A
    // stream that comes with the CRC-32 of its bytes is held to that as it is copied; the file
    // of one that does not is looked at again for each.
    bool SourceZip(const CopiedStream& copy) {
        if (sourcePath != copy.zipPath || sourceFd.get() < 0) {
            sourcePath.clear();
            Result<RegularFile> file = OpenRegularFileForReading(copy.zipPath);
            if (!file.ok())
                return false;
            sourceFd = std::move(file.value().fd);
            sourcePath = copy.zipPath;
            sourceIdentity = IdentityOf(sourceFd.get());
        } else if (!copy.storedCrc) {
            sourceIdentity = IdentityOf(sourceFd.get());
        }
        return copy.file == FileIdentity{} || sourceIdentity == copy.file;
    }

    // Whether the entry is given in memory and deflated whole, so that it can be deflated
    // ahead of its turn.
    bool DeflatedWholeFromMemory(const ZipWriteEntry& given) const {
        return given.path.empty() && !Copies(given) &&
               MethodFor(given.bytes.size()) == kMethodDeflated &&
               given.bytes.size() <= settings.wholeInMemoryUpTo;
    }

    // The bytes deflated at once: libdeflate, or zlib where TorrentZip asks for its bytes;
    // `ready`, when given, is what deflating them ahead gave.
    Result<void> AddWhole(EntrySource& source, WrittenEntry& entry,
                          const std::vector<unsigned char>* ready) {
        Result<std::span<const unsigned char>> whole =
            source.Next(input, static_cast<std::size_t>(entry.size));
        if (!whole.ok())
            return whole.failure();
        const std::span<const unsigned char> data = *whole;
        entry.crc = static_cast<std::uint32_t>(libdeflate_crc32(0, data.data(), data.size()));
        std::span<const unsigned char> stored = data;
        if (ready != nullptr) {
            stored = *ready;
        } else if (entry.method == kMethodDeflated) {
            Result<void> deflated = DeflateWhole(data);
            if (!deflated.ok())
                return deflated;
            stored = output;
        }
        entry.compressedSize = stored.size();
        const bool zip64 = LocalZip64(entry.size);
        if (!zip64 && Big(entry.compressedSize))
            return Failure{"the entry \"" + entry.name + "\" grew too large when deflated", 0};
        LocalHeader(entry, zip64);
        entry.localHeader = header;
        entry.storedCrc =
            static_cast<std::uint32_t>(libdeflate_crc32(0, stored.data(), stored.size()));
        if (!out.Write(header) || !out.Write(stored.data(), stored.size()))
            return WriteFailure();
        return {};
    }

    Result<void> DeflateWhole(std::span<const unsigned char> data) {
        return DeflateInto(data, this->compressor(Level()), output);
    }

    // Deflates `data` into `into` with `compressor` (libdeflate at the zip's level), or with
    // zlib where TorrentZip asks for its bytes.
    Result<void> DeflateInto(std::span<const unsigned char> data, libdeflate_compressor* compressor,
                             std::vector<unsigned char>& into) const {
        into.clear();
        if (settings.torrentZip || data.size() > 0x7FFFFFFF) {
            ZlibDeflate zlib(Level());
            if (!zlib.ok() || !zlib.DeflateWhole(data, into))
                return Failure{"zlib could not deflate the entry", 0};
            return {};
        }
        if (compressor == nullptr)
            return Failure{"libdeflate could not be set up", ENOMEM};
        into.resize(libdeflate_deflate_compress_bound(compressor, data.size()));
        const std::size_t size = libdeflate_deflate_compress(compressor, data.data(), data.size(),
                                                             into.data(), into.size());
        if (size == 0 && !data.empty())
            return Failure{"libdeflate could not deflate the entry", 0};
        into.resize(size);
        return {};
    }

    // Deflates ahead, on the caller's thread and up to settings.helpers more, the entries from
    // `from` on that are given in memory and deflated whole, as far as the memory budget has
    // room for what they deflate to (at least the entry at `from` is covered). Worth it only
    // for several such entries of some size; without helpers, none is deflated ahead.
    DeflatedAhead DeflateAhead(const std::vector<ZipWriteEntry>& entries, std::size_t from) const {
        DeflatedAhead ahead{from, entries.size(), {}, {}};
        if (settings.helpers == 0)
            return ahead;
        std::vector<std::size_t> chosen;
        std::vector<MemoryCharge> rooms;
        std::uint64_t bytes = 0;
        for (std::size_t i = from; i < entries.size(); ++i) {
            if (!DeflatedWholeFromMemory(entries[i]))
                continue;
            MemoryCharge room;
            if (!room.Reserve(budget, DeflatedBound(entries[i].bytes.size()))) {
                ahead.end = std::max(i, from + 1);
                break;
            }
            chosen.push_back(i);
            rooms.push_back(std::move(room));
            bytes += entries[i].bytes.size();
        }
        ahead.ready.resize(ahead.end - from);
        ahead.rooms.resize(ahead.end - from);
        if (chosen.size() < 2 || bytes < kWorthDeflatingAhead)
            return ahead;
        for (std::size_t k = 0; k < chosen.size(); ++k)
            ahead.rooms[chosen[k] - from] = std::move(rooms[k]);
        std::vector<std::optional<std::vector<unsigned char>>>& ready = ahead.ready;
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        auto work = [&] {
            libdeflate_compressor* compressor =
                settings.torrentZip ? nullptr : libdeflate_alloc_compressor(Level());
            for (std::size_t k = next++; k < chosen.size() && !failed; k = next++) {
                std::vector<unsigned char> made;
                if (Cancelled() || !DeflateInto(entries[chosen[k]].bytes, compressor, made).ok())
                    failed = true;  // the entry is deflated again in its turn, and fails there
                else
                    ready[chosen[k] - from] = std::move(made);
            }
            if (compressor != nullptr)
                libdeflate_free_compressor(compressor);
        };
        // Helpers the system refuses leave their share to those that started.
        const std::size_t extra = std::min<std::size_t>(settings.helpers, chosen.size() - 1);
        RunOnThreads(1 + extra, work, settings.startHelper);
        for (std::size_t k = 0; k < ready.size(); ++k) {
            if (!ready[k])
                ahead.rooms[k].Release();
        }
        return ahead;
    }

    // The bytes read and deflated a chunk at a time; the header is written first and again
    // once the CRC-32 and the sizes are known.
    Result<void> AddStreamed(EntrySource& source, WrittenEntry& entry) {
        const bool zip64 = LocalZip64(entry.size);
        LocalHeader(entry, zip64);
        if (!out.Write(header))
            return WriteFailure();
        const std::uint64_t dataStart = out.Offset();
        ZlibDeflate zlib(entry.method == kMethodDeflated ? Level() : 0);
        if (entry.method == kMethodDeflated && !zlib.ok())
            return Failure{"zlib could not be set up", ENOMEM};
        std::uint32_t crc = 0;
        for (;;) {
            if (Cancelled())
                return Failure{"the work was called off", ECANCELED};
            Result<std::span<const unsigned char>> part = source.Next(input, kChunk);
            if (!part.ok())
                return part.failure();
            const bool last = (*part).empty();
            crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, (*part).data(), (*part).size()));
            std::span<const unsigned char> stored = *part;
            if (entry.method == kMethodDeflated) {
                output.clear();
                if (!zlib.Deflate(*part, last, output))
                    return Failure{"zlib could not deflate \"" + entry.name + "\"", 0};
                stored = output;
            }
            entry.storedCrc = static_cast<std::uint32_t>(
                libdeflate_crc32(entry.storedCrc, stored.data(), stored.size()));
            if (!out.Write(stored.data(), stored.size()))
                return WriteFailure();
            if (last)
                break;
            Progress();
        }
        entry.crc = crc;
        entry.compressedSize = out.Offset() - dataStart;
        if (!zip64 && Big(entry.compressedSize))
            return Failure{"the entry \"" + entry.name + "\" grew too large when deflated", 0};
        LocalHeader(entry, zip64);
        entry.localHeader = header;
        return out.Rewrite(entry.offset, header) ? Result<void>{} : WriteFailure();
    }

    void CentralHeader(std::vector<unsigned char>& cd, const WrittenEntry& entry) const {
        const bool bigSize = Big(entry.size), bigCompressed = Big(entry.compressedSize),
                   bigOffset = Big(entry.offset);
        const std::uint16_t extra = 8 * (bigSize + bigCompressed + bigOffset);
        const bool zip64 = extra != 0;
        const std::uint16_t needed = Needed(entry.method, zip64 || LocalZip64(entry.size));
        Put32(cd, kCentralHeaderSignature);
        Put16(cd, settings.torrentZip ? 0 : static_cast<std::uint16_t>(kMadeOnUnix | needed));
        Put16(cd, needed);
        Put16(cd, Flags());
        Put16(cd, entry.method);
        Put16(cd, Time());
        Put16(cd, Date());
        Put32(cd, entry.crc);
        Put32(cd, bigCompressed ? kNoValue32 : static_cast<std::uint32_t>(entry.compressedSize));
        Put32(cd, bigSize ? kNoValue32 : static_cast<std::uint32_t>(entry.size));
        Put16(cd, static_cast<std::uint16_t>(entry.name.size()));
        Put16(cd, zip64 ? extra + 4 : 0);
        Put16(cd, 0);  // comment
        Put16(cd, 0);  // disk
        Put16(cd, 0);  // internal attributes
        Put32(cd, settings.torrentZip ? 0 : kUnixFileAttributes);
        Put32(cd, bigOffset ? kNoValue32 : static_cast<std::uint32_t>(entry.offset));
        PutBytes(cd, entry.name);
        if (zip64) {
            Put16(cd, kZip64ExtraId);
            Put16(cd, extra);
            if (bigSize)
                Put64(cd, entry.size);
            if (bigCompressed)
                Put64(cd, entry.compressedSize);
            if (bigOffset)
                Put64(cd, entry.offset);
        }
    }

    // The CRC-32 is that of the directory exactly as it is written, so `cd` must be complete and
    // must not change afterwards. The text has 14 + 8 = 22 characters, which fits the 32 bytes
    // with its NUL.
    std::string Comment(const std::vector<unsigned char>& cd) const {
        if (!settings.torrentZip)
            return "";
        char text[32];
        std::snprintf(text, sizeof text, "TORRENTZIPPED-%08X",
                      static_cast<unsigned>(libdeflate_crc32(0, cd.data(), cd.size())));
        return text;
    }

    void EndRecords(std::vector<unsigned char>& end, std::uint64_t cdOffset, std::uint64_t cdSize,
                    const std::string& comment) const {
        const std::uint64_t count = written.size();
        // 65,535 entries already count as too many, since 0xFFFF in the 16-bit field is the marker
        // that sends a reader to the Zip64 record.
        const bool manyEntries = count >= kNoValue16;
        if (manyEntries || Big(cdOffset) || Big(cdSize)) {
            // The Zip64 record follows the directory directly: a directory of 200 bytes at 1,000
            // puts it at 1,200. The locator gives this position, so Finish must write `end` right
            // after `cd`.
            const std::uint64_t recordOffset = cdOffset + cdSize;
            Put32(end, kZip64EndSignature);
            // 2 + 2 + 4 + 4 + 4 x 8 bytes. The signature and this size field are not counted, so
            // the record takes 56 bytes in all.
            Put64(end, 44);  // the size of what follows
            Put16(end, settings.torrentZip ? 0 : static_cast<std::uint16_t>(kMadeOnUnix | 45));
            Put16(end, 45);
            Put32(end, 0);  // this disk
            Put32(end, 0);  // the directory's disk
            Put64(end, count);
            Put64(end, count);
            Put64(end, cdSize);
            Put64(end, cdOffset);
            Put32(end, kZip64LocatorSignature);
            Put32(end, 0);
            Put64(end, recordOffset);
            Put32(end, 1);  // disks in all
        }
        const std::uint16_t count16 = manyEntries ? kNoValue16 : static_cast<std::uint16_t>(count);
        Put32(end, kEndSignature);
        Put16(end, 0);
        Put16(end, 0);
        Put16(end, count16);
        Put16(end, count16);
        Put32(end, Big(cdSize) ? kNoValue32 : static_cast<std::uint32_t>(cdSize));
        Put32(end, Big(cdOffset) ? kNoValue32 : static_cast<std::uint32_t>(cdOffset));
        Put16(end, static_cast<std::uint16_t>(comment.size()));
        PutBytes(end, comment);
    }

    Result<void> Finish(WrittenZipLayout* layout) {
        std::vector<unsigned char> cd;
        std::vector<std::size_t> centralOffsets;
        for (const WrittenEntry& entry : written) {
            centralOffsets.push_back(cd.size());
            CentralHeader(cd, entry);
        }
        const std::uint64_t cdOffset = out.Offset();
        std::vector<unsigned char> end;
        EndRecords(end, cdOffset, cd.size(), Comment(cd));
        if (!out.Write(cd) || !out.Write(end) || !out.Commit(settings.syncBeforeRename))
            return WriteFailure();
        if (layout != nullptr) {
            *layout = WrittenZipLayout{{}, cdOffset, std::move(cd), 0};
            layout->endOffset = layout->directory.size();
            layout->directory.insert(layout->directory.end(), end.begin(), end.end());
            for (std::size_t i = 0; i < written.size(); ++i) {
                WrittenEntry& entry = written[i];
                layout->entries.push_back(WrittenZipEntry{
                    std::move(entry.name), entry.offset, std::move(entry.localHeader),
                    entry.compressedSize, entry.storedCrc, entry.copied, centralOffsets[i]});
            }
        }
        return {};
    }
};

// The entries one after another, those deflated ahead as far as the budget lets them be at a
// time.
Result<void> WriteEntries(ZipJob& job, const std::vector<ZipWriteEntry>& entries) {
    for (std::size_t i = 0; i < entries.size();) {
        DeflatedAhead ahead = job.DeflateAhead(entries, i);
        for (; i < ahead.end; ++i) {
            if (job.Cancelled())
                return Failure{"the work was called off", ECANCELED};
            Result<void> added = job.AddEntry(entries[i], ahead.Of(i));
            if (!added.ok())
                return added;
            ahead.Written(i);
        }
    }
    return {};
}

}  // namespace

ZipWriter::ZipWriter() : engine_(std::make_unique<Engine>()) {}
ZipWriter::~ZipWriter() = default;

Result<void> ZipWriter::Write(const std::string& zipPath, std::vector<ZipWriteEntry> entries,
                              const ZipWriteSettings& settings, WrittenZipLayout* layout) {
    if (settings.torrentZip) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const ZipWriteEntry& a, const ZipWriteEntry& b) {
                             return TorrentZipOrder(a.name, b.name);
                         });
    }
    ZipOutputFile out(zipPath, *writer_);
    if (!out.Open())
        return SystemFailure("cannot create a file beside \"" + zipPath + "\"");
    Engine& engine = *engine_;
    ZipJob job{settings,
               out,
               engine.input,
               engine.output,
               engine.header,
               onProgress_,
               cancel_,
               budget_,
               engine.inputRoom,
               engine.outputRoom,
               [&engine](int level) { return engine.Compressor(level); }};
    Result<void> written = WriteEntries(job, entries);
    engine.Trim();
    return written.ok() ? job.Finish(layout) : written;
}

bool KeepsStream(const ZipWriteSettings& settings, std::uint16_t method) {
    if (!settings.keepCompressed || settings.torrentZip)
        return false;
    const int level = std::clamp(settings.level, 0, 9);
    return (method == kMethodDeflated && level > 0) || (method == kMethodStored && level == 0);
}

}  // namespace sw
