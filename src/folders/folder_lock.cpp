#include "folders/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sw {

namespace {

void SetError(std::string* error, const std::string& path, const std::string& cause) {
    if (error != nullptr) {
        *error = "Cannot use the lock file \"" + path + "\": " + cause;
    }
}

// Opens the lock file, creating it when missing. A folder the user may not write to still
// allows locking a lock file that is already there.
int OpenLockFile(const std::string& path) {
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | flags, 0644);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        fd = ::open(path.c_str(), O_RDONLY | flags);
    }
    return fd;
}

}  // namespace

FolderLock::Result FolderLock::TryAcquire(const std::string& lockPath, std::string* error) {
    if (Held()) {
        return Result::Acquired;
    }
    const int fd = OpenLockFile(lockPath);
    if (fd < 0) {
        SetError(error, lockPath, std::strerror(errno));
        return Result::Failed;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        SetError(error, lockPath, "not a regular file");
        return Result::Failed;
    }
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            return Result::Busy;
        }
        SetError(error, lockPath, std::strerror(err));
        return Result::Failed;
    }
    fd_ = fd;
    return Result::Acquired;
}

void FolderLock::Release() {
    if (fd_ >= 0) {
        ::close(fd_);  // closing the last descriptor of the description drops the lock
        fd_ = -1;
    }
}

}  // namespace sw
