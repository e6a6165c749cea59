// The program's own folders, opened without following links and emptied through their
// descriptors (openat, unlinkat, fdopendir), so that nothing a link points at is ever deleted.

#include "folders/own_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "folders/durable_copy.h"

namespace sw {

namespace {

// Opens a folder below the program folder one component at a time, each from its parent's
// descriptor, and deletes inside it through those descriptors. OwnFolder keeps two: its own, for
// listing and unlinking entries, and its parent's, for removing the folder itself. The free
// functions that check, make, empty or remove a folder go through WithOwnFolder, which opens it,
// does the work and closes it. A missing folder becomes an object that is not open, on which the
// emptying and removing methods succeed without doing anything. Deletion stops at the first
// failure; what went before it stays deleted.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Deeper than any scratch folder the program makes: a tree deeper still is not its own.
constexpr int kMaxDepth = 64;

// A lone "/" is kept, since stripping it would turn the root into an empty path.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string WithTrailingSlash(std::string path) {
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

// What the program does with the folder whose first component below the program folder is
// `top`: the reason it must be a folder of its own.
std::string UseOf(const std::string& top) {
    if (top == "New ROMs") {
        return "Setwright empties that folder at each rebuild";
    }
    return "Setwright keeps its scratch files in that folder and empties it at each run";
}

// Takes the error number as a value, so later system calls cannot change the cause that is
// reported.
Failure CannotDo(const std::string& what, const std::string& path, int error) {
    return Failure{what + " \"" + path + "\": " + std::strerror(error)};
}

// The names of the components of `folder` below `appDir`; a Failure when it does not lie
// below it.
Result<std::vector<std::string>> ComponentsBelow(const std::string& appDir,
                                                 const std::string& folder) {
    const Failure outside{"\"" + folder + "\" is not a folder inside the program folder \"" +
                          appDir + "\": Setwright removes nothing outside it."};
    if (appDir.empty() || appDir.find('\0') != std::string::npos ||
        folder.find('\0') != std::string::npos) {
        return outside;
    }
    std::string rest = folder;
    // The caller passes `appDir` with its trailing slash, which makes this a test on whole
    // components: "/app/" is a prefix of "/app/tmp" but not of "/apple/tmp". A path that does not
    // start with "/" is taken as relative to the program folder.
    if (rest.compare(0, appDir.size(), appDir) == 0) {
        rest.erase(0, appDir.size());
    } else if (!rest.empty() && rest.front() == '/') {
        return outside;
    }
    std::vector<std::string> names;
    std::size_t start = 0;
    // `<=` lets the last component be taken when `end` is the size of the text; `start` then
    // becomes one more and ends the loop. "tmp//a/" gives "tmp" and "a", as empty components are
    // dropped.
    while (start <= rest.size()) {
        std::size_t end = rest.find('/', start);
        if (end == std::string::npos) {
            end = rest.size();
        }
        std::string name = rest.substr(start, end - start);
        // ".." could lead back out of the program folder, so it is refused outright and not
        // resolved.
        if (name == "." || name == "..") {
            return outside;
        }
        if (!name.empty()) {
            names.push_back(std::move(name));
        }
        start = end + 1;
    }
    // No component left means the program folder itself, which must never be emptied or removed.
    if (names.empty()) {
        return outside;
    }
    return names;
}

// Why `name` in the folder open at `parent` could not be taken as a folder of its own.
Failure Refusal(int parent, const std::string& name, const std::string& path,
                const std::string& top, const std::string& what, int error) {
    // Looks at the entry again only to choose the wording: a link or a file in the folder's place
    // gets its own explanation, anything else the system's error.
    struct stat info;
    if (fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode)) {
        const char* kind = S_ISLNK(info.st_mode) ? "is a link" : "is not a folder";
        return Failure{"\"" + path + "\" " + kind + ": " + UseOf(top) +
                       ", so it must be a folder of its own."};
    }
    return CannotDo(what, path, error);
}

// The names in the folder open at `fd` ("." and ".." left out), all read before anything is
// removed, so removing cannot disturb the listing.
Result<std::vector<std::string>> ListNames(int fd, const std::string& path) {
    // closedir closes the descriptor it was given, so the listing works on a copy and `fd` stays
    // open for the unlinking that follows.
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);  // fdopendir takes the descriptor it gets
    DIR* dir = copy < 0 ? nullptr : fdopendir(copy);
    if (dir == nullptr) {
        const int error = errno;
        if (copy >= 0) {
            close(copy);
        }
        return CannotDo("Cannot list the folder", path, error);
    }
    rewinddir(dir);  // the copy shares the offset of an earlier listing
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
        errno = 0;
    }
    const int error = errno;
    // Also closes `copy`, which belongs to `dir` since fdopendir succeeded.
    closedir(dir);
    if (error != 0) {
        return CannotDo("Cannot list the folder", path, error);
    }
    return names;
}

// An entry that is already gone counts as deleted. `flags` is 0 for a file or a link and
// AT_REMOVEDIR for an empty folder; `path` serves only the message.
Result<void> Unlink(int fd, const std::string& name, const std::string& path, int flags) {
    if (unlinkat(fd, name.c_str(), flags) != 0 && errno != ENOENT) {
        return CannotDo("Cannot delete", path, errno);
    }
    return {};
}

// Removes everything in the folder open at `fd`, descending through descriptors opened without
// following links.
Result<void> RemoveTreeAt(int fd, const std::string& path, const std::string& top, int depth) {
    // The folder itself is depth 0. Each level keeps a descriptor open while its subfolders are
    // emptied, so the limit also bounds how many are open at once.
    if (depth > kMaxDepth) {
        return CannotDo("Cannot delete", path, ELOOP);
    }
    Result<std::vector<std::string>> names = ListNames(fd, path);
    if (!names) {
        return Failure{names.error()};
    }
    for (const std::string& name : *names) {
        const std::string inner = path + "/" + name;
        struct stat info;
        // Looks at the entry itself, so a link to a folder counts as no folder and is unlinked
        // below, its target untouched.
        if (fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            return CannotDo("Cannot delete", inner, errno);
        }
        if (!S_ISDIR(info.st_mode)) {
            if (Result<void> gone = Unlink(fd, name, inner, 0); !gone) {
                return gone;
            }
            continue;
        }
        // The flags refuse a link here too, in case the entry was replaced after the look at it
        // above.
        const int child = openat(fd, name.c_str(), kFolderFlags);
        if (child < 0) {
            if (errno == ENOENT) {
                continue;
            }
            return Refusal(fd, name, inner, top, "Cannot delete", errno);
        }
        Result<void> emptied = RemoveTreeAt(child, inner, top, depth + 1);
        close(child);
        if (!emptied) {
            return emptied;
        }
        // Has to come after the child is emptied, because the system removes only empty folders.
        if (Result<void> gone = Unlink(fd, name, inner, AT_REMOVEDIR); !gone) {
            return gone;
        }
    }
    return {};
}

// Opens `name` in the folder open at `parent` without following a link; -1 with no failure
// when it is missing and is not to be made.
Result<int> OpenComponent(int parent, const std::string& name, const std::string& path,
                          const std::string& top, OwnFolder::IfMissing ifMissing) {
    // Tried before any creation, so a folder that exists is used as it is.
    int fd = openat(parent, name.c_str(), kFolderFlags);
    if (fd < 0 && errno == ENOENT && ifMissing == OwnFolder::IfMissing::Create) {
        // EEXIST means that something appeared since the first attempt. The second openat decides
        // whether it is a folder that can be used.
        if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
            return CannotDo("Cannot create folder", path, errno);
        }
        fd = openat(parent, name.c_str(), kFolderFlags);
    }
    if (fd >= 0) {
        return fd;
    }
    if (errno == ENOENT) {
        return -1;
    }
    return Refusal(parent, name, path, top, "Cannot open the folder", errno);
}

}  // namespace

// Takes over both descriptors, which Close will close. Both are -1 for a folder that is missing.
OwnFolder::OwnFolder(int parentFd, int fd, std::string name, std::string path, std::string top)
    : parentFd_(parentFd),
      fd_(fd),
      name_(std::move(name)),
      path_(std::move(path)),
      top_(std::move(top)) {}

// The source's descriptors become -1, so its destructor closes nothing that now belongs to this
// object.
OwnFolder::OwnFolder(OwnFolder&& other) noexcept
    : parentFd_(std::exchange(other.parentFd_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      top_(std::move(other.top_)) {}

OwnFolder& OwnFolder::operator=(OwnFolder&& other) noexcept {
    if (this != &other) {
        // The descriptors held so far must be closed before they are overwritten, or they would
        // leak.
        Close();
        parentFd_ = std::exchange(other.parentFd_, -1);
        fd_ = std::exchange(other.fd_, -1);
        name_ = std::move(other.name_);
        path_ = std::move(other.path_);
        top_ = std::move(other.top_);
    }
    return *this;
}

OwnFolder::~OwnFolder() {
    Close();
}

void OwnFolder::Close() {
    // Each is set to -1 once closed, so a second call does nothing and cannot close a number that
    // was since given to another file.
    for (int* fd : {&fd_, &parentFd_}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

// Walks down from the program folder. For "tmp/a" it opens "tmp" from the program folder, then "a"
// from "tmp", and returns an object that holds the descriptors of "a" and "tmp". With
// IfMissing::Create, levels that are not there are made on the way.
Result<OwnFolder> OwnFolder::Open(const std::string& appDir, const std::string& folder,
                                  IfMissing ifMissing) {
    const std::string root = WithTrailingSlash(appDir);
    Result<std::vector<std::string>> names = ComponentsBelow(root, folder);
    if (!names) {
        return Failure{names.error()};
    }
    // No O_NOFOLLOW here: the program folder itself may be reached through a link. Only the
    // components below it may not be links.
    int parent = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        return CannotDo("Cannot open the program folder", root, errno);
    }
    std::string path = WithoutTrailingSlash(root);
    // The first component picks the explanation in UseOf, however deep the refused entry lies.
    const std::string top = (*names).front();
    for (std::size_t i = 0; i < (*names).size(); ++i) {
        const std::string& name = (*names)[i];
        path += "/" + name;
        Result<int> opened = OpenComponent(parent, name, path, top, ifMissing);
        if (!opened || *opened < 0) {
            close(parent);
            if (!opened) {
                return Failure{opened.error()};
            }
            // The walk stopped at a missing level; the rest is added so that the object still
            // carries the full path.
            for (std::size_t j = i + 1; j < (*names).size(); ++j) {
                path += "/" + (*names)[j];
            }
            return OwnFolder(-1, -1, (*names).back(), path, top);
        }
        // For the last component the parent stays open, because removing the folder later means
        // unlinking its name there.
        if (i + 1 == (*names).size()) {
            return OwnFolder(parent, *opened, name, path, top);
        }
        // The level above is no longer needed once its child is open, so the walk holds at most
        // two levels at a time.
        close(parent);
        parent = *opened;
    }
    close(parent);
    return Failure{"\"" + folder + "\" is not a folder inside the program folder"};
}

// Removes what is inside, at every depth, and leaves the folder itself in place.
Result<void> OwnFolder::Empty() {
    if (!IsOpen()) {
        return {};
    }
    return RemoveTreeAt(fd_, path_, top_, 0);
}

// Unlinks each entry directly in the folder that `goes` accepts (given the folder's descriptor
// and the entry's name); the first failure ends it.
template <typename Goes>
Result<void> OwnFolder::RemoveEntriesWhere(Goes goes) {
    if (!IsOpen()) {
        return {};
    }
    Result<std::vector<std::string>> names = ListNames(fd_, path_);
    if (!names) {
        return Failure{names.error()};
    }
    for (const std::string& name : *names) {
        if (!goes(fd_, name)) {
            continue;
        }
        // Flags of 0 never remove a folder: if `goes` accepted one, the unlink would fail and end
        // the run.
        if (Result<void> gone = Unlink(fd_, name, path_ + "/" + name, 0); !gone) {
            return gone;
        }
    }
    return {};
}

// Subfolders, names that begin with a dot and links that lead nowhere stay.
Result<void> OwnFolder::EmptyOfPlainFiles() {
    return RemoveEntriesWhere([](int fd, const std::string& name) {
        struct stat info;
        // Links are followed to tell what they lead to; the link itself is what goes.
        return name.front() != '.' && fstatat(fd, name.c_str(), &info, 0) == 0 &&
               S_ISREG(info.st_mode);
    });
}

// The ending is compared with its case, so "a.zip" goes and "A.ZIP" stays. Like EmptyOfPlainFiles
// it follows links to judge them, and removes the link.
Result<void> OwnFolder::EmptyOfZips() {
    return RemoveEntriesWhere([](int fd, const std::string& name) {
        struct stat info;
        return name.front() != '.' && name.size() > 4 && name.ends_with(".zip") &&
               fstatat(fd, name.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode);
    });
}

// Wider than EmptyOfPlainFiles: hidden files, dead links and links to folders go as well, and only
// real folders stay. An entry that cannot be examined is accepted too, so that Unlink reports the
// error, or passes over it when the entry is gone.
Result<void> OwnFolder::EmptyOfLooseFiles() {
    return RemoveEntriesWhere([](int fd, const std::string& name) {
        struct stat info;
        return !(fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISDIR(info.st_mode));
    });
}

namespace {

bool IsChdName(const std::string& name) {
    constexpr std::string_view kExtension = ".chd";
    // The length test keeps the substr below in range and demands a name before the extension:
    // ".chd" alone does not count.
    if (name.size() <= kExtension.size() || name.front() == '.') {
        return false;
    }
    const std::string_view tail = std::string_view(name).substr(name.size() - kExtension.size());
    return std::equal(tail.begin(), tail.end(), kExtension.begin(), [](char a, char b) {
        // Only `a` is lowered, as kExtension is in lower case already; "Game.CHD" matches. The
        // cast is needed because tolower is undefined for negative char values.
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

// Removes the CHDs directly in the folder open at `fd`, and the scratch copies of CHDs that a
// kill cut off, then the folder named `name` in `parent` when nothing else is left in it.
Result<void> RemoveChdsOf(int parent, int fd, const std::string& name, const std::string& path) {
    Result<std::vector<std::string>> names = ListNames(fd, path);
    if (!names) {
        return Failure{names.error()};
    }
    bool keeps = false;
    for (const std::string& inner : *names) {
        struct stat info;
        // Both the name and the entry's own type must fit, so a folder called "x.chd" is kept,
        // while a link of that name is removed without its target.
        const bool chd = (IsChdName(inner) || IsScratchCopyName(inner)) &&
                         fstatat(fd, inner.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                         (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode));
        if (!chd) {
            keeps = true;
            continue;
        }
        if (Result<void> gone = Unlink(fd, inner, path + "/" + inner, 0); !gone) {
            return gone;
        }
    }
    // The folder is not touched when something was kept. A file that appears after the listing
    // makes the call fail with ENOTEMPTY or EEXIST, which just leaves the folder there, as does a
    // file system mounted on it (EBUSY).
    if (!keeps && unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT &&
        errno != ENOTEMPTY && errno != EEXIST && errno != EBUSY) {
        return CannotDo("Cannot delete", path, errno);
    }
    return {};
}

}  // namespace

// Goes exactly one level down: CHDs directly in this folder stay, and so do those in folders
// inside its subfolders.
Result<void> OwnFolder::EmptyOfSetChds() {
    if (!IsOpen()) {
        return {};
    }
    Result<std::vector<std::string>> names = ListNames(fd_, path_);
    if (!names) {
        return Failure{names.error()};
    }
    for (const std::string& name : *names) {
        const int child = openat(fd_, name.c_str(), kFolderFlags);
        if (child < 0) {
            continue;  // no folder, or a link: nothing of the program's own
        }
        Result<void> removed = RemoveChdsOf(fd_, child, name, path_ + "/" + name);
        close(child);
        if (!removed) {
            return removed;
        }
    }
    return {};
}

Result<void> OwnFolder::RemoveIfEmpty() {
    // Removal is simply attempted, as the system refuses a folder that holds something. Listing it
    // first would leave a gap in which a file could appear.
    if (!IsOpen() || unlinkat(parentFd_, name_.c_str(), AT_REMOVEDIR) == 0) {
        return {};
    }
    switch (errno) {
        case ENOENT:
        case ENOTEMPTY:
        case EEXIST:
        case EBUSY:  // a file system mounted there: it stays, as a folder that holds something
            return {};
        default:
            return Refusal(parentFd_, name_, path_, top_, "Cannot delete", errno);
    }
}

// Unlike RemoveIfEmpty, this reports a folder that still holds something at the end, for instance
// a file added while it was being emptied.
Result<void> OwnFolder::Remove() {
    if (!IsOpen()) {
        return {};
    }
    if (Result<void> emptied = Empty(); !emptied) {
        return emptied;
    }
    if (unlinkat(parentFd_, name_.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        return Refusal(parentFd_, name_, path_, top_, "Cannot delete", errno);
    }
    return {};
}

namespace {

// Opens the folder and does `work` on it when it is there.
template <typename Work>
Result<void> WithOwnFolder(const std::string& appDir, const std::string& folder,
                           OwnFolder::IfMissing ifMissing, Work work) {
    Result<OwnFolder> opened = OwnFolder::Open(appDir, folder, ifMissing);
    if (!opened) {
        return Failure{opened.error()};
    }
    // The descriptors are closed when `opened` goes out of scope, so `work` must not keep them.
    return work(*opened);
}

// The real path of a folder, links resolved; "" when it does not exist.
std::string RealPath(const std::string& path) {
    // With a null buffer realpath allocates the result with malloc, which is why the deleter is
    // free.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// Both paths must be resolved already, since only text is compared. "/a/b/c" is inside "/a/b", but
// "/a/bc" is not, as the character after the prefix is no "/". The root needs its own case because
// it ends in the slash itself.
bool SameOrInside(const std::string& inner, const std::string& outer) {
    return inner == outer ||
           (inner.compare(0, outer.size(), outer) == 0 &&
            (outer == "/" || (inner.size() > outer.size() && inner[outer.size()] == '/')));
}

}  // namespace

// Deletes and creates nothing: opening alone shows whether a link or a file stands in the way. A
// missing folder passes.
Result<void> CheckOwnFolder(const std::string& appDir, const std::string& folder) {
    return WithOwnFolder(appDir, folder, OwnFolder::IfMissing::Skip,
                         [](OwnFolder&) { return Result<void>(); });
}

// Creates missing levels and empties a folder that was there; the folder itself is not removed and
// made anew.
Result<void> MakeFreshOwnFolder(const std::string& appDir, const std::string& folder) {
    return WithOwnFolder(appDir, folder, OwnFolder::IfMissing::Create,
                         [](OwnFolder& own) { return own.Empty(); });
}

Result<void> RemoveOwnFolder(const std::string& appDir, const std::string& folder) {
    return WithOwnFolder(appDir, folder, OwnFolder::IfMissing::Skip,
                         [](OwnFolder& own) { return own.Remove(); });
}

// When nothing stands at the path, it succeeds before the program folder is opened or the path is
// checked to lie below it.
Result<void> RemoveOwnFolderIfMade(const std::string& appDir, const std::string& folder) {
    const std::string path = folder.starts_with('/') ? folder : WithTrailingSlash(appDir) + folder;
    struct stat info;
    // lstat also finds a link that leads nowhere, which then goes on to RemoveOwnFolder and is
    // refused there.
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
        return {};
    }
    return RemoveOwnFolder(appDir, folder);
}

Result<void> RemoveOwnFolderIfEmpty(const std::string& appDir, const std::string& folder) {
    return WithOwnFolder(appDir, folder, OwnFolder::IfMissing::Skip,
                         [](OwnFolder& own) { return own.RemoveIfEmpty(); });
}

// Plain files directly in the folder go first, then the CHDs one level down with the subfolders
// this leaves empty. The second part runs only if the first succeeded, and the folder itself
// stays.
Result<void> EmptyOutputFolder(const std::string& appDir, const std::string& folder) {
    return WithOwnFolder(appDir, folder, OwnFolder::IfMissing::Skip, [](OwnFolder& own) {
        Result<void> emptied = own.EmptyOfPlainFiles();
        return emptied ? own.EmptyOfSetChds() : emptied;
    });
}

// Anything EmptyOfPlainFiles leaves, such as a subfolder or a hidden file, keeps the folder in
// place, and that is still a success.
Result<void> RemoveOwnFolderOfPlainFiles(const std::string& appDir, const std::string& folder) {
    return WithOwnFolder(appDir, folder, OwnFolder::IfMissing::Skip, [](OwnFolder& own) {
        Result<void> emptied = own.EmptyOfPlainFiles();
        return emptied ? own.RemoveIfEmpty() : emptied;
    });
}

// Guards one direction only: a source that is the folder or lies inside it is refused, while a
// source that contains the folder passes. It compares real paths, so a source that reaches the
// folder through a link is caught too.
Result<void> CheckHoldsNoSource(const std::string& appDir, const std::string& folder,
                                const StringList& sourceFolders) {
    Result<std::vector<std::string>> names = ComponentsBelow(WithTrailingSlash(appDir), folder);
    if (!names) {
        return Failure{names.error()};
    }
    std::string own = WithoutTrailingSlash(WithTrailingSlash(appDir));
    for (const std::string& name : *names) {
        own += "/" + name;
    }
    const std::string realOwn = RealPath(own);
    if (realOwn.empty()) {
        return {};  // a folder that is not there holds nothing
    }
    for (const std::string& source : sourceFolders) {
        const std::string realSource = RealPath(source);
        // A source whose real path cannot be found is passed over.
        if (realSource.empty() || !SameOrInside(realSource, realOwn)) {
            continue;
        }
        const bool same = realSource == realOwn;
        std::string text = "The source folder \"" + source + "\" " +
                           (same ? "is the folder \"" : "lies inside the folder \"") + own + "\"";
        // The resolved paths are added only when they differ from those written, so that the user
        // can see how a link leads from one folder to the other.
        if (realOwn != own || realSource != WithoutTrailingSlash(source)) {
            text += same ? " (both lead to \"" + realOwn + "\")"
                         : " (\"" + realSource + "\" lies inside \"" + realOwn + "\")";
        }
        return Failure{text + ": " + UseOf((*names).front()) +
                       ", so it must not be a source folder or hold one. Nothing was deleted."};
    }
    return {};
}

}  // namespace sw
