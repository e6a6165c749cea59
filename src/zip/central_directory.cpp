#include "zip/central_directory.h"

#include "zip/zip_format.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sw {

bool ReadFileAt(int fd, unsigned char* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        ssize_t got = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

bool FileBytes::ReadAt(unsigned char* data, std::size_t size, std::uint64_t offset) const {
    return ReadFileAt(fd_, data, size, offset);
}

bool MemoryBytes::ReadAt(unsigned char* data, std::size_t size, std::uint64_t offset) const {
    if (offset > bytes_.size() || size > bytes_.size() - offset)
        return false;
    if (size > 0)
        std::memcpy(data, bytes_.data() + offset, size);
    return true;
}

namespace {

// Where the directory is and how many entries it has, from the end records.
struct DirectoryPlace {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
    std::uint64_t end = 0;  // file offset of the (zip64) end record: the directory ends there
};

bool ReadZip64Place(const ZipByteSource& source, const unsigned char* tail, std::size_t at,
                    std::uint64_t tailStart, DirectoryPlace& place) {
    unsigned char locatorBytes[kZip64LocatorSize];
    const unsigned char* locator = nullptr;
    std::uint64_t endOffset = tailStart + at;
    if (endOffset < kZip64LocatorSize)
        return false;
    if (at >= kZip64LocatorSize) {
        locator = tail + at - kZip64LocatorSize;
    } else if (source.ReadAt(locatorBytes, kZip64LocatorSize, endOffset - kZip64LocatorSize)) {
        locator = locatorBytes;
    }
    if (locator == nullptr || Le32(locator) != kZip64LocatorSignature)
        return false;
    if (Le32(locator + 4) != 0 || Le32(locator + 16) > 1)
        return false;  // multi-disk
    std::uint64_t zip64End = Le64(locator + 8);
    unsigned char recordBytes[kZip64EndSize];
    const unsigned char* record = recordBytes;
    if (zip64End > endOffset - kZip64LocatorSize ||
        endOffset - kZip64LocatorSize - zip64End < kZip64EndSize)
        return false;
    // The record lies before the locator, in the tail already read unless the comment is long.
    if (zip64End >= tailStart)
        record = tail + (zip64End - tailStart);
    else if (!source.ReadAt(recordBytes, kZip64EndSize, zip64End))
        return false;
    if (Le32(record) != kZip64EndSignature || Le32(record + 16) != 0 || Le32(record + 20) != 0)
        return false;
    if (Le64(record + 24) != Le64(record + 32))
        return false;
    place.entries = Le64(record + 32);
    place.size = Le64(record + 40);
    place.offset = Le64(record + 48);
    place.end = zip64End;
    return true;
}

// The place of the directory that the end record at `at` in the tail describes.
bool PlaceFromEnd(const ZipByteSource& source, const unsigned char* tail, std::size_t tailSize,
                  std::size_t at, std::uint64_t tailStart, DirectoryPlace& place) {
    const unsigned char* end = tail + at;
    // The comment must fit in the file (bytes after it are tolerated, as libzip does).
    if (at + kEndSize + Le16(end + 20) > tailSize)
        return false;
    std::uint16_t disk = Le16(end + 4), dirDisk = Le16(end + 6);
    std::uint16_t diskEntries = Le16(end + 8), entries = Le16(end + 10);
    std::uint32_t size = Le32(end + 12), offset = Le32(end + 16);
    if (entries == kNoValue16 || size == kNoValue32 || offset == kNoValue32) {
        if (!ReadZip64Place(source, tail, at, tailStart, place))
            return false;
    } else {
        if (disk != 0 || dirDisk != 0 || diskEntries != entries)
            return false;  // multi-disk
        place.entries = entries;
        place.size = size;
        place.offset = offset;
        place.end = tailStart + at;
    }
    // The directory lies before its end record.
    return place.offset <= place.end && place.size <= place.end - place.offset;
}

// The zip64 extra field holds, in this order, those of the uncompressed size, compressed size
// and header offset whose 32-bit fields are all ones. False when one that is needed is missing.
bool ReadZip64Fields(const unsigned char* extra, std::size_t extraSize, ZipDirEntry& entry,
                     bool wantSize, bool wantCompressed, bool wantOffset) {
    for (std::size_t pos = 0; pos + 4 <= extraSize;) {
        std::uint16_t id = Le16(extra + pos), length = Le16(extra + pos + 2);
        if (pos + 4 + length > extraSize)
            return false;
        if (id == kZip64ExtraId) {
            const unsigned char* field = extra + pos + 4;
            std::size_t left = length;
            for (auto [wanted, target] : {std::pair{wantSize, &entry.UncompressedSize},
                                          std::pair{wantCompressed, &entry.CompressedSize},
                                          std::pair{wantOffset, &entry.HeaderOffset}}) {
                if (!wanted)
                    continue;
                if (left < 8)
                    return false;
                *target = Le64(field);
                field += 8;
                left -= 8;
            }
            return true;
        }
        pos += 4 + length;
    }
    return !wantSize && !wantCompressed && !wantOffset;
}

bool ParseDirectory(const unsigned char* dir, std::size_t dirSize, std::uint64_t count,
                    std::vector<ZipDirEntry>& entries) {
    if (count > dirSize / kCentralHeaderSize)
        return false;  // more entries than bytes can hold
    entries.reserve(static_cast<std::size_t>(count));
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (pos + kCentralHeaderSize > dirSize || Le32(dir + pos) != kCentralHeaderSignature)
            return false;
        const unsigned char* h = dir + pos;
        std::size_t nameLength = Le16(h + 28), extraLength = Le16(h + 30),
                    commentLength = Le16(h + 32);
        std::size_t next = pos + kCentralHeaderSize + nameLength + extraLength + commentLength;
        if (next > dirSize)
            return false;
        ZipDirEntry entry;
        // libzip (which extracts the entries) reads a NUL byte in a name as a blank: so does
        // the listing, so that both name each entry alike.
        entry.FileName.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), nameLength);
        std::replace(entry.FileName.begin(), entry.FileName.end(), '\0', ' ');
        entry.Flags = Le16(h + 8);
        entry.Method = Le16(h + 10);
        entry.CRC32 = Le32(h + 16);
        entry.CompressedSize = Le32(h + 20);
        entry.UncompressedSize = Le32(h + 24);
        entry.HeaderOffset = Le32(h + 42);
        const bool bigSize = entry.UncompressedSize == kNoValue32;
        const bool bigCompressed = entry.CompressedSize == kNoValue32;
        const bool bigOffset = entry.HeaderOffset == kNoValue32;
        const unsigned char* extra = h + kCentralHeaderSize + nameLength;
        if (bigSize && !ReadZip64Fields(extra, extraLength, entry, true, false, false))
            return false;  // an entry without its size cannot be listed
        if ((bigCompressed || bigOffset) &&
            !ReadZip64Fields(extra, extraLength, entry, bigSize, bigCompressed, bigOffset)) {
            // Without its place it can still be read through the zip library, which finds it
            // its own way.
            entry.Method = kPlaceUnknown;
        }
        entries.push_back(std::move(entry));
        pos = next;
    }
    // The headers fill the directory exactly, as libzip requires too.
    return pos == dirSize;
}

bool ReadDirectoryAt(const ZipByteSource& source, const std::vector<unsigned char>& tail,
                     std::uint64_t tailStart, const DirectoryPlace& place,
                     std::vector<ZipDirEntry>& entries) {
    if (place.offset >= tailStart) {
        return ParseDirectory(tail.data() + (place.offset - tailStart),
                              static_cast<std::size_t>(place.size), place.entries, entries);
    }
    std::vector<unsigned char> dir(static_cast<std::size_t>(place.size));
    return source.ReadAt(dir.data(), dir.size(), place.offset) &&
           ParseDirectory(dir.data(), dir.size(), place.entries, entries);
}

}  // namespace

bool ReadCentralDirectory(const ZipByteSource& source, std::uint64_t fileSize,
                          std::vector<ZipDirEntry>& entries, std::vector<unsigned char>& buffer) {
    entries.clear();
    // The end record with the longest comment starts this far from the end; the directory of
    // a small zip lies in the same bytes.
    std::size_t tailSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kEndSize + kMaxComment + 4096));
    std::uint64_t tailStart = fileSize - tailSize;
    buffer.resize(tailSize);
    if (tailSize < kEndSize || !source.ReadAt(buffer.data(), tailSize, tailStart))
        return false;
    // Search backwards for the end record: the last signature that describes a directory that
    // reads is the one (a comment may hold the signature's bytes, and bytes may follow it).
    for (std::size_t at = tailSize - kEndSize + 1; at-- > 0;) {
        if (Le32(buffer.data() + at) != kEndSignature)
            continue;
        DirectoryPlace place;
        if (PlaceFromEnd(source, buffer.data(), tailSize, at, tailStart, place) &&
            ReadDirectoryAt(source, buffer, tailStart, place, entries))
            return true;
        entries.clear();
    }
    return false;
}

bool ReadCentralDirectory(int fd, std::uint64_t fileSize, std::vector<ZipDirEntry>& entries,
                          std::vector<unsigned char>& buffer) {
    return ReadCentralDirectory(FileBytes(fd), fileSize, entries, buffer);
}

bool ReadCentralDirectory(std::span<const unsigned char> bytes, std::vector<ZipDirEntry>& entries,
                          std::vector<unsigned char>& buffer) {
    return ReadCentralDirectory(MemoryBytes(bytes), bytes.size(), entries, buffer);
}

}  // namespace sw
