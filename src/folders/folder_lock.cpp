#include "folders/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sw {

namespace {

LockAttempt CannotUse(const std::string& path, const std::string& cause, int errorNumber) {
    return {LockState::Failed, "Cannot use the lock file \"" + path + "\": " + cause, errorNumber};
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

LockAttempt FolderLock::TryAcquire(const std::string& lockPath) {
    if (Held()) {
        return {};
    }
    const int fd = OpenLockFile(lockPath);
    if (fd < 0) {
        const int err = errno;
        return CannotUse(lockPath, std::strerror(err), err);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return CannotUse(lockPath, "not a regular file", 0);
    }
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            return {LockState::Busy, "", 0};
        }
        return CannotUse(lockPath, std::strerror(err), err);
    }
    fd_ = fd;
    return {};
}

void FolderLock::Release() {
    if (fd_ >= 0) {
        ::close(fd_);  // closing the last descriptor of the description drops the lock
        fd_ = -1;
    }
}

}  // namespace sw
