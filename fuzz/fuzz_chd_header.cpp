// The CHD header parser on arbitrary bytes, parsed from memory and read from a file descriptor
// (a memfd, so nothing reaches the disk): both must agree, and what is accepted must be a
// version that is read. What is accepted then goes through both checks of what the header
// points at, which must end and say why they refuse.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz/fuzz_input.h"
#include "zip/chd_header.h"
#include "zip/chd_integrity.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > sw::fuzz::kMaxInput)
        return 0;
    // The parser sees what one header read gives: at most the first kChdHeaderReadSize bytes.
    const std::size_t head = size < sw::kChdHeaderReadSize ? size : sw::kChdHeaderReadSize;
    const sw::Result<sw::ChdHeader> parsed = sw::ParseChdHeader(std::span(data, head));
    if (parsed.ok() && (parsed.value().version < 3 || parsed.value().version > 5))
        std::abort();
    if (!parsed.ok() && parsed.error().empty())
        std::abort();  // a refusal always says why

    const int fd = sw::fuzz::MemoryFileOf(data, size);
    const sw::Result<sw::ChdHeader> read = sw::ReadChdHeader(fd);
    if (read.ok() != parsed.ok())
        std::abort();
    if (read.ok() && (read.value().version != parsed.value().version ||
                      read.value().logicalBytes != parsed.value().logicalBytes ||
                      read.value().sha1 != parsed.value().sha1))
        std::abort();
    if (read.ok()) {
        for (const sw::ChdCheck depth : {sw::ChdCheck::Extent, sw::ChdCheck::Map}) {
            const sw::Result<void> checked = sw::CheckChd(fd, read.value(), depth);
            if (!checked.ok() && checked.error().empty())
                std::abort();
        }
    }
    return 0;
}
