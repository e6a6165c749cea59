// The zip component's own entry reader on arbitrary bytes: each entry of whatever directory
// reads is read whole and by its leading part, stored, deflated or Zstandard alike. Reading
// may call an entry damaged, never crash, hang or read past what the zip holds.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "zip/entry_decoder.h"
#include "zip/zip_component.h"

namespace {

// Entries that claim more than this are passed over: a few bytes of Zstandard may stand for
// gigabytes, which would only slow the run down.
constexpr std::uint64_t kMaxEntry = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > sw::fuzz::kMaxInput)
        return 0;
    const int fd = sw::fuzz::MemoryFileOf(data, size);
    static sw::ZipComponent zip;
    const sw::Result<bool> opened = zip.Open("/proc/self/fd/" + std::to_string(fd));
    if (!opened.ok() || !*opened)
        return 0;
    for (std::size_t i = 0; i < zip.Entries().size(); ++i) {
        const sw::ZipDirEntry& entry = zip.Entries()[i];
        if (entry.UncompressedSize > kMaxEntry || !sw::IsDecodedHere(entry.Method))
            continue;  // other methods are libzip's
        const sw::ExtractResult whole = zip.Verify(i);
        if (whole.ok() != whole.cause.empty())
            std::abort();  // a failure always says why
        std::uint32_t crc = 0;
        const sw::ExtractResult leading = zip.LeadingCrc(i, entry.UncompressedSize / 2, crc);
        if (whole.ok() && !leading.ok())
            std::abort();  // what reads whole reads in part
    }
    zip.Close();
    return 0;
}
