#pragma once

// The files of a rebuild's output as the output auditor reads them: each zip entry read back
// with libzip and its CRC-32 computed from the extracted bytes, and each CHD's SHA-1 read from
// its header. Independent of the program's own zip and CHD readers.

#include <cstdint>
#include <string>
#include <vector>

namespace sw::support {

struct ZipEntryRead {
    std::string stored;        // the name exactly as stored
    std::uint32_t dirCrc = 0;  // the CRC-32 and size the central directory gives
    std::uint64_t dirSize = 0;
    std::uint32_t crc = 0;  // the CRC-32 and size of the extracted bytes
    std::uint64_t size = 0;
    bool faulty = false;  // it could not be read back, or its bytes are not what the directory says
};

struct ZipRead {
    bool opened = false;
    std::vector<ZipEntryRead> entries;  // in central-directory order
};

// Reads the zip at `path` (named `file` in the problems): every entry is extracted. What cannot
// be read, and an entry whose bytes differ from its directory's CRC-32, is added to `problems`.
ZipRead ReadZip(const std::string& path, const std::string& file,
                std::vector<std::string>& problems);

struct ChdRead {
    bool isChd = false;
    std::string sha1;   // the header's SHA-1 (of data and metadata), lower-case hex
    std::string fault;  // why it is no CHD
};

// Reads the header of the CHD at `path`: versions 3, 4 and 5.
ChdRead ReadChd(const std::string& path);

}  // namespace sw::support
