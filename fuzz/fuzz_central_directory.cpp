// The zip central-directory reader on arbitrary bytes, read from memory and from a file
// descriptor (a memfd, so nothing reaches the disk): both readings must agree.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "zip/central_directory.h"

namespace {

bool SameEntries(const std::vector<sw::ZipDirEntry>& a, const std::vector<sw::ZipDirEntry>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].FileName != b[i].FileName || a[i].CRC32 != b[i].CRC32 ||
            a[i].UncompressedSize != b[i].UncompressedSize)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > sw::fuzz::kMaxInput)
        return 0;
    std::vector<sw::ZipDirEntry> fromMemory;
    std::vector<unsigned char> buffer;
    const bool memoryOk = sw::ReadCentralDirectory(std::span(data, size), fromMemory, buffer);
    if (!memoryOk && !fromMemory.empty())
        std::abort();  // a failed reading leaves no entries

    const int fd = sw::fuzz::MemoryFileOf(data, size);
    std::vector<sw::ZipDirEntry> fromFile;
    const bool fileOk = sw::ReadCentralDirectory(fd, size, fromFile, buffer);
    if (fileOk != memoryOk || !SameEntries(fromFile, fromMemory))
        std::abort();
    return 0;
}
