// The TorrentZip check on arbitrary bytes, from memory and from a file descriptor (a memfd):
// both readings must agree, and a zip called TorrentZip must be one that the directory reader
// lists, its entries in TorrentZip's order.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "zip/central_directory.h"
#include "zip/torrent_zip_check.h"
#include "zip/zip_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > sw::fuzz::kMaxInput)
        return 0;
    const bool fromMemory = sw::IsTorrentZip(sw::MemoryBytes(std::span(data, size)), size);
    if (sw::IsTorrentZip(sw::fuzz::MemoryFileOf(data, size), size) != fromMemory)
        std::abort();
    if (!fromMemory)
        return 0;
    std::vector<sw::ZipDirEntry> entries;
    std::vector<unsigned char> buffer;
    if (!sw::ReadCentralDirectory(std::span(data, size), entries, buffer))
        std::abort();
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (sw::TorrentZipOrder(entries[i].FileName, entries[i - 1].FileName))
            std::abort();
    return 0;
}
