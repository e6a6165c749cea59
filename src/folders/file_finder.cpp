// FileFinder: files the user supplies (source zips, "mame.cfg") are found without regard to
// ASCII case, as on the platform these collections come from. The exact name is tried first;
// otherwise each folder is listed once and looked up in memory, so a scan of tens of thousands
// of sets costs one listing per folder, not one per set.

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "base/file_system.h"
#include "folders/rom_paths.h"

namespace sw {

// Every name of one folder, keyed by its lower-cased form. Names that differ only by case share
// a key; they are kept in byte order so that the choice among them is always the same. With each
// name as it is spelt, the type the listing gave it (DT_REG, ...). `listed`: the folder could
// be listed.
struct FileFinder::FolderIndex {
    std::unordered_map<std::string, std::vector<std::string>> byLowerName;
    std::unordered_map<std::string, unsigned char> types;
    bool listed = false;
};

namespace {

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

}  // namespace

class FileFinder::SharedListings {
  public:
    std::shared_ptr<FolderIndex> Of(const std::string& folder) {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::shared_ptr<FolderIndex>& known = listings_[folder];
        if (!known) {
            known = ListFolder(folder);
        }
        return known;
    }

  private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<FolderIndex>> listings_;
};

std::shared_ptr<FileFinder::SharedListings> FileFinder::NewSharedListings() {
    return std::make_shared<SharedListings>();
}

std::shared_ptr<FileFinder::FolderIndex> FileFinder::ListFolder(const std::string& folder) {
    auto index = std::make_shared<FileFinder::FolderIndex>();
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return index;  // a missing or unreadable folder holds nothing
    }
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        index->types.emplace(name, entry->d_type);
        index->byLowerName[LowerAscii(name)].push_back(std::move(name));
    }
    index->listed = errno == 0;  // a listing cut off by an error tells nothing of what is not in it
    closedir(dir);
    for (auto& [key, names] : index->byLowerName) {
        if (names.size() > 1) {
            std::sort(names.begin(), names.end());
        }
    }
    return index;
}

const FileFinder::FolderIndex& FileFinder::Listing(const std::string& folder) {
    auto known = std::find_if(folders_.begin(), folders_.end(),
                              [&](const auto& entry) { return entry.first == folder; });
    if (known == folders_.end()) {
        folders_.emplace_back(folder, shared_ ? shared_->Of(folder) : ListFolder(folder));
        known = std::prev(folders_.end());
    }
    return *known->second;
}

FileFinder::ListedKind FileFinder::KindOf(const std::string& folder, const std::string& name) {
    if (!IsSafeName(name) || folder.find('\0') != std::string::npos) {
        return ListedKind::Nothing;
    }
    const FolderIndex& listing = Listing(folder);
    if (!listing.listed) {
        return ListedKind::LookAtIt;
    }
    const auto found = listing.types.find(name);
    if (found == listing.types.end()) {
        return ListedKind::Nothing;
    }
    switch (found->second) {
        case DT_REG:
            return ListedKind::File;
        case DT_DIR:
            return ListedKind::Folder;
        default:
            return ListedKind::LookAtIt;
    }
}

std::string FileFinder::Find(const std::string& folder, const std::string& fileName) {
    if (!IsSafeName(fileName) || folder.find('\0') != std::string::npos) {
        return "";  // never make a path of a name that could leave the folder
    }
    const std::string exact = JoinPath(folder, fileName);
    if (IsRegularFile(exact)) {
        return exact;
    }
    return FindOtherCase(folder, fileName);
}

std::string FileFinder::FindOtherCase(const std::string& folder, const std::string& fileName) {
    if (!IsSafeName(fileName) || folder.find('\0') != std::string::npos) {
        return "";
    }
    const auto& byLowerName = Listing(folder).byLowerName;
    const auto found = byLowerName.find(LowerAscii(fileName));
    if (found == byLowerName.end()) {
        return "";
    }
    // The listing is a snapshot: each candidate is checked again, so a file that has gone since
    // or is not a regular file is passed over.
    for (const std::string& name : found->second) {
        const std::string path = JoinPath(folder, name);
        if (IsRegularFile(path)) {
            return path;
        }
    }
    return "";
}

void FileFinder::Reset() {
    folders_.clear();
}

}  // namespace sw
