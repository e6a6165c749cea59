#include "folders/io_error.h"

#include <cerrno>
#include <cstring>

#include "base/file_system.h"

namespace sw {

namespace {

// The folder path without trailing "/" (but "/" itself stays "/").
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

[[noreturn]] void ThrowCannotCreate(const std::string& folder, int error) {
    throw IoError("Cannot create folder \"" + folder + "\": " + std::strerror(error));
}

}  // namespace

void ForceFolder(const std::string& folder, const FileWriter& io) {
    if (folder.find('\0') != std::string::npos) {
        ThrowCannotCreate(folder, EINVAL);
    }
    const std::string target = WithoutTrailingSlash(folder);
    if (target.empty()) {
        ThrowCannotCreate(folder, ENOENT);
    }
    // Create each missing level from the top down, like "mkdir -p". A level that appears
    // meanwhile (another process) is fine as long as it is a folder.
    std::size_t pos = target.front() == '/' ? 1 : 0;
    while (pos != std::string::npos) {
        pos = target.find('/', pos);
        const std::string level = target.substr(0, pos);
        if (pos != std::string::npos) {
            ++pos;
        }
        if (level.empty() || level.back() == '/' || IsFolder(level)) {
            continue;
        }
        if (io.MakeFolder(level)) {
            continue;
        }
        const int error = errno;
        if (error != EEXIST) {
            ThrowCannotCreate(folder, error);
        }
        if (!IsFolder(level)) {
            ThrowCannotCreate(folder, ENOTDIR);  // a file stands where the folder should be
        }
    }
}

}  // namespace sw
