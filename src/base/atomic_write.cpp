#include "base/atomic_write.h"
#include "base/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace sw {

namespace {

Failure CannotWrite(const std::string& path, int err) {
    return Failure{"Cannot write \"" + path + "\": " + std::strerror(err), err};
}

// A write may take only part of the content: if 4096 of 10000 bytes go out, the next turn offers
// the other 5904. On false, errno holds the cause.
bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

namespace {

// The longest part of the file's own name that a scratch name beside it keeps.
constexpr std::size_t kScratchStem = 40;

// The start of a scratch name beside `path`: its folder and up to kScratchStem bytes of its
// name, cut before a character, never inside one. A name near the file system's limit, such
// as a long set's zip, would pass it with the suffix added in full.
std::string ScratchStemOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t end = std::min(path.size(), nameStart + kScratchStem);
    while (end < path.size() && end > nameStart &&
           (static_cast<unsigned char>(path[end]) & 0xC0) == 0x80) {
        --end;  // a UTF-8 continuation byte: the character starts before it
    }
    return path.substr(0, end);
}

}  // namespace

int CreateFileBeside(const std::string& path, std::string& temp) {
    static std::atomic<unsigned> counter{0};
    const std::string stem = ScratchStemOf(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = stem + ".new" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat info;
            if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                ::fchmod(fd, info.st_mode & 07777);
            }
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

namespace {

// The folder a path's file is in, for syncing it after a rename.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // "/a/b" gives "/a", "/b" gives "/" and "b" gives ".".
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace

Result<void> SyncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return Failure{"Cannot sync \"" + path + "\": " + std::strerror(errno), errno};
    }
    const bool ok = ::fdatasync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!ok) {
        return Failure{"Cannot sync \"" + path + "\": " + std::strerror(err), err};
    }
    return {};
}

Result<void> SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return Failure{"Cannot sync the folder \"" + folder + "\": " + std::strerror(errno)};
    }
    const bool ok = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!ok) {
        return Failure{"Cannot sync the folder \"" + folder + "\": " + std::strerror(err)};
    }
    return {};
}

Result<void> WriteFileAtomically(const std::string& path, std::string_view content) {
    // The new text is written and synced before it takes the old file's place; the folder is
    // synced after, so the rename itself survives a crash.
    std::string temp;
    const int fd = CreateFileBeside(path, temp);
    if (fd < 0) {
        return CannotWrite(path, errno);
    }
    bool ok = WriteAll(fd, content) && ::fsync(fd) == 0;
    int err = errno;
    // A failed close counts as a failed write, but must not replace an earlier error.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return CannotWrite(path, err);
    }
    // The new file is in place; a failed sync loses nothing now.
    (void)SyncFolder(FolderOf(path));
    return {};
}

// {"a", "b"} becomes the six bytes "a\r\nb\r\n"; an empty list leaves an empty file.
Result<void> SaveLinesAtomically(const std::string& path, const StringList& lines) {
    std::string content;
    for (const std::string& line : lines) {
        content += line;
        content += "\r\n";
    }
    return WriteFileAtomically(path, content);
}

}  // namespace sw
