// The CHD header parser on arbitrary bytes, parsed from memory and read from a file descriptor
// (a memfd, so nothing reaches the disk): both must agree, and what is accepted must be a
// version that is read.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz/fuzz_input.h"
#include "zip/chd_header.h"

namespace {

int MemoryFile() {
    static const int fd = memfd_create("fuzz-chd", MFD_CLOEXEC);
    if (fd < 0)
        std::abort();
    return fd;
}

void Fill(int fd, const std::uint8_t* data, std::size_t size) {
    if (ftruncate(fd, 0) != 0)
        std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t put = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (put <= 0)
            std::abort();
        done += static_cast<std::size_t>(put);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > sw::fuzz::kMaxInput)
        return 0;
    // The parser sees what one header read gives: at most the first kChdHeaderReadSize bytes.
    const std::size_t head = size < sw::kChdHeaderReadSize ? size : sw::kChdHeaderReadSize;
    const sw::Result<sw::ChdHeader> parsed = sw::ParseChdHeader(std::span(data, head));
    if (parsed.ok() && (parsed->version < 3 || parsed->version > 5))
        std::abort();
    if (!parsed.ok() && parsed.error().empty())
        std::abort();  // a refusal always says why

    const int fd = MemoryFile();
    Fill(fd, data, size);
    const sw::Result<sw::ChdHeader> read = sw::ReadChdHeader(fd);
    if (read.ok() != parsed.ok())
        std::abort();
    if (read.ok() && (read->version != parsed->version ||
                      read->logicalBytes != parsed->logicalBytes || read->sha1 != parsed->sha1))
        std::abort();
    return 0;
}
