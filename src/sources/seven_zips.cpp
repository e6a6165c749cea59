/*
 * Lists the entries directly in each folder, keeps the names that end in ".7z", and folds them
 * into a count and one example path, from which the warning text is made.
 */
#include "sources/seven_zips.h"

#include <dirent.h>

#include <algorithm>
#include <vector>

#include "base/file_system.h"

namespace sw {

bool IsSevenZipName(std::string_view name) {
    constexpr std::string_view kTail = ".7z";
    // The strict comparison turns away a file named just ".7z" and keeps the start given to substr
    // from wrapping below zero.
    return name.size() > kTail.size() &&
           EqualsNoCase(name.substr(name.size() - kTail.size()), kTail);
}

std::string SevenZipWarning(const SevenZips& found) {
    if (found.count == 0)
        return "";
    const bool one = found.count == 1;
    return std::to_string(found.count) + (one ? " .7z archive was" : " .7z archives were") +
           " not read: Setwright reads zip archives (" + (one ? "" : "the first: ") + "\"" +
           found.first + "\")";
}

SevenZips SevenZipsAtTopOf(const StringList& folders) {
    SevenZips found;
    for (const std::string& folder : folders) {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr)
            continue;  // a folder not there is named where the source folders are read
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            if (IsSevenZipName(entry->d_name))
                names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
        // readdir promises no order; sorting makes the path kept as `first` the same on every run.
        std::sort(names.begin(), names.end());
        const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
        for (const std::string& name : names) {
            // A folder can be named "a.7z" too, so the name alone does not count.
            if (IsRegularFile(prefix + name))
                found.Add(prefix + name);
        }
    }
    return found;
}

}  // namespace sw
