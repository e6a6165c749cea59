#include "sources/source_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "base/regular_file.h"
#include "sources/seven_zips.h"
#include "sources/system_folders.h"

namespace sw {

namespace {

// Deeper folders than this are not searched: no collection nests so deep, and each level
// holds a descriptor open.
constexpr std::size_t kMaxDepth = 128;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

using FolderId = std::pair<dev_t, ino_t>;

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

// An entry of a folder once looked at: a file to take, a folder to search, or neither.
struct Met {
    enum class What : std::uint8_t { File, Folder, Passed };
    std::string name;
    What what = What::Passed;
};

// The path a link leads to, for the warnings; the link's own when it cannot be told.
std::string Resolved(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// The entries of one folder that cannot be searched, by cause, in the order met: one warning a
// cause, naming the entry when it is the only one with it, else the folder and a few of them.
class EntryProblems {
  public:
    void Add(const std::string& name, std::string cause) {
        auto known = std::find_if(byCause_.begin(), byCause_.end(),
                                  [&](const auto& group) { return group.first == cause; });
        if (known == byCause_.end())
            known = byCause_.insert(byCause_.end(), {std::move(cause), {}});
        known->second.push_back(name);
    }

    template <typename Warn>
    void Report(const std::string& folder, Warn warn) const {
        constexpr std::size_t kNamed = 5;
        for (const auto& [cause, names] : byCause_) {
            if (names.size() == 1) {
                warn(folder + names.front(), cause);
                continue;
            }
            std::string text = std::to_string(names.size()) + " of its entries: " + cause + ":";
            for (std::size_t i = 0; i < std::min(names.size(), kNamed); ++i)
                text += (i == 0 ? " \"" : ", \"") + names[i] + "\"";
            if (names.size() > kNamed)
                text += " and " + std::to_string(names.size() - kNamed) + " more";
            warn(folder, text);
        }
    }

  private:
    std::vector<std::pair<std::string, std::vector<std::string>>> byCause_;
};

class Walker {
  public:
    Walker(const StringList& folders, const StringList& skip, const CancelToken* cancel,
           const WalkedFileSink& sink)
        : cancel_(cancel), sink_(sink) {
        for (const std::string& folder : skip) {
            struct stat info {};
            if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                skip_.emplace(info.st_dev, info.st_ino);
        }
        for (const std::string& folder : folders) {
            struct stat info {};
            if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                sources_.emplace(info.st_dev, info.st_ino);
        }
    }

    void SourceFolder(const std::string& folder) {
        const std::string path = WithSlash(folder);
        if (SystemFolders::IsUnderSystemPath(Resolved(path))) {
            Warn(path, kSystemFolder);
            return;
        }
        const int fd = ::open(path.c_str(), kFolderFlags);
        if (fd < 0) {
            // A source folder that is not there is named where the source folders are read.
            if (errno != ENOENT && errno != ENOTDIR)
                Warn(path, std::strerror(errno));
            return;
        }
        struct stat info {};
        sourceDevice_ = ::fstat(fd, &info) == 0 ? info.st_dev : 0;
        Folder(fd, path);
    }

    SourceWalk Take() {
        if (sevenZips_.count != 0)
            walk_.warnings.push_back({walk_.files, "", SevenZipWarning(sevenZips_)});
        return std::move(walk_);
    }

  private:
    static constexpr const char* kSystemFolder =
        "a folder of the system, which holds no collection: it is never searched";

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
        if (system_.Holds(fd, info)) {
            Warn(path, kSystemFolder);  // a mount of /proc or /sys inside a source folder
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
        if (::faccessat(fd, ".", X_OK, AT_EACCESS) != 0 && errno == EACCES) {
            // Listed, but nothing in it could be opened: one warning, not one for each file.
            Warn(path, std::string(std::strerror(EACCES)) + ": nothing in it can be opened");
            ::close(fd);
            return;
        }
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            Warn(path, std::strerror(errno));
            ::close(fd);
            return;
        }
        const std::vector<Met> entries = LookAt(::dirfd(dir), path, info.st_dev, List(dir, path));
        ancestors_.push_back(id);
        for (const Met& entry : entries) {
            if (Stopped())
                break;
            if (entry.what == Met::What::File)
                File(path, entry.name);
            else if (entry.what == Met::What::Folder)
                SubFolder(::dirfd(dir), path, entry.name);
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

    // What each entry of the folder open on `folderFd` (on `device`) is; the ones that cannot be
    // searched go to the warnings, by cause, and each link that is not followed by itself.
    std::vector<Met> LookAt(int folderFd, const std::string& folder, dev_t device,
                            const std::vector<Listed>& names) {
        std::vector<Met> met;
        met.reserve(names.size());
        EntryProblems problems;
        for (const Listed& entry : names) {
            const std::string path = folder + entry.name;
            mode_t mode = DTTOIF(entry.type);
            bool link = entry.type == DT_LNK;
            struct stat info {};
            if (entry.type == DT_UNKNOWN) {
                if (::fstatat(folderFd, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                    problems.Add(entry.name, std::strerror(errno));
                    continue;
                }
                mode = info.st_mode;
                link = S_ISLNK(mode);
            }
            if (link) {
                // A link is followed: what it points at is what is searched, where it may be.
                if (::fstatat(folderFd, entry.name.c_str(), &info, 0) != 0) {
                    problems.Add(entry.name, std::strerror(errno));
                    continue;
                }
                if (const std::string refused = LinkRefusal(path, info, device); !refused.empty()) {
                    Warn(path, refused);
                    continue;
                }
                mode = info.st_mode;
            }
            if (S_ISDIR(mode))
                met.push_back({entry.name, Met::What::Folder});
            else if (S_ISREG(mode))
                met.push_back({entry.name, Met::What::File});
            else
                problems.Add(entry.name, std::string("not a regular file but ") + FileKindOf(mode) +
                                             ", so it is not opened");
        }
        problems.Report(
            folder, [&](const std::string& path, const std::string& cause) { Warn(path, cause); });
        return met;
    }

    // Why the link at `path`, whose target's stat is `target`, in a folder on `device`, is not
    // followed; "" when it is. A link into the system's folders never is; a link to a folder on
    // another file system only when that folder is, or lies in, a source folder.
    std::string LinkRefusal(const std::string& path, const struct stat& target, dev_t device) {
        const bool folder = S_ISDIR(target.st_mode);
        if (!folder && !S_ISREG(target.st_mode))
            return "";
        if (system_.HoldsPath(path, target))
            return "it leads to \"" + Resolved(path) + "\", in " + kSystemFolder;
        if (!folder || target.st_dev == device || target.st_dev == sourceDevice_ ||
            InSourceFolder(path))
            return "";
        const std::string to = Resolved(path);
        return "it leads to \"" + to +
               "\" on another file system, where links are not followed"
               ": add \"" +
               to + "\" to the source folders to have it read";
    }

    // True when the folder at `path` is a source folder or lies in one: its parents are looked
    // at up to the root of its file system tree.
    bool InSourceFolder(const std::string& path) const {
        int fd = ::open(path.c_str(), kFolderFlags);
        bool found = false;
        for (std::size_t level = 0; fd >= 0 && !found && level < kMaxDepth; ++level) {
            struct stat info {
            }, parentInfo{};
            const int parent = ::openat(fd, "..", kFolderFlags);
            found = ::fstat(fd, &info) == 0 && sources_.contains({info.st_dev, info.st_ino});
            const bool top = parent < 0 || ::fstat(parent, &parentInfo) != 0 ||
                             (parentInfo.st_dev == info.st_dev && parentInfo.st_ino == info.st_ino);
            ::close(fd);
            fd = top ? -1 : parent;
            if (top && parent >= 0)
                ::close(parent);
        }
        if (fd >= 0)
            ::close(fd);
        return found;
    }

    void SubFolder(int folderFd, const std::string& folder, const std::string& name) {
        const int fd = ::openat(folderFd, name.c_str(), kFolderFlags);
        if (fd < 0)
            Warn(folder + name + "/", std::strerror(errno));
        else
            Folder(fd, folder + name + "/");
    }

    void File(const std::string& folder, const std::string& name) {
        if (IsSevenZipName(name)) {
            sevenZips_.Add(folder + name);
            return;
        }
        ++walk_.files;
        sink_({folder + name, KindByName(name)});
    }

    std::set<FolderId> skip_;
    std::set<FolderId> sources_;  // the source folders themselves
    dev_t sourceDevice_ = 0;      // the file system of the source folder being searched
    SystemFolders system_;
    std::set<FolderId> visited_;
    std::vector<FolderId> ancestors_;
    const CancelToken* cancel_;
    const WalkedFileSink& sink_;
    SevenZips sevenZips_;
    SourceWalk walk_;
};

}  // namespace

SourceWalk WalkSourceFolders(const StringList& folders, const StringList& skip,
                             const CancelToken* cancel, const WalkedFileSink& sink) {
    Walker walker(folders, skip, cancel, sink);
    for (const std::string& folder : folders)
        walker.SourceFolder(folder);
    return walker.Take();
}

}  // namespace sw
