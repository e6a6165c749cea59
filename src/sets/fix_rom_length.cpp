// ROM length repair: an entry with the ROM's name that is longer than the ROM may hold the ROM
// in its first bytes; when those bytes have the ROM's CRC-32 (or the ROM has no known CRC), the
// file is cut to the ROM's length.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/file_system.h"
#include "base/regular_file.h"
#include "folders/io_error.h"
#include "sets/set_checks.h"

namespace sw {

namespace {

// ROMs can be gigabytes: the leading bytes are read and summed in pieces of this size.
constexpr std::size_t kChunk = 1 << 20;

// The CRC-32 of the first `size` bytes of the open file; false when it has fewer, or cannot be
// read (errno tells which: 0 for a file too short).
bool LeadingCrc(int fd, std::uint64_t size, std::uint32_t& crc) {
    std::vector<unsigned char> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kChunk)));
    uLong sum = crc32(0L, Z_NULL, 0);
    std::uint64_t left = size;
    while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
        const ssize_t got = read(fd, buffer.data(), want);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got == 0) {
                errno = 0;
            }
            return false;
        }
        sum = crc32(sum, buffer.data(), static_cast<uInt>(got));
        left -= static_cast<std::uint64_t>(got);
    }
    crc = static_cast<std::uint32_t>(sum);
    return true;
}

// Cuts the file to `size` bytes. The file may have been extracted read-only: then the owner is
// given write permission first, as the file would be deleted and written anew.
bool CutTo(const std::string& path, std::uint64_t size) {
    UniqueFd file(open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR) != 0) {
            return false;
        }
        UniqueFd retry(open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
        return retry.get() >= 0 && ftruncate(retry.get(), static_cast<off_t>(size)) == 0;
    }
    return ftruncate(file.get(), static_cast<off_t>(size)) == 0;
}

std::string LastComponent(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool LeadingFileCrc(const std::string& path, std::uint64_t size, std::uint32_t& crc) {
    const Result<RegularFile> file = OpenRegularFileForReading(path, LinkRule::NoFollow);
    if (!file.ok()) {
        throw IoError("Cannot read \"" + path + "\": " + file.error());
    }
    if (LeadingCrc(file.value().fd.get(), size, crc)) {
        return true;
    }
    if (errno != 0) {
        throw IoError("Cannot read \"" + path + "\": " + std::strerror(errno));
    }
    return false;
}

bool FixRomLength(const std::string& path, std::uint64_t expectedSize, std::uint32_t expectedCrc,
                  const Reporter& reporter) {
    reporter.StatusWhileRunning("trying to fix " + LastComponent(path));
    std::uint32_t crc = 0;
    {
        const Result<RegularFile> file = OpenRegularFileForReading(path, LinkRule::NoFollow);
        if (!file.ok() || !LeadingCrc(file.value().fd.get(), expectedSize, crc)) {
            return false;
        }
    }
    if (crc != expectedCrc && expectedCrc != 0) {
        return false;
    }
    return CutTo(path, expectedSize);
}

}  // namespace sw
