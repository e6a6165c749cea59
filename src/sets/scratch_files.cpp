/*
 * Creates, empties, moves, cuts and checksums files and folders for the code that unpacks and
 * gathers ROMs. Failures that arrive as a Result or through errno both leave as an IoError, while
 * outcomes a caller is expected to handle, an occupied target or a file that is too short, come
 * back as false. Apart from SetFolder, which remembers whether its folder is made and how many
 * names it has given out, the functions keep no state between calls.
 */
#include "sets/scratch_files.h"

#include "zip/crc32.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/file_system.h"
#include "base/regular_file.h"
#include "folders/housekeeping.h"
#include "folders/io_error.h"
#include "folders/own_folder.h"

namespace sw {

namespace {

// ROMs can be gigabytes: files are read and copied in pieces of this size.
constexpr std::size_t kCopyChunk = 1 << 20;

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw IoError(what + " \"" + path + "\": " + std::strerror(error));
}

}  // namespace

void MakeFreshFolder(const std::string& appDir, const std::string& folder) {
    if (Result<void> made = MakeFreshOwnFolder(appDir, folder); !made) {
        throw IoError(made.error());
    }
}

std::string SetFolder::NewFile() {
    if (!made_) {
        MakeFreshFolder(appDir_, path_);
        // Set only after MakeFreshFolder returned: if it throws, the next call tries again. Once
        // set, the folder must not be made afresh, since that would delete the files already
        // gathered in it.
        made_ = true;
    }
    // The counter goes up after use, so the names run rom-0, rom-1 and so on. Only the path is
    // handed out; the file itself is not created here.
    return path_ + "/rom-" + std::to_string(files_++);
}

void MakeScratchFolder(const std::string& appDir, const std::string& folder,
                       const FileWriter& writer) {
    if (!appDir.empty() && folder.starts_with(appDir)) {
        // Made through descriptors alone: a path walked again afterwards could follow a link
        // that was swapped in meanwhile.
        Result<OwnFolder> made = OwnFolder::Open(appDir, folder, OwnFolder::IfMissing::Create);
        if (!made) {
            throw IoError(made.error());
        }
        return;
    }
    ForceFolder(folder, writer);
}

void ClearLooseFiles(const std::string& appDir, const std::string& folder) {
    Result<OwnFolder> opened = OwnFolder::Open(appDir, folder, OwnFolder::IfMissing::Create);
    Result<void> cleared =
        opened ? (*opened).EmptyOfLooseFiles() : Result<void>(Failure{opened.error()});
    if (!cleared) {
        throw IoError(cleared.error());
    }
}

bool MoveNoReplace(const std::string& from, const std::string& to) {
    // The kernel tests for `to` and renames in one step, so no file can appear at `to` between the
    // two and be overwritten.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    // EINVAL and ENOSYS lead on to the fallback below; other errors are real failures of the move.
    if (errno != EINVAL && errno != ENOSYS) {
        Fail("Cannot move a file to", to, errno);
    }
    // A file system without RENAME_NOREPLACE: test, then rename (the scratch folders are the
    // run's own, and the run holds the program folder's lock).
    if (PathExists(to)) {
        return false;
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        Fail("Cannot move a file to", to, errno);
    }
    return true;
}

void RemoveFile(const std::string& path) {
    // A file that is already gone counts as deleted.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        Fail("Cannot delete", path, errno);
    }
}

void CutFile(const std::string& path, std::uint64_t length) {
    if (truncate(path.c_str(), static_cast<off_t>(length)) != 0) {
        Fail("Cannot cut", path, errno);
    }
}

// `crc` is written only on success, so it keeps its old value when the file is too short. A `size`
// of 0 reads nothing and gives a CRC of 0, but the file must still open.
bool LeadingFileCrc(const std::string& path, std::uint64_t size, std::uint32_t& crc) {
    const Result<RegularFile> opened = OpenRegularFileForReading(path, LinkRule::NoFollow);
    if (!opened.ok()) {
        throw IoError("Cannot read \"" + path + "\": " + opened.error());
    }
    const UniqueFd& file = opened.value().fd;
    std::vector<unsigned char> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kCopyChunk)));
    std::uint32_t sum = 0;
    std::uint64_t left = size;
    // `left` drops by what read really returned, so short reads only mean more rounds. For a size
    // of 2,500,000 full reads take 1,048,576 bytes twice and then 402,848.
    while (left > 0) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, kCopyChunk));
        const ssize_t got = read(file.get(), buffer.data(), want);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            Fail("Cannot read", path, errno);
        }
        // End of file with bytes still wanted: the file is shorter than `size`.
        if (got == 0) {
            return false;
        }
        sum = Crc32(sum, buffer.data(), static_cast<std::size_t>(got));
        left -= static_cast<std::uint64_t>(got);
    }
    crc = sum;
    return true;
}

}  // namespace sw
