/*
 * Builds zip archives in memory from entries that carry their own method, stored bytes, CRC and
 * size. The entry makers differ in how they get the stored bytes, but take CRC and size from the
 * unpacked data. WriteRawZip writes these fields as given, without checking them against the
 * bytes. No Zip64 records are written, so sizes and offsets must fit 32 bits and the entry count
 * 16.
 */
#include "support/raw_zip.h"

#include <zlib.h>
#include <zstd.h>

#include <stdexcept>

#include "support/collection_builder.h"
#include "support/crc_forge.h"

namespace sw::support {

namespace {

// Low byte first, as zip wants it; higher bits are dropped. Through Put32, 0x04034b50 becomes the
// bytes 50 4b 03 04.
void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

// The fields the local and the central header share, from "version needed" to the lengths of
// name and extra field.
void PutCommonFields(std::string& out, const RawEntry& entry) {
    Put16(out, 63);  // version needed: 6.3, which names the newer methods
    // With no flag set, CRC and sizes stand in the header itself and no data descriptor follows
    // the data.
    Put16(out, 0);   // flags
    Put16(out, entry.method);
    Put16(out, 0);                        // time
    Put16(out, (0 << 9) | (1 << 5) | 1);  // date: 1980-01-01
    Put32(out, entry.crc);
    Put32(out, static_cast<std::uint32_t>(entry.stored.size()));
    Put32(out, static_cast<std::uint32_t>(entry.size));
    Put16(out, static_cast<std::uint32_t>(entry.storedName.size()));
    Put16(out, 0);  // extra field
}

}  // namespace

RawEntry ZstdEntry(std::string storedName, const std::string& data, int level) {
    std::string stored(ZSTD_compressBound(data.size()), '\0');
    const std::size_t size =
        ZSTD_compress(stored.data(), stored.size(), data.data(), data.size(), level);
    if (ZSTD_isError(size)) {
        throw std::runtime_error(std::string("ZSTD_compress: ") + ZSTD_getErrorName(size));
    }
    stored.resize(size);
    return {std::move(storedName), 93, std::move(stored), Crc32(data), data.size()};
}

RawEntry DeflatedEntry(std::string storedName, const std::string& data, int level) {
    z_stream stream{};
    // Negative window bits make zlib leave out its own header and trailer, which a zip entry must
    // not have.
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    std::string stored(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(stored.data());
    stream.avail_out = static_cast<uInt>(stored.size());
    // The output has room for deflateBound bytes, so one call can end the stream.
    const int status = deflate(&stream, Z_FINISH);
    stored.resize(stream.total_out);
    // Freed before the status is judged, so that the throw leaks nothing.
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw std::runtime_error("deflate did not finish");
    }
    return {std::move(storedName), 8, std::move(stored), Crc32(data), data.size()};
}

RawEntry EntryLabelled(std::string storedName, const std::string& data, std::uint16_t method) {
    return {std::move(storedName), method, data, Crc32(data), data.size()};
}

void WriteRawZip(const std::string& path, const std::vector<RawEntry>& entries) {
    std::string zip, directory;
    for (const RawEntry& entry : entries) {
        // Taken before the local header is appended, as the directory must point at its start:
        // after a first entry with a 5-byte name and 10 stored bytes, the second starts at 30 + 5
        // + 10 = 45.
        const std::uint32_t offset = static_cast<std::uint32_t>(zip.size());
        Put32(zip, 0x04034b50);
        PutCommonFields(zip, entry);
        zip += entry.storedName;
        zip += entry.stored;

        Put32(directory, 0x02014b50);
        Put16(directory, 63);  // made by
        PutCommonFields(directory, entry);
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory, 0);  // external attributes
        Put32(directory, offset);
        directory += entry.storedName;
    }
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(zip.size());
    zip += directory;
    Put32(zip, 0x06054b50);
    Put16(zip, 0);
    Put16(zip, 0);
    // Entries on this disk, then in total: equal in a single-disk zip.
    Put16(zip, static_cast<std::uint32_t>(entries.size()));
    Put16(zip, static_cast<std::uint32_t>(entries.size()));
    Put32(zip, static_cast<std::uint32_t>(directory.size()));
    Put32(zip, directoryOffset);
    Put16(zip, 0);  // comment
    WriteFile(path, zip);
}

}  // namespace sw::support
