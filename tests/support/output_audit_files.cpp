/*
 * Reads zips and CHD headers into plain records and gathers faults as text instead of throwing
 * them. ReadZip walks the archive by index and has Extract fill in the size and CRC-32 of the real
 * bytes, then compares that CRC with the directory's. ReadChd needs only the first 124 bytes of a
 * file and a small table of header versions. A zip fault goes to the caller's problem list, while
 * a CHD fault stays in the returned record.
 */
#include "output_audit_files.h"

#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace sw::support {

namespace {

std::string Hex(std::uint32_t crc) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", crc);
    return text;
}

std::string OpenFailure(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Extracts the entry and computes the CRC-32 and size of its bytes; the cause when it fails.
std::string Extract(zip_t* zip, zip_uint64_t index, ZipEntryRead& entry) {
    // The handle opened here must be closed before the archive is, so a read error leaves the loop
    // through the same zip_fclose as a normal end.
    zip_file_t* data = zip_fopen_index(zip, index, 0);
    if (data == nullptr)
        return zip_error_strerror(zip_get_error(zip));
    std::vector<char> buffer(1 << 16);
    uLong crc = crc32(0, nullptr, 0);
    std::string cause;
    for (;;) {
        const zip_int64_t n = zip_fread(data, buffer.data(), buffer.size());
        if (n < 0)
            cause = zip_error_strerror(zip_file_get_error(data));
        // Zero is the end of the data and a negative count an error; an empty entry stops on its
        // first read with size 0 and CRC 0.
        if (n <= 0)
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
        entry.size += static_cast<std::uint64_t>(n);
    }
    zip_fclose(data);
    entry.crc = static_cast<std::uint32_t>(crc);
    return cause;
}

// Each byte is widened to 32 bits before the shift, since a byte of 0x80 or more shifted left by
// 24 as a signed int would overflow.
std::uint32_t BigEndian32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

// Where the header of each CHD version keeps the SHA-1 of data and metadata, and its length.
struct ChdLayout {
    std::uint32_t version;
    std::uint32_t headerLength;
    std::size_t sha1At;
};
// The longest header listed, 124 bytes, is also the size of ReadChd's buffer, so a longer version
// added here needs a larger buffer. Each SHA-1 takes 20 bytes and must end inside its header: for
// version 5, 84 + 20 = 104 of 124.
constexpr ChdLayout kChdLayouts[] = {{3, 120, 80}, {4, 108, 48}, {5, 124, 84}};

}  // namespace

ZipRead ReadZip(const std::string& path, const std::string& file,
                std::vector<std::string>& problems) {
    ZipRead read;
    int code = 0;
    // ZIP_CHECKCONS makes libzip reject an archive whose structures disagree, so such a zip is
    // reported as one that cannot be opened.
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (zip == nullptr) {
        problems.push_back(file + ": cannot be opened: " + OpenFailure(code));
        return read;
    }
    read.opened = true;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        // An entry without a readable name is reported by its index and left out of the entries;
        // one that only fails to extract is kept and marked faulty.
        if (zip_stat_index(zip, i, 0, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0) {
            problems.push_back(file + ": entry " + std::to_string(i) + " cannot be read");
            continue;
        }
        ZipEntryRead entry;
        entry.stored = st.name;
        entry.dirCrc = (st.valid & ZIP_STAT_CRC) != 0 ? st.crc : 0;
        entry.dirSize = (st.valid & ZIP_STAT_SIZE) != 0 ? st.size : 0;
        const std::string cause = Extract(zip, i, entry);
        if (!cause.empty()) {
            problems.push_back(file + ": " + entry.stored + ": cannot be extracted: " + cause);
            entry.faulty = true;
        } else if (entry.crc != entry.dirCrc) {
            problems.push_back(file + ": " + entry.stored + ": the zip's directory says " +
                               Hex(entry.dirCrc) + " but the data has crc " + Hex(entry.crc));
            entry.faulty = true;
        }
        read.entries.push_back(std::move(entry));
    }
    zip_discard(zip);
    return read;
}

ChdRead ReadChd(const std::string& path) {
    ChdRead read;
    unsigned char header[124] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(header), sizeof header);
    // A file shorter than the buffer sets the stream's fail bit, but gcount still tells how much
    // arrived. That lets a 108-byte version 4 header pass, and a file that cannot be opened gives
    // 0 and ends as "no CHD header".
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    if (got < 16 || std::string(reinterpret_cast<const char*>(header), 8) != "MComprHD") {
        read.fault = "no CHD header";
        return read;
    }
    const std::uint32_t length = BigEndian32(header + 8);
    const std::uint32_t version = BigEndian32(header + 12);
    for (const ChdLayout& layout : kChdLayouts) {
        if (layout.version != version)
            continue;
        if (length != layout.headerLength || got < layout.headerLength) {
            read.fault = "a version " + std::to_string(version) + " header of " +
                         std::to_string(length) + " bytes";
            return read;
        }
        static const char kDigits[] = "0123456789abcdef";
        for (std::size_t i = 0; i < 20; ++i) {
            // Each byte gives two digits, high half first: 0xa7 becomes "a7", so 20 bytes make 40
            // characters.
            read.sha1 += kDigits[header[layout.sha1At + i] >> 4];
            read.sha1 += kDigits[header[layout.sha1At + i] & 15];
        }
        read.isChd = true;
        return read;
    }
    read.fault = "CHD version " + std::to_string(version);
    return read;
}

}  // namespace sw::support
