#include "chd_forge.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "collection_builder.h"
#include "temp_folder.h"

extern char** environ;

namespace sw::support {

namespace {

constexpr std::size_t kHeaderBytes = 124;
constexpr std::size_t kSha1At = 84;  // the SHA-1 over data and metadata, in a version 5 header
constexpr std::uint32_t kSectorBytes = 512;
constexpr std::uint32_t kHunkBytes = 4096;  // chdman's default for a hard disk: 8 sectors

void PutBigEndian(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i, value >>= 8) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
    }
}

// Runs `argv` found on PATH with its output thrown away; its wait status, or -1 when it could
// not be started.
int RunQuietly(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int started = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return status;
}

}  // namespace

std::string BlankChd() {
    const std::string geometry = "CYLS:1,HEADS:1,SECS:1,BPS:512";
    const std::size_t metaAt = kHeaderBytes + 4;  // after the map's one entry
    std::string bytes(metaAt + 16, '\0');
    bytes.replace(0, 8, "MComprHD");
    PutBigEndian(bytes, 8, kHeaderBytes, 4);
    PutBigEndian(bytes, 12, 5, 4);  // the version; no compressor named: none
    PutBigEndian(bytes, 32, kSectorBytes, 8);
    PutBigEndian(bytes, 40, kHeaderBytes, 8);  // the map, right after the header
    PutBigEndian(bytes, 48, metaAt, 8);
    PutBigEndian(bytes, 56, kHunkBytes, 4);
    PutBigEndian(bytes, 60, kSectorBytes, 4);
    // The metadata entry: its tag, flags (1: kept when the CHD is copied), the length of its
    // data (the text and its NUL), the next entry (none), then the data.
    bytes.replace(metaAt, 4, "GDDD");
    PutBigEndian(bytes, metaAt + 4, 1, 1);
    PutBigEndian(bytes, metaAt + 5, geometry.size() + 1, 3);
    return bytes + geometry + '\0';
}

std::string BlankChdByChdman(std::string& why) {
    TempFolder scratch("setwright-sample-chd");
    const std::string out = scratch.Path("blank.chd");
    const int status =
        RunQuietly({"chdman", "createhd", "-o", out, "-c", "none", "-chs", "1,1,1", "-ss",
                    std::to_string(kSectorBytes), "-s", std::to_string(kSectorBytes)});
    if (status < 0) {
        why = "chdman is not on PATH";
        return "";
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = WIFEXITED(status)
                  ? "chdman ended with exit status " + std::to_string(WEXITSTATUS(status))
                  : "chdman was ended by signal " + std::to_string(WTERMSIG(status));
        return "";
    }
    std::string bytes;
    try {
        bytes = ReadFile(out);
    } catch (const std::exception& e) {
        why = std::string("chdman made no CHD: ") + e.what();
        return "";
    }
    if (bytes.size() < kHeaderBytes || bytes.compare(0, 8, "MComprHD") != 0 || bytes[15] != 5) {
        why = "chdman made no CHD of version 5";
        return "";
    }
    return bytes;
}

std::string ChdWithSha1(std::string chd, std::string_view sha1Hex) {
    if (sha1Hex.size() != 40 || chd.size() < kHeaderBytes) {
        throw std::invalid_argument("no SHA-1: \"" + std::string(sha1Hex) + "\"");
    }
    for (std::size_t i = 0; i < 20; ++i) {
        const char* digits = sha1Hex.data() + 2 * i;
        unsigned value = 0;
        const auto [end, error] = std::from_chars(digits, digits + 2, value, 16);
        if (error != std::errc() || end != digits + 2) {
            throw std::invalid_argument("no SHA-1: \"" + std::string(sha1Hex) + "\"");
        }
        chd[kSha1At + i] = static_cast<char>(value);
    }
    return chd;
}

}  // namespace sw::support
