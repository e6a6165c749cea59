#pragma once

// A zip whose central directory lists entries of any size, up to far beyond 4 GiB, without
// holding their data: enough for everything that reads the directory alone (the quick check),
// and a few hundred bytes on disk where a real ROM would take gigabytes. An entry whose size
// does not fit 32 bits gets the zip64 extra field in its local and central headers, as zip
// tools write it; nothing past the directory's sizes is true, so the entries cannot be
// extracted.

#include <cstdint>
#include <string>
#include <vector>

#include "support/collection_builder.h"

namespace sw::test {

struct ListedEntry {
    std::string name;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

namespace directory_only_zip {

inline void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

inline void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

inline void Put64(std::string& out, std::uint64_t value) {
    Put32(out, static_cast<std::uint32_t>(value));
    Put32(out, static_cast<std::uint32_t>(value >> 32));
}

inline bool NeedsZip64(const ListedEntry& entry) {
    return entry.size >= 0xffffffffULL;
}

// The zip64 extra field: uncompressed size, then compressed size (stored: the same).
inline std::string Zip64Extra(const ListedEntry& entry) {
    std::string extra;
    Put16(extra, 0x0001);
    Put16(extra, 16);
    Put64(extra, entry.size);
    Put64(extra, entry.size);
    return extra;
}

// The fields that the local and the central header share, from "version needed" on.
inline void PutCommonFields(std::string& out, const ListedEntry& entry, std::size_t extraSize) {
    const bool zip64 = NeedsZip64(entry);
    const std::uint32_t size32 = zip64 ? 0xffffffffU : static_cast<std::uint32_t>(entry.size);
    Put16(out, zip64 ? 45 : 20);  // version needed
    Put16(out, 0);                // flags
    Put16(out, 0);                // stored
    Put16(out, 0);                // time
    Put16(out, 0x2821);           // date: 2000-01-01
    Put32(out, entry.crc);
    Put32(out, size32);  // compressed
    Put32(out, size32);  // uncompressed
    Put16(out, static_cast<std::uint32_t>(entry.name.size()));
    Put16(out, static_cast<std::uint32_t>(extraSize));
}

}  // namespace directory_only_zip

// Writes the zip at `path`: a local header per entry (no data follows it), the central
// directory and the end record.
inline void WriteDirectoryOnlyZip(const std::string& path,
                                  const std::vector<ListedEntry>& entries) {
    using namespace directory_only_zip;
    std::string zip;
    std::string directory;
    for (const ListedEntry& entry : entries) {
        const std::string extra = NeedsZip64(entry) ? Zip64Extra(entry) : std::string();
        const auto offset = static_cast<std::uint32_t>(zip.size());
        Put32(zip, 0x04034b50);
        PutCommonFields(zip, entry, extra.size());
        zip += entry.name + extra;

        Put32(directory, 0x02014b50);
        Put16(directory, 0x031e);  // made by: Unix, 3.0
        PutCommonFields(directory, entry, extra.size());
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory, 0);  // external attributes
        Put32(directory, offset);
        directory += entry.name + extra;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(zip.size());
    zip += directory;
    Put32(zip, 0x06054b50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, static_cast<std::uint32_t>(entries.size()));
    Put16(zip, static_cast<std::uint32_t>(entries.size()));
    Put32(zip, static_cast<std::uint32_t>(directory.size()));
    Put32(zip, directoryOffset);
    Put16(zip, 0);
    support::WriteFile(path, zip);
}

}  // namespace sw::test
