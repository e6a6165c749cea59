/*
 * Turns ROM descriptions (name, size, CRC-32) into zip files on disk and can then damage those
 * files in chosen ways. Entries are built in memory first, with their bytes coming from the
 * forging and random generators, and WriteZip hands them to libzip, which writes them when the
 * archive is closed. DamageZip works on a finished file instead: it reads the whole zip, finds its
 * parts from the raw header fields, changes the bytes and writes everything back. Seeds and entry
 * times are fixed or derived from the ROM, so equal input gives equal contents. Failures surface
 * as exceptions, and those about files start with the path.
 */
#include "collection_builder.h"
#include <cstdio>

#include <zip.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sw::support {

namespace {

// A fixed modification time, so that the same entries always give the same zip bytes.
constexpr time_t kEntryTime = 946684800;  // 2000-01-01

// Copies libzip's message into the exception, so it has to be called while the archive handle is
// still open.
std::runtime_error ZipError(const std::string& path, const std::string& what, zip_t* zip) {
    const char* cause = zip != nullptr ? zip_strerror(zip) : "unknown error";
    return std::runtime_error(path + ": " + what + ": " + cause);
}

// Does no bounds check: the caller makes sure that four bytes exist from `at`. The casts through
// unsigned char keep bytes of 0x80 and above from being sign-extended into the higher bits.
std::uint32_t ReadLe32(const std::string& data, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 3])) << 24;
}

std::uint16_t ReadLe16(const std::string& data, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) |
                                      static_cast<unsigned char>(data[at + 1]) << 8);
}

// The end-of-central-directory record: position, and the directory's offset and size.
struct EndRecord {
    std::size_t at = 0;
    std::uint32_t dirOffset = 0;
    std::uint32_t dirSize = 0;
};

// Searches backwards, as the record sits at the end of a zip but a comment or other bytes may
// follow it. The first position tried is size - 22, the record's smallest length, so the field
// reads stay inside the data; anything shorter than 22 bytes goes straight to the throw.
EndRecord FindEndRecord(const std::string& path, const std::string& data) {
    for (std::size_t at = data.size() >= 22 ? data.size() - 22 + 1 : 0; at-- > 0;) {
        if (ReadLe32(data, at) == 0x06054b50u) {
            return EndRecord{at, ReadLe32(data, at + 16), ReadLe32(data, at + 12)};
        }
    }
    throw std::runtime_error(path + ": no end-of-directory record");
}

void AddEntry(zip_t* zip, const std::string& path, const ZipEntry& entry, int level) {
    zip_int64_t index;
    if (!entry.storedName.empty() && entry.storedName.back() == '/') {
        index = zip_dir_add(zip, entry.storedName.c_str(), ZIP_FL_ENC_RAW);
    } else {
        // The last argument 0 leaves the buffer with the caller. libzip reads it only in
        // zip_close, so the entries must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(zip, entry.data.data(), entry.data.size(), 0);
        if (source == nullptr)
            throw ZipError(path, "zip_source_buffer", zip);
        index = zip_file_add(zip, entry.storedName.c_str(), source, ZIP_FL_ENC_RAW);
        if (index < 0) {
            // The archive owns the source only once zip_file_add has succeeded; after a failure it
            // must be freed here.
            zip_source_free(source);
        } else if (zip_set_file_compression(zip, static_cast<zip_uint64_t>(index),
                                            level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                            static_cast<zip_uint32_t>(level)) != 0) {
            throw ZipError(path, "compression of " + entry.storedName, zip);
        }
    }
    if (index < 0)
        throw ZipError(path, "adding " + entry.storedName, zip);
    zip_file_set_mtime(zip, static_cast<zip_uint64_t>(index), kEntryTime, 0);
}

}  // namespace

std::string SoftwareRomXml(const Rom& rom) {
    // Room for eight hex digits and the terminator; leading zeros are kept, so CRC 1 becomes
    // 00000001.
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", rom.crc);
    return "<rom name=\"" + rom.name + "\" size=\"" + std::to_string(rom.size) + "\" crc=\"" + crc +
           "\" sha1=\"00\" offset=\"0\"/>";
}

Rom ParseRomLine(std::string_view line) {
    std::istringstream in{std::string(line)};
    std::string crcText, sizeText;
    Rom rom;
    if (!(in >> crcText >> sizeText >> rom.name) || crcText.size() != 8)
        throw std::invalid_argument("not a ROM line: " + std::string(line));
    // A number counts only if parsing stops at the end of its field: "1024x" stops at the x and is
    // refused, as is a CRC such as "0x12abcd".
    auto crcEnd = crcText.data() + crcText.size();
    auto sizeEnd = sizeText.data() + sizeText.size();
    if (std::from_chars(crcText.data(), crcEnd, rom.crc, 16).ptr != crcEnd ||
        std::from_chars(sizeText.data(), sizeEnd, rom.size).ptr != sizeEnd)
        throw std::invalid_argument("not a ROM line: " + std::string(line));
    return rom;
}

// Size goes into the upper half and CRC into the lower: size 1024 with CRC a1a1a1a1 gives
// 0x00000400a1a1a1a1. The name plays no part, so renamed copies get the same bytes.
std::uint64_t DefaultSeed(const Rom& rom) {
    return rom.size << 32 ^ rom.crc;
}

ZipEntry RomEntry(const Rom& rom) {
    return RomEntry(rom, DefaultSeed(rom));
}

ZipEntry RomEntry(const Rom& rom, std::uint64_t seed) {
    return ZipEntry{rom.name, ForgeRomData(rom.crc, rom.size, seed)};
}

ZipEntry RomEntryAs(const Rom& rom, std::string storedName) {
    return RomEntryAs(rom, std::move(storedName), DefaultSeed(rom));
}

ZipEntry RomEntryAs(const Rom& rom, std::string storedName, std::uint64_t seed) {
    return ZipEntry{std::move(storedName), ForgeRomData(rom.crc, rom.size, seed)};
}

ZipEntry OverlongEntry(const Rom& rom, std::uint64_t extra, bool leadingIsRom) {
    // Forging the complement of the CRC guarantees that the leading bytes don't match the ROM.
    // Below 4 bytes not every CRC can be reached, and ForgeRomData then throws. The seeds + 1 and
    // + 2 keep these streams apart from the ROM's own.
    std::string data = leadingIsRom ? ForgeRomData(rom.crc, rom.size, DefaultSeed(rom))
                                    : ForgeRomData(~rom.crc, rom.size, DefaultSeed(rom) + 1);
    data += RandomBytes(extra, DefaultSeed(rom) + 2);
    return ZipEntry{rom.name, std::move(data)};
}

ZipEntry BadDumpEntry(std::string storedName, std::uint64_t size, std::uint64_t seed) {
    return ZipEntry{std::move(storedName), RandomBytes(size, seed)};
}

ZipEntry FolderEntry(std::string storedName) {
    if (storedName.empty() || storedName.back() != '/')
        storedName += '/';
    return ZipEntry{std::move(storedName), {}};
}

void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries, int level) {
    if (entries.empty()) {
        // libzip writes no file for an archive without entries: write the bare record.
        WriteFile(path, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
        return;
    }
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr) {
        // No archive exists to ask for the cause, so the message is made from the bare error code.
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        std::string cause = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        throw std::runtime_error(path + ": cannot create zip: " + cause);
    }
    try {
        for (const ZipEntry& entry : entries)
            AddEntry(zip, path, entry, level);
    } catch (...) {
        // Drops the archive without writing it, so a failed entry leaves no half-filled zip at the
        // path.
        zip_discard(zip);
        throw;
    }
    // The actual writing happens here. On failure the archive stays open, so the message is taken
    // first and the handle discarded after.
    if (zip_close(zip) != 0) {
        std::runtime_error failure = ZipError(path, "writing", zip);
        zip_discard(zip);
        throw failure;
    }
}

void WriteRomZip(const std::string& path, const std::vector<Rom>& roms, int level) {
    std::vector<ZipEntry> entries;
    entries.reserve(roms.size());
    for (const Rom& rom : roms)
        entries.push_back(RomEntry(rom));
    WriteZip(path, entries, level);
}

void DamageZip(const std::string& path, Damage how) {
    std::string data = ReadFile(path);
    EndRecord end = FindEndRecord(path, data);
    switch (how) {
        case Damage::Truncate:
            // Half the directory offset falls among the entries: an offset of 1000 leaves 501
            // bytes. An empty zip has offset 0, and its 22 bytes are cut to 11.
            data.resize(end.dirOffset > 0 ? end.dirOffset / 2 + 1 : data.size() / 2);
            break;
        case Damage::GarbageDirectory: {
            // The garbage has the directory's exact length, so the end record stays in place and
            // still points at it.
            std::string garbage = RandomBytes(end.dirSize, 99);
            data.replace(end.dirOffset, end.dirSize, garbage);
            break;
        }
        case Damage::CorruptData: {
            if (data.size() < 30 || ReadLe32(data, 0) != 0x04034b50u)
                throw std::runtime_error(path + ": no local header at the start");
            // The data follows the 30-byte fixed header, the name and the extra field. With the
            // name "a.rom", no extra field and 1024 stored bytes, it starts at 35 and the byte
            // changed is at 547.
            std::size_t start = 30 + ReadLe16(data, 26) + ReadLe16(data, 28);
            std::uint32_t compressed = ReadLe32(data, 18);
            if (compressed == 0)
                throw std::runtime_error(path + ": first entry has no data");
            std::size_t at = start + compressed / 2;
            data[at] = static_cast<char>(data[at] ^ 0x5A);
            break;
        }
        case Damage::TrailingGarbage:
            data += RandomBytes(100, 5);
            break;
    }
    WriteFile(path, data);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(path + ": cannot open: " + std::strerror(errno));
    std::ostringstream data;
    // An empty file sets the fail state on `data`, not on `in`, and so comes back as an empty
    // string.
    data << in.rdbuf();
    if (in.bad())
        throw std::runtime_error(path + ": cannot read");
    return std::move(data).str();
}

void WriteFile(const std::string& path, std::string_view data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error(path + ": cannot create: " + std::strerror(errno));
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Closing flushes the buffer, so the check comes after it to catch late errors such as a full
    // disk.
    out.close();
    if (!out)
        throw std::runtime_error(path + ": cannot write");
}

void MakeFolders(const std::string& path) {
    std::error_code ec;
    // The return value is false for a folder that already exists, which is no failure, so only the
    // error code is tested.
    std::filesystem::create_directories(path, ec);
    if (ec)
        throw std::runtime_error(path + ": cannot create folder: " + ec.message());
}

}  // namespace sw::support
