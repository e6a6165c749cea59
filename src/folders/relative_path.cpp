// GetRelativePath: a folder as the user writes it (in the source-folder dialog or in MAME's
// configuration) turned into the absolute folder path the program keeps.

#include <string_view>

#include "base/file_system.h"
#include "folders/rom_paths.h"

namespace sw {

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Cuts `text` into folder names; each separator ends a name, so two in a row give an empty name
// (which counts as a name) and one at the very end gives none.
void AppendNames(std::string_view text, bool (*isSeparator)(char),
                 std::vector<std::string_view>& names) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isSeparator(text[i])) {
            names.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size()) {
        names.push_back(text.substr(start));
    }
}

// Removes `count` names before position i (the steps "..", "..."); nothing climbs above the
// root, so surplus steps are dropped.
void ClimbUp(std::vector<std::string_view>& kept, int count) {
    for (int step = 0; step < count && !kept.empty(); ++step) {
        kept.pop_back();
    }
}

// The names left after ".", ".." and "..." have been applied, in order.
std::vector<std::string_view> ResolveSteps(const std::vector<std::string_view>& names) {
    std::vector<std::string_view> kept;
    for (std::string_view name : names) {
        if (name == ".") {
            continue;
        }
        if (name == "..") {
            ClimbUp(kept, 1);
        } else if (name == "...") {
            ClimbUp(kept, 2);
        } else {
            kept.push_back(name);  // anything else, "...." or ". " included, is a plain name
        }
    }
    return kept;
}

}  // namespace

std::string GetRelativePath(const std::string& base, const std::string& path) {
    std::string_view trimmedBase = TrimBlanks(base);
    std::string_view rest = TrimBlanks(path);
    // A NUL would silently cut the path that the file system sees: it names no folder.
    if (rest.empty() || rest.find('\0') != std::string_view::npos ||
        trimmedBase.find('\0') != std::string_view::npos) {
        return "";
    }
    // The base is a real path of this system (the program's folder), so only "/" separates
    // it; typed paths may use "\" as well.
    const bool rooted = IsSeparator(rest.front());
    if (rooted) {
        rest.remove_prefix(1);
    }
    if (!rest.empty() && IsSeparator(rest.back())) {
        rest.remove_suffix(1);
    }
    std::vector<std::string_view> names;
    if (!rooted) {
        while (!trimmedBase.empty() && trimmedBase.front() == '/') {
            trimmedBase.remove_prefix(1);
        }
        if (!trimmedBase.empty() && trimmedBase.back() == '/') {
            trimmedBase.remove_suffix(1);
        }
        AppendNames(
            trimmedBase, [](char c) { return c == '/'; }, names);
    }
    AppendNames(rest, IsSeparator, names);

    std::string result = "/";
    for (std::string_view name : ResolveSteps(names)) {
        result.append(name);
        result.push_back('/');
    }
    return IsFolder(result) ? result : "";
}

}  // namespace sw
