// The TorrentZip form told from a zip's end records and central directory.

#include "zip/torrent_zip_check.h"

#include <cstring>
#include <string>
#include <vector>

#include "zip/crc32.h"
#include "zip/zip_format.h"
#include "zip/zip_writer.h"

namespace sw {

namespace {

constexpr char kCommentPrefix[] = "TORRENTZIPPED-";
constexpr std::size_t kCommentSize = sizeof kCommentPrefix - 1 + 8;
// The end record with its comment, the Zip64 locator and end record before it.
constexpr std::size_t kEndWithComment = kEndSize + kCommentSize;
constexpr std::size_t kLongestTail = kZip64EndSize + kZip64LocatorSize + kEndWithComment;

// Where the directory lies, as the end records give it.
struct Directory {
    std::uint64_t offset = 0, size = 0, entries = 0;
    std::uint32_t crc = 0;  // as the comment gives it
};

// The comment's CRC-32, when the comment is TorrentZip's.
bool CommentCrc(const unsigned char* comment, std::uint32_t& crc) {
    if (std::memcmp(comment, kCommentPrefix, sizeof kCommentPrefix - 1) != 0)
        return false;
    crc = 0;
    for (std::size_t i = sizeof kCommentPrefix - 1; i < kCommentSize; ++i) {
        const char c = static_cast<char>(comment[i]);
        const bool digit = c >= '0' && c <= '9', letter = c >= 'A' && c <= 'F';
        if (!digit && !letter)
            return false;
        crc = crc << 4 | static_cast<std::uint32_t>(digit ? c - '0' : c - 'A' + 10);
    }
    return true;
}

// The Zip64 records that stand right before the end record at `tail + at`: the directory ends
// where the Zip64 end record begins.
bool ReadZip64Records(const unsigned char* tail, std::size_t at, std::uint64_t tailStart,
                      Directory& dir) {
    if (at < kZip64EndSize + kZip64LocatorSize)
        return false;
    const unsigned char* locator = tail + at - kZip64LocatorSize;
    const unsigned char* record = locator - kZip64EndSize;
    const std::uint64_t recordOffset = tailStart + (at - kZip64LocatorSize - kZip64EndSize);
    if (Le32(locator) != kZip64LocatorSignature || Le32(locator + 4) != 0 ||
        Le64(locator + 8) != recordOffset || Le32(locator + 16) != 1)
        return false;
    if (Le32(record) != kZip64EndSignature || Le64(record + 4) != kZip64EndSize - 12 ||
        Le32(record + 16) != 0 || Le32(record + 20) != 0 || Le64(record + 24) != Le64(record + 32))
        return false;
    dir.entries = Le64(record + 32);
    dir.size = Le64(record + 40);
    dir.offset = Le64(record + 48);
    return dir.offset <= recordOffset && dir.size == recordOffset - dir.offset;
}

// The directory that the end records at the end of the file give, when they are TorrentZip's:
// the end record last, with TorrentZip's comment, and the directory right before it (or before
// the Zip64 records).
bool ReadEndRecords(const ZipByteSource& source, std::uint64_t fileSize, Directory& dir) {
    if (fileSize < kEndWithComment)
        return false;
    const std::size_t tailSize =
        fileSize < kLongestTail ? static_cast<std::size_t>(fileSize) : kLongestTail;
    const std::uint64_t tailStart = fileSize - tailSize;
    std::vector<unsigned char> tail(tailSize);
    if (!source.ReadAt(tail.data(), tail.size(), tailStart))
        return false;
    const std::size_t at = tailSize - kEndWithComment;
    const unsigned char* end = tail.data() + at;
    if (Le32(end) != kEndSignature || Le16(end + 4) != 0 || Le16(end + 6) != 0 ||
        Le16(end + 8) != Le16(end + 10) || Le16(end + 20) != kCommentSize ||
        !CommentCrc(end + kEndSize, dir.crc))
        return false;
    const std::uint16_t entries = Le16(end + 10);
    const std::uint32_t size = Le32(end + 12), offset = Le32(end + 16);
    if (entries == kNoValue16 || size == kNoValue32 || offset == kNoValue32)
        return ReadZip64Records(tail.data(), at, tailStart, dir);
    dir.entries = entries;
    dir.size = size;
    dir.offset = offset;
    const std::uint64_t endOffset = tailStart + at;
    return dir.offset <= endOffset && dir.size == endOffset - dir.offset;
}

// An extra field that is nothing but the Zip64 one (or none).
bool OnlyZip64Extra(const unsigned char* extra, std::size_t size) {
    return size == 0 || (size >= 4 && Le16(extra) == kZip64ExtraId && Le16(extra + 2) == size - 4);
}

// Whether the directory's headers are the ones TorrentZip writes, in its order.
bool HeadersAreTorrentZips(const std::vector<unsigned char>& dir, std::uint64_t entries) {
    std::string previous;
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < entries; ++i) {
        if (pos + kCentralHeaderSize > dir.size())
            return false;
        const unsigned char* h = dir.data() + pos;
        const std::size_t nameSize = Le16(h + 28), extraSize = Le16(h + 30);
        const std::size_t next = pos + kCentralHeaderSize + nameSize + extraSize;
        if (Le32(h) != kCentralHeaderSignature || next > dir.size() || Le16(h + 4) != 0 ||
            Le16(h + 8) != kFlagMaximumCompression || Le16(h + 10) != kMethodDeflated ||
            Le16(h + 12) != kTorrentZipDosTime || Le16(h + 14) != kTorrentZipDosDate ||
            Le16(h + 32) != 0 || Le16(h + 34) != 0 || Le16(h + 36) != 0 || Le32(h + 38) != 0 ||
            !OnlyZip64Extra(h + kCentralHeaderSize + nameSize, extraSize))
            return false;
        std::string name(reinterpret_cast<const char*>(h + kCentralHeaderSize), nameSize);
        if (i > 0 && TorrentZipOrder(name, previous))
            return false;
        previous = std::move(name);
        pos = next;
    }
    return pos == dir.size();
}

}  // namespace

bool IsTorrentZip(const ZipByteSource& source, std::uint64_t fileSize) {
    Directory place;
    if (!ReadEndRecords(source, fileSize, place) || place.entries > place.size / kCentralHeaderSize)
        return false;
    std::vector<unsigned char> dir(static_cast<std::size_t>(place.size));
    return source.ReadAt(dir.data(), dir.size(), place.offset) &&
           Crc32(0, dir.data(), dir.size()) == place.crc &&
           HeadersAreTorrentZips(dir, place.entries);
}

bool IsTorrentZip(int fd, std::uint64_t fileSize) {
    return IsTorrentZip(FileBytes(fd), fileSize);
}

}  // namespace sw
