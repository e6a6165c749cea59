/*
 * Each path question is answered by one stat or lstat call, any failure counting as "no", while a
 * UniqueFd marks that it holds nothing with -1.
 */
#include "base/file_system.h"

#include <cerrno>

#include <climits>

#include <unistd.h>

#include <sys/stat.h>

namespace sw {

namespace {

bool StatMode(const std::string& path, mode_t& mode) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    mode = info.st_mode;
    return true;
}

bool LstatMode(const std::string& path, mode_t& mode) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        return false;
    }
    mode = info.st_mode;
    return true;
}

}  // namespace

bool IsFolder(const std::string& path) {
    mode_t mode = 0;
    return StatMode(path, mode) && S_ISDIR(mode);
}

bool IsRegularFile(const std::string& path) {
    mode_t mode = 0;
    return StatMode(path, mode) && S_ISREG(mode);
}

bool PathExists(const std::string& path) {
    mode_t mode = 0;
    return LstatMode(path, mode);
}

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) {
        return "/";
    }
    std::string folder = buffer;
    // Only the root comes back with a slash: "/" stays as it is, "/home" becomes "/home/".
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this check a self-move would close the descriptor and then keep its dead number.
    if (this != &other) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = other.Release();
    }
    return *this;
}

int UniqueFd::Close() {
    const int result = close(fd_);
    // Cleared even when close fails: Linux has freed the number by then, and a second close could
    // hit a file opened since.
    fd_ = -1;
    return result == 0 ? 0 : errno;
}

}  // namespace sw
