#include "sources/source_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

namespace sw {

namespace {

// Deeper folders than this are not searched: no collection nests so deep, and each level
// holds a descriptor open.
constexpr std::size_t kMaxDepth = 128;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

using FolderId = std::pair<dev_t, ino_t>;

const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "of another kind";
}

bool EndsWithNoCase(std::string_view name, std::string_view tail) {
    return name.size() > tail.size() && EqualsNoCase(name.substr(name.size() - tail.size()), tail);
}

SourceFileKind KindByName(std::string_view name) {
    if (EndsWithNoCase(name, ".zip"))
        return SourceFileKind::Zip;
    if (EndsWithNoCase(name, ".chd"))
        return SourceFileKind::Chd;
    return SourceFileKind::Loose;
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

struct Listed {
    std::string name;
    unsigned char type;
};

class Walker {
  public:
    Walker(const StringList& skip, const CancelToken* cancel, const WalkedFileSink& sink)
        : cancel_(cancel), sink_(sink) {
        for (const std::string& folder : skip) {
            struct stat info {};
            if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                skip_.emplace(info.st_dev, info.st_ino);
        }
    }

    void SourceFolder(const std::string& folder) {
        const std::string path = WithSlash(folder);
        const int fd = ::open(path.c_str(), kFolderFlags);
        if (fd < 0) {
            // A source folder that is not there is named where the source folders are read.
            if (errno != ENOENT && errno != ENOTDIR)
                Warn(path, std::strerror(errno));
            return;
        }
        Folder(fd, path);
    }

    SourceWalk Take() { return std::move(walk_); }

  private:
    bool Stopped() {
        if (IsCancelled(cancel_))
            walk_.stopped = true;
        return walk_.stopped;
    }

    void Warn(const std::string& path, std::string cause) {
        walk_.warnings.push_back({walk_.files, path, std::move(cause)});
    }

    // Searches the folder open on `fd` (which it closes), reached as `path` (ending in "/").
    void Folder(int fd, const std::string& path) {
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            Warn(path, std::strerror(errno));
            ::close(fd);
            return;
        }
        const FolderId id{info.st_dev, info.st_ino};
        if (skip_.contains(id) || Stopped()) {
            ::close(fd);
            return;
        }
        if (std::find(ancestors_.begin(), ancestors_.end(), id) != ancestors_.end()) {
            Warn(path, "a loop of symbolic links: it leads back into a folder that holds it");
            ::close(fd);
            return;
        }
        if (!visited_.insert(id).second) {
            ::close(fd);
            return;
        }
        if (ancestors_.size() >= kMaxDepth) {
            Warn(path, "its folders nest deeper than " + std::to_string(kMaxDepth) + " levels");
            ::close(fd);
            return;
        }
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            Warn(path, std::strerror(errno));
            ::close(fd);
            return;
        }
        std::vector<Listed> names = List(dir, path);
        ancestors_.push_back(id);
        for (const Listed& entry : names) {
            if (Stopped())
                break;
            Entry(::dirfd(dir), path, entry);
        }
        ancestors_.pop_back();
        ::closedir(dir);
    }

    std::vector<Listed> List(DIR* dir, const std::string& path) {
        std::vector<Listed> names;
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back({std::string(name), entry->d_type});
            errno = 0;
        }
        if (errno != 0)
            Warn(path, std::strerror(errno));
        std::sort(names.begin(), names.end(),
                  [](const Listed& a, const Listed& b) { return a.name < b.name; });
        return names;
    }

    void Entry(int folderFd, const std::string& folder, const Listed& entry) {
        const std::string path = folder + entry.name;
        unsigned char type = entry.type;
        mode_t mode = 0;
        if (type == DT_UNKNOWN || type == DT_LNK) {
            // A link is followed: what it points at is what is searched.
            struct stat info {};
            if (::fstatat(folderFd, entry.name.c_str(), &info, 0) != 0) {
                Warn(path, std::strerror(errno));
                return;
            }
            mode = info.st_mode;
            type = S_ISDIR(mode) ? DT_DIR : S_ISREG(mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            const int fd = ::openat(folderFd, entry.name.c_str(), kFolderFlags);
            if (fd < 0)
                Warn(path + "/", std::strerror(errno));
            else
                Folder(fd, path + "/");
        } else if (type == DT_REG) {
            ++walk_.files;
            sink_({path, KindByName(entry.name)});
        } else {
            if (mode == 0)
                mode = DTTOIF(type);
            Warn(path,
                 std::string("not a regular file but ") + KindOf(mode) + ", so it is not opened");
        }
    }

    std::set<FolderId> skip_;
    std::set<FolderId> visited_;
    std::vector<FolderId> ancestors_;
    const CancelToken* cancel_;
    const WalkedFileSink& sink_;
    SourceWalk walk_;
};

}  // namespace

SourceWalk WalkSourceFolders(const StringList& folders, const StringList& skip,
                             const CancelToken* cancel, const WalkedFileSink& sink) {
    Walker walker(skip, cancel, sink);
    for (const std::string& folder : folders)
        walker.SourceFolder(folder);
    return walker.Take();
}

}  // namespace sw
