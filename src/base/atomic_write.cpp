#include "base/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace sw {

namespace {

Failure CannotWrite(const std::string& path, int err) {
    return Failure{"Cannot write \"" + path + "\": " + std::strerror(err), err};
}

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

// Creates a new file beside `path` under a name no one else uses (O_EXCL: no link there is
// followed, no file of someone else's truncated), with the mode of the file it is to replace
// or, for a new one, what the umask leaves of 0666. -1 with errno set on failure.
int CreateBeside(const std::string& path, std::string& temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = path + ".new" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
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

// The folder a path's file is in, for syncing it after a rename.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

Result<void> WriteFileAtomically(const std::string& path, std::string_view content) {
    // The new text is written and synced before it takes the old file's place; the folder is
    // synced after, so the rename itself survives a crash.
    std::string temp;
    const int fd = CreateBeside(path, temp);
    if (fd < 0) {
        return CannotWrite(path, errno);
    }
    bool ok = WriteAll(fd, content) && ::fsync(fd) == 0;
    int err = errno;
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
    SyncFolder(FolderOf(path));  // the new file is in place; a failed sync loses nothing now
    return {};
}

Result<void> SaveLinesAtomically(const std::string& path, const StringList& lines) {
    std::string content;
    for (const std::string& line : lines) {
        content += line;
        content += "\r\n";
    }
    return WriteFileAtomically(path, content);
}

}  // namespace sw
